// Report engine: layouts to PDF, read back with poppler (pdftotext, pdfinfo, pdftoppm).
#include "report_test_util.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <report/render.h>
#include <report/report.h>
#include <tempdir.h>
#include <textcodec/textcodec.h>

using namespace reporttest;
using testsupport::ScratchDir;

namespace {

// Prints JSON layouts to PDF and checks the result as it appears on paper: text, word positions,
// page sizes and rendered pixels. nameList supplies rows with consecutive exam numbers from
// 2023000001 on, and examNumbers counts them back out of the extracted text, so a lost or repeated
// row shows as a wrong count. Tests that run a layout first point setLayoutDir at their own
// scratch folder, since run takes only a layout name. PRINT_TO_PDF_DIR belongs to the whole
// process and redirects previews and prints, so the tests that depend on it set or clear it
// themselves.
report::MemoryRows nameList(int n)
{
    report::MemoryRows rows({"kh", "xm", "bjdm"});
    static const QStringList names = {"张三", "李四", "王小五", "赵六", "欧阳明月"};
    for (int i = 1; i <= n; ++i)
        rows.append({QStringLiteral("2023%1").arg(i, 6, 10, QLatin1Char('0')), names[i % names.size()],
                     QStringLiteral("%1").arg(i % 20 + 1, 2, 10, QLatin1Char('0'))});
    return rows;
}

// Every 10-digit exam number in the text, with how often it occurs.
QMap<QString, int> examNumbers(const QString &text)
{
    QMap<QString, int> seen;
    // The lookarounds refuse a digit on either side, so ten digits inside a longer number are not
    // taken for an exam number.
    static const QRegularExpression re(QStringLiteral("(?<!\\d)2023\\d{6}(?!\\d)"));
    for (auto it = re.globalMatch(text); it.hasNext();)
        ++seen[it.next().captured(0)];
    return seen;
}

} // namespace

TEST(NameList, EveryPaperAndOrientationHoldsEveryRowOnce)
{
    ScratchDir dir;
    copyInstalledLayouts(dir.path());
    report::setLayoutDir(dir.path());
    const report::MemoryRows rows = nameList(2000);

    struct Paper {
        const char *code;
        double w, h; // mm
    };
    // Sizes are for portrait; the landscape runs expect width and height swapped.
    const Paper papers[] = {
        {"b5", 182, 257}, {"a4", 210, 297}, {"a3", 297, 420}, {"b4", 257, 364}, {"lx", 241, 279}};
    for (const Paper &p : papers) {
        for (const char *orient : {"portrait", "landscape"}) {
            SCOPED_TRACE(std::string(p.code) + " " + orient);
            // The code lx is tested on top of a4lxmk with only paper and orientation replaced. The
            // other codes use the layout of their own name, such as b5 with b5lxmk.
            const QString base = QString(p.code) == "lx" ? "a4lxmk" : QString(p.code) + "lxmk";
            const QString name = QStringLiteral("t%1%2").arg(p.code, orient);
            writeLayout(dir.path(), name,
                        QStringLiteral(R"({"base": "%1", "paper": "%2", "orientation": "%3"})")
                            .arg(base, p.code, orient));
            const QString pdf = dir.file(name + ".pdf");
            const report::Result r = report::run(name, rows, {}, report::Output::pdf(pdf));
            ASSERT_TRUE(r.ok) << r.error.toStdString();

            const PdfInfo info = pdfInfo(pdf);
            EXPECT_EQ(info.pages, r.pages);
            const bool land = QString(orient) == "landscape";
            EXPECT_NEAR(info.widthMm, land ? p.h : p.w, 0.5);
            EXPECT_NEAR(info.heightMm, land ? p.w : p.h, 0.5);

            const QString text = pdfText(pdf);
            const QMap<QString, int> seen = examNumbers(text);
            // Two checks work together here: 2000 different numbers mean that none is missing, and
            // a count of 1 for each means that none is printed twice.
            EXPECT_EQ(seen.size(), 2000);
            for (auto it = seen.begin(); it != seen.end(); ++it)
                ASSERT_EQ(it.value(), 1) << it.key().toStdString();
            // Title and headings on every page.
            const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
            // pdftotext ends a page with a form feed, so the empty piece after the last one has to
            // be skipped for the count to match the page count.
            ASSERT_EQ(pages.size(), r.pages);
            for (int i = 0; i < pages.size(); ++i) {
                EXPECT_TRUE(pages[i].contains("学生姓名库")) << "page " << i + 1;
                EXPECT_TRUE(pages[i].contains("考号") && pages[i].contains("姓名") &&
                            pages[i].contains("班级代码"))
                    << "page " << i + 1;
                // Text extraction may put blanks between the Chinese characters and the digits, so
                // the pattern allows blanks at each joint. The page number and the total are both
                // checked, which means the total must already be known when page 1 is painted.
                const QRegularExpression footer(
                    QStringLiteral("第\\s*%1\\s*页\\s*共\\s*%2\\s*页").arg(i + 1).arg(r.pages));
                EXPECT_TRUE(pages[i].contains(footer)) << "page " << i + 1;
            }
        }
    }
}

TEST(NameList, InstalledLayoutsAreFoundWhateverTheCase)
{
    ScratchDir dir;
    copyInstalledLayouts(dir.path());
    report::setLayoutDir(dir.path());
    const report::MemoryRows rows = nameList(120);
    // Upper case, mixed case and a leading report folder with either slash must all lead to the
    // installed layout. Each pass overwrites the same out.pdf, so the text read back belongs to
    // the latest run.
    for (const char *name : {"b5lxmk", "A4LXMK", "report\\a3lxmk", "report/B4lxmk"}) {
        SCOPED_TRACE(name);
        const QString pdf = dir.file("out.pdf");
        const report::Result r = report::run(name, rows, {}, report::Output::pdf(pdf));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(examNumbers(pdfText(pdf)).size(), 120);
    }
}

