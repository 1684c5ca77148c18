// The Item Analysis dialog's rules.
#include "items/itemanalysisscreen.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "items/itemcharts.h"
#include "report/drawing.h"
#include "report/report.h"
#include "sheet/sheet.h"
#include "ui/prompter.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace items {

namespace {

// Keeps the analysed passes of the chosen class and turns them into display text, report pages and
// a spreadsheet. Results, blank cards, reports and the export all go through analyse(), which
// recomputes only when the class index differs from the one last analysed. setClassIndex therefore
// costs nothing by itself, and applyFix forces a new reading by resetting the analysed index to
// -1. open() resets this state, runs the first analysis and then builds the class list, whose
// names and codes are paired by index. The free functions at the top format figures alike for the
// window and the printed page.
const QString kTitle = QStringLiteral("提示信息");

// Takes a share from 0 to 1 and gives a percentage with one decimal, halves upward: 0.0625 becomes
// 62.5, then 63 after adding a half and flooring, and prints as "6.3".
QString percent(double share) { return QString::number(std::floor(share * 1000 + 0.5 + 1e-9) / 10, 'f', 1); }

// The 1e-9 rescues halves that binary storage puts just below the mark: 1.005 * 100 comes out
// slightly under 100.5 and would otherwise give "1.00", not "1.01". Upward also holds below zero,
// so -0.125 gives "-0.12".
QString twoDecimals(double v)
{
    // Halves upward, as every figure on paper.
    return QString::number(std::floor(v * 100 + 0.5 + 1e-9) / 100, 'f', 2);
}

// Whole scores print without a decimal, 85 as "85" and 85.5 as "85.5". The tolerance lets a sum
// that misses a whole number by a rounding error still count as whole.
QString scoreText(double v)
{
    return std::fabs(v - std::round(v)) < 1e-9 ? QString::number(qint64(std::round(v))) : QString::number(v, 'f', 1);
}

// The same rounding as the text helpers above, but giving a number, so that spreadsheet cells can
// be calculated with. A change to the rule has to be made in all three, or the sheet and the page
// will disagree.
double rounded(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::floor(v * f + 0.5 + 1e-9) / f;
}

// An undefined figure becomes a dash, not 0, which would read as a measured value.
sheet::Cell figureCell(const std::optional<double> &v)
{
    return v ? sheet::Cell(rounded(*v, 2)) : sheet::Cell(QStringLiteral("—"));
}

} // namespace

QString figure(const std::optional<double> &value) { return value ? twoDecimals(*value) : QStringLiteral("—"); }

// Options outside the key get a space where the star would stand, so each entry keeps the same
// layout.
QString optionText(const ItemResult &item)
{
    QStringList parts;
    for (const OptionRow &o : item.options)
        parts << QString(QLatin1Char(o.letter)) + (o.inKey ? QStringLiteral("*") : QStringLiteral(" ")) +
                     percent(o.share);
    return parts.join(QStringLiteral("  "));
}

QString flagText(const ItemResult &item)
{
    return item.flagged ? QStringLiteral("★") + item.reasons.join(QStringLiteral("、")) : QString();
}

// Returns exactly two lines, which itemValues picks out by index 0 and 1. In the second, %4
// appears twice and a single arg(r.groupSize) fills both places, because the high and low groups
// are the same size; middleSize then fills %5.
QStringList paperFigures(const PaperResult &r, int blankCards)
{
    const QString reliability = r.kr20 ? QStringLiteral("KR-20") : QStringLiteral("α系数");
    return {QStringLiteral("考生 %1 人（另有空白卡 %2 张未计）  满分 %3  平均分 %4  标准差 %5  中位数 %6  最低分 %7  最高分 %8")
                .arg(r.candidates)
                .arg(blankCards)
                .arg(scoreText(r.maxTotal), twoDecimals(r.mean), twoDecimals(r.sd), scoreText(r.median),
                     scoreText(r.lowest), scoreText(r.highest)),
            QStringLiteral("%1 %2  测量标准误 %3  高分组 %4 人  中间组 %5 人  低分组 %4 人  平均难度 %6  平均区分度 %7")
                .arg(reliability, figure(r.reliability), figure(r.sem))
                .arg(r.groupSize)
                .arg(r.middleSize)
                .arg(twoDecimals(r.meanP), figure(r.meanD))};
}

