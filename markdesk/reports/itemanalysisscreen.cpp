// The Item Analysis dialog's rules.
#include "reports/itemanalysisscreen.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "report/report.h"
#include "sheet/sheet.h"
#include "ui/prompter.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// Keeps the chosen class and paper, runs the analysis when it is needed and sends the results to
// preview, printer, PDF or a spreadsheet. open() must come first: it fills the class lists and
// marks the results as out of date. After that each output goes through analyse(), which reloads
// the tables only when the class index differs from the one last analysed. The free functions turn
// one PaperResult into the rows, values and text of a report.
const QString kTitle = QStringLiteral("提示信息");

// Rounds to a tenth of a percent: 0.1234 gives 123.4, then 123, then "12.3".
QString percent(double share) { return QString::number(std::round(share * 1000) / 10, 'f', 1); }

// 1.005 times 100 falls just below 100.5 in binary; the small addend lifts it over, so the text is
// "1.01". Negative halves also go upward: -0.125 becomes "-0.12".
QString twoDecimals(double v)
{
    // Halves upward, as every figure on paper.
    return QString::number(std::floor(v * 100 + 0.5 + 1e-9) / 100, 'f', 2);
}

// A star marks the options in the key, a blank the others, so the entries keep the same width: "A
// 12.0  B*71.5".
QString optionText(const ItemResult &item)
{
    QStringList parts;
    for (const OptionShare &o : item.options)
        parts << QString(QLatin1Char(o.letter)) + (o.inKey ? QStringLiteral("*") : QStringLiteral(" ")) +
                     percent(o.share);
    return parts.join(QStringLiteral("  "));
}

QString flagText(const ItemResult &item)
{
    return item.flagged ? QStringLiteral("★") + item.reasons.join(QStringLiteral("、")) : QString();
}

// Whole scores lose their decimals, others keep one: 2 gives "2", 1.5 gives "1.5".
QString scoreText(double v)
{
    return std::fabs(v - std::round(v)) < 1e-9 ? QString::number(qint64(std::round(v))) : QString::number(v, 'f', 1);
}

} // namespace

QString figure(const std::optional<double> &value) { return value ? twoDecimals(*value) : QStringLiteral("—"); }

report::MemoryRows itemRows(const PaperResult &result)
{
    // The names are matched by position with the values appended below, so both lists must change
    // together.
    report::MemoryRows rows({"th", "daan", "mf", "nd", "qfd", "xg", "xx", "wd", "bj"});
    for (const ItemResult &item : result.items)
        rows.append({QString::number(item.question), QString::fromLatin1(item.key), scoreText(item.fullScore),
                     twoDecimals(item.p), figure(item.d), figure(item.rpb), optionText(item),
                     percent(item.blankShare), flagText(item)});
    return rows;
}

QString histogramText(const PaperResult &result)
{
    // Zero for an empty or all-zero histogram, which the bar length below tests before dividing.
    const int top = result.histogram.isEmpty() ? 0 : *std::max_element(result.histogram.begin(), result.histogram.end());
    const int barRoom = 40;
    QStringList lines;
    // Room for two numbers and a dash: a maximum of 120 gives 3 x 2 + 1 = 7.
    const int labelWidth = int(QString::number(result.maxTotal, 'f', 0).size()) * 2 + 1;
    for (int b = 0; b < result.histogram.size(); ++b) {
        const double from = b * result.binWidth;
        // Ends one point before the next bin starts, as in 10-19, and never beyond the maximum, so
        // the last bin of a 100-point paper reads 100-100.
        const double to = std::min(result.maxTotal, from + result.binWidth - (result.binWidth >= 1 ? 1 : 0));
        QString label = result.binWidth <= 1 ? scoreText(from) : QStringLiteral("%1-%2").arg(scoreText(from), scoreText(to));
        const int count = result.histogram[b];
        // The fullest bin gets 40 characters and the rest are scaled to it. A very small count can
        // round to no bar, but its number is still printed.
        const int bar = top ? int(std::lround(double(count) * barRoom / top)) : 0;
        lines << QStringLiteral("%1 │%2 %3")
                     .arg(label, labelWidth)
                     .arg(QString(bar, QChar(0x2501)))
                     .arg(count);
    }
    return lines.join(QLatin1Char('\n'));
}