// The widest values the name library holds (kh C(15), a 9-byte name, a 10-digit class code as
// the Examinee screen lets one type) print whole on every installed layout; a 30-byte class
// code from an import wraps instead of losing its tail.
TEST(NameList, WidestValuesPrintWhole)
{
    ScratchDir dir;
    copyInstalledLayouts(dir.path());
    report::setLayoutDir(dir.path());
    report::MemoryRows rows({"kh", "xm", "bjdm"});
    // The digit 9 and 14 padded digits make a 15-digit number, as wide as kh allows. The name is
    // four Chinese characters of two bytes in GBK plus one Latin letter, 9 bytes in all.
    for (int i = 1; i <= 80; ++i)
        rows.append({QStringLiteral("9%1").arg(i, 14, 10, QLatin1Char('0')), "欧阳明月W", "1234567890"});
    // This row alone contains lower-case letters, which lets the check below pick out the pieces
    // of its wrapped class code by pattern. The other two values are unique as well, so they can
    // be counted.
    rows.append({"888888888888888", "WWWWWWWWW", "abcdefghijklmnopqrstuvwxyzabcd"});
    for (const char *name : {"b5lxmk", "a4lxmk", "a3lxmk", "b4lxmk"}) {
        SCOPED_TRACE(name);
        const QString pdf = dir.file(QStringLiteral("%1.pdf").arg(name));
        const report::Result r = report::run(name, rows, {}, report::Output::pdf(pdf));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        QMap<QString, int> seen;
        QList<Word> pieces; // of the long class code, one per line of its cell
        static const QRegularExpression piece("^[a-z]+$");
        for (const Word &w : pdfWords(pdf)) {
            ++seen[w.text];
            if (piece.match(w.text).hasMatch())
                pieces.append(w);
        }
        // A value that was cut or broken over two lines would no longer be a word of its own, so
        // its count would fall below the expected number.
        for (int i = 1; i <= 80; ++i)
            ASSERT_EQ(seen.value(QStringLiteral("9%1").arg(i, 14, 10, QLatin1Char('0'))), 1) << i;
        EXPECT_EQ(seen.value("欧阳明月W"), 80);
        EXPECT_EQ(seen.value("1234567890"), 80);
        EXPECT_EQ(seen.value("888888888888888"), 1);
        // Sorting by y alone restores the line order because the pieces come from a single cell.
        // It relies on that cell standing on one page, as y starts again on the next.
        std::sort(pieces.begin(), pieces.end(), [](const Word &a, const Word &b) { return a.y < b.y; });
        QString joined;
        for (const Word &w : pieces)
            joined += w.text;
        EXPECT_EQ(joined, "abcdefghijklmnopqrstuvwxyzabcd");
    }
}

// Runs layouts and data that each have one defect and expects three things of every case: the run
// fails, the message names the culprit, and no PDF is left behind. The layout called good is sound
// and fails only through the rows or values it is given.
TEST(Errors, AreMessagesNotBlankPages)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "good", R"({"paper": "a4", "title": "{xxbj}", "columns": [{"field": "kh"}]})");
    writeLayout(dir.path(), "broken", R"({"paper": "a4", "columns": [ )");
    writeLayout(dir.path(), "badpaper", R"({"paper": "a5", "columns": []})");
    // These two name each other as base, so following the chain without a check would never end.
    writeLayout(dir.path(), "loop1", R"({"base": "loop2", "paper": "a4"})");
    writeLayout(dir.path(), "loop2", R"({"base": "loop1"})");
    writeLayout(dir.path(), "nobase", R"({"base": "gone", "paper": "a4"})");
    // The break field bjdm is not a printed column, yet the rows must still supply it.
    writeLayout(dir.path(), "breakon",
                R"({"paper": "a4", "pageBreakOn": "bjdm", "columns": [{"field": "kh"}]})");
    // The {=bjdm} form reads a field of the rows rather than a named value, so it is refused when
    // the rows have no such field.
    writeLayout(dir.path(), "rowref",
                R"({"paper": "a4", "title": "{=bjdm}班", "columns": [{"field": "kh"}]})");
    writeLayout(dir.path(), "twosources", R"({"paper": "a4", "columns": [{"field": "kh", "value": "x"}]})");

    report::MemoryRows withKh({"kh"});
    withKh.append({"1"});
    report::MemoryRows withoutKh({"xm"});
    withoutKh.append({"张三"});
    const report::Values title{{"xxbj", "成绩表"}};

    struct Case {
        const char *layout;
        const report::RowSource *rows;
        report::Values values;
        const char *inMessage;
    };
    // The last entry is the text the message must contain: the missing field or value, the unknown
    // paper, the absent base or the layout itself. The layout good appears twice, first with rows
    // that lack kh and then without the value xxbj for its title.
    const Case cases[] = {
        {"missing", &withKh, title, "missing"}, {"good", &withoutKh, title, "kh"},
        {"good", &withKh, {}, "xxbj"},          {"broken", &withKh, title, "broken"},
        {"badpaper", &withKh, title, "a5"},     {"loop1", &withKh, title, "base"},
        {"nobase", &withKh, title, "gone"},     {"twosources", &withKh, title, "field"},
        {"breakon", &withKh, title, "bjdm"},    {"rowref", &withKh, title, "bjdm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        const QString pdf = dir.file(QStringLiteral("%1.pdf").arg(c.layout));
        const report::Result r = report::run(c.layout, *c.rows, c.values, report::Output::pdf(pdf));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(c.inMessage)) << r.error.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
    }

    // An unwritable output is reported too.
    const report::Result r =
        report::run("good", withKh, title, report::Output::pdf(dir.file("no/such/folder/x.pdf")));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(Templates, ExpandValuesArraysDecimalsAndPages)
{
    // The values mix numbers, ready-made text and a list on purpose. Text that reads as a number,
    // like 98.5, must still accept a decimals suffix, while 12.50% has to pass through unchanged.
    const report::Values v{{"xxbj", "高一期中"}, {"pjf", 78.456}, {"rs", 42},
                           {"yxl", "12.50%"},    {"zgf", "98.5"}, {"kk", QVariantList{"0-9", "10-19"}}};
    struct Case {
        const char *in, *out;
    };
    // A suffix gives the decimals, so 78.456 becomes 78.46 with :2 and 78.5 with :1. Names match
    // in either case, and list positions count from 1, so {kk[2]} is 10-19. Braces that do not
    // hold a proper name stay as they are and are not reported as missing.
    const Case cases[] = {
        {"{xxbj}成绩单", "高一期中成绩单"},
        {"平均 {pjf:2} 最高 {zgf:1} 人数 {rs}", "平均 78.46 最高 98.5 人数 42"},
        {"{PJF:1}", "78.5"},
        {"{kk[2]}|{kk[1]}", "10-19|0-9"},
        {"优秀率 {yxl}", "优秀率 12.50%"},
        {"第{page}/{pages}页", "第3/7页"},
        {"{ not a name } {x", "{ not a name } {x"},
    };
    for (const Case &c : cases) {
        QStringList missing;
        EXPECT_EQ(report::expandTemplate(QString::fromUtf8(c.in), v, 3, 7, &missing),
                  QString::fromUtf8(c.out));
        EXPECT_TRUE(missing.isEmpty()) << c.in;
    }
    // The list kk has two entries, so position 3 counts as missing just like an unknown name.
    // Missing placeholders are collected in order of appearance with their braces, ready to be
    // shown in a message.
    QStringList missing;
    report::expandTemplate("{nope} {kk[3]}", v, 1, 1, &missing);
    EXPECT_EQ(missing, QStringList({"{nope}", "{kk[3]}"}));
}

