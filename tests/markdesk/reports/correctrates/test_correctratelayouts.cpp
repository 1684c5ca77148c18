// Every correct-rate layout of report/ printed from the demo subject: each question's row with its
// key and correct rate, every class, every answer group's heading.
#include "data/tables.h"
#include "demosubject.h"
#include "oracles.h"
#include "report/printsink.h"
#include "report/report.h"
#include "reports/correctrates/correctrate.h"
#include "reports/correctrates/correctratescreen.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// Prints the correct-rate layouts to PDF from the demo subject and reads the text back to find the
// expected rows, group headings and page footers. kFamilies tells which answer groups a family of
// layouts shows; familyGroups turns that into headings, findsRow follows the rows through the text
// and expectPagesPerClass checks the page numbering. The first test builds year and class rows
// itself and runs the layouts one by one; the second lets CorrectRateScreen print through the
// PrintSink and compares the files it leaves. Both need the demo subject and the layout folder in
// place before printing.
struct Family {
    const char *name;
    int first; // groups shown: [first, first + count) plus the sets of A..D where noE is set
    int count;
    bool noE;
};
// zdlbbdx1 starts at group 26 and takes 15, so 26 to 40; zdltjbb1 takes 0 to 14 and then, through
// noE, 15 to 25.
const Family kFamilies[] = {
    {"zdlbbdx2", 0, 5, false},   {"zdlbb71", 0, 15, false}, {"zdlbbdx", 0, 5, true},
    {"zdlbbdx1", 26, 15, false}, {"zdltjbb1", 0, 15, true},
};

QList<QByteArray> familyGroups(const Family &f)
{
    QList<QByteArray> g = answerGroups().mid(f.first, f.count);
    if (f.noE)
        g += answerGroups().mid(15, 11);
    return g;
}

// The row's first printed line: (paper,) question, key and correct rate side by side.
bool findsRow(const QString &text, const RateRow &row, bool withPaper, qsizetype *from)
{
    QString pattern = QStringLiteral("(^|\\s)");
    if (withPaper)
        pattern += (row.paperA ? QStringLiteral("A卷") : QStringLiteral("B卷")) + QStringLiteral("\\s+");
    // Question 3 with key C and rate 50.0 gives (^|\s)3\s+C\s+50\.0(\s|$). The blank or line start
    // in front keeps 3 from matching the end of 13, and the escaping makes the point of the rate a
    // plain character.
    pattern += QStringLiteral("%1\\s+%2\\s+%3(\\s|$)")
                   .arg(row.th)
                   .arg(QRegularExpression::escape(QString::fromLatin1(row.da)),
                        QRegularExpression::escape(QString::fromLatin1(row.zdl.trimmed())));
    const QRegularExpressionMatch m =
        QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text, *from);
    // On a miss from stays where it was, so one absent row fails alone and the next is still
    // sought from the last hit. On a hit the search moves past it, which requires the rows to come
    // in the order of the list.
    if (!m.hasMatch())
        return false;
    *from = m.capturedEnd();
    return true;
}

