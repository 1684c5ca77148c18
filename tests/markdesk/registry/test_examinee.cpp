// The Examinee screen's rules: opening, adding and deleting, searching by prefix, class codes by
// exam-number ranges, the duplicate check and printing.
#include "fixtures.h"
#include "registry/examinee.h"
#include "report/sink.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using registry::Examinee;

namespace {

const QString kTitle = QStringLiteral("提示信息");

// The member order matters: screen is built from dir and prompter, so both must be declared before
// it. Members are constructed before SetUp runs, so screen exists before data/ does; the tests
// therefore call open() themselves.
class ExamineeTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::makeProgramFolder(dir.path(), true); }
    // Record numbers count from 1. Usable only after screen.open(), which provides the table.
    QString kh(int rec) const { return screen.table()->string(rec, "kh").trimmed(); }
    QString bjdm(int rec) const { return screen.table()->string(rec, "bjdm").trimmed(); }
    testsupport::ScratchDir dir;
    ui::ScriptedPrompter prompter;
    Examinee screen{dir.path(), prompter};
};

// Returns the text of a PDF through the pdftotext program, where "-" sends it to standard output.
// The -layout option keeps the columns of a printed line side by side, which the search for a name
// beside its number relies on. If the program cannot start, the result is an empty string.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(ExamineeTest, OpeningCreatesTheLibraryOrRemovesItsBlankRecords)
{
    ASSERT_TRUE(screen.open());
    EXPECT_EQ(screen.table()->recordCount(), 0);
    EXPECT_TRUE(QFile::exists(dir.file("data/xmk.dbf")));

    // Record 2 lacks the name and record 3 the number, and either is enough for removal. Record 1
    // lacks only its class and stays.
    fixtures::writeLibrary(dir.path(), {{"1", QStringLiteral("甲"), ""},
                                        {"2", "", "01"},
                                        {"", QStringLiteral("丙"), ""},
                                        {"4", QStringLiteral("丁"), "02"}});
    // A second Examinee is opened because screen loaded the earlier, empty library.
    Examinee again(dir.path(), prompter);
    ASSERT_TRUE(again.open());
    EXPECT_EQ(fixtures::readLibrary(dir.path()),
              (QList<QStringList>{{"1", QStringLiteral("甲"), ""}, {"4", QStringLiteral("丁"), "02"}}));
}

TEST_F(ExamineeTest, AddAndDeleteWithTheQuestion)
{
    fixtures::writeLibrary(dir.path(), {{"1", "a", ""}, {"2", "b", ""}, {"3", "c", ""}});
    ASSERT_TRUE(screen.open());
    EXPECT_EQ(screen.addRecord(), 4);
    EXPECT_EQ(screen.current(), 4);

    screen.setCurrent(2);
    // The expectation is set before the call that shows the message. Cancel must leave all four
    // records: the three written and the one just added.
    prompter.expectMessage(QStringLiteral("确实要删除第2项记录吗？"), 33, kTitle, ui::Answer::Cancel);
    EXPECT_FALSE(screen.deleteRecord());
    EXPECT_EQ(screen.table()->recordCount(), 4);
    prompter.expectMessage(QStringLiteral("确实要删除第2项记录吗？"), 33, kTitle, ui::Answer::Ok);
    EXPECT_TRUE(screen.deleteRecord());
    EXPECT_EQ(screen.table()->recordCount(), 3);
    // The deleted record leaves no gap: the former record 3 moves up to number 2.
    EXPECT_EQ(kh(2), "3");
}