TEST(Columns, NumberFormatsAndOverflow)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    // Four columns read fields, and the last prints a named value, which is the same on each row.
    // The column longtext gives no overflow setting and so shows the default, which is to cut;
    // wraptext asks for wrapping.
    writeLayout(dir.path(), "cols", R"({
      "paper": "a4", "gridLines": false,
      "columns": [
        {"field": "zcj", "heading": "总分", "width": 25, "decimals": 1, "align": "right"},
        {"field": "rate", "heading": "率", "width": 25, "decimals": 2},
        {"field": "longtext", "heading": "截断", "width": 20},
        {"field": "wraptext", "heading": "折行", "width": 20, "overflow": "wrap"},
        {"value": "bj", "heading": "{kk[2]}"}
      ]})");
    report::MemoryRows rows({"zcj", "rate", "longtext", "wraptext"});
    // The first row has 85 gaining a decimal and 3.14159 losing three. The second has 72.25, which
    // lies exactly between 72.2 and 72.3, and an empty rate that must not stop the run.
    rows.append({"85", "3.14159", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"});
    rows.append({"72.25", "", "张三李四王五赵六钱七孙八周九", "甲乙丙丁戊己庚辛壬癸子丑寅卯"});
    const QString pdf = dir.file("cols.pdf");
    const report::Result r = report::run(
        "cols", rows, {{"bj", "三班"}, {"kk", QVariantList{"0-9", "Band10-19"}}}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString text = pdfText(pdf, {"-layout"});
    EXPECT_TRUE(text.contains("85.0"));
    EXPECT_TRUE(text.contains("72.3")) << "halves round upward";
    // Both halves are needed: finding 3.14 alone would also be true of an unrounded 3.14159.
    EXPECT_TRUE(text.contains("3.14") && !text.contains("3.141"));
    EXPECT_TRUE(text.contains("三班"));
    EXPECT_TRUE(text.contains("Band10-19")) << "headings take placeholders";

    // Cut: a prefix that fits, never a broken character; the tail is gone.
    const QString plain = pdfText(pdf).remove(QRegularExpression("\\s"));
    EXPECT_TRUE(plain.contains("ABCDEFG"));
    EXPECT_FALSE(plain.contains("XYZ"));
    // The fourteen characters do not fit into 20 mm, so the start must be there and the end must
    // not. Blanks were stripped first so that a line break in the extracted text cannot hide a
    // match.
    EXPECT_TRUE(plain.contains("张三李四"));
    EXPECT_FALSE(plain.contains("周九"));
    EXPECT_FALSE(plain.contains(QChar(0xFFFD)));
    // Wrap: every character printed, over several lines.
    QList<Word> pieces;
    for (const Word &w : pdfWords(pdf)) {
        static const QRegularExpression lower("^[a-z]+$");
        if (lower.match(w.text).hasMatch())
            pieces.append(w);
    }
    std::sort(pieces.begin(), pieces.end(), [](const Word &a, const Word &b) { return a.y < b.y; });
    // More than one piece proves that the cell really wrapped; without this a column wide enough
    // for the whole text would pass the joined comparison too.
    EXPECT_GT(pieces.size(), 1);
    QString joined;
    for (const Word &w : pieces)
        joined += w.text;
    EXPECT_EQ(joined, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(plain.contains("甲乙") && plain.contains("寅卯"));
}

// Rows of three memo lines never straddle a page; a row taller than a page is split between
// its lines and loses none.
TEST(Pagination, RowsStayWholeAndNoneIsLost)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "memo", R"({
      "paper": "b5", "title": "备注", "footer": "{page}/{pages}",
      "columns": [{"field": "kh", "heading": "考号", "width": 30},
                  {"field": "nr", "heading": "名单", "width": 60, "overflow": "wrap"}]})");
    report::MemoryRows rows({"kh", "nr"});
    // Each memo uses both a bare carriage return and a carriage return with line feed as line
    // ends. Row 1 gives R0001a, R0001b and R0001c on three lines, and the letters let the checks
    // follow the first and last line of a row separately.
    for (int i = 1; i <= 300; ++i) {
        const QString id = QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'));
        rows.append({id, QStringLiteral("%1a\r%1b\r\n%1c\r").arg(id)});
    }
    // At 150 lines this row would need lines under 2 mm high to fit on B5, which is 257 mm tall,
    // so it has to be split.
    QString tall;
    for (int i = 1; i <= 150; ++i)
        tall += QStringLiteral("T%1\r").arg(i, 3, 10, QLatin1Char('0'));
    rows.append({"TALL", tall});
    // A row after the tall one shows that the flow carries on correctly once a split row has
    // ended.
    rows.append({"LAST", "end"});

    const QString pdf = dir.file("memo.pdf");
    const report::Result r = report::run("memo", rows, {}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QStringList pages = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), r.pages);
    ASSERT_GT(r.pages, 3);

    // pageOf remembers the last page a marker was seen on. That is reliable only because the
    // counts below demand exactly one appearance of each marker.
    QMap<QString, int> pageOf, count;
    static const QRegularExpression marker("\\b(R\\d{4}[abc]|T\\d{3})\\b");
    for (int p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].contains("备注") && pages[p].contains("考号")) << "page " << p + 1;
        for (auto it = marker.globalMatch(pages[p]); it.hasNext();) {
            const QString m = it.next().captured(1);
            ++count[m];
            pageOf[m] = p;
        }
    }
    for (int i = 1; i <= 300; ++i) {
        const QString id = QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'));
        for (const char *s : {"a", "b", "c"})
            ASSERT_EQ(count.value(id + s), 1) << (id + s).toStdString();
        // The first and last line of a row on the same page imply that the middle line is there
        // too.
        EXPECT_EQ(pageOf[id + "a"], pageOf[id + "c"]) << id.toStdString() << " straddles a page";
    }
    for (int i = 1; i <= 150; ++i)
        ASSERT_EQ(count.value(QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0'))), 1) << i;
    // The first and last line of the tall row must lie on different pages, otherwise the split was
    // never exercised.
    EXPECT_GT(pageOf["T150"], pageOf["T001"]);
    EXPECT_TRUE(pages.last().contains("LAST"));
}

// Newspaper columns: three sets side by side, each set aligned on its own x, rows flowing down
// the first set before the second.
TEST(Newspaper, SetsAreAlignedAndFlowDownFirst)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    // One set is 30 + 25 = 55 mm wide; three sets and two gaps of 5 mm take 175 mm of the 210 mm
    // sheet, so nothing has to shrink.
    writeLayout(dir.path(), "paper3", R"({
      "paper": "a4", "newspaper": {"count": 3, "gap": 5},
      "columns": [{"field": "kh", "heading": "考号", "width": 30}, {"field": "xm", "heading": "姓名", "width": 25}]})");
    const report::MemoryRows rows = nameList(100);
    const QString pdf = dir.file("paper3.pdf");
    const report::Result r = report::run("paper3", rows, {}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The checks below compare y positions, which only makes sense while all the numbers are on
    // one page.
    ASSERT_EQ(r.pages, 1);
    const QList<Word> words = pdfWords(pdf);
    QList<Word> numbers;
    for (const Word &w : words) {
        if (w.text.startsWith("2023") && w.text.size() == 10)
            numbers.append(w);
    }
    ASSERT_EQ(numbers.size(), 100);
    // Collects the distinct left edges, treating positions less than 0.5 apart as one. Exactly
    // three must remain, one for each set.
    QList<double> xs;
    for (const Word &w : numbers) {
        bool known = false;
        for (double x : xs)
            known = known || std::abs(x - w.x) < 0.5;
        if (!known)
            xs.append(w.x);
    }
    ASSERT_EQ(xs.size(), 3) << "every set starts its numbers on one x";
    std::sort(xs.begin(), xs.end());
    // The numbers run down set 1, then set 2, then set 3.
    std::sort(numbers.begin(), numbers.end(), [&](const Word &a, const Word &b) {
        // Turns the left edge into a set number 0, 1 or 2, so the sort goes by set first and by
        // height within the set. If rows flowed across the sets instead, the second number in this
        // order would be 2023000004 rather than 2023000002.
        const int sa = std::abs(a.x - xs[0]) < 0.5 ? 0 : std::abs(a.x - xs[1]) < 0.5 ? 1 : 2;
        const int sb = std::abs(b.x - xs[0]) < 0.5 ? 0 : std::abs(b.x - xs[1]) < 0.5 ? 1 : 2;
        return sa != sb ? sa < sb : a.y < b.y;
    });
    for (int i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i].text, QStringLiteral("2023%1").arg(i + 1, 6, 10, QLatin1Char('0')));
    // Headings repeated over each set.
    int headings = 0;
    for (const Word &w : words)
        headings += w.text == "考号";
    EXPECT_EQ(headings, 3);
}

