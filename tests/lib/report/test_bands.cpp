// Group bands, page numbers per group, conditions on cells and rows, mono columns that wrap
// every N cells, key cells of split rows and headings over two columns: PDFs read back.
#include "report_test_util.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <report/report.h>
#include <tempdir.h>

using namespace reporttest;
using testsupport::ScratchDir;

namespace {

// Classes of the given sizes, class codes 01, 02 ...; exam numbers 2026CCSSS.
report::MemoryRows classRows(const QList<int> &sizes)
{
    // Rows are added class by class, so the rows of one class are adjacent, as grouping on bjdm
    // needs.
    report::MemoryRows rows({"kh", "xm", "bjdm", "zf"});
    static const QStringList names = {"张三", "李四", "王小五", "欧阳明月"};
    for (int c = 0; c < sizes.size(); ++c) {
        // For example c = 1, s = 3 gives exam number 202602003, class 02 and score 50 + 21 % 50 =
        // 71, written as "71.5". The scores repeat and are not unique; the exam numbers are.
        for (int s = 1; s <= sizes[c]; ++s)
            rows.append({QStringLiteral("2026%1%2").arg(c + 1, 2, 10, QLatin1Char('0')).arg(s, 3, 10, QLatin1Char('0')),
                         names[s % names.size()], QStringLiteral("%1").arg(c + 1, 2, 10, QLatin1Char('0')),
                         QString::number(50 + (s * 7) % 50) + ".5"});
    }
    return rows;
}

// Returns the first word that equals the text exactly, or null if there is none. The pointer leads
// into the caller's list, which must outlive it and stay unchanged.
const Word *find(const QList<Word> &words, const QString &text)
{
    for (const Word &w : words) {
        if (w.text == text)
            return &w;
    }
    return nullptr;
}

// Only whole words count, so "90" is not found inside "202690001" or "90.5".
int countOf(const QList<Word> &words, const QString &text)
{
    return int(std::count_if(words.begin(), words.end(), [&](const Word &w) { return w.text == text; }));
}

// A fragment without outer braces, put into each layout through a placeholder. The class code bjdm
// has no column here, so on the page it can only come from a band, title or footer, or as part of
// an exam number.
const QString kColumns = QStringLiteral(R"("columns": [
    {"field": "kh", "heading": "考号", "width": 30},
    {"field": "xm", "heading": "姓名", "width": 25},
    {"field": "zf", "heading": "总分", "width": 18, "decimals": 1, "align": "right"}])");

} // namespace

// Fifteen rows in three classes fit on one page, so the order of the bands and rows can be checked
// by y alone. Both settings of repeatHeadings use the same rows.
TEST(Groups, BandsRunClassesOneAfterAnotherOnAPage)
{
    ScratchDir dir;
    // report::run finds a layout by its bare name in this folder, so the folder must be set before
    // the first run.
    report::setLayoutDir(dir.path());
    const report::MemoryRows rows = classRows({5, 4, 6});
    for (const bool repeat : {true, false}) {
        SCOPED_TRACE(repeat);
        // Both values go into one arg call, which fills %1 and %2 in a single pass and does not
        // look for placeholders inside the inserted text.
        writeLayout(dir.path(), "bands",
                    QStringLiteral(R"({"paper": "a4", "title": "正确率", "group": {"on": "bjdm",
                        "header": "{=bjdm}班", "repeatHeadings": %1}, %2})")
                        .arg(repeat ? "true" : "false", kColumns));
        const QString pdf = dir.file("bands.pdf");
        const report::Result r = report::run("bands", rows, {}, report::Output::pdf(pdf));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(pdfInfo(pdf).pages, 1);
        const QList<Word> words = pdfWords(pdf);
        const Word *b1 = find(words, "01班"), *b2 = find(words, "02班"), *b3 = find(words, "03班");
        ASSERT_TRUE(b1 && b2 && b3);
        // Each class lies between its band and the next one.
        for (int s = 1; s <= 4; ++s) {
            // The literal already holds the first zero of the three-digit row number, so two
            // digits are enough: s = 1 gives 202602001.
            const Word *w = find(words, QStringLiteral("2026020%1").arg(s, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(w);
            EXPECT_GT(w->y, b2->y);
            EXPECT_LT(w->y, b3->y);
        }
        QList<double> headings;
        for (const Word &w : words) {
            if (w.text == "考号")
                headings << w.y;
        }
        // One heading line per class when repeated, otherwise one for the page. This must be an
        // ASSERT, because the entries are indexed below.
        ASSERT_EQ(headings.size(), repeat ? 3 : 1);
        // The first headings follow the first band; repeated ones follow theirs.
        EXPECT_GT(headings[0], b1->y);
        if (repeat) {
            EXPECT_GT(headings[1], b2->y);
            // The upper limit matters too: the repeated headings have to come before the first row
            // of class 02, not just somewhere below its band.
            EXPECT_LT(headings[1], find(words, "202602001")->y);
        }
    }
}

