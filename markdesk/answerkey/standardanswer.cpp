// The Standard Answer screen's rules; the key's own rules are in answerkey.cpp.
#include "answerkey/standardanswer.h"

#include "data/examsetup.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "ui/prompter.h"

#include <QFileInfo>
#include <optional>

namespace answerkey {

QList<ui::GridColumn> keyGridColumns()
{
    // Only the answer column takes typing, and only under manual input.
    return {{"th", QStringLiteral("题号")},    {"daa", QStringLiteral("答案"), true},
            {"bf", QStringLiteral("大题")},    {"df", QStringLiteral("得分")},
            {"bdf", QStringLiteral("部分分")}, {"sm", QStringLiteral("单选多选")}};
}

StandardAnswer::StandardAnswer(QString programDir, ui::Prompter &prompter, reader::ReaderClient &reader)
    : m_programDir(std::move(programDir)), m_prompter(prompter), m_reader(reader)
{
}

StandardAnswer::~StandardAnswer() = default;

// Opens in the order csk, da, daf and stops at the first failure, so why names the table that
// broke the chain. The format list is not part of that test. daf is local: it is opened here only
// to create it or to prove that it opens, while m_da stays open for the grid.
bool StandardAnswer::open()
{
    QString why;
    m_formats = reader::formatList(examdata::gskPath(m_programDir, QStringLiteral("gsk.dbf")), &why);
    auto csk = examdata::openOrCreateCsk(examdata::dataPath(m_programDir, QStringLiteral("csk.dbf")), &why);
    std::unique_ptr<dbf::Table> daf;
    if (csk) {
        m_da = examdata::openOrCreate(examdata::dataPath(m_programDir, QStringLiteral("da.dbf")),
                                      examdata::daFields(), &why);
        if (m_da)
            daf = examdata::openOrCreate(examdata::dataPath(m_programDir, QStringLiteral("daf.dbf")),
                                         examdata::dafFields(), &why);
    }
    if (!csk || !m_da || !daf) {
        // da may have opened before daf failed; dropping it keeps key() null after a failed
        // open().
        m_da.reset();
        m_prompter.message(QStringLiteral("无法打开答案库：%1").arg(why), ui::kStop, QStringLiteral("错误"));
        return false;
    }
    const examdata::ExamSetup setup = examdata::examSetupOf(*csk);
    const QByteArray gswj = setup.formatFile.toLower();
    formatIndex = -1;
    // File names are compared without regard to case. An empty name in csk matches no entry, so
    // formatIndex stays -1 and no format is selected.
    for (qsizetype i = 0; i < m_formats.size() && !gswj.isEmpty(); ++i) {
        if (m_formats[i].gswj.toLower() == gswj) {
            formatIndex = int(i);
            break;
        }
    }
    questionCount = setup.questionCount;
    total = setup.total.rescaled(1);
    sameAnswers = setup.sameAnswers;
    range = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0.0"), QStringLiteral("0.0"), 1};
    m_manual = false;
    m_gridRecord = 1;
    showTotal(2);
    return true;
}

void StandardAnswer::showTotal(int decimals)
{
    // Without an open key the sum is taken as 0, so the text can be built in either state.
    const textcodec::Fixed sum = m_da ? examdata::keyFullScore(*m_da) : textcodec::Fixed::fromInt(0, 1);
    m_total = QString::fromLatin1(sum.rescaled(decimals).toText());
}

bool StandardAnswer::show(const Result &r)
{
    // Only Refused and Failed bring up a message. Other outcomes pass silently, so callers must go
    // by the return value.
    if (r.outcome == Result::Outcome::Refused || r.outcome == Result::Outcome::Failed)
        m_prompter.message(r.message, r.style, r.title);
    return r.ok();
}

void StandardAnswer::saveParameters()
{
    ExamParameters p;
    if (formatIndex >= 0 && formatIndex < m_formats.size())
        p.gswj = m_formats[formatIndex].gswj;
    p.questionCount = questionCount;
    p.total = total;
    // The qualified name reaches the free function, which the member of the same name would
    // otherwise hide. The question is handed over as a callback, so it is asked only if the save
    // calls for it, and any answer but Yes counts as a no.
    if (!show(answerkey::saveExamParameters(m_programDir, p, [this] {
            return m_prompter.message(countChangeQuestion(), ui::kQuestionYesNoDefaultNo, QString()) ==
                   ui::Answer::Yes;
        })))
        return;
    showTotal(0);
    m_gridRecord = 1;
}

namespace {

// A score typed with at most one decimal; anything else is no score.
std::optional<textcodec::Fixed> typedScore(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    // Counts the characters after the point: "12.5" gives 4 - 2 - 1 = 1 and goes on, "12.50" gives
    // 2 and is no score.
    if (dot >= 0 && t.size() - dot - 1 > 1)
        return std::nullopt;
    return textcodec::Fixed::parse(t.toLatin1(), 1);
}

} // namespace

// Checks only that the fields hold numbers; whether the range and the scores are acceptable is
// decided by setScores. After a success the fields are prepared for the next range, while after a
// failure they keep what was typed.
void StandardAnswer::saveScores()
{
    const QString note = QStringLiteral("提示");
    bool firstOk = false, lastOk = false;
    const int first = range.first.trimmed().toInt(&firstOk);
    const int last = range.last.trimmed().toInt(&lastOk);
    if (!firstOk || !lastOk) {
        m_prompter.message(QStringLiteral("题号错误"), ui::kInformation, note);
        return;
    }
    const auto full = typedScore(range.full);
    const auto partial = typedScore(range.partial);
    if (!full || !partial) {
        m_prompter.message(QStringLiteral("分数应在0到99.9之间，最多一位小数"), ui::kInformation, note);
        return;
    }
    if (!show(setScores(m_programDir, {first, last, *full, *partial, range.section})))
        return;
    showTotal(2);
    // The section stops at 10, the upper end of the spinner.
    range.section = qMin(range.section + 1, 10);
    // N as stored with the key, which the question-count field may no longer show.
    if (m_da && last < m_da->recordCount() / 2)
        range.first = QString::number(last + 1);
    m_focus = Focus::LastQuestion;
}

void StandardAnswer::sameAnswersChanged(bool on)
{
    // The field follows only a successful write; otherwise it keeps the old value, and the
    // dialog's next sync() sets the box back to it.
    if (show(setSameAnswers(m_programDir, on)))
        sameAnswers = on;
}

void StandardAnswer::manualInputChanged(bool on)
{
    m_manual = on;
}

void StandardAnswer::saveTypedAnswers()
{
    const Result r = answerkey::saveTypedAnswers(m_programDir);
    show(r);
    if (r.ok())
        m_gridRecord = 1;
}

void StandardAnswer::readAnswers()
{
    show(readKeyCard(m_programDir, m_reader, m_prompter));
}

bool StandardAnswer::answerTablesExist()
{
    if (QFileInfo::exists(examdata::dataPath(m_programDir, QStringLiteral("da.dbf"))) &&
        QFileInfo::exists(examdata::dataPath(m_programDir, QStringLiteral("daf.dbf"))))
        return true;
    m_prompter.message(noAnswerTableMessage(), ui::kInformation, QStringLiteral("提示信息"));
    return false;
}

bool StandardAnswer::detailedSettings()
{
    return answerTablesExist();
}

bool StandardAnswer::reassignScoringTable()
{
    // The order matters: the rebuild is not attempted when either file is missing.
    return answerTablesExist() && show(rebuildDetailedScores(m_programDir));
}

void StandardAnswer::exit()
{
    // This frees the table that key() handed out, so a model still showing it must be detached
    // first.
    m_da.reset();
}

} // namespace answerkey