// A memo cell of several lines: each line below the one before, the row's other cells at its
// top, and the next row below its last line.
TEST(Memo, LinesStackInsideTheirRow)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "memo2", R"({
      "paper": "a4",
      "columns": [{"field": "dd", "heading": "分数段", "width": 30}, {"field": "nr01", "heading": "一班", "width": 60},
                  {"field": "nr02", "heading": "二班", "width": 60}]})");
    report::MemoryRows rows({"dd", "nr01", "nr02"});
    // The second cell has one word followed by blank lines. They must not push B1 away from the
    // top of the row, where it has to stand level with A1.
    rows.append({"Band1", "A1\rA2\rA3\r", "B1\r\r\r"});
    rows.append({"Band2", "C1\r", "D1\r"});
    const QString pdf = dir.file("memo2.pdf");
    ASSERT_TRUE(report::run("memo2", rows, {}, report::Output::pdf(pdf)).ok);
    // Looking words up by their text works because each marker occurs once in the data; a repeated
    // word would overwrite the earlier position.
    QMap<QString, Word> at;
    for (const Word &w : pdfWords(pdf))
        at[w.text] = w;
    for (const char *w : {"Band1", "A1", "A2", "A3", "B1", "Band2", "C1", "D1"})
        ASSERT_TRUE(at.contains(w)) << w;
    EXPECT_NEAR(at["Band1"].y, at["A1"].y, 0.5);
    EXPECT_NEAR(at["A1"].y, at["B1"].y, 0.5);
    EXPECT_NEAR(at["A1"].x, at["A2"].x, 0.5);
    EXPECT_NEAR(at["A2"].x, at["A3"].x, 0.5);
    // The distance between the first two lines serves as the line height, so the checks hold for
    // whatever font size the layout uses. Band2 must start at least nine tenths of a line below
    // A3, the last line of the tallest cell.
    const double line = at["A2"].y - at["A1"].y;
    EXPECT_GT(line, 0);
    EXPECT_NEAR(at["A3"].y - at["A2"].y, line, 0.5);
    EXPECT_GT(at["Band2"].y, at["A3"].y + line * 0.9);
    EXPECT_NEAR(at["Band2"].y, at["C1"].y, 0.5);
}

// A box-drawing grid in the monospaced block: on the rendered page every vertical rule is one
// unbroken pixel column and every horizontal rule one unbroken pixel row.
TEST(MonoBlock, BoxGridRendersAligned)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    // No columns and no headings, so the grid is the only ink on the page. The pixel checks below
    // depend on that, because they take the bounding box of all dark pixels as the outline of the
    // grid.
    writeLayout(dir.path(), "grid", R"({
      "paper": "a4", "headings": false, "columns": [],
      "summary": [{"mono": "tjk", "size": 14}]})");
    // Chinese and box-drawing characters take two cells each and Latin ones a single cell. 张三,
    // AB12, two horizontal strokes and the digit 1 with three blanks are thus all four cells wide,
    // which is what lets the rules meet.
    const QString grid = QStringLiteral("┌──┬──┐\r"
                                        "│张三│AB12│\r"
                                        "├──┼──┤\r"
                                        "│1   │李  │\r"
                                        "└──┴──┘\r");
    // The source has a field but no rows; the summary must still be printed.
    report::MemoryRows none({"kh"});
    const QString pdf = dir.file("grid.pdf");
    const report::Result r = report::run("grid", none, {{"tjk", grid}}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("张三") && text.contains("AB12") && text.contains("李"));

    const QImage page = renderPage(pdf, dir.file("grid"), 150);
    ASSERT_FALSE(page.isNull());
    // Bounding box of the dark pixels.
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    ASSERT_TRUE(box.isValid());
    // Counts the rules in one direction by scanning each pixel line across the box. A line counts
    // as a rule when at least 97 percent of it is dark, so a gap at a row boundary or a shifted
    // character breaks it, and letter strokes are far too short to qualify.
    const auto runs = [&](bool vertical) {
        // Positions where a rule spans the whole box, merged into clusters.
        QList<int> clusters;
        const int n = vertical ? box.width() : box.height();
        const int len = vertical ? box.height() : box.width();
        // Starting well below zero lets a rule at the very edge, position 0, open a cluster: 0 -
        // (-10) is more than 2.
        int last = -10;
        for (int i = 0; i < n; ++i) {
            int dark = 0;
            for (int j = 0; j < len; ++j) {
                const QRgb px = vertical ? page.pixel(box.left() + i, box.top() + j)
                                         : page.pixel(box.left() + j, box.top() + i);
                dark += qGray(px) < 200;
            }
            if (dark >= len * 0.97) {
                // A rule is usually several pixels thick. Neighbouring positions join the cluster
                // already open, and only a jump of more than 2 starts another.
                if (i - last > 2)
                    clusters.append(i);
                last = i;
            }
        }
        return clusters.size();
    };
    EXPECT_EQ(runs(true), 3) << "vertical rules: left, middle, right";
    EXPECT_EQ(runs(false), 3) << "horizontal rules: top, middle, bottom";
    // Setting this variable to a folder keeps a picture of the grid for inspection by eye; the
    // result of the test does not depend on it.
    if (!qEnvironmentVariableIsEmpty("REPORT_KEEP_SHOTS"))
        page.copy(box.adjusted(-20, -20, 20, 20))
            .save(qEnvironmentVariable("REPORT_KEEP_SHOTS") + "/grid.png");
}

TEST(Copies, RepeatTheWholeOutput)
{
    ScratchDir dir;
    copyInstalledLayouts(dir.path());
    report::setLayoutDir(dir.path());
    const report::MemoryRows rows = nameList(300);
    const QString one = dir.file("one.pdf"), three = dir.file("three.pdf");
    const report::Result r1 = report::run("a4lxmk", rows, {}, report::Output::pdf(one));
    // The last argument is the number of copies. Tripled pages and three appearances of each exam
    // number together show that the whole list is repeated, not just some of its pages.
    const report::Result r3 = report::run("a4lxmk", rows, {}, report::Output::pdf(three), 3);
    ASSERT_TRUE(r1.ok && r3.ok);
    EXPECT_EQ(pdfInfo(three).pages, 3 * pdfInfo(one).pages);
    for (auto n : examNumbers(pdfText(three)))
        ASSERT_EQ(n, 3);
}