TEST_F(ExamineeTest, SearchFindsTheFirstValueBeginningWithTheText)
{
    fixtures::writeLibrary(dir.path(), {{"202399", QStringLiteral("张三"), ""},
                                        {"2023", QStringLiteral("李四"), ""},
                                        {"20231", QStringLiteral("张三丰"), ""},
                                        {"1999", QStringLiteral("王五"), ""}});
    ASSERT_TRUE(screen.open());
    prompter.expectMessage(QStringLiteral("请先输入要查询的信息"), 64, kTitle);
    // Blanks alone count as no search text.
    EXPECT_FALSE(screen.find(QStringLiteral("  ")));

    screen.searchByExamNumber();
    EXPECT_EQ(screen.searchLabel(), QStringLiteral("请输入学号："));
    ASSERT_TRUE(screen.find(QStringLiteral("20231")));
    EXPECT_EQ(kh(screen.current()), "20231");
    ASSERT_TRUE(screen.find(QStringLiteral("2023")));
    EXPECT_EQ(kh(screen.current()), "2023"); // the smallest that begins with it
    // The order lists record numbers sorted by exam number: 1999, 2023, 20231, 202399 are records
    // 4, 2, 3, 1. That is why "2023" finds record 2, although record 1 begins with it too.
    EXPECT_EQ(screen.order(), (QList<int>{4, 2, 3, 1}));

    screen.searchByName();
    EXPECT_EQ(screen.searchLabel(), QStringLiteral("请输入姓名："));
    ASSERT_TRUE(screen.find(QStringLiteral("张三")));
    // Both 张三 and 张三丰 begin with the text; the shorter name sorts first, which is record 1.
    EXPECT_EQ(kh(screen.current()), "202399");
    prompter.expectMessage(QStringLiteral("查无此人!"), 64, kTitle);
    EXPECT_FALSE(screen.find(QStringLiteral("赵")));

    // Adding brings the grid back to record order.
    screen.addRecord();
    EXPECT_TRUE(screen.order().isEmpty());
}