// Fourteen classes of 11 rows flow through two sets of columns per page, so breaks fall at varying
// places within the classes. A band must not be left at the foot of a set while its first row
// moves on.
TEST(Groups, BandStaysWithTheFirstRowOfItsGroup)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    const report::MemoryRows rows = classRows(QList<int>(14, 11));
    writeLayout(dir.path(), "bands",
                QStringLiteral(R"({"paper": "b5", "newspaper": 2, "footer": "第 {page} 页",
                    "group": {"on": "bjdm", "header": "{=bjdm}班", "continued": "{=bjdm}班（续）",
                    "repeatHeadings": true}, %1})")
                    .arg(kColumns));
    const QString pdf = dir.file("bands.pdf");
    const report::Result r = report::run("bands", rows, {}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // On a single page the checks for a band and its row sharing a page would prove nothing.
    ASSERT_GT(r.pages, 1);
    const QList<Word> words = pdfWords(pdf);
    for (int c = 1; c <= 14; ++c) {
        SCOPED_TRACE(c);
        const QString code = QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
        // The match is exact, so this finds the opening band and not the continued one, whose text
        // goes on after the same beginning.
        const Word *band = find(words, code + "班");
        const Word *first = find(words, "2026" + code + "001");
        ASSERT_TRUE(band && first);
        EXPECT_EQ(band->page, first->page);
        // One set is 30 + 25 + 18 = 73 mm wide, about 207 points, so a difference under 30 points
        // cannot reach into the neighbouring set.
        EXPECT_NEAR(band->x, first->x, 30); // the same set of columns
        EXPECT_LT(band->y, first->y);
        // Each row must be printed exactly once; a row lost or doubled at a break would give 0 or
        // 2.
        for (int s = 1; s <= 11; ++s)
            EXPECT_EQ(countOf(words, QStringLiteral("2026%1%2").arg(code).arg(s, 3, 10, QLatin1Char('0'))), 1);
    }
    // Every row has its class above it in its own set of columns: the band, or the continued
    // band where the class goes on in the next set.
    static const QRegularExpression kh(QStringLiteral("^2026(\\d\\d)\\d{3}$"));
    int continued = 0;
    for (const Word &w : words) {
        continued += w.text.endsWith(QStringLiteral("班（续）"));
        const auto m = kh.match(w.text);
        if (!m.hasMatch())
            continue;
        // The nearest band is the one with the greatest y still above the row, as y grows
        // downwards. Page and x limit the search to the row's own set of columns, so a band in the
        // other set cannot stand in for a missing one.
        const Word *nearest = nullptr;
        for (const Word &b : words) {
            if (b.page == w.page && std::abs(b.x - w.x) < 30 && b.y < w.y && b.text.contains(QStringLiteral("班")) &&
                (!nearest || b.y > nearest->y))
                nearest = &b;
        }
        ASSERT_TRUE(nearest) << w.text.toStdString();
        // The opening and the continued band both start with the class code and 班, so one test
        // accepts either and rejects a band of another class.
        EXPECT_TRUE(nearest->text.startsWith(m.captured(1) + QStringLiteral("班"))) << w.text.toStdString();
    }
    // Makes sure that at least one class was split, so that the continued case has really been
    // tested.
    EXPECT_GT(continued, 0);
}