// The absent count belongs to the whole load, not to one paper, so separate reports for A and B
// show the same figure.
QVariantMap itemValues(const PaperResult &r, const QString &title, int absent)
{
    QVariantMap v;
    v.insert(QStringLiteral("xxbj"), title);
    v.insert(QStringLiteral("rs"), r.candidates);
    v.insert(QStringLiteral("qk"), absent);
    v.insert(QStringLiteral("zf"), scoreText(r.maxTotal));
    v.insert(QStringLiteral("pjf"), twoDecimals(r.mean));
    v.insert(QStringLiteral("bzc"), twoDecimals(r.sd));
    v.insert(QStringLiteral("xdmc"), r.kr20 ? QStringLiteral("KR-20") : QStringLiteral("α系数"));
    v.insert(QStringLiteral("xd"), figure(r.reliability));
    v.insert(QStringLiteral("sem"), figure(r.sem));
    v.insert(QStringLiteral("zs"), r.groupSize);
    v.insert(QStringLiteral("zft"), histogramText(r));
    v.insert(QStringLiteral("bz"), r.candidates < kStableCandidates
                                        ? QStringLiteral("注意：考生不足%1人，以上统计数字不稳定，仅供参考。").arg(kStableCandidates)
                                        : QString());
    return v;
}

// m_paper is built from the member because the parameter has already been moved from; this relies
// on m_programDir being declared before m_paper.
ItemAnalysisScreen::ItemAnalysisScreen(QString programDir, ui::Prompter &prompter)
    : m_programDir(std::move(programDir)), m_prompter(prompter), m_paper(m_programDir)
{
}

// Loads all classes once just to find out whether an analysis is possible; the loaded data is not
// kept.
bool ItemAnalysisScreen::open()
{
    m_paper = PaperChoice(m_programDir);
    m_classChoices = {QStringLiteral("全部")};
    // Runs parallel to m_classChoices. Entry 0 is the empty code, which loadItems takes as no
    // class filter.
    m_classCodes = {QByteArray()};
    m_classIndex = 0;
    // Matches no class index, so the next analyse() is bound to load.
    m_analysedIndex = -1;
    const ItemLoad load = loadItems(m_programDir);
    if (!load.error.isEmpty()) {
        m_prompter.message(load.error, 64, kTitle);
        m_error = load.error;
        return false;
    }
    // If the table cannot be opened here, the list simply keeps its single entry for all classes.
    if (auto cj = dbf::Table::open(examdata::dataPath(m_programDir, QStringLiteral("cj.dbf")))) {
        for (const QByteArray &code : cj->distinct("bjdm")) {
            if (code.isEmpty())
                continue;
            // The raw bytes are kept for comparing with the records; only the displayed text is
            // converted.
            m_classCodes.append(code);
            m_classChoices.append(textcodec::fromGbk(code));
        }
    }
    return true;
}

QString ItemAnalysisScreen::layoutName() const
{
    return m_paper.layoutName(QStringLiteral("stfx"));
}

// Returns at once when the current class is already analysed. On failure m_analysedIndex is left
// alone, so the next call tries again.
bool ItemAnalysisScreen::analyse()
{
    if (m_analysedIndex == m_classIndex)
        return true;
    const ItemLoad load = loadItems(m_programDir, m_classCodes.value(m_classIndex));
    if (!load.error.isEmpty()) {
        m_error = load.error;
        m_prompter.message(load.error, 64, kTitle);
        return false;
    }
    m_results.clear();
    for (const ItemInput &pass : load.passes)
        m_results.append(analyseItems(pass));
    m_absent = load.absent;
    m_analysedIndex = m_classIndex;
    return true;
}

// Analyses on demand, so this call may read the tables and show a message.
QList<PaperResult> ItemAnalysisScreen::results()
{
    analyse();
    return m_results;
}

QString ItemAnalysisScreen::titleFor(const PaperResult &r) const
{
    QString title = QStringLiteral("试题分析");
    if (m_classIndex > 0)
        title = m_classChoices.value(m_classIndex).trimmed() + QStringLiteral("班") + title;
    if (r.paper != "AB")
        title += QStringLiteral("（%1卷）").arg(QString::fromLatin1(r.paper));
    return title;
}