TEST(PdfDir, PreviewsAndPrintsBecomeNumberedFiles)
{
    ScratchDir dir;
    copyInstalledLayouts(dir.path());
    report::setLayoutDir(dir.path());
    const QString out = dir.file("pdfs");
    // The test does not create this folder itself, so the files listed below also show that a run
    // makes it when needed.
    qputenv("PRINT_TO_PDF_DIR", out.toLocal8Bit());
    const report::MemoryRows rows = nameList(50);
    // Two copies of a preview become two files, 0001 and 0002, so the print that follows gets
    // 0003. The file name uses the layout name in lower case although A3LXMK was asked for.
    const report::Result a = report::run("b5lxmk", rows, {}, report::Output::preview(), 2);
    const report::Result b = report::run("A3LXMK", rows, {}, report::Output::print());
    // Cleared before the first assertion, because a failed ASSERT leaves the test at once and
    // later tests would then write into this folder.
    qunsetenv("PRINT_TO_PDF_DIR");
    ASSERT_TRUE(a.ok && b.ok) << a.error.toStdString() << b.error.toStdString();
    EXPECT_EQ(QDir(out).entryList({"*.pdf"}, QDir::Files),
              QStringList({"0001-b5lxmk.pdf", "0002-b5lxmk.pdf", "0003-a3lxmk.pdf"}));
    EXPECT_EQ(examNumbers(pdfText(QDir(out).filePath("0003-a3lxmk.pdf"))).size(), 50);
}

TEST(Preview, DialogOpensOffscreenAndShowsThePages)
{
    ScratchDir dir;
    copyInstalledLayouts(dir.path());
    report::setLayoutDir(dir.path());
    qunsetenv("PRINT_TO_PDF_DIR");
    const report::MemoryRows rows = nameList(200);
    bool seen = false;
    QString shot = dir.file("preview.png");
    QTimer timer;
    timer.setInterval(200);
    // The preview is modal and blocks run until it is closed, so the check has to come from a
    // timer served by the dialog's own event loop. Every 200 ms it looks for the dialog, and once
    // found it takes the picture and rejects it; without the reject the run would not return.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        dialog->resize(900, 700);
        dialog->grab().save(shot);
        dialog->reject();
    });
    timer.start();
    const report::Result r = report::run("a4lxmk", rows, {}, report::Output::preview());
    timer.stop();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(seen);
    // No PDF is written here, so the page count in the result is the evidence that the document
    // was laid out.
    EXPECT_GT(r.pages, 0) << "the dialog painted the document";
    EXPECT_FALSE(QImage(shot).isNull());
    if (!qEnvironmentVariableIsEmpty("REPORT_KEEP_SHOTS"))
        QFile::copy(shot, qEnvironmentVariable("REPORT_KEEP_SHOTS") + "/preview.png");
}

// A variant inherits its base and changes a few settings: objects merge key by key, a list
// replaces the base's, omitColumns drops columns.
TEST(Layouts, VariantsOverrideTheirBase)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    // The file is named Base-Score, while the variant asks for base-score and the run for SCORED,
    // so lookup by name must ignore case for bases as well.
    writeLayout(dir.path(), "Base-Score", R"({
      "paper": "a4", "title": {"text": "{xxbj}", "size": 20},
      "columns": [{"field": "kh", "heading": "考号"}, {"field": "zcj", "heading": "总分", "decimals": 1},
                  {"field": "bjmc", "heading": "班名次"}]})");
    // The title changes only its size and keeps the inherited text {xxbj}. The name in omitColumns
    // is upper case and must still remove bjmc. The rows below have no such field, so the run
    // would be refused if the column stayed.
    writeLayout(dir.path(), "scored", R"({"base": "base-score", "orientation": "landscape",
      "title": {"size": 12}, "omitColumns": ["BJMC"]})");
    report::MemoryRows rows({"kh", "zcj"});
    rows.append({"2023000001", "88"});
    const QString pdf = dir.file("v.pdf");
    const report::Result r = report::run("SCORED", rows, {{"xxbj", "期中成绩"}}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("期中成绩") && text.contains("88.0"));
    EXPECT_FALSE(text.contains("班名次"));
    const PdfInfo info = pdfInfo(pdf);
    EXPECT_NEAR(info.widthMm, 297, 0.5);
}

// Layouts that leave no room end with a message, never a loop or an empty file.
TEST(Layouts, NoRoomForARowIsReported)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    // The two margins add up to 300 mm on a sheet 257 mm high, so the space left for rows is
    // negative.
    writeLayout(dir.path(), "margins", R"({"paper": "b5", "margins": {"top": 200, "bottom": 100},
      "columns": [{"field": "kh"}]})");
    // Font sizes stop at 200 points; with a deep top margin not even one such row fits.
    writeLayout(
        dir.path(), "hugefont",
        R"({"paper": "b5", "font": {"size": 5000}, "margins": {"top": 100}, "columns": [{"field": "kh"}]})");
    report::MemoryRows rows({"kh"});
    rows.append({"1"});
    qunsetenv("PRINT_TO_PDF_DIR");
    bool dialogOpened = false;
    QTimer closer; // a preview that opened anyway would wait for the person
    closer.setInterval(100);
    // Closing the dialog lets the test end with a failure instead of hanging, and the flag records
    // that a dialog came up at all. The timer can only fire while an event loop runs, which is
    // just what a modal preview would start.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            dialogOpened = true;
            w->close();
        }
    });
    closer.start();
    for (const char *name : {"margins", "hugefont"}) {
        SCOPED_TRACE(name);
        const QString pdf = dir.file(QStringLiteral("%1.pdf").arg(name));
        const report::Result r = report::run(name, rows, {}, report::Output::pdf(pdf));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(name)) << r.error.toStdString();
        EXPECT_FALSE(QFile::exists(pdf)) << "no half-written file";
        // The same layout is refused for both kinds of output, so the check for room must come
        // before any window is shown.
        const report::Result p = report::run(name, rows, {}, report::Output::preview());
        EXPECT_FALSE(p.ok);
        EXPECT_FALSE(dialogOpened) << "refused before the preview opens";
    }
}

// The title on the first page only: later pages take more rows, and none is lost.
TEST(Pagination, TitleOnFirstPageOnlyGivesLaterPagesMoreRows)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    // The title is set large at 40 points so that leaving it out frees space for several more
    // rows. The header line has no such limit and must appear on page 2, with its placeholder
    // filled in.
    writeLayout(dir.path(), "once",
                R"({"paper": "a4", "title": {"text": "Heading Once", "size": 40, "everyPage": false},
      "header": ["Second Line {xxbj}"], "columns": [{"field": "kh", "heading": "考号"}]})");
    const report::MemoryRows rows = nameList(300);
    const QString pdf = dir.file("once.pdf");
    const report::Result r = report::run("once", rows, {{"xxbj", "X"}}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QStringList pages = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
    // At least three pages are needed so that the second is a full one. Were it the last, it could
    // hold fewer rows than the first and the comparison below would say nothing.
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains("Heading Once"));
    EXPECT_FALSE(pages[1].contains("Heading Once"));
    EXPECT_TRUE(pages[1].contains("考号") && pages[1].contains("Second Line X"));
    EXPECT_GT(examNumbers(pages[1]).size(), examNumbers(pages[0]).size());
    EXPECT_EQ(examNumbers(pdfText(pdf)).size(), 300);
}