// The same layout runs twice, with pageNumbers set to "group" and then to "document". As newPage
// gives every page a single class, the footer alone tells which class a page belongs to.
TEST(Groups, PageNumbersCountWithinEachGroup)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    const report::MemoryRows rows = classRows({120, 10, 70});
    const QString layout = QStringLiteral(R"({"paper": "a4", "title": "{=bjdm}班",
        "group": {"on": "bjdm", "newPage": true, "pageNumbers": "%1"},
        "footer": "{=bjdm}班 第 {page} 页 共 {pages} 页", "summary": ["合计 {rs} 人"], %2})");
    static const QRegularExpression footer(QStringLiteral("(\\d\\d)班 第 (\\d+) 页 共 (\\d+) 页"));
    // Fills {rs} in the summary; 200 is the sum of the class sizes 120 + 10 + 70.
    const report::Values values{{"rs", 200}};

    writeLayout(dir.path(), "perclass", layout.arg("group", kColumns));
    ASSERT_TRUE(report::run("perclass", rows, values, report::Output::pdf(dir.file("g.pdf"))).ok);
    // pdftotext ends every page with a form feed, which would leave an empty piece after the last
    // page; skipping empty parts makes the list size equal the page count.
    const QStringList pages = pdfText(dir.file("g.pdf")).split('\f', Qt::SkipEmptyParts);
    QMap<QString, QList<int>> numbers, totals; // by class, page after page
    for (const QString &page : pages) {
        const auto m = footer.match(page);
        ASSERT_TRUE(m.hasMatch()) << page.toStdString();
        numbers[m.captured(1)] << m.captured(2).toInt();
        totals[m.captured(1)] << m.captured(3).toInt();
    }
    // QMap returns its keys in ascending order, so this comparison does not depend on the order of
    // the pages.
    ASSERT_EQ(numbers.keys(), QStringList({"01", "02", "03"}));
    for (const QString &c : numbers.keys()) {
        SCOPED_TRACE(c.toStdString());
        // The number of pages seen for the class is the expected total. With three pages the
        // numbers must be 1, 2, 3 and each total 3.
        const int n = int(numbers[c].size());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(numbers[c][i], i + 1);
            EXPECT_EQ(totals[c][i], n);
        }
    }
    // The first class needs several pages to show counting, and the second a single page to show
    // that the number starts again at 1.
    EXPECT_GE(numbers["01"].size(), 3);
    EXPECT_EQ(numbers["02"].size(), 1);
    EXPECT_TRUE(pages.last().contains("合计 200 人"));

    // Counted through the document, the same pages number 1 .. all.
    writeLayout(dir.path(), "whole", layout.arg("document", kColumns));
    ASSERT_TRUE(report::run("whole", rows, values, report::Output::pdf(dir.file("d.pdf"))).ok);
    const QStringList all = pdfText(dir.file("d.pdf")).split('\f', Qt::SkipEmptyParts);
    // The way of numbering must not move any page break. Equal sizes also let the document total
    // be compared with the number of pages.
    ASSERT_EQ(all.size(), pages.size());
    for (int i = 0; i < all.size(); ++i) {
        const auto m = footer.match(all[i]);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(2).toInt(), i + 1);
        EXPECT_EQ(m.captured(3).toInt(), all.size());
    }

    // Numbers per group without a page per group would mix groups on a page: refused.
    writeLayout(dir.path(), "mixed", QStringLiteral(R"({"paper": "a4", "group": {"on": "bjdm",
        "pageNumbers": "group"}, %1})").arg(kColumns));
    const report::Result mixed = report::run("mixed", rows, {}, report::Output::pdf(dir.file("m.pdf")));
    EXPECT_FALSE(mixed.ok);
    // The message has to name the setting that is lacking, so that whoever writes the layout knows
    // what to add.
    EXPECT_TRUE(mixed.error.contains("newPage")) << mixed.error.toStdString();
}

