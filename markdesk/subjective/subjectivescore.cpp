// The Subjective Score screen's rules.
#include "subjective/subjectivescore.h"

#include "data/examsetup.h"
#include "data/namelibrary.h"
#include "data/tables.h"
#include "subjective/subjectiveimport.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QFile>
#include <QFileInfo>

namespace subjective {

namespace {
const QString kTitle = QStringLiteral("提示信息");
} // namespace

SubjectiveScore::SubjectiveScore(QString programDir, ui::Prompter &prompter)
    : m_programDir(std::move(programDir)), m_prompter(prompter)
{
}

SubjectiveScore::~SubjectiveScore() = default;

QString SubjectiveScore::scorePath() const
{
    return examdata::dataPath(m_programDir, QStringLiteral("cj.dbf"));
}

void SubjectiveScore::error(const QString &text)
{
    m_prompter.message(text, ui::kStop, QStringLiteral("错误"));
}

// Beyond telling the error, this drops the table and the order and clears the flags. The methods
// that need the table test m_cj first, and browse tests m_editable, so they do nothing until open
// is called again.
void SubjectiveScore::unreadable(const QString &text)
{
    error(text);
    m_unreadable = true;
    m_ready = m_editable = false;
    m_cj.reset();
    m_order.clear();
}

// Each step relies on the one before: parameters, table file, open table, candidates, class list.
// m_editable is set as soon as the parameters are found, so a table without any class codes still
// allows an import although the result is false. m_ready is set last.
bool SubjectiveScore::open()
{
    m_ready = m_editable = m_unreadable = false;
    const examdata::ExamSetupRead setup = examdata::readExamSetup(m_programDir);
    using State = examdata::ExamSetupRead::State;
    if (setup.state == State::Missing) {
        m_prompter.message(QStringLiteral("本科目没有做参数设置，请先设置参数"), ui::kInformation, kTitle);
        return false;
    }
    if (setup.state == State::NoRecord) {
        m_prompter.message(QStringLiteral("参数库中没有记录"), ui::kInformation, QStringLiteral("提示"));
        return false;
    }
    if (setup.state == State::Unreadable) {
        unreadable(QStringLiteral("无法打开参数库：%1").arg(setup.reason));
        return false;
    }
    QString why;
    const int questions = setup.setup.questionCount;
    m_editable = true;

    if (!QFile::exists(scorePath())) {
        // The question count is held within 0 to 200 before it shapes the new table: 250 gives
        // 200, a negative count 0.
        if (!dbf::Table::create(scorePath(), examdata::cjSubjectiveFields(qBound(0, questions, 200)), &why)) {
            error(QStringLiteral("无法建立成绩库：%1").arg(why));
            return false;
        }
    }
    if (!reopen())
        return false;
    // Only a table without records is filled from the name library; a single record is enough to
    // leave it as it is.
    if (m_cj->recordCount() == 0) {
        const std::optional<examdata::NameLibrary> xmk = examdata::NameLibrary::load(m_programDir, &why);
        if (!xmk) {
            unreadable(why);
            return false;
        }
        // All candidates in one write: a table left half filled would never be filled again.
        QList<dbf::Record> records;
        for (const examdata::NameLibrary::Entry &e : xmk->entries()) {
            dbf::Record rec = m_cj->blankRecord();
            rec.setText("kh", e.kh);
            rec.setText("xm", e.xm);
            rec.setText("bjdm", e.bjdm);
            records.append(rec);
        }
        if (!records.isEmpty() && !m_cj->appendRecords(records)) {
            error(m_cj->errorString());
            return false;
        }
    }
    m_classes = {QString()};
    for (const QByteArray &code : m_cj->distinct("bjdm"))
        if (!code.isEmpty())
            m_classes.append(textcodec::fromGbk(code));
    // Only the empty entry is in the list, so no record carries a class code.
    if (m_classes.size() == 1) {
        m_prompter.message(QStringLiteral("请先做成绩录入"), ui::kInformation, kTitle);
        return false;
    }
    m_ready = true;
    showAll();
    return true;
}

// Opening afresh replaces m_cj, so a pointer taken earlier from table() is no longer valid. On
// failure unreadable has already told the reason and reset the state.
bool SubjectiveScore::reopen()
{
    QString why;
    m_cj = dbf::Table::open(scorePath(), &why);
    if (!m_cj) {
        unreadable(QStringLiteral("无法打开成绩库：%1").arg(why));
        return false;
    }
    return true;
}

// Without a table the order becomes empty, so no record numbers of a closed table remain.
void SubjectiveScore::showAll()
{
    m_order = m_cj ? m_cj->sortedBy({{"kh"}}) : QList<int>{};
}

// Switching on leaves the list as it is until chooseClass picks a class; switching off also
// forgets the class, so browse will later show all records.
void SubjectiveScore::setByClass(bool on)
{
    m_byClass = on;
    if (!on) {
        m_class.clear();
        showAll();
    }
}

// A refused pick leaves the previous class and its list in place.
bool SubjectiveScore::chooseClass(const QString &code)
{
    if (!m_cj)
        return false;
    if (code.trimmed().isEmpty()) {
        m_prompter.message(QStringLiteral("请先选择班级再操作!"), ui::kInformation, kTitle);
        return false;
    }
    m_class = code.trimmed();
    const QByteArray gbk = textcodec::toGbk(m_class);
    QList<int> order;
    // Filtering the sorted list, rather than the table, keeps the exam-number order within the
    // class.
    for (int r : m_cj->sortedBy({{"kh"}}))
        if (textcodec::exactMatch(m_cj->text(r, "bjdm"), gbk))
            order.append(r);
    m_order = order;
    return true;
}

bool SubjectiveScore::save()
{
    if (!m_cj)
        return false;
    // Goes by record number and not by m_order, so records of classes not shown get their totals
    // too. It stops at the first record that cannot be written; the totals before it are already
    // set.
    for (int r = 1; r <= m_cj->recordCount(); ++r) {
        if (!m_cj->setNumber(r, "zcj", m_cj->numberOr0(r, "kgf") + m_cj->numberOr0(r, "zgf"))) {
            error(QStringLiteral("考号%1的总分无法保存：%2")
                      .arg(m_cj->string(r, "kh").trimmed(), m_cj->errorString()));
            return false;
        }
    }
    return true;
}

bool SubjectiveScore::clearScores()
{
    if (!m_cj)
        return false;
    // Walks m_order, so with a class chosen the other classes keep their scores. The total equals
    // kgf because the subjective part is now 0.
    for (int r : std::as_const(m_order)) {
        if (!m_cj->setNumber(r, "zgf", textcodec::Fixed::fromInt(0, 1)) ||
            !m_cj->setNumber(r, "zcj", m_cj->numberOr0(r, "kgf"))) {
            error(m_cj->errorString());
            return false;
        }
    }
    return true;
}

bool SubjectiveScore::deleteRecord(int recno)
{
    if (!m_cj || !m_editable || recno < 1 || recno > m_cj->recordCount())
        return false;
    const QString kh = m_cj->string(recno, "kh").trimmed();
    if (m_prompter.message(QStringLiteral("确认删除考号为%1的考生记录吗?").arg(kh),
                           ui::kQuestionYesNoDefaultNo, kTitle) != ui::Answer::Yes)
        return false;
    if (!m_cj->remove(recno)) {
        error(m_cj->errorString());
        return false;
    }
    // Records behind the deleted one move up by one, so their numbers in the list drop by one.
    // With 4, 2, 7, 5 shown and record 4 deleted, the list becomes 2, 6, 4.
    QList<int> order;
    for (int r : std::as_const(m_order))
        if (r != recno)
            order.append(r > recno ? r - 1 : r);
    m_order = order;
    return true;
}

void SubjectiveScore::browse()
{
    if (!m_editable)
        return;
    const QString chosen = m_prompter.openFile(QStringLiteral("选择导入源文件"), QString());
    if (chosen.contains(QLatin1Char(' '))) {
        m_prompter.message(
            QStringLiteral("源文件的路径或文件名出现空格，请检查\n注意不要把源文件放在桌面上或我的文档中"),
            ui::kInformation, kTitle);
        return;
    }
    // An empty path has no suffix and therefore ends here as well.
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    if (suffix != QLatin1String("dbf") && suffix != QLatin1String("xls")) {
        m_prompter.message(QStringLiteral("请选择DBF文件或EXCEL文件"), ui::kInformation, kTitle);
        m_sourcePath.clear();
        return;
    }
    m_sourcePath = chosen;
    // The screen lets go of the table while the import may replace it.
    m_cj.reset();
    {
        // The inner block destroys the import before the table is opened again. The dialog opens
        // only if the source could be loaded.
        SubjectiveImport import(m_programDir, chosen, scorePath(), m_prompter);
        if (import.load() && m_openImport)
            m_openImport(import);
    }
    // Runs whether or not anything was imported, since the table was closed above. An import may
    // have added records, so the list is built anew, for the chosen class if there is one.
    if (!reopen())
        return;
    if (m_byClass && !m_class.isEmpty())
        chooseClass(m_class);
    else
        showAll();
}

// Calling it twice does no harm, as the second call finds no table. Totals are written only after
// a complete open, but records without an exam number are removed in either case.
void SubjectiveScore::close()
{
    if (!m_cj)
        return;
    if (m_ready)
        save();
    // The record numbers are collected first and removed in one call, because single removals
    // would shift the numbers still to come.
    const QList<int> blank =
        m_cj->select([this](int r) { return textcodec::trimmed(m_cj->text(r, "kh")).isEmpty(); });
    if (!blank.isEmpty() && !m_cj->remove(blank))
        error(m_cj->errorString());
    m_cj.reset();
    m_order.clear();
}

} // namespace subjective