// Each class on pages of its own, numbered from 1 within the class: "1班  第 1 页  共 3 页".
void expectPagesPerClass(const QString &text, const QList<QByteArray> &classes)
{
    static const QRegularExpression footer(QStringLiteral("(\\S+)班\\s+第 (\\d+) 页\\s+共 (\\d+) 页"));
    QStringList seen;
    QString current;
    int expected = 0, count = 0;
    for (const QString &page : text.split(QLatin1Char('\f'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = footer.match(page);
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(m.hasMatch()) << page.toStdString();
        // Trace for a class of three pages: expected runs 1, 2, 3 with count 3, and the change to
        // the next class finds 3 equal to 3. On the very first page both are still 0, so the check
        // passes.
        if (m.captured(1) != current) {
            EXPECT_EQ(expected, count) << current.toStdString(); // the last class ended on its last page
            current = m.captured(1);
            seen << current;
            expected = 1;
            count = m.captured(3).toInt();
        } else {
            ++expected;
            EXPECT_EQ(m.captured(3).toInt(), count);
        }
        EXPECT_EQ(m.captured(2).toInt(), expected) << current.toStdString();
    }
    // No change of class follows the last one, so its page count is checked here.
    EXPECT_EQ(expected, count);
    QStringList wanted;
    for (const QByteArray &c : classes)
        wanted << QString::fromLatin1(c);
    // A class whose pages were split by another's would be in seen twice and fail here.
    EXPECT_EQ(seen, wanted);
}

} // namespace

TEST(CorrectRateLayouts, EveryLayoutPrintsEveryQuestionClassAndGroup)
{
    testsupport::ScratchDir dir;
    testsupport::DemoSubject demo;
    QString error;
    ASSERT_TRUE(testsupport::makeDemoSubject(dir.path(), &demo, &error)) << error.toStdString();
    report::setLayoutDir(QStringLiteral(MARKHALL_DIST "/report"));

    // The year's statistics (paper A's pass) and every class's, as the prints build them.
    ui::ScriptedPrompter prompter;
    CorrectRateScreen screen(dir.path(), prompter);
    screen.open();
    const auto year = screen.buildStatistics();
    ASSERT_TRUE(year);
    QList<RateRow> yearRows;
    for (const RateRow &r : printedRows(year->stats.rows, std::nullopt, false)) {
        // The year layouts are run with jb as A卷, so the rows of paper B are left out of the
        // search.
        if (r.paperA)
            yearRows << r;
    }
    ASSERT_EQ(yearRows.size(), demo.options.questions);
    auto cj = dbf::Table::open(examdata::dataPath(dir.path(), "cj.dbf"));
    ASSERT_TRUE(cj);
    QList<RateRow> classRows;
    for (const auto &[bjdm, recnos] : cardsByClass(*cj, selectCards(*cj, {}, false))) {
        // A fresh counter for each class keeps the counts apart, while the year's key serves them
        // all.
        RateCounter counter(&year->key);
        for (int r : recnos)
            counter.add(cj->raw(r, cj->fieldIndex("da")));
        classRows += printedRows(counter.finish(false, bjdm).rows, std::nullopt, false);
    }

    QStringList layouts = QDir(report::layoutDir()).entryList({"*zdl*.json"}, QDir::Files);
    // zdldr is the answer comparison's, not a correct-rate family.
    layouts.removeIf([](const QString &n) { return n.startsWith("base-") || n.contains("zdldr"); });
    // Below, 5 families x 3 prefixes x 5 papers make 75, less the 3 names without a b5 layout,
    // which is 72 again. The two counts together show a layout that was added to the folder but
    // has no place in kFamilies.
    EXPECT_EQ(layouts.size(), 72);
    int checked = 0;
    for (const Family &family : kFamilies) {
        for (const QString prefix : {"y", "s", ""}) {
            for (const QByteArray paper : {"b5", "a4", "a3", "b4", "lx"}) {
                const QString name = prefix + QString::fromLatin1(paper) + family.name;
                if (paper == "b5" && QByteArray(family.name) == "zdltjbb1") {
                    EXPECT_TRUE(report::findLayout(name).isEmpty()) << name.toStdString();
                    continue;
                }
                SCOPED_TRACE(name.toStdString());
                // Prefix y takes the year's rows, s and the empty prefix those of the classes. The
                // class layouts print the paper in front of the question, which findsRow is then
                // told to expect.
                const bool byClass = prefix != QStringLiteral("y");
                const QList<RateRow> &rows = byClass ? classRows : yearRows;
                const report::Values values{{"njbj", "高一(上)正答率统计表"},
                                            {"BBBZ", "1"},
                                            {"qd", 0},
                                            {"jb", "A卷"},
                                            {"rs", year->stats.rsa}};
                const QString pdf = dir.file(name + ".pdf");
                const report::Result result =
                    report::run(name, rateRowSource(rows, byClass), values, report::Output::pdf(pdf));
                ASSERT_TRUE(result) << result.error.toStdString();
                const QString text = testsupport::pdfText(pdf);
                EXPECT_TRUE(text.contains("高一(上)正答率统计表"));
                // The position starts over for each layout and is carried through its rows.
                qsizetype from = 0;
                for (const RateRow &row : rows)
                    EXPECT_TRUE(findsRow(text, row, byClass, &from))
                        << row.bjdm.constData() << " " << row.th << " " << row.da.constData() << " "
                        << row.zdl.constData();
                if (byClass) {
                    for (const QByteArray &c : testsupport::demoClasses(demo))
                        EXPECT_TRUE(text.contains(QString::fromLatin1(c) + "班")) << c.constData();
                }
                if (prefix.isEmpty())
                    expectPagesPerClass(text, testsupport::demoClasses(demo));
                // Whole tokens are compared, so a heading AB is not satisfied by ABC.
                const QStringList tokens = text.split(QRegularExpression("\\s+"));
                for (const QByteArray &g : familyGroups(family))
                    EXPECT_TRUE(tokens.contains(QString::fromLatin1(g))) << g.constData();
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 72);
}

// The dialog's own runner on the real engine: with PRINT_TO_PDF_DIR the whole-year preview and the
// direct by-class print become PDF files, one per pass and layout.
TEST(CorrectRateLayouts, PrintsOfTheDemoSubjectReachTheEngine)
{
    testsupport::ScratchDir dir;
    testsupport::DemoSubject demo;
    QString error;
    ASSERT_TRUE(testsupport::makeDemoSubject(dir.path(), &demo, &error)) << error.toStdString();
    report::setLayoutDir(QStringLiteral(MARKHALL_DIST "/report"));
    const QString out = dir.file("prints");
    QDir().mkpath(out);
    qputenv("PRINT_TO_PDF_DIR", out.toLocal8Bit());
    // The variable belongs to the whole process; the guard clears it even when an ASSERT returns
    // early.
    const auto unset = qScopeGuard([] { qunsetenv("PRINT_TO_PDF_DIR"); });

    ui::ScriptedPrompter prompter;
    report::PrintSink sink;
    CorrectRateScreen screen(dir.path(), prompter);
    screen.setSink(sink);
    screen.open();
    ASSERT_TRUE(screen.paper().chosen());
    const auto year = screen.buildStatistics();
    ASSERT_TRUE(year);
    const QStringList families = year->kind.families();
    const int passes = year->stats.twoPasses() ? 2 : 1;
    // One save prompt is expected for each pass, titled with the paper when there are two. They
    // are queued before printYear raises them.
    for (int p = 0; p < passes; ++p)
        prompter.expectSaveFile("EXCEL", passes == 1 ? "正答率统计表" : p == 0 ? "正答率统计表A卷" : "正答率统计表B卷",
                                "XLS", {});
    screen.printYear();
    for (const QByteArray &c : testsupport::demoClasses(demo))
        prompter.expectSaveFile("EXCEL", "正答率统计表" + QString::fromLatin1(c) + "班", "XLS", {});
    screen.setPaperSaving(false);
    screen.printByClass(false);

    // The names start with a running number filled to four digits, so sorting by name gives the
    // order of printing.
    const QStringList files = QDir(out).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    QStringList expected;
    // The number runs on from the year's prints to the class prints: with two passes and one
    // family the year takes 0001 and 0002, and 0003 is the one file that covers the classes
    // together.
    int n = 0;
    const QString paper = QString::fromLatin1(screen.paper().code());
    for (int p = 0; p < passes; ++p) {
        for (const QString &f : families)
            expected << QStringLiteral("%1-y%2%3.pdf").arg(++n, 4, 10, QLatin1Char('0')).arg(paper, f);
    }
    for (const QString &f : families)
        expected << QStringLiteral("%1-%2%3.pdf").arg(++n, 4, 10, QLatin1Char('0')).arg(paper, f);
    EXPECT_EQ(files, expected);
    const QString text = testsupport::pdfText(out + "/" + files.last());
    for (const QByteArray &c : testsupport::demoClasses(demo))
        EXPECT_TRUE(text.contains(QString::fromLatin1(c) + "班")) << c.constData();
}