// Covers three forms of blankWhen: a plain value, a condition on another field of the row, and a
// lower limit on the cell itself. The two statistics rows are recognised by the text in kh, which
// also makes them bold.
TEST(Conditions, StatisticsRowsBlankTheirRankAndPrintBold)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "stats", R"({"paper": "a4",
        "boldWhen": {"field": "kh", "equals": ["最高分", "平均分"]},
        "columns": [
          {"field": "kh", "heading": "考号", "width": 30},
          {"field": "zf", "heading": "总分", "width": 20, "align": "right"},
          {"field": "mc", "heading": "名次", "width": 16, "align": "right", "blankWhen": "10000"},
          {"field": "bz", "heading": "备注", "width": 30,
           "blankWhen": {"field": "kh", "equals": ["最高分", "平均分"]}},
          {"field": "fd", "heading": "分段", "width": 16, "blankWhen": {"atLeast": 90}}]})");
    report::MemoryRows rows({"kh", "zf", "mc", "bz", "fd"});
    rows.append({"202601001", "88.5", "1", "在读", "85"});
    rows.append({"202601002", "77.0", "2", "在读", "90"});
    rows.append({"最高分", "88.5", "10000", "统计", "95.5"});
    // "10000.0" is written differently from the "10000" in the layout but has to be blanked as
    // well, so the comparison must go by number and not by text.
    rows.append({"平均分", "82.75", "10000.0", "统计", "60"});
    const QString pdf = dir.file("stats.pdf");
    const report::Result r = report::run("stats", rows, {}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QList<Word> words = pdfWords(pdf);
    EXPECT_EQ(countOf(words, "10000"), 0);
    EXPECT_EQ(countOf(words, "10000.0"), 0);
    EXPECT_EQ(countOf(words, "统计"), 0);
    EXPECT_EQ(countOf(words, "在读"), 2);
    // These values occur once in the data and meet no blanking condition. "88.5" is left out
    // because it stands in two rows.
    for (const char *kept : {"1", "2", "85", "60", "82.75"})
        EXPECT_EQ(countOf(words, kept), 1) << kept;
    // The limit of atLeast is inclusive: 90 is blanked just as 95.5 is, while 85 and 60 stay.
    EXPECT_EQ(countOf(words, "90"), 0);
    EXPECT_EQ(countOf(words, "95.5"), 0);

    // The same "88.5" in a plain and in a bold row: the bold one carries more ink.
    const QImage page = renderPage(pdf, dir.file("stats"), 150);
    ASSERT_FALSE(page.isNull());
    QList<int> ink;
    for (const Word &w : words) {
        if (w.text != "88.5")
            continue;
        int dark = 0;
        // Word positions are in points and the image has 150 dots per inch, so one point is 150 /
        // 72, about 2.08 pixels.
        const double s = 150.0 / 72;
        // Counts the dark pixels in a box of 18 by 9 points from the word's top-left corner. The
        // box has the same size for both words, so the two counts can be compared.
        for (int y = int(w.y * s); y < int((w.y + 9) * s); ++y) {
            for (int x = int(w.x * s); x < int((w.x + 18) * s); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        }
        ink << dark;
    }
    ASSERT_EQ(ink.size(), 2);
    // Entry 0 is the plain row and entry 1 the bold one, in the order of the words. The 10 percent
    // margin keeps small differences in rasterizing from passing as bold.
    EXPECT_GT(ink[1], ink[0] * 1.1) << ink[0] << " " << ink[1];
}

// Five entries of 16 cells make exactly the 80 of wrapEvery, so twelve entries must break into
// lines of 5, 5 and 2 whatever the column width.
TEST(Mono, ColumnWrapsEveryNCells)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    // Twelve entries of 16 cells (exam number, a blank, a name, blanks), five to a line.
    QString memo;
    static const QStringList names = {"张三", "李四", "王小五", "赵六"};
    for (int i = 1; i <= 12; ++i) {
        QString entry = QStringLiteral("20260%1 %2").arg(i, 2, 10, QLatin1Char('0')).arg(names[i % 4]);
        // Seven digits and a blank take 8 cells, and each Chinese character takes two. 李四 gives 8
        // + 4 = 12 cells and four blanks of padding, 王小五 gives 14 and two.
        int cells = 8 + 2 * int(names[i % 4].size());
        entry += QString(16 - cells, QLatin1Char(' '));
        memo += entry;
    }
    report::MemoryRows rows({"th", "md"});
    rows.append({"12", memo});
    for (const int width : {160, 100}) { // wide enough, and narrower than 80 cells at 10 pt
        SCOPED_TRACE(width);
        writeLayout(dir.path(), "wrong",
                    QStringLiteral(R"({"paper": "a4", "columns": [{"field": "th", "heading": "题号", "width": 12},
                        {"field": "md", "heading": "错答考生", "width": %1, "mono": true, "wrapEvery": 80}]})")
                        .arg(width));
        const QString pdf = dir.file("wrong.pdf");
        const report::Result r = report::run("wrong", rows, {}, report::Output::pdf(pdf));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // The map sorts by y, so its lines run from top to bottom. Rounding y puts words of one
        // line under the same key despite tiny differences.
        QMap<int, QList<double>> lines; // y -> x of the exam numbers on it
        static const QRegularExpression kh(QStringLiteral("^20260\\d\\d$"));
        for (const Word &w : pdfWords(pdf)) {
            if (kh.match(w.text).hasMatch())
                lines[int(std::lround(w.y))] << w.x;
        }
        QList<int> perLine;
        for (const auto &xs : lines)
            perLine << int(xs.size());
        EXPECT_EQ(perLine, QList<int>({5, 5, 2}));
        // Entries line up from line to line.
        EXPECT_NEAR(lines.first()[1], lines[lines.keys()[1]][1], 0.5);
    }

    // Eighty cells that no legible font fits into the column: refused, naming the column.
    writeLayout(dir.path(), "tiny", R"({"paper": "a4", "columns": [{"field": "th", "heading": "题号", "width": 12},
        {"field": "md", "heading": "错答考生", "width": 20, "mono": true, "wrapEvery": 80}]})");
    // Eighty cells in 20 mm would leave 0.25 mm, about 0.7 points, for each cell.
    const report::Result r = report::run("tiny", rows, {}, report::Output::pdf(dir.file("tiny.pdf")));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("错答考生")) << r.error.toStdString();
}

