// The Correct Rate dialog's rules: opening, the statistics with their refusals, the prints and
// the exports.
#include "reports/correctrates/correctratescreen.h"

#include "data/examsetup.h"
#include "data/tables.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace reports {

namespace {

// Counts the answers in cj.dbf against the key in da.dbf, writes the rates to a table in the
// program folder, then offers them for export and sends them to the print layouts. open() comes
// first, as it reads the setup flag and the class list; the setters then shape the next print.
// printYear() takes one set of totals from buildStatistics(), while printByClass() makes its own
// pass with a counter for each class. Both narrow the rows only after the table is written, and
// both offer the export before the paper size can refuse the print. Refusals and errors are shown
// through the prompter.
const QString kInfoTitle = QStringLiteral("提示信息");

QString noScoresMessage()
{
    return QStringLiteral("该科目成绩不存在,请您先阅卷后再做正答率统计。");
}
QString noLabelsMessage()
{
    return QStringLiteral("成绩不存在,请您先阅卷后再做正答率统计。");
}
QString noKeyMessage()
{
    return QStringLiteral("请您先输入标准答案。");
}
QString chooseClassMessage()
{
    return QStringLiteral("请您选择您要统计的班级。");
}

// Code "301" gives "301班正答率统计表".
QString classTitle(const QByteArray &bjdm)
{
    return textcodec::fromGbk(bjdm) + QStringLiteral("班正答率统计表");
}

// Distinct trimmed class codes of cj, ascending, as Table::distinct() gives them.
QList<QByteArray> distinctClasses(dbf::TableScan &cj)
{
    // Without the field there are no classes to offer, so the list is simply empty.
    const int field = cj.fieldIndex("bjdm");
    if (field < 0)
        return {};
    QSet<QByteArray> seen;
    // The lookup wraps the record's bytes without copying them; only a code not seen before is
    // copied into the set.
    for (dbf::RecordView rec = cj.next(); rec.isValid(); rec = cj.next()) {
        const QByteArrayView code = rec.text(field);
        if (!seen.contains(QByteArray::fromRawData(code.data(), code.size())))
            seen.insert(code.toByteArray());
    }
    QList<QByteArray> out(seen.begin(), seen.end());
    // The set has no order. The sort compares bytes, not numbers, so "10" comes before "9".
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// The column names follow the field order of the table, with jb added last. text() counts through
// the same order, so a change to the fields has to be matched there.
RateRowSource::RateRowSource(QList<RateRow> rows, bool byClass) : m_rows(std::move(rows)), m_byClass(byClass)
{
    for (const dbf::Field &f : byClass ? zdltj1Fields() : zdltjFields())
        m_columns << QString::fromLatin1(f.name);
    m_columns << QStringLiteral("jb");
}

// Case is ignored, so a layout may ask for "th" or "TH". An unknown name gives -1, for which
// text() returns an empty cell.
int RateRowSource::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Peels off the leading columns until c counts only the answer groups, two columns to a group:
// count, then rate. Column 7 is the same cell in both forms: bjdm or dcs is skipped (6), three
// more are taken off (3), so g is 1 and the odd remainder selects rates[1].
QString RateRowSource::text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    const RateRow &r = m_rows[row];
    // ZDLTJ1: bjdm TH DA ZDL groups...; ZDLTJ: TH DA dcs ZDL groups...; then jb.
    int c = column;
    if (m_byClass) {
        if (c == 0)
            return textcodec::fromGbk(r.bjdm);
        --c;
    }
    if (c == 0)
        return QString::number(r.th);
    if (c == 1)
        return QString::fromLatin1(r.da);
    // Only the year's form has dcs. It is left blank and then dropped from the index, so that ZDL
    // is 2 in both forms.
    if (!m_byClass) {
        if (c == 2)
            return {}; // dcs
        --c;
    }
    if (c == 2)
        return QString::fromLatin1(r.zdl);
    c -= 3;
    // Past the last pair only jb remains. This test must stay ahead of the group index, which
    // would otherwise run beyond the arrays.
    if (c >= 2 * kAnswerGroups)
        return r.paperA ? QStringLiteral("A卷") : QStringLiteral("B卷");
    const int g = c / 2;
    // A group nobody chose prints as blank rather than 0.
    if (c % 2 == 0)
        return r.counts[g] > 0 ? QString::number(r.counts[g]) : QString();
    return QString::fromLatin1(r.rates[g]);
}

RateRowSource rateRowSource(const QList<RateRow> &rows, bool byClass)
{
    return RateRowSource(rows, byClass);
}

// The paper choice is built from the member, since the parameter has been moved from by then; this
// relies on m_programDir being declared before m_paper.
CorrectRateScreen::CorrectRateScreen(QString programDir, ui::Prompter &prompter)
    : m_programDir(std::move(programDir)), m_prompter(prompter), m_paper(m_programDir)
{
    m_title = QStringLiteral("正答率统计表");
}

QString CorrectRateScreen::dataFile(const char *name) const
{
    return examdata::dataPath(m_programDir, QString::fromLatin1(name));
}

void CorrectRateScreen::failed(const QString &reason)
{
    m_prompter.message(reason, ui::kStop, QStringLiteral("错误"));
}

// Resets the paper, class list, print flag and title first, so a repeated call does not keep old
// ones. The chosen class and the ranges are left alone.
void CorrectRateScreen::open()
{
    m_paper = PaperChoice(m_programDir);
    m_classes.clear();
    m_printsEnabled = true;
    m_title = QStringLiteral("正答率统计表");

    const examdata::ExamSetupRead setup = examdata::readExamSetup(m_programDir);
    using State = examdata::ExamSetupRead::State;
    // The three setup refusals return before cj is looked at: the class list stays empty, while
    // the prints remain enabled.
    if (setup.state == State::Missing) {
        m_prompter.message(QStringLiteral("请先做参数设置"), ui::kInformation, kInfoTitle);
        return;
    }
    if (setup.state == State::Unreadable) {
        failed(setup.reason);
        return;
    }
    if (setup.state == State::NoRecord) {
        m_prompter.message(QStringLiteral("请先做阅卷参数设置"), ui::kInformation, kInfoTitle);
        return;
    }
    QString error;
    // Later passed to the counters' finish() and to the layouts as the value "qd".
    m_qd = setup.setup.sameAnswers;

    const QString cjPath = dataFile("cj.dbf");
    if (!QFileInfo::exists(cjPath)) {
        m_prompter.message(QStringLiteral("该成绩库不存在"), ui::kInformation, kInfoTitle);
        m_printsEnabled = false;
        return;
    }
    auto cj = dbf::TableScan::open(cjPath, &error);
    if (!cj) {
        failed(error);
        return;
    }
    m_classes = distinctClasses(*cj);
    // Asked only after the scan, because an invalid record ends the loop both at the end of the
    // file and on a read error.
    if (cj->failed()) {
        failed(cj->errorString());
        return;
    }
    // An empty cj only brings a message; the prints stay enabled and give their own refusal later.
    if (cj->recordCount() == 0)
        m_prompter.message(QStringLiteral("成绩库中无数据"), ui::kInformation, kInfoTitle);
}

// The chosen class survives switching off, so switching on again brings back its title.
void CorrectRateScreen::setByClass(bool on)
{
    m_byClass = on;
    m_title = on ? classTitle(m_class) : QStringLiteral("正答率统计表");
}

void CorrectRateScreen::chooseClass(const QByteArray &bjdm)
{
    m_class = bjdm.trimmed();
    m_title = classTitle(m_class);
}

void CorrectRateScreen::setQuestionRange(bool on, int from, int to)
{
    m_range = on;
    m_from = from;
    m_to = to;
}

// nullopt means no limit. The ends are passed on as given, without checking their order here.
std::optional<QuestionRange> CorrectRateScreen::questionRange() const
{
    if (!m_range)
        return std::nullopt;
    return QuestionRange{m_from, m_to};
}

void CorrectRateScreen::setExamNumberRange(bool on, const QByteArray &from, const QByteArray &to)
{
    m_khRange = on;
    m_khFrom = from;
    m_khTo = to;
}

// The refusals come in a fixed order: class not chosen, cj missing, key missing, no card counted.
// Each returns before ZDLTJ.dbf is written, so a refused build leaves the earlier table in place.
std::optional<YearStatistics> CorrectRateScreen::buildStatistics()
{
    if (m_byClass && m_class.isEmpty()) {
        m_prompter.message(chooseClassMessage(), ui::kExclamation, kInfoTitle);
        return std::nullopt;
    }
    const QString cjPath = dataFile("cj.dbf");
    if (!QFileInfo::exists(cjPath)) {
        m_prompter.message(noScoresMessage(), ui::kExclamation, kInfoTitle);
        return std::nullopt;
    }
    QString error;
    auto cj = dbf::TableScan::open(cjPath, &error);
    if (!cj) {
        failed(error);
        return std::nullopt;
    }
    YearStatistics y;

    const QString daPath = dataFile("da.dbf");
    if (!QFileInfo::exists(daPath)) {
        m_prompter.message(noKeyMessage(), ui::kExclamation, kInfoTitle);
        return std::nullopt;
    }
    auto da = dbf::Table::open(daPath, &error);
    if (!da) {
        failed(error);
        return std::nullopt;
    }
    // The key has to be complete before the counter is made, as the counter receives its address.
    y.key = readKey(*da);
    y.kind = answerKind(y.key);

    // The cards are chosen and counted in one pass over cj's file.
    RateCounter counter(&y.key);
    const int daField = cj->fieldIndex("da"), classField = cj->fieldIndex("bjdm");
    // Empty stands for the whole year; otherwise only the chosen class is counted.
    const QByteArray wanted = m_byClass ? m_class.trimmed() : QByteArray();
    for (dbf::RecordView rec = cj->next(); rec.isValid(); rec = cj->next()) {
        // The record number is kept together with the count, so the lists that use y.cards cover
        // the same cards as the statistics.
        if (isSelectedCard(rec, daField, classField, wanted, true)) {
            y.cards.append(rec.recno());
            counter.add(rec.raw(daField));
        }
    }
    if (cj->failed()) {
        failed(cj->errorString());
        return std::nullopt;
    }
    // Cards may have been selected and still none counted for paper A or B; there would be no
    // rates to show.
    if (counter.cardsA() + counter.cardsB() == 0) {
        m_prompter.message(noLabelsMessage(), ui::kExclamation, kInfoTitle);
        return std::nullopt;
    }
    y.stats = counter.finish(m_qd);
    if (!writeRateTable(m_programDir + QStringLiteral("/ZDLTJ.dbf"), zdltjFields(), y.stats.rows, &error)) {
        failed(error);
        return std::nullopt;
    }
    return y;
}

void CorrectRateScreen::offerExport(const QList<RateRow> &rows, const QString &defaultName, bool byClass,
                                    bool withoutLtoO)
{
    const QString path = m_prompter.saveFile(QStringLiteral("EXCEL"), defaultName, QStringLiteral("XLS"));
    // An empty path means that no file was chosen. Neither this nor a failed export stops the
    // caller from going on to print.
    if (path.isEmpty())
        return;
    QString error;
    if (!exportRateRows(path, defaultName, rows, byClass, withoutLtoO, &error))
        failed(error);
}

// Refuses only the pair of paper "b5" and kind '4'; either one alone passes.
bool CorrectRateScreen::refusedPaper(const AnswerKind &kind)
{
    if (m_paper.code() != "b5" || kind.bbbz != '4')
        return false;
    m_prompter.message(QStringLiteral("约张太小，无法打印，请选择其他纸型。"), ui::kInformation, kInfoTitle);
    return true;
}

// Replaces any runner set earlier and keeps a reference to the sink, which must live as long as
// prints can be started.
void CorrectRateScreen::setSink(report::Sink &sink)
{
    m_runner = [&sink](const QString &layout, const report::RowSource &rows, const report::Values &values,
                       bool preview) {
        return sink.send(layout, rows, values, preview ? report::Target::Preview : report::Target::Print);
    };
}

bool CorrectRateScreen::runLayouts(const QStringList &layouts, const QList<RateRow> &rows, bool byClass,
                                   const report::Values &values, bool preview)
{
    const RateRowSource source(rows, byClass);
    // Layouts run in order over the same source. The first failure ends the loop, but layouts
    // before it have already been sent.
    for (const QString &layout : layouts) {
        report::Result result;
        if (m_runner)
            result = m_runner(layout, source, values, preview);
        else
            result.error = QStringLiteral("报表 %1 没有输出的去处").arg(layout);
        if (!result) {
            failed(result.error);
            return false;
        }
    }
    return true;
}

void CorrectRateScreen::printYear()
{
    // Checked before the counting, so a refused paper costs no pass over cj and leaves the table
    // untouched.
    if (!m_paper.check(m_prompter))
        return;
    const std::optional<YearStatistics> y = buildStatistics();
    if (!y)
        return;
    QList<QList<RateRow>> passes;
    // With two passes the rows are divided by paper, each list keeping its order; otherwise all
    // rows form a single pass.
    if (y->stats.twoPasses()) {
        QList<RateRow> a, b;
        for (const RateRow &r : y->stats.rows)
            (r.paperA ? a : b).append(r);
        passes << a << b;
    } else {
        passes << y->stats.rows;
    }
    const QString njbj = m_title.trimmed();
    const QStringList layouts = rateLayouts(QStringLiteral("y"), m_paper.code(), y->kind);
    for (const QList<RateRow> &pass : passes) {
        // Narrowed to the question range but not reordered: the export gets these rows even when
        // the print is to follow the error rate.
        const QList<RateRow> rows = printedRows(pass, questionRange(), false);
        // Taken from the pass and not from the narrowed rows, which may be empty when the range
        // matches no question.
        const bool paperA = !pass.isEmpty() && pass.first().paperA;
        // Papers apart give two workbooks: under one name the second would replace the first.
        const QString paperName = passes.size() > 1 ? (paperA ? QStringLiteral("A卷") : QStringLiteral("B卷"))
                                                    : QString();
        offerExport(rows, njbj + paperName, false, false);
        // Comes after the export, so a paper too small for the print still lets the rates be
        // saved.
        if (refusedPaper(y->kind))
            return;
        // One pass with cards of both papers: 30 for A and 28 for B give "A、B卷" and rs 58. In two
        // passes the same cards give "A卷" with 30, then "B卷" with 28.
        const bool merged = y->stats.rsa > 0 && y->stats.rsb > 0 && !y->stats.twoPasses();
        report::Values values{{QStringLiteral("njbj"), njbj},
                              {QStringLiteral("BBBZ"), QString(QLatin1Char(y->kind.bbbz))},
                              {QStringLiteral("qd"), m_qd ? 1 : 0},
                              {QStringLiteral("jb"), merged   ? QStringLiteral("A、B卷")
                                                     : paperA ? QStringLiteral("A卷")
                                                              : QStringLiteral("B卷")},
                              {QStringLiteral("rs"), merged   ? y->stats.rsa + y->stats.rsb
                                                     : paperA ? y->stats.rsa
                                                              : y->stats.rsb}};
        // The range was already applied, hence nullopt; this second call only orders by error
        // rate. The year is sent as a preview, and a failure here also drops the remaining pass.
        if (!runLayouts(layouts, m_byErrorRate ? printedRows(rows, std::nullopt, true) : rows, false, values,
                        true))
            return;
    }
}

void CorrectRateScreen::printByClass(bool preview)
{
    if (!m_paper.check(m_prompter))
        return;
    if (m_byClass && m_class.isEmpty()) {
        m_prompter.message(chooseClassMessage(), ui::kExclamation, kInfoTitle);
        return;
    }
    const QString cjPath = dataFile("cj.dbf");
    if (!QFileInfo::exists(cjPath)) {
        m_prompter.message(noLabelsMessage(), ui::kExclamation, kInfoTitle);
        return;
    }
    QString error;
    auto cj = dbf::TableScan::open(cjPath, &error);
    if (!cj) {
        failed(error);
        return;
    }
    const QString daPath = dataFile("da.dbf");
    if (!QFileInfo::exists(daPath)) {
        m_prompter.message(noKeyMessage(), ui::kExclamation, kInfoTitle);
        return;
    }
    auto da = dbf::Table::open(daPath, &error);
    if (!da) {
        failed(error);
        return;
    }
    // An empty key table is refused before the long count starts.
    if (da->recordCount() == 0) {
        m_prompter.message(QStringLiteral("注意：本科目没有客观分，请不要进行正答率统计。"), ui::kInformation,
                           kInfoTitle);
        return;
    }
    const QList<KeyQuestion> key = readKey(*da);
    const AnswerKind kind = answerKind(key);

    // Every class counted in one pass over cj's file, then taken in the order of its code.
    const int daField = cj->fieldIndex("da"), classField = cj->fieldIndex("bjdm");
    const QByteArray wanted = m_byClass ? m_class.trimmed() : QByteArray();
    QHash<QByteArray, RateCounter> counters;
    // A year of forty classes takes seconds: the person may stop it before any table is written.
    auto work = m_prompter.beginWork(QStringLiteral("正在统计各班正答率…"));
    const int cards = cj->recordCount();
    int read = 0;
    for (dbf::RecordView rec = cj->next(); rec.isValid(); rec = cj->next()) {
        // Reports at records 0, 1024, 2048 and so on; read is already incremented, hence read - 1.
        // A stop returns quietly, before ZDLTJ1.dbf is touched.
        if (read++ % 1024 == 0 && !work->step(read - 1, cards))
            return;
        if (!isSelectedCard(rec, daField, classField, wanted, false))
            continue;
        // Trimmed so that padding does not split a class: "301 " and "301" share one counter.
        const QByteArrayView code = rec.text(classField).trimmed();
        // Looked up without a copy; a class seen first is stored with its own bytes.
        auto it = counters.find(QByteArray::fromRawData(code.data(), code.size()));
        if (it == counters.end())
            it = counters.insert(code.toByteArray(), RateCounter(&key));
        it->add(rec.raw(daField));
    }
    // A last chance to stop before the table is written. The progress object is then released,
    // ahead of any message or file prompt.
    if (!work->step(cards, cards))
        return;
    work.reset();
    if (cj->failed()) {
        failed(cj->errorString());
        return;
    }
    // The hash has no order; sorting gives the same byte order as the class list of the dialog.
    QList<QByteArray> codes = counters.keys();
    std::sort(codes.begin(), codes.end());
    QList<RateRow> all;
    all.reserve(codes.size() * key.size()); // grown once: it is the largest list here
    QList<QByteArray> classes;
    for (const QByteArray &bjdm : codes) {
        // The codes come from the hash's own keys, so find() hits each time, and the counter is
        // used in place without a copy.
        const RateCounter &counter = counters.find(bjdm).value();
        // Such a class brings a message and is left out, while the others continue. Only classes
        // that gave rows enter the list used for the exports.
        if (counter.cardsA() + counter.cardsB() == 0) {
            m_prompter.message(noScoresMessage(), ui::kExclamation, kInfoTitle);
            continue;
        }
        all.append(counter.finish(m_qd, bjdm).rows);
        classes << bjdm;
    }
    if (!writeRateTable(m_programDir + QStringLiteral("/ZDLTJ1.dbf"), zdltj1Fields(), all, &error)) {
        failed(error);
        return;
    }
    if (classes.isEmpty())
        return; // every class was refused with its message: nothing to export or print
    // The table above got all questions; the range limits only exports and prints. The list is
    // moved from here and must not be read afterwards.
    const QList<RateRow> rows = printedRows(std::move(all), questionRange(), false);
    const QString njbj = m_title.trimmed();
    // The rows come class by class, in the order of classes.
    qsizetype begin = 0;
    // Cuts one slice per class: three rows of 301 and two of 302 give [0,3) and [3,5). It depends
    // on rows and classes sharing one order, so the rows must not be sorted otherwise before this.
    // A class left without rows by the range gets an empty slice, and begin stays where it was.
    for (const QByteArray &bjdm : classes) {
        qsizetype end = begin;
        while (end < rows.size() && rows[end].bjdm == bjdm)
            ++end;
        offerExport(rows.mid(begin, end - begin), njbj + textcodec::fromGbk(bjdm) + QStringLiteral("班"), true,
                    !preview);
        begin = end;
    }
    if (refusedPaper(kind))
        return;
    // Unlike the year's print, no jb is passed here: the paper is available as a column of each
    // row.
    const report::Values values{{QStringLiteral("njbj"), njbj},
                                {QStringLiteral("BBBZ"), QString(QLatin1Char(kind.bbbz))},
                                {QStringLiteral("qd"), m_qd ? 1 : 0}};
    // "s" asks for the paper-saving layouts and an empty prefix for the normal ones; the year's
    // print uses "y".
    runLayouts(rateLayouts(m_paperSaving ? QStringLiteral("s") : QString(), m_paper.code(), kind), rows, true,
               values, preview);
}

bool CorrectRateScreen::exit()
{
    return m_paper.store(m_prompter);
}

} // namespace reports