// A summary block that does not fit below the last rows moves whole to a new page, which
// carries the title again; a summary line shows its values.
TEST(Summary, BlockKeepsTogetherOnTheNextPage)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "summ", R"({"paper": "b5", "title": "{xxbj}",
      "columns": [{"field": "kh", "heading": "考号"}],
      "summary": ["Count {rs} Average {pjf:2}", {"mono": "grid"}]})");
    // Find how many rows fill one page, then leave room for a few lines only.
    const QString probe = dir.file("probe.pdf");
    int perPage = 0;
    // Adds one row at a time until the output spills to a second page. The count line is part of
    // the summary in these probes and the grid is empty, so perPage is the largest number of rows
    // that fits together with that line.
    for (int n = 20; n < 200; n += 1) {
        ASSERT_TRUE(report::run("summ", nameList(n), {{"xxbj", "T"}, {"rs", n}, {"pjf", 1.0}, {"grid", ""}},
                                report::Output::pdf(probe))
                        .ok);
        if (pdfInfo(probe).pages > 1) {
            perPage = n - 1;
            break;
        }
    }
    ASSERT_GT(perPage, 0);
    QString grid;
    for (int i = 1; i <= 30; ++i)
        grid += QStringLiteral("G%1 │ ─ \r").arg(i, 2, 10, QLatin1Char('0'));
    // Three rows fewer than a full page leave room for a few lines, but by no means for the 30
    // lines of the grid.
    const int rowsN = perPage - 3;
    const QString pdf = dir.file("summ.pdf");
    const report::Result r = report::run("summ", nameList(rowsN),
                                         {{"xxbj", "Title"}, {"rs", rowsN}, {"pjf", 75.456}, {"grid", grid}},
                                         report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QStringList pages = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(examNumbers(pages[0]).size(), rowsN);
    // The count line is an entry of its own and still fits under the rows, so it stays on page 1
    // while the grid moves on. The average 75.456 is shown as 75.46.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Count %1 Average 75.46").arg(rowsN)));
    EXPECT_TRUE(pages[1].contains("Title"));
    // All 30 lines must be on page 2; a block split at the page end would leave its first lines on
    // page 1.
    for (int i = 1; i <= 30; ++i)
        EXPECT_TRUE(pages[1].contains(QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0')))) << i;
}

// Fixed-width lines in a memo cell (rank, score, name padded to its bytes, year rank) line up
// when the column prints on the mono grid, whatever the mix of Chinese and Latin names.
TEST(Memo, MonoColumnLinesUpFixedWidthLines)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "echelon", R"({
      "paper": "a4", "gridLines": false,
      "columns": [{"field": "fsd", "heading": "分数段", "width": 25},
                  {"field": "nr01", "heading": "一班", "width": 80, "mono": true}]})");
    // Builds one line of 31 cells: rank 6, score 8, two blanks, name 9, year rank 6. The name is
    // padded by bytes in GBK, so 欧阳明月W fills its 9 bytes, Li gets 7 blanks and 张三 gets 5. Padding
    // by characters would push the year ranks out of line.
    const auto line = [](int rank, const char *score, const char *name, int yearRank) {
        const QByteArray n = textcodec::fitToWidth(QString::fromUtf8(name), 9);
        return QStringLiteral("%1%2  %3%4\r")
            .arg(rank, 6)
            .arg(QString::fromLatin1(score), 8)
            .arg(textcodec::fromGbk(n))
            .arg(yearRank, 6);
    };
    report::MemoryRows rows({"fsd", "nr01"});
    rows.append({" 90-- 99",
                 line(1, "95.5", "欧阳明月W", 11) + line(2, "91.0", "Li", 22) + line(3, "90.5", "张三", 33)});
    const QString pdf = dir.file("echelon.pdf");
    const report::Result r = report::run("echelon", rows, {}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QMap<QString, Word> at;
    QStringList all;
    for (const Word &w : pdfWords(pdf)) {
        at[w.text] = w;
        all << w.text;
    }
    // Characters stand centred in their grid cells, so a Chinese name may read as single letters.
    for (const char *w : {"95.5", "91.0", "90.5", "11", "22", "33", "欧", "Li", "张三"})
        ASSERT_TRUE(at.contains(w)) << w << " in " << all.join('|').toStdString();
    // Each score has four characters and each year rank two, so values aligned on the right also
    // begin at the same x.
    EXPECT_NEAR(at["95.5"].x, at["91.0"].x, 0.3);
    EXPECT_NEAR(at["91.0"].x, at["90.5"].x, 0.3);
    EXPECT_NEAR(at["11"].x, at["22"].x, 0.3) << "year ranks in one column after names of 9 bytes";
    EXPECT_NEAR(at["22"].x, at["33"].x, 0.3);
    EXPECT_NEAR(at["欧"].x, at["张三"].x, 0.5);
    EXPECT_GT(at["22"].y, at["11"].y);
}

// A page break where the class changes: every class on pages of its own, with a title that
// names the class of the page.
TEST(Pagination, PageBreakOnAFieldGivesEachGroupItsPages)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "byclass", R"({
      "paper": "b5", "pageBreakOn": "bjdm", "title": {"text": "{njbj} {=bjdm}班", "everyPage": false},
      "newspaper": 2, "columns": [{"field": "kh", "heading": "考号", "width": 30}, {"field": "bjdm", "width": 12}]})");
    report::MemoryRows rows({"kh", "bjdm"});
    // The sizes cover a class that fills part of a page, one that runs over several pages and one
    // of a single row at the end.
    const int perClass[] = {5, 200, 1};
    int n = 0;
    // The class codes carry a blank on either side, yet the title must read 01班 directly after its
    // own blank, so the field is trimmed when it goes into the title.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < perClass[c]; ++i)
            rows.append({QStringLiteral("2023%1").arg(++n, 6, 10, QLatin1Char('0')),
                         QStringLiteral(" 0%1 ").arg(c + 1)});
    const QString pdf = dir.file("byclass.pdf");
    const report::Result r = report::run("byclass", rows, {{"njbj", "Rate"}}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QStringList pages = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), r.pages);
    ASSERT_GE(pages.size(), 4) << "class 02 needs more than one page";
    QString classes; // the class of each page, from the rows it holds
    int total = 0;
    for (const QString &page : pages) {
        // Collects the class codes found on the page. The digits 0 and 1 to 3 count only when no
        // digit stands beside them, so the zeros inside exam numbers are not mistaken for a class.
        // A set of one means that no page mixes two classes.
        QSet<QString> onPage;
        for (auto it = QRegularExpression("(?<!\\d)0([123])(?!\\d)").globalMatch(page); it.hasNext();)
            onPage.insert(it.next().captured(1));
        ASSERT_EQ(onPage.size(), 1) << page.left(200).toStdString();
        const QString c = *onPage.begin();
        // A page opens a class when its code differs from the last one recorded. With everyPage
        // off, the title has to return on the first page of each class and not just on the first
        // page of the whole output.
        const bool firstOfClass = !classes.endsWith(c);
        classes += c;
        EXPECT_EQ(page.contains(QStringLiteral("Rate 0%1班").arg(c)), firstOfClass) << classes.toStdString();
        total += int(examNumbers(page).size());
    }
    // The recorded pages must read like 1223: one page for class 1, at least two for class 2 and
    // one for class 3.
    EXPECT_TRUE(QRegularExpression("^12+3$").match(classes).hasMatch()) << classes.toStdString();
    EXPECT_EQ(total, n);
}