// The second row has a memo too long for one page. Its key cell must be printed again with every
// part, while the name, which is not a key, must not.
TEST(Rows, KeyCellRepeatsOnTheContinuedPart)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "long", R"({"paper": "b5", "footer": "第 {page} 页", "columns": [
        {"field": "kh", "heading": "考号", "width": 30, "key": true},
        {"field": "xm", "heading": "姓名", "width": 20},
        {"field": "md", "heading": "明细"}]})");
    QString memo;
    // The carriage return ends each line of the memo, so it fills 120 lines and every piece can be
    // found as a word of its own.
    for (int i = 1; i <= 120; ++i)
        memo += QStringLiteral("第%1题\r").arg(i);
    report::MemoryRows rows({"kh", "xm", "md"});
    rows.append({"202601001", "张三", "一"});
    rows.append({"202601002", "李四", memo});
    const QString pdf = dir.file("long.pdf");
    const report::Result r = report::run("long", rows, {}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_GE(r.pages, 2);
    const QList<Word> words = pdfWords(pdf);
    // Sets of pages, so it does not matter how many memo lines a page has. Equality means that the
    // key stands on each page with a part of the memo and on no other.
    QSet<int> keyPages, memoPages;
    for (const Word &w : words) {
        if (w.text == "202601002")
            keyPages << w.page;
        // The footer begins with 第 too, but ends in 页 and is split at its blanks, so it is not
        // taken for a memo line.
        if (w.text.startsWith(QStringLiteral("第")) && w.text.endsWith(QStringLiteral("题")))
            memoPages << w.page;
    }
    EXPECT_EQ(keyPages, memoPages);
    EXPECT_EQ(countOf(words, "李四"), 1);
    for (int i = 1; i <= 120; ++i)
        EXPECT_EQ(countOf(words, QStringLiteral("第%1题").arg(i)), 1) << i;
}