report::MemoryRows itemRows(const PaperResult &result)
{
    // Names and values are matched by position, eleven of each: "nd" receives the difficulty p and
    // "qfd" the discrimination d. A column added here needs its value at the same place in the
    // append below.
    report::MemoryRows rows({"th", "daan", "mf", "nd", "qfd", "pj", "xg", "sca", "xx", "wd", "bj"});
    for (const ItemResult &item : result.items)
        rows.append({QString::number(item.question), QString::fromLatin1(item.key), scoreText(item.fullScore),
                     twoDecimals(item.p), figure(item.d), bandOf(item.d), figure(item.rpb),
                     figure(item.alphaIfDeleted), optionText(item), percent(item.blankShare), flagText(item)});
    return rows;
}

QVariantMap itemValues(const PaperResult &r, const QString &title, int blankCards)
{
    QVariantMap v;
    const QStringList figures = paperFigures(r, blankCards);
    v.insert(QStringLiteral("xxbj"), title);
    v.insert(QStringLiteral("tj1"), figures.value(0));
    v.insert(QStringLiteral("tj2"), figures.value(1));
    // The name is set even for a large enough group, with an empty text, so the layout finds a
    // value either way.
    v.insert(QStringLiteral("bz"), r.candidates < kStableCandidates
                                        ? QStringLiteral("注意：考生不足%1人，以上统计数字不稳定，仅供参考。").arg(kStableCandidates)
                                        : QString());
    // The charts hold their own copy of the figures: the report may outlive this call's caller.
    v.insert(QStringLiteral("tb"), report::drawingValue([r](QPainter *p, const QRectF &area) { paintCharts(p, area, r); }));
    // Joins the histogram into one line of "label：count" entries, one per bin, including bins with
    // no candidates.
    QStringList counts;
    for (int b = 0; b < r.histogram.size(); ++b)
        counts << QStringLiteral("%1：%2").arg(binLabel(r, b)).arg(r.histogram[b]);
    v.insert(QStringLiteral("fbrs"), QStringLiteral("各分数段人数　") + counts.join(QStringLiteral("　")));
    return v;
}

ItemAnalysisScreen::ItemAnalysisScreen(QString programDir, ui::Prompter &prompter)
    : m_programDir(std::move(programDir)), m_prompter(prompter), m_paper(m_programDir)
{
}