// Each case assigns one class code to a range and compares the bjdm of all six records. A single
// bound serves as a prefix, whichever end it is given for: "20230" alone reaches 202301, 20230 and
// 2023099, and an end of "2024" alone reaches 202411 and 2024 but nothing earlier. With
// 202301..202302, 20230 is too small, and 2023099, cut to 202309, is too large.
TEST_F(ExamineeTest, ClassCodesByRangeOfExamNumbers)
{
    const QList<QStringList> rows = {{"202301", "a", ""}, {"20230", "b", ""}, {"2023099", "c", ""},
                                     {"202411", "d", ""}, {"2024", "e", ""},  {"2025", "f", ""}};
    struct Case {
        QString from, to, cls;
        QString message;      // a refusal
        // Left empty for a refusal, which must change no record.
        QStringList expected; // bjdm per record
    };
    const QList<Case> cases = {
        {"", "", "1", QStringLiteral("请输入起止考号"), {}},
        {"2024", "2023", "1", QStringLiteral("起始考号不能大于终止考号"), {}},
        {"2023", "", " ", QStringLiteral("请输入班级代码"), {}},
        {"20230", "", "5", {}, {"5", "5", "5", "", "", ""}},
        {"", "2024", "7", {}, {"", "", "", "7", "7", ""}},
        // Both bounds compare over their own length: 2023099 lies within 2023..2024.
        {"2023", "2024", "9", {}, {"9", "9", "9", "9", "9", ""}},
        {"202301", "202302", "3", {}, {"3", "", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        // The library, prompter and screen are made anew for each case, so codes assigned by one
        // case cannot show up in the next.
        SCOPED_TRACE(c.from.toStdString() + ".." + c.to.toStdString());
        fixtures::writeLibrary(dir.path(), rows);
        ui::ScriptedPrompter p;
        Examinee s(dir.path(), p);
        ASSERT_TRUE(s.open());
        if (!c.message.isEmpty())
            p.expectMessage(c.message, 64, kTitle);
        s.assignClass(c.from, c.to, c.cls);
        QStringList got;
        for (const QStringList &r : fixtures::readLibrary(dir.path()))
            got.append(r[2]);
        // An empty expectation stands for six empty class codes, one per record.
        EXPECT_EQ(got, c.expected.isEmpty() ? QStringList(6, QString()) : c.expected);
    }
}

// Covers an empty library, a single record and a real pair. Each library gets its own Examinee,
// since the file is rewritten between them.
TEST_F(ExamineeTest, DuplicateCheck)
{
    ASSERT_TRUE(screen.open());
    prompter.expectMessage(QStringLiteral("无重号"), 64, kTitle);
    EXPECT_FALSE(screen.duplicateCheck());

    fixtures::writeLibrary(dir.path(), {{"1501", "a", ""}});
    Examinee one(dir.path(), prompter);
    ASSERT_TRUE(one.open());
    prompter.expectMessage(QStringLiteral("无重号"), 64, kTitle);
    EXPECT_FALSE(one.duplicateCheck());

    // The pair 1502 stands at records 1 and 4, so comparing neighbours in record order would miss
    // it. 15011 begins with 1501 but is a different number: duplicates are whole numbers, unlike
    // the prefix matches of the search.
    fixtures::writeLibrary(dir.path(),
                           {{"1502", "a", ""}, {"1501", "b", ""}, {"15011", "c", ""}, {"1502", "d", ""}});
    Examinee two(dir.path(), prompter);
    ASSERT_TRUE(two.open());
    prompter.expectMessage(QStringLiteral("出现重号,请修正"), 64, kTitle);
    EXPECT_TRUE(two.duplicateCheck());
    EXPECT_EQ(two.current(), 4); // the second of the pair
}

// The range 16..17 covers neither number, so print must return false before it creates the export,
// the PDF or the working table curxmk.dbf.
TEST_F(ExamineeTest, APartialPrintThatMatchesNothingNeitherExportsNorPrints)
{
    fixtures::writeLibrary(dir.path(), {{"1501", "a", ""}, {"1502", "", ""}});
    ASSERT_TRUE(screen.open());
    report::PdfSink sink(dir.file("list.pdf"));
    screen.setSink(sink);
    prompter.expectMessage(QStringLiteral("没有符合要求的数据"), 64, kTitle);
    EXPECT_FALSE(screen.print(true, "16", "17", 1));
    EXPECT_FALSE(QFile::exists(dir.file("data/学生姓名库.xls")));
    EXPECT_FALSE(QFile::exists(dir.file("list.pdf")));
    EXPECT_FALSE(QFile::exists(dir.file("curxmk.dbf")));
}

// One pupil more than an Excel 2.0 sheet holds: the list is printed, the export refused by name.
TEST_F(ExamineeTest, AListTooLongForTheSheetIsPrintedWithoutTheExport)
{
    // The layouts are the copies SetUp placed in this test's own folder, so the tests that really
    // print set the directory themselves.
    report::setLayoutDir(dir.file("report"));
    QList<QStringList> pupils;
    // The sheet has 16384 rows and the heading takes one, leaving 16383 for pupils; this list is
    // one over.
    for (int i = 0; i < 16384; ++i)
        pupils.append({QString::number(20230000 + i), QStringLiteral("生%1").arg(i), "01"});
    fixtures::writeLibrary(dir.path(), pupils);
    // An empty file stands in for the export of an earlier print, to show that a refused export
    // also removes the old one.
    QFile stale(dir.file("data/学生姓名库.xls"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(screen.open());
    report::PdfSink sink(dir.file("long.pdf"));
    screen.setSink(sink);
    prompter.expectMessage(QStringLiteral("姓名库有16384名考生，Excel 2.0 工作表最多容纳16383名考生（16384行），"
                                          "“学生姓名库.xls”没有导出。"),
                           48, QStringLiteral("提示"));
    // Print still succeeds: the refused export is only reported.
    ASSERT_TRUE(screen.print(false, {}, {}, 1));
    EXPECT_FALSE(QFile::exists(dir.file("data/学生姓名库.xls"))); // no older list passes for this one
    EXPECT_FALSE(QFile::exists(dir.file("curxmk.dbf")));
    const QString text = pdfText(dir.file("long.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("20230000")));
    // The last pupil, 20230000 + 16383, shows that the printed list is not cut at the sheet's
    // limit.
    EXPECT_TRUE(text.contains(QStringLiteral("20246383")));
}

// 2,000 pupils on paper: every examinee once in the PDF, and the export read by xlrd.
TEST_F(ExamineeTest, ThePrintShowsEveryExamineeOnceAndTheExportOpensInXlrd)
{
    report::setLayoutDir(dir.file("report"));
    QList<QStringList> pupils = fixtures::pupils();
    // Stored in descending order, so the export can begin with 2023000001 only if it is sorted.
    std::reverse(pupils.begin(), pupils.end());
    // It repeats a number already in the list, so if the record survived, 2023000007 would be
    // printed twice and the final count would be 2001.
    pupils.append({"2023000007", "", "01"}); // blank name: removed before printing
    fixtures::writeLibrary(dir.path(), pupils);
    ASSERT_TRUE(screen.open());
    for (int paper = 0; paper < 4; ++paper) {
        SCOPED_TRACE(paper);
        const QString pdf = dir.file(QStringLiteral("list%1.pdf").arg(paper));
        report::PdfSink sink(pdf);
        screen.setSink(sink);
        ASSERT_TRUE(screen.print(false, {}, {}, paper));
        EXPECT_FALSE(QFile::exists(dir.file("curxmk.dbf")));
        const QString text = pdfText(pdf);
        for (const QStringList &p : fixtures::pupils()) {
            // The numbers all have ten digits, so none can be counted as part of a longer one.
            // ASSERT stops at the first pupil that fails instead of reporting up to 2,000.
            ASSERT_EQ(text.count(p[0]), 1) << p[0].toStdString();
            // A name may stand inside a longer one, so it is looked for beside its number.
            ASSERT_TRUE(QRegularExpression(QRegularExpression::escape(p[0]) + QStringLiteral("\\s+") +
                                           QRegularExpression::escape(p[1]) + QStringLiteral("\\s"))
                            .match(text)
                            .hasMatch())
                << p[0].toStdString();
        }
        // The workbook is read back for one paper only; the other runs check the PDF.
        if (paper != 1)
            continue;
        QProcess py;
        py.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import sys,xlrd,json\nb=xlrd.open_workbook(sys.argv[1])\ns=b.sheet_by_index(0)\n"
                 "print(json.dumps([b.biff_version]+[[c.value for c in s.row(r)] for r in range(s.nrows)],"
                 "ensure_ascii=False))"),
             dir.file("data/学生姓名库.xls")});
        ASSERT_TRUE(py.waitForFinished(60000));
        const QString json = QString::fromUtf8(py.readAllStandardOutput());
        ASSERT_TRUE(
            json.startsWith(QStringLiteral("[20, [\"考号\", \"姓名\", \"班级代码\"], [\"2023000001\", \"")))
            << json.left(200).toStdString() << py.readAllStandardError().toStdString();
        // The quote mark ties the match to the start of a cell, so this counts one exam number per
        // pupil; names, classes and headings do not begin with 2023.
        EXPECT_EQ(json.count(QStringLiteral("\"2023")), 2000);
    }
    EXPECT_EQ(screen.table()->recordCount(), 2000);
}

// Bounds of 16 and 16 compare two characters, so 1602 and 1603 are inside while 1501 and 1701 are
// outside. 1603 is stored before 1602, so the printed order shows the sorting.
TEST_F(ExamineeTest, PartialPrintTakesTheRangeSorted)
{
    report::setLayoutDir(dir.file("report"));
    fixtures::writeLibrary(dir.path(), {{"1603", QStringLiteral("丙"), ""},
                                        {"1501", QStringLiteral("甲"), ""},
                                        {"1602", QStringLiteral("乙"), ""},
                                        {"1701", QStringLiteral("丁"), ""}});
    ASSERT_TRUE(screen.open());
    report::PdfSink sink(dir.file("part.pdf"));
    screen.setSink(sink);
    ASSERT_TRUE(screen.print(true, "16", "16", 0));
    const QString text = pdfText(dir.file("part.pdf"));
    EXPECT_FALSE(text.contains("1501"));
    EXPECT_FALSE(text.contains("1701"));
    EXPECT_LT(text.indexOf("1602"), text.indexOf("1603"));
    // Needed beside the order check: indexOf gives -1 for a missing 1602, which would also be less
    // than the position of 1603.
    EXPECT_GE(text.indexOf("1602"), 0);
}