// Neighbouring columns with the same spanHeading share one heading. The first two pairs also have
// headings of their own below it; the last pair has none, so its span heading has to fill both
// levels.
TEST(Headings, SpanOverTheirColumns)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "rates", R"({"paper": "a4", "columns": [
        {"field": "bjdm", "heading": "班级", "width": 20},
        {"field": "yr", "heading": "人数", "width": 16, "align": "right", "spanHeading": "优秀"},
        {"field": "yl", "heading": "%", "width": 16, "align": "right", "spanHeading": "优秀"},
        {"field": "jr", "heading": "人数", "width": 16, "align": "right", "spanHeading": "及格"},
        {"field": "jl", "heading": "%", "width": 16, "align": "right", "spanHeading": "及格"},
        {"field": "hr", "width": 16, "align": "right", "spanHeading": "合计"},
        {"field": "hl", "width": 16, "align": "right", "spanHeading": "合计"}]})");
    report::MemoryRows rows({"bjdm", "yr", "yl", "jr", "jl", "hr", "hl"});
    rows.append({"01", "12", "24.00", "40", "80.00", "50", "100.00"});
    const QString pdf = dir.file("rates.pdf");
    const report::Result r = report::run("rates", rows, {}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QList<Word> words = pdfWords(pdf);
    const Word *good = find(words, "优秀"), *pass = find(words, "及格"), *total = find(words, "合计");
    const Word *cls = find(words, "班级");
    ASSERT_TRUE(good && pass && total && cls);
    QList<const Word *> counts, rates;
    for (const Word &w : words) {
        if (w.text == "人数")
            counts << &w;
        if (w.text == "%")
            rates << &w;
    }
    // The pointers are in word order, here left to right: index 0 belongs to 优秀 and index 1 to 及格.
    ASSERT_EQ(counts.size(), 2);
    ASSERT_EQ(rates.size(), 2);
    // Each span heading sits above its two columns, between them; the sub headings below it.
    EXPECT_LT(good->y, counts[0]->y);
    // A heading centred over its pair starts to the right of the first sub heading and to the left
    // of the second; one placed over a single column would miss one of these limits.
    EXPECT_GT(good->x, counts[0]->x);
    EXPECT_LT(good->x, rates[0]->x);
    EXPECT_GT(pass->x, rates[0]->x);
    EXPECT_LT(pass->x, rates[1]->x);
    // Taken from different spans, so this shows that all sub headings share one line.
    EXPECT_NEAR(counts[0]->y, rates[1]->y, 0.5);
    // A span with no headings of its own, and a column outside any span, take the full height.
    EXPECT_NEAR(total->y, cls->y, 0.5);
    // Text centred in the full height lies between the two levels: below the span headings and
    // above the sub headings.
    EXPECT_GT(cls->y, good->y);
    EXPECT_LT(cls->y, counts[0]->y);
    for (const char *cell : {"12", "24.00", "40", "80.00", "50", "100.00"})
        EXPECT_EQ(countOf(words, cell), 1) << cell;
}