// Band columns beyond the bands in use (blank heading, blank cells) are left out when the layout
// allows it, and the others share their room; a column with a heading stays though it is blank.
TEST(Columns, EmptyBandColumnsAreLeftOut)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    QString cols = R"({"field": "bjdm", "heading": "Class", "width": 20})";
    // Fields count from 0 and list positions from 1, so fsd0 takes its heading from {xm[1]}. The
    // third argument puts a literal %1 back into the text, which the loop below fills for all six
    // columns at once with the hide setting under test.
    for (int k = 0; k < 6; ++k)
        cols += QStringLiteral(R"(, {"field": "fsd%1", "heading": "{xm[%2]}", "hideWhenEmpty": %3})")
                    .arg(k)
                    .arg(k + 1)
                    .arg(QStringLiteral("%1"));
    report::MemoryRows rows({"bjdm", "fsd0", "fsd1", "fsd2", "fsd3", "fsd4", "fsd5"});
    // Together the rows fill fsd0, fsd1 and fsd2. The column fsd3 is blank but has the heading B4,
    // and fsd4 and fsd5 are blank in both, which gives the two hide settings different columns to
    // drop.
    rows.append({"01", "3", "", "7", "", "", ""});
    rows.append({"02", "", "5", "", "", "", ""});
    const report::Values v{{"xm", QVariantList{"B1", "B2", "B3", "B4", "", ""}}};
    QMap<QString, double> x[3];
    // With false all six columns stay, with true a column goes only if its heading is blank as
    // well, and with cells the heading does not count. The last value brings its own quotes
    // because it is a string in the JSON, unlike the other two.
    const char *hides[] = {"false", "true", "\"cells\""};
    for (int hide = 0; hide < 3; ++hide) {
        const QString name = QStringLiteral("hide%1").arg(hide);
        writeLayout(dir.path(), name,
                    QStringLiteral(R"({"paper": "a4", "columns": [%1]})").arg(cols.arg(hides[hide])));
        const QString pdf = dir.file(name + ".pdf");
        const report::Result r = report::run(name, rows, v, report::Output::pdf(pdf));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        for (const Word &w : pdfWords(pdf))
            x[hide][w.text] = w.x;
        for (const char *h : {"B1", "B2", "B3", "3", "5", "7"})
            ASSERT_TRUE(x[hide].contains(h)) << h;
        // A band in use with no pupil keeps its column; with "cells" only the cells decide.
        EXPECT_EQ(x[hide].contains("B4"), hide < 2);
    }
    // Six shared columns become four (B4 keeps its heading), or three: each is 6/4 or 6/3 as wide.
    EXPECT_NEAR((x[1]["B2"] - x[1]["B1"]) / (x[0]["B2"] - x[0]["B1"]), 1.5, 0.02);
    // The distance between the left edges of neighbouring columns is the column width, so the
    // ratio to the unhidden layout measures how much each column gained.
    EXPECT_NEAR((x[1]["B4"] - x[1]["B3"]) / (x[0]["B4"] - x[0]["B3"]), 1.5, 0.02);
    EXPECT_NEAR((x[2]["B2"] - x[2]["B1"]) / (x[0]["B2"] - x[0]["B1"]), 2.0, 0.02);
    EXPECT_NEAR((x[2]["B3"] - x[2]["B2"]) / (x[0]["B3"] - x[0]["B2"]), 2.0, 0.02);
}

// A statistics grid wider than the paper (three cells of the class sheet on B5) shrinks to the
// page when the block asks for it: every piece of its widest line lands on the page.
TEST(MonoBlock, WideGridFitsThePage)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "sheet", R"({"paper": "b5", "columns": [],
      "summary": [{"mono": "kkk", "size": 10, "fit": true}]})");
    const QString cell = "   1│ABCD│  25│ 83.3│ 10│  5│  3│  2";
    QString grid =
        "│题号│答案│人数│正答%│A  │B  │C  │D  ┃   ┃题号│答案│人数│正答%│A  │B  │C  │D  ┃   ┃题号│答案│"
        "人数│正答%│A  │B  │C  │D  ┃\r";
    // The last cell of the line ends in 9 instead of 2. No other cell contains a 9, so finding
    // that word proves that the far end of the line was printed.
    grid += "│" + cell + "┃   ┃" + cell + "┃   ┃" + cell.left(cell.size() - 1) + "9┃\r";
    report::MemoryRows none({"kh"});
    const QString pdf = dir.file("sheet.pdf");
    const report::Result r = report::run("sheet", none, {{"kkk", grid}}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Converts millimetres to points, the unit of the word positions: 182 mm * 72 / 25.4 is about
    // 516 points.
    const double pageW = pdfInfo(pdf).widthMm * 72 / 25.4;
    int headers = 0;
    bool lastCount = false;
    for (const Word &w : pdfWords(pdf)) {
        EXPECT_LT(w.x, pageW) << w.text.toStdString();
        headers += w.text.contains("题号");
        lastCount = lastCount || w.text == "9";
    }
    EXPECT_EQ(headers, 3);
    EXPECT_TRUE(lastCount) << "the last cell of the line is printed";
}