// Produces one report per pass, so separate papers A and B open two previews or print two reports.
// It stops at the first failure; reports finished before that stay as they are.
bool ItemAnalysisScreen::render(Out out, QWidget *parent, const QString &pdfPath)
{
    if (!m_paper.check(m_prompter) || !analyse())
        return false;
    for (int i = 0; i < m_results.size(); ++i) {
        const PaperResult &r = m_results[i];
        report::Output target = report::Output::preview(parent);
        if (out == Out::Print)
            target = report::Output::print();
        if (out == Out::Pdf) {
            QString path = pdfPath;
            // Two passes cannot share one file, so the paper is added to the name: report.pdf
            // becomes report-A.pdf and report-B.pdf.
            if (m_results.size() > 1) {
                const QFileInfo info(pdfPath);
                path = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-') +
                       QString::fromLatin1(r.paper) + QLatin1Char('.') + info.suffix();
            }
            target = report::Output::pdf(path);
        }
        const report::Result done = report::run(layoutName(), itemRows(r), itemValues(r, titleFor(r), m_absent), target);
        if (!done) {
            m_error = done.error;
            m_prompter.message(done.error, 16, QStringLiteral("错误"));
            return false;
        }
    }
    return true;
}

bool ItemAnalysisScreen::preview(QWidget *parent) { return render(Out::Preview, parent); }

bool ItemAnalysisScreen::print() { return render(Out::Print, nullptr); }

bool ItemAnalysisScreen::savePdf()
{
    // Checked before asking for a file name, so that nobody picks a file for a report that cannot
    // be made; render() checks again.
    if (!m_paper.check(m_prompter))
        return false;
    const QString path = m_prompter.saveFile(QStringLiteral("PDF"), QStringLiteral("试题分析"), QStringLiteral("PDF"));
    // An empty path ends the action without an error message.
    if (path.isEmpty())
        return false;
    return render(Out::Pdf, nullptr, path);
}

bool ItemAnalysisScreen::exportSheet()
{
    if (!analyse())
        return false;
    const QString path = m_prompter.saveFile(QStringLiteral("EXCEL"), QStringLiteral("试题分析"), QStringLiteral("XLS"));
    if (path.isEmpty())
        return false;
    // All passes share one set of option columns, so the highest letter over all questions decides
    // how many there are, with A to D as the minimum.
    char last = 'D';
    for (const PaperResult &r : std::as_const(m_results))
        for (const ItemResult &item : r.items)
            for (const OptionShare &o : item.options)
                last = std::max(last, o.letter);
    QStringList columns{QStringLiteral("试卷"), QStringLiteral("题号"), QStringLiteral("答案"), QStringLiteral("满分"),
                        QStringLiteral("难度"), QStringLiteral("区分度"), QStringLiteral("点双列相关")};
    for (char c = 'A'; c <= last; ++c)
        columns << QStringLiteral("%1%").arg(QLatin1Char(c));
    columns << QStringLiteral("未答%") << QStringLiteral("标记");
    QList<sheet::Row> rows;
    for (const PaperResult &r : std::as_const(m_results)) {
        for (const ItemResult &item : r.items) {
            sheet::Row row{QString::fromLatin1(r.paper), item.question, QString::fromLatin1(item.key), item.fullScore,
                           std::round(item.p * 100) / 100};
            // Same order as the two column headings; a missing figure becomes a dash, the others
            // stay numbers.
            for (const auto &f : {item.d, item.rpb})
                row.append(f ? sheet::Cell(std::round(*f * 100) / 100) : sheet::Cell(QStringLiteral("—")));
            for (char c = 'A'; c <= last; ++c) {
                auto o = std::find_if(item.options.begin(), item.options.end(),
                                      [c](const OptionShare &s) { return s.letter == c; });
                // An option the question does not offer leaves an empty cell, unlike an offered
                // option nobody marked, which shows 0.
                row.append(o == item.options.end() ? sheet::Cell() : sheet::Cell(std::round(o->share * 1000) / 10));
            }
            row.append(std::round(item.blankShare * 1000) / 10);
            row.append(flagText(item));
            rows.append(row);
        }
    }
    QString error;
    // columns and each row must have the same order and length: seven fixed cells, one per letter
    // up to last, then the blank share and the flag.
    if (!sheet::writeBiff5(path, QStringLiteral("试题分析"), columns, rows, &error)) {
        m_error = error;
        m_prompter.message(QStringLiteral("文件无法写入：%1").arg(error), 16, QStringLiteral("错误"));
        return false;
    }
    return true;
}

void ItemAnalysisScreen::exit()
{
    m_paper.store(m_prompter);
}

} // namespace reports