bool ItemAnalysisScreen::open()
{
    m_paper = reports::PaperChoice(m_programDir);
    m_classChoices = {QStringLiteral("全部")};
    // The empty code at index 0 stands for all classes and pairs with "全部" in the list of names.
    m_classCodes = {QByteArray()};
    m_classIndex = 0;
    m_analysedIndex = -1;
    // Runs before the class list is read, for all candidates. If it fails, the list keeps "全部"
    // alone.
    if (!analyse())
        return false;
    // A score table that cannot be opened only costs the choice of class: open() still succeeds,
    // with "全部" as the one entry.
    if (auto cj = dbf::Table::open(examdata::dataPath(m_programDir, QStringLiteral("cj.dbf")))) {
        for (const QByteArray &code : cj->distinct("bjdm")) {
            // An empty code already means all classes, so candidates without a class get no entry
            // of their own.
            if (code.isEmpty())
                continue;
            // Both lists grow together, since the combo box index is used directly to pick the
            // code: entry 2 on screen is m_classCodes[2].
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

bool ItemAnalysisScreen::analyse()
{
    // The stored passes already belong to this class. The index is -1 after open() starts and
    // after each applyFix, which no class index equals, so those cases always compute.
    if (m_analysedIndex == m_classIndex)
        return true;
    // A whole year of cards takes a while; a stop keeps the results shown before.
    auto work = m_prompter.beginWork(QStringLiteral("正在分析试题…"));
    const ItemLoad load = loadItems(m_programDir, m_classCodes.value(m_classIndex));
    if (!load.error.isEmpty()) {
        // The progress display is ended before the message appears.
        work.reset();
        m_error = load.error;
        m_prompter.message(load.error, ui::kInformation, kTitle);
        return false;
    }
    // Passes are gathered in a local list, so a stop halfway leaves m_results, m_blankCards and
    // m_analysedIndex as they were.
    QList<PaperResult> results;
    for (const ItemInput &pass : load.passes) {
        // Progress counts finished passes: with two, the steps are 0 of 2 and 1 of 2. A false
        // return means the person stopped the work, so no message follows.
        if (!work->step(int(results.size()), int(load.passes.size()))) {
            m_error = QStringLiteral("试题分析已取消");
            return false;
        }
        results.append(analyseItems(pass));
    }
    m_results = std::move(results);
    m_blankCards = load.blankCards;
    // Set only once the results are in place; setting it earlier would make a failed analysis look
    // current.
    m_analysedIndex = m_classIndex;
    return true;
}

// The outcome of analyse() is not passed on: after a failure or a stop the caller gets the last
// completed results, or an empty list if there are none.
QList<PaperResult> ItemAnalysisScreen::results()
{
    analyse();
    return m_results;
}

int ItemAnalysisScreen::blankCards()
{
    analyse();
    return m_blankCards;
}

// Index 0 is the whole subject and gets no class prefix; the paper suffix is left off when A and B
// are analysed together as "AB".
QString ItemAnalysisScreen::titleFor(const PaperResult &r) const
{
    QString title = QStringLiteral("试题分析");
    if (m_classIndex > 0)
        title = m_classChoices.value(m_classIndex).trimmed() + QStringLiteral("班") + title;
    if (r.paper != "AB")
        title += QStringLiteral("（%1卷）").arg(QString::fromLatin1(r.paper));
    return title;
}

bool ItemAnalysisScreen::render(Out out, const QString &pdfPath)
{
    // The paper is checked first, so a missing choice is reported before a long analysis starts.
    if (!m_paper.check(m_prompter) || !analyse())
        return false;
    QStringList written;
    for (int i = 0; i < m_results.size(); ++i) {
        const PaperResult &r = m_results[i];
        QVariantMap values = itemValues(r, titleFor(r), m_blankCards);
        // A head of department sees on the page that the marks were revised, and how.
        values.insert(QStringLiteral("xgjl"), fixRecordLines(fixRecords()).join(QLatin1Char('\n')));
        const report::MemoryRows rows = itemRows(r);
        report::Result done;
        if (out == Out::Pdf) {
            QString path = pdfPath;
            // Two passes cannot share one file, so the paper goes before the suffix: "result.pdf"
            // becomes "result-A.pdf" and "result-B.pdf". completeBaseName keeps inner dots, so
            // "a.b.pdf" gives "a.b-A.pdf". A single pass uses the name as chosen.
            if (m_results.size() > 1) {
                const QFileInfo info(pdfPath);
                path = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-') +
                       QString::fromLatin1(r.paper) + QLatin1Char('.') + info.suffix();
            }
            written << QFileInfo(path).fileName();
            done = report::writePdf(layoutName(), rows, values, path);
        } else if (m_sink) {
            // Only the preview and the printer need the sink; a PDF is written without one.
            done = m_sink->send(layoutName(), rows, values,
                                out == Out::Print ? report::Target::Print : report::Target::Preview);
        } else {
            done.error = QStringLiteral("报表 %1 没有输出的去处").arg(layoutName());
        }
        // The first failure ends the run. Passes already printed or written stay as they are.
        if (!done) {
            m_error = done.error;
            m_prompter.message(done.error, ui::kStop, QStringLiteral("错误"));
            return false;
        }
    }
    // Papers A and B keyed apart are two reports: the person is told where the second one went.
    if (written.size() > 1)
        m_prompter.message(
            QStringLiteral("A卷和B卷的答案不同，分别存为 %1").arg(written.join(QStringLiteral(" 和 "))),
            ui::kInformation, kTitle);
    return true;
}

bool ItemAnalysisScreen::preview() { return render(Out::Preview); }

bool ItemAnalysisScreen::print() { return render(Out::Print); }

bool ItemAnalysisScreen::savePdf()
{
    // render() checks the paper as well, but doing it here spares the person choosing a file name
    // for a report that would then be refused.
    if (!m_paper.check(m_prompter))
        return false;
    const QString path = m_prompter.saveFile(QStringLiteral("PDF"), QStringLiteral("试题分析"), QStringLiteral("PDF"));
    // An empty path means no file was chosen, so nothing is written and no message is shown.
    if (path.isEmpty())
        return false;
    return render(Out::Pdf, path);
}

bool ItemAnalysisScreen::exportSheet()
{
    if (!analyse())
        return false;
    const QString path = m_prompter.saveFile(QStringLiteral("EXCEL"), QStringLiteral("试题分析"), QStringLiteral("XLS"));
    if (path.isEmpty())
        return false;
    // The item table has one set of columns for every question, so it needs the highest option
    // letter in any pass. It is never narrower than A to D; one question with options up to F
    // widens it to six columns.
    char last = 'D';
    for (const PaperResult &r : std::as_const(m_results))
        for (const ItemResult &item : r.items)
            for (const OptionRow &o : item.options)
                last = std::max(last, o.letter);

    // One sheet of four blocks, each with its own heading row, a blank row between them: the
    // paper's figures, the item table, the distractor tables and the histogram's counts.
    const QStringList columns{QStringLiteral("试卷"), QStringLiteral("人数"), QStringLiteral("满分"),
                              QStringLiteral("平均分"), QStringLiteral("标准差"), QStringLiteral("中位数"),
                              QStringLiteral("最低分"), QStringLiteral("最高分"), QStringLiteral("信度系数"),
                              QStringLiteral("信度"), QStringLiteral("测量标准误"), QStringLiteral("高分组人数"),
                              QStringLiteral("中间组人数"), QStringLiteral("低分组人数"), QStringLiteral("平均难度"),
                              QStringLiteral("平均区分度"), QStringLiteral("空白卡")};
    // The first block has no heading row in this list, because its headings go to the writer
    // separately as columns.
    QList<sheet::Row> rows;
    for (const PaperResult &r : std::as_const(m_results))
        rows.append({QString::fromLatin1(r.paper), r.candidates, r.maxTotal, rounded(r.mean, 2), rounded(r.sd, 2),
                     r.median, r.lowest, r.highest, r.kr20 ? QStringLiteral("KR-20") : QStringLiteral("α系数"),
                     figureCell(r.reliability), figureCell(r.sem), r.groupSize, r.middleSize, r.groupSize, rounded(r.meanP, 2),
                     figureCell(r.meanD), m_blankCards});

    rows.append(sheet::Row{});
    sheet::Row head{QStringLiteral("试卷"), QStringLiteral("题号"), QStringLiteral("答案"), QStringLiteral("满分"),
                    QStringLiteral("难度"), QStringLiteral("区分度"), QStringLiteral("区分度评价"),
                    QStringLiteral("点双列相关"), QStringLiteral("删除后α")};
    for (char c = 'A'; c <= last; ++c)
        head << QStringLiteral("%1%").arg(QLatin1Char(c));
    head << QStringLiteral("未答%") << QStringLiteral("标记");
    rows.append(head);
    for (const PaperResult &r : std::as_const(m_results)) {
        for (const ItemResult &item : r.items) {
            sheet::Row row{QString::fromLatin1(r.paper), item.question, QString::fromLatin1(item.key), item.fullScore,
                           rounded(item.p, 2), figureCell(item.d), bandOf(item.d), figureCell(item.rpb),
                           figureCell(item.alphaIfDeleted)};
            // A question without this option gets an empty cell, which keeps later columns in
            // place and differs from 0, an option nobody chose.
            for (char c = 'A'; c <= last; ++c) {
                auto o = std::find_if(item.options.begin(), item.options.end(),
                                      [c](const OptionRow &s) { return s.letter == c; });
                row.append(o == item.options.end() ? sheet::Cell() : sheet::Cell(rounded(o->share * 100, 1)));
            }
            row.append(rounded(item.blankShare * 100, 1));
            row.append(flagText(item));
            rows.append(row);
        }
    }

    rows.append(sheet::Row{});
    rows.append({QStringLiteral("试卷"), QStringLiteral("题号"), QStringLiteral("选项"), QStringLiteral("答案"),
                 QStringLiteral("高分组"), QStringLiteral("中间组"), QStringLiteral("低分组"), QStringLiteral("全体%"),
                 QStringLiteral("点双列相关")});
    for (const PaperResult &r : std::as_const(m_results)) {
        for (const ItemResult &item : r.items) {
            // A copy, so that the unanswered cards can be added as a last row without touching the
            // stored result. Their row carries the letter '.' and is shown as "未答".
            QList<OptionRow> options = item.options;
            options.append(item.blank);
            for (const OptionRow &o : std::as_const(options))
                rows.append({QString::fromLatin1(r.paper), item.question,
                             o.letter == '.' ? QStringLiteral("未答") : QString(QLatin1Char(o.letter)),
                             o.inKey ? QStringLiteral("*") : QString(), o.upper, o.middle, o.lower,
                             rounded(o.share * 100, 1), figureCell(o.rpb)});
        }
    }

    rows.append(sheet::Row{});
    rows.append({QStringLiteral("试卷"), QStringLiteral("分数段"), QStringLiteral("从"), QStringLiteral("到"),
                 QStringLiteral("人数")});
    // One row per bin and pass, with the bounds in cells of their own next to the label.
    for (const PaperResult &r : std::as_const(m_results))
        for (int b = 0; b < r.histogram.size(); ++b)
            rows.append({QString::fromLatin1(r.paper), binLabel(r, b), r.bins.from(b), r.bins.to(b), r.histogram[b]});

    QString error;
    if (!sheet::writeBiff5(path, QStringLiteral("试题分析"), columns, rows, &error)) {
        m_error = error;
        m_prompter.message(QStringLiteral("文件无法写入：%1").arg(error), ui::kStop, QStringLiteral("错误"));
        return false;
    }
    return true;
}

std::optional<QuestionKey> ItemAnalysisScreen::keyOf(int question)
{
    QString why;
    // A missing key without a reason passes silently; the caller sees only the empty result and
    // stops.
    auto key = questionKey(m_programDir, question, &why);
    if (!key && !why.isEmpty())
        m_prompter.message(why, ui::kInformation, kTitle);
    return key;
}

bool ItemAnalysisScreen::previewFix(const KeyFix &fix, FixPreview *out)
{
    // The namespace is needed: an unqualified previewFix would find this method, not the function
    // that does the work. The same goes for applyFix below.
    const answerkey::Result r = items::previewFix(m_programDir, fix, out);
    if (!r.ok()) {
        m_error = r.message;
        m_prompter.message(r.message, r.style, r.title.isEmpty() ? kTitle : r.title);
    }
    return r.ok();
}

bool ItemAnalysisScreen::applyFix(const KeyFix &fix, FixPreview *out)
{
    const answerkey::Result r = items::applyFix(m_programDir, fix, out);
    // Whatever came of it, the figures are read again from the tables.
    m_analysedIndex = -1;
    if (!r.ok())
        m_error = r.message;
    // Unlike the preview, which speaks only on refusal, this shows the message after success too,
    // as the confirmation of what was done.
    m_prompter.message(r.message, r.style, r.title.isEmpty() ? kTitle : r.title);
    return r.ok();
}

// A reading problem is kept in m_error without a message, and whatever records were returned are
// still passed on, so a report can go ahead.
QList<FixRecord> ItemAnalysisScreen::fixRecords()
{
    QString why;
    const QList<FixRecord> records = readFixRecords(m_programDir, &why);
    if (!why.isEmpty())
        m_error = why;
    return records;
}

QList<FixRecord> ItemAnalysisScreen::undoable()
{
    const QList<FixRecord> out = undoableFixes(fixRecords());
    // The message is given here, so callers can simply stop on an empty list.
    if (out.isEmpty())
        m_prompter.message(m_error.isEmpty() ? QStringLiteral("修改记录中没有可以撤销的修改") : m_error,
                           ui::kInformation, kTitle);
    return out;
}

void ItemAnalysisScreen::exit()
{
    m_paper.store(m_prompter);
}

} // namespace items