// A value wider than its column never prints as another value: numbers and codes shrink to
// fit, a cut text carries an ellipsis, and what cannot fit legibly is refused by name.
TEST(Columns, NumbersAndCodesAreNeverCut)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    struct Case {
        const char *name;
        QString columns;   // the layout's columns
        QStringList cells; // one row
        QStringList whole; // words that must appear as they are
    };
    // Even the full 297 mm of the sheet would give each of 55 columns only 5.4 mm. None of them
    // states a width, so the engine has to make the table fit by itself.
    QString many; // 55 narrow columns on A4 landscape
    QStringList manyFields, manyCells;
    for (int i = 1; i <= 55; ++i) {
        many += QStringLiteral(R"(%1{"field": "r%2", "heading": "%2", "decimals": 1})").arg(i > 1 ? "," : "").arg(i);
        manyFields << QStringLiteral("r%1").arg(i);
        manyCells << "83.7";
    }
    const Case cases[] = {
        {"narrow",
         R"({"field": "a", "width": 6}, {"field": "kh", "width": 12}, {"field": "c", "width": 6},
            {"field": "d", "width": 6, "decimals": 2})",
         {"100.0", "2023000123", "123.5", "85.25"},
         {"100.0", "2023000123", "123.5", "85.25"}},
        {"exam17mm", R"({"field": "a", "width": 17}, {"field": "kh", "width": 17}, {"field": "c"}, {"field": "d"})",
         {"x", "2023000100", "", ""},
         {"2023000100"}},
        {"rank", R"({"field": "a", "width": 8, "heading": "级名次"}, {"field": "kh"}, {"field": "c"}, {"field": "d"})",
         {"10000", "最高分", "", ""},
         {"10000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeLayout(dir.path(), c.name,
                    QStringLiteral(R"({"paper": "a4", "columns": [%1]})").arg(c.columns));
        // One set of fields serves all the cases, so each layout names the same four and differs
        // only in widths, decimals and headings.
        report::MemoryRows rows({"a", "kh", "c", "d"});
        rows.append(c.cells);
        const QString pdf = dir.file(QString(c.name) + ".pdf");
        const report::Result r = report::run(c.name, rows, {}, report::Output::pdf(pdf));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // Values are compared with whole extracted words. A number broken over two lines or
        // shortened by a digit would not match, while one printed in a smaller font still does.
        QStringList words;
        for (const Word &w : pdfWords(pdf))
            words << w.text;
        for (const QString &w : c.whole)
            EXPECT_TRUE(words.contains(w)) << w.toStdString() << " in " << words.join(' ').toStdString();
    }

    // Fifty-five columns wider than the page: the table shrinks, font and all.
    writeLayout(dir.path(), "many",
                QStringLiteral(R"({"paper": "a4", "orientation": "landscape", "columns": [%1]})").arg(many));
    report::MemoryRows rates(manyFields);
    rates.append(manyCells);
    const QString pdf = dir.file("many.pdf");
    ASSERT_TRUE(report::run("many", rates, {}, report::Output::pdf(pdf)).ok);
    int whole = 0;
    for (const Word &w : pdfWords(pdf)) {
        // A cut 83.7 would leave 83., which still looks like a number and could be misread; the
        // count of 55 below then shows that none is absent either.
        EXPECT_NE(w.text, "83.") << "a rate cut to another number";
        whole += w.text == "83.7";
    }
    EXPECT_EQ(whole, 55);

    // Text meant to be cut is cut visibly; an exam number that fits no legible size is refused
    // with the layout, the column and the row.
    writeLayout(dir.path(), "cut", R"({"paper": "a4", "columns": [
      {"field": "bz", "heading": "备注", "width": 12}, {"field": "kh", "heading": "考号", "width": 6}]})");
    report::MemoryRows texts({"bz", "kh"});
    texts.append({"甲乙丙丁戊己庚辛", "12"});
    ASSERT_TRUE(report::run("cut", texts, {}, report::Output::pdf(dir.file("cut.pdf"))).ok);
    const QString cutText = pdfText(dir.file("cut.pdf"));
    // Whether one or two characters fit before the ellipsis depends on the font in use, so both
    // results are accepted.
    EXPECT_TRUE(cutText.contains(QStringLiteral("甲") + QChar(0x2026)) || cutText.contains(QStringLiteral("乙") + QChar(0x2026))) << cutText.toStdString();
    EXPECT_FALSE(cutText.contains("辛"));
    // The first row still fits, so the failure comes from the second. Twenty digits in 6 mm would
    // leave 0.3 mm for each. The message has to count rows from 1 and quote the value in full, and
    // the good first row must not leave a partial file behind.
    texts.append({"张三", "20231234567890123456"});
    const report::Result refused = report::run("cut", texts, {}, report::Output::pdf(dir.file("no.pdf")));
    EXPECT_FALSE(refused.ok);
    for (const char *part : {"cut", "考号", "第 2 行", "20231234567890123456"})
        EXPECT_TRUE(refused.error.contains(QString::fromUtf8(part))) << refused.error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("no.pdf")));
}

#include <QPainter>
#include <report/drawing.h>

// A drawing block: painted by the caller into the band's width at its height, on a page of
// its own when the rows leave no room, never taller than a page; a missing value refuses.
TEST(Drawing, PaintsIntoItsBlockAndMovesWholeToTheNextPage)
{
    ScratchDir dir;
    report::setLayoutDir(dir.path());
    // The margins of 20 mm leave a band 210 - 40 = 170 mm wide and put the lower limit at 297 - 20
    // = 277 mm, the figures checked below.
    writeLayout(dir.path(), "chart", R"({
      "paper": "a4", "margins": {"left": 20, "top": 20, "right": 20, "bottom": 20},
      "columns": [{"field": "kh", "heading": "考号"}],
      "summary": ["图", {"drawing": "tb", "height": 100}]})");
    writeLayout(dir.path(), "tall", R"({"paper": "b5", "columns": [], "summary": [{"drawing": "tb", "height": 900}]})");
    struct Call {
        QRectF area;
        double dpmm = 0;
    };
    QList<Call> calls;
    // The callback notes the area it was given and the dots per millimetre of the device, so the
    // checks can work in millimetres at any resolution. It fills the middle half of the area in
    // both directions, which makes the centre black and leaves a white border around it.
    const report::Drawing draw = [&calls](QPainter *p, const QRectF &area) {
        calls.append({area, p->device()->logicalDpiX() / 25.4});
        p->setBrush(Qt::black);
        p->drawRect(area.adjusted(area.width() / 4, area.height() / 4, -area.width() / 4, -area.height() / 4));
    };
    const report::Values values{{"tb", report::drawingValue(draw)}};
    const QString pdf = dir.file("chart.pdf");
    // Three rows leave more than 100 mm free on the first page, while 45 rows do not, so the
    // drawing needs a second page. The recorded calls are cleared for each pass because exactly
    // one call per run is expected.
    for (int rows : {3, 45}) {
        SCOPED_TRACE(rows);
        calls.clear();
        const report::Result r = report::run("chart", nameList(rows), values, report::Output::pdf(pdf));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(calls.size(), 1);
        const Call &c = calls[0];
        EXPECT_NEAR(c.area.width() / c.dpmm, 170, 0.5); // the band between the margins
        EXPECT_NEAR(c.area.height() / c.dpmm, 100, 0.5);
        EXPECT_GE(c.area.top() / c.dpmm, 20);
        EXPECT_LE(c.area.bottom() / c.dpmm, 297 - 20 + 0.01);
        // Few rows: on the first page with them; many: the drawing moves on whole.
        EXPECT_EQ(r.pages, rows == 3 ? 1 : 2);
        // The last page is rendered, which is page 1 for three rows and page 2 for 45, so the
        // drawing is looked for on the page it should have moved to.
        const QImage page = renderPage(pdf, dir.file("chart"), 40, r.pages);
        ASSERT_FALSE(page.isNull());
        // The painted square is on the last page, below the top margin.
        const int x = page.width() / 2;
        // Converts the centre of the area to millimetres, then to a share of the 297 mm page
        // height and finally to a pixel row of the picture.
        const int y = int((c.area.center().y() / c.dpmm) / 297 * page.height());
        EXPECT_LT(qGray(page.pixel(x, y)), 100);
    }
    calls.clear();
    const report::Result tall = report::run("tall", nameList(0), values, report::Output::pdf(pdf));
    ASSERT_TRUE(tall.ok) << tall.error.toStdString();
    ASSERT_EQ(calls.size(), 1);
    // The layout asks for 900 mm on paper 257 mm high. The block has to be reduced to what one
    // page can hold, because moving it to a new page would never make it fit.
    EXPECT_LT(calls[0].area.height() / calls[0].dpmm, 257 - 30);
    // Without a value for tb the run is refused and the message names it, just as for a missing
    // text value.
    const report::Result missing = report::run("chart", nameList(1), {}, report::Output::pdf(pdf));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains("tb")) << missing.error.toStdString();
}
