// The Score Sheet Print Settings dialog's rules over the demo subject: the layout of every option
// combination, the statistics of a printed set, class after class with copies, and the spreadsheets
// as xlrd reads them.
#include "../../../lib/sheet/oracle.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "handover.h"
#include "recorder.h"
#include "report/printsink.h"
#include "reports/shared/ranking.h"
#include "reports/scoresheets/scoresheet.h"
#include "reports/scoresheets/sectionscore.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using reports::Arrangement;
using textcodec::Fixed;

namespace {

const QString kNoPaper = QStringLiteral("请先选择打印纸");

// The paper is a position in the dialog's paper list, with 0 for none chosen; the test turns it
// into a code through its own table.
struct LayoutCase {
    int paper;
    Arrangement arrangement;
    bool ranks, subjectiveObjective;
    const char *name;
};

// Totals of the records counted (class rank other than 0), as numbers.
QList<Fixed> countedTotals(const dbf::Table &t, const QList<int> &recnos)
{
    QList<Fixed> out;
    // A blank rank reads as 0, so absent candidates drop out, while a ranked candidate with a
    // total of 0 stays in.
    for (int r : recnos) {
        if (t.numberOr0(r, "km01_bjmc").raw != 0)
            out << t.numberOr0(r, "km01_zcj");
    }
    return out;
}

QList<int> allRecords(const dbf::Table &t)
{
    QList<int> out;
    for (int r = 1; r <= t.recordCount(); ++r)
        out << r;
    return out;
}

} // namespace

TEST(ScoreSheetLayouts, NameFollowsPaperArrangementAndOptions)
{
    // The name is built from left to right: y when the subjective and objective columns are off,
    // the paper code, dk, then z, h or d for portrait, landscape or single column, and a final d
    // when ranks are off. So b4 in a single column with both options off gives y + b4 + dk + d +
    // d.
    const LayoutCase cases[] = {
        {4, Arrangement::SingleColumn, false, false, "yb4dkdd"},
        {4, Arrangement::SingleColumn, true, true, "b4dkd"},
        {5, Arrangement::Landscape, false, false, "ylxdkhd"},
        {2, Arrangement::Portrait, true, true, "a4dkz"},
        {2, Arrangement::Portrait, true, false, "ya4dkz"},
        {2, Arrangement::Portrait, false, true, "a4dkzd"},
        {1, Arrangement::Landscape, true, true, "b5dkh"},
        {3, Arrangement::SingleColumn, false, true, "a3dkdd"},
    };
    for (const LayoutCase &c : cases) {
        const QByteArray codes[] = {"", "b5", "a4", "a3", "b4", "lx"};
        EXPECT_EQ(reports::scoreSheetLayout(codes[c.paper], c.arrangement, c.ranks, c.subjectiveObjective),
                  c.name);
    }
    // Without a paper the result is an empty name, rather than a name that lacks its paper code.
    EXPECT_TRUE(reports::scoreSheetLayout({}, Arrangement::Portrait, true, true).isEmpty());

    // Section names are the paper code and bff, then m with ranks or tj for statistics only.
    // Statistics only wins over ranks, as the lx case shows.
    struct SectionCase {
        const char *paper;
        bool statisticsOnly, ranks;
        const char *name;
    } sections[] = {{"a4", false, true, "a4bffm"},
                    {"a4", false, false, "a4bff"},
                    {"lx", true, true, "lxbfftj"},
                    {"b5", true, false, "b5bfftj"}};
    for (const SectionCase &c : sections)
        EXPECT_EQ(reports::sectionScoreLayout(c.paper, c.statisticsOnly, c.ranks), c.name);
}

TEST(ScoreSheetPrint, EveryPrintAndExportRefusesWithoutPaper)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error)) << error.toStdString();
    recorder::Recorder rec;
    ui::ScriptedPrompter prompter;
    reports::ScoreSheetPrint sheet(demo.scoreSheet, prompter, rec.function());
    reports::SectionScorePrint sections(demo.sectionScores, prompter, rec.function());
    // The demo comes with a paper already chosen, so both dialogs are put back to position 0, no
    // choice.
    sheet.paper().setPosition(0);
    sections.paper().setPosition(0);
    const std::function<bool()> actions[] = {
        [&] { return sheet.confirm(); },           [&] { return sheet.previewByClass(); },
        [&] { return sheet.printByClass(); },      [&] { return sheet.exportSheet(); },
        [&] { return sheet.exportByClass(); },     [&] { return sections.confirm(); },
        [&] { return sections.compareClasses(); }, [&] { return sections.previewByClass(); },
        [&] { return sections.printByClass(); },
    };
    for (const auto &action : actions) {
        // The message has to be scripted before the call, and afresh in each round, since each
        // action is expected to ask once.
        prompter.expectMessage(kNoPaper, 64, QStringLiteral("提示信息"));
        EXPECT_FALSE(action());
    }
    EXPECT_TRUE(rec.runs.isEmpty());
}

TEST(ScoreSheetPrint, ConfirmPreviewsTheWholeSelectionCountingOnlyRankedCandidates)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error, handover::withAbsent(3))) << error.toStdString();
    ASSERT_GT(demo.absent, 0);
    recorder::Recorder rec;
    ui::ScriptedPrompter prompter;
    reports::ScoreSheetPrint sheet(demo.scoreSheet, prompter, rec.function());
    EXPECT_EQ(sheet.title, QStringLiteral("成绩单"));
    sheet.title = QStringLiteral("高一数学成绩单");
    sheet.copies = 3;
    // The subjective and objective option is left alone, so the y in the expected ya4dkzd shows
    // that it is off by default, and the z that portrait is the default arrangement.
    sheet.ranks = false;
    ASSERT_TRUE(sheet.confirm());
    ASSERT_EQ(rec.runs.size(), 1);
    const recorder::Run &run = rec.runs[0];
    EXPECT_EQ(run.layout, QStringLiteral("ya4dkzd")); // the demo's paper is A4
    EXPECT_EQ(run.target, report::Target::Preview);
    EXPECT_EQ(run.copies, 3);
    EXPECT_EQ(run.value("xxbj"), QStringLiteral("高一数学成绩单"));
    ASSERT_EQ(run.rows.size(), demo.candidates + demo.absent);
    // Absent candidates come first with blank scores; they are listed but not counted.
    for (int i = 0; i < demo.absent; ++i) {
        EXPECT_FALSE(run.rows[i].value("kh").isEmpty());
        EXPECT_TRUE(run.rows[i].value("km01_bjmc").isEmpty());
        EXPECT_TRUE(run.rows[i].value("km01_zcj").isEmpty());
    }
    EXPECT_EQ(run.value("rs").toInt(), demo.candidates);

    auto t = dbf::Table::open(demo.scoreSheet.table);
    ASSERT_TRUE(t);
    // The figures are worked out again from the table without sheetStatistics, so that an error
    // there cannot hide behind itself.
    const QList<Fixed> totals = countedTotals(*t, allRecords(*t));
    ASSERT_EQ(totals.size(), demo.candidates);
    // The lines are 80, 60 and 30 percent of the full score at one decimal: a full score of 150
    // gives 120.0, 90.0 and 45.0.
    const Fixed yxf = Fixed::fromDouble(demo.subject.fullScore * 0.8, 1);
    const Fixed jgf = Fixed::fromDouble(demo.subject.fullScore * 0.6, 1);
    const Fixed dff = Fixed::fromDouble(demo.subject.fullScore * 0.3, 1);
    int yx = 0, jg = 0, df = 0;
    Fixed sum = Fixed::fromInt(0, 1), hi = totals[0], lo = totals[0];
    for (const Fixed &v : totals) {
        // The bounds are inclusive: with a full score of 100, a total of 80.0 counts as excellent
        // and also as a pass, and 30.0 counts as low.
        yx += v >= yxf;
        jg += v >= jgf;
        df += v <= dff;
        sum += v;
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    // The demo must hold both passes and fails; with none of one kind, a wrong pass line could
    // still give the right count.
    ASSERT_GT(jg, 0);
    ASSERT_LT(jg, demo.candidates);
    EXPECT_EQ(run.value("yxr").toInt(), yx);
    EXPECT_EQ(run.value("jgr").toInt(), jg);
    EXPECT_EQ(run.value("dfr").toInt(), df);
    EXPECT_EQ(run.value("zgf"), QString::fromLatin1(hi.toText()));
    EXPECT_EQ(run.value("zdf"), QString::fromLatin1(lo.toText()));
    // Rounds halves upward to two decimals before formatting: 2 of 3 gives 20000 / 3 = 6666.67,
    // which becomes 6667 after adding 0.5 and flooring, shown as 66.67%.
    const auto rate = [&](int n) {
        return QString::number(std::floor(n * 10000.0 / demo.candidates + 0.5) / 100, 'f', 2) + '%';
    };
    EXPECT_EQ(run.value("jgl"), rate(jg));
    EXPECT_EQ(run.value("yxl"), rate(yx));
    EXPECT_EQ(run.value("dfl"), rate(df));
    // raw is in tenths, so times 10 makes hundredths: totals adding up to 250.5 over 3 candidates
    // give 2505 * 10 / 3 = 8350, shown as 83.50.
    EXPECT_EQ(run.value("pjf"),
              QString::number(std::floor(double(sum.raw) * 10 / demo.candidates + 0.5) / 100, 'f', 2));
}

TEST(ScoreSheetPrint, ClassAfterClassGivesEachClassItsCopiesInARow)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error, handover::withAbsent(2))) << error.toStdString();
    for (const bool print : {false, true}) {
        recorder::Recorder rec;
        ui::ScriptedPrompter prompter;
        reports::ScoreSheetPrint sheet(demo.scoreSheet, prompter, rec.function());
        sheet.copies = 2;
        sheet.arrangement = Arrangement::Landscape;
        sheet.subjectiveObjective = true;
        ASSERT_TRUE(print ? sheet.printByClass() : sheet.previewByClass());
        const QList<QByteArray> classes = testsupport::demoClasses(demo.subject);
        // A class gives one run that carries the number of copies, not one run per copy.
        ASSERT_EQ(rec.runs.size(), classes.size());
        int listed = 0;
        for (qsizetype i = 0; i < classes.size(); ++i) {
            const recorder::Run &run = rec.runs[i];
            const QString code = QString::fromLatin1(classes[i]);
            // The h is landscape; with no leading y and no trailing d both column options are on,
            // the ranks by default.
            EXPECT_EQ(run.layout, QStringLiteral("a4dkh"));
            EXPECT_EQ(run.target, print ? report::Target::Print : report::Target::Preview);
            EXPECT_EQ(run.copies, 2);
            EXPECT_EQ(run.value("xxbj"), QStringLiteral("成绩单") + code + QStringLiteral("班"));
            int ranked = 0;
            for (const auto &row : run.rows) {
                EXPECT_EQ(row.value("bjdm"), code);
                ranked += row.value("km01_bjmc").toInt() != 0;
            }
            EXPECT_EQ(run.value("rs").toInt(), ranked);
            // The order of the whole table is kept: absent first, then by class rank.
            QList<int> ranks;
            for (const auto &row : run.rows)
                ranks << row.value("km01_bjmc").toInt();
            // is_sorted accepts equal neighbours, so several absent candidates with rank 0, or
            // tied ranks, may follow each other.
            EXPECT_TRUE(std::is_sorted(ranks.begin(), ranks.end()));
            listed += int(run.rows.size());
        }
        // Together with the class check on each row, this total shows that no candidate is lost
        // between the classes.
        EXPECT_EQ(listed, demo.candidates + demo.absent);
    }
}

// The real engine behind the class-by-class preview: with PRINT_TO_PDF_DIR every preview is a
// numbered file, so the files' titles show the order the person would see.
TEST(ScoreSheetPrint, TwoCopiesOfAClassByClassPreviewShowEachClassTwiceInARow)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error)) << error.toStdString();
    report::setLayoutDir(dir.file("report"));
    const QString out = dir.file("pdf");
    QDir().mkpath(out);
    qputenv("PRINT_TO_PDF_DIR", out.toLocal8Bit());
    // The variable belongs to the whole process. The guard clears it even when an ASSERT returns
    // early, so that later tests do not have their previews turned into files.
    const auto unset = qScopeGuard([] { qunsetenv("PRINT_TO_PDF_DIR"); });
    ui::ScriptedPrompter prompter;
    report::PrintSink sink;
    reports::ScoreSheetPrint sheet(demo.scoreSheet, prompter, sink);
    sheet.copies = 2;
    ASSERT_TRUE(sheet.previewByClass());
    // The names are sorted as text, so this relies on the file numbers sorting in the order of the
    // previews.
    const QStringList files = QDir(out).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    const QList<QByteArray> classes = testsupport::demoClasses(demo.subject);
    // PrintSink turns the two copies into two files per class, where the recorder sees one run
    // with copies set to 2.
    ASSERT_EQ(files.size(), 2 * classes.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString text =
            QString::fromUtf8(testsupport::runProgram("pdftotext", {QDir(out).filePath(files[i]), "-"}));
        // Files 0 and 1 belong to the first class, 2 and 3 to the second; a whole set of classes
        // repeated after the first would already fail at file 1.
        const QString code = QString::fromLatin1(classes[i / 2]);
        EXPECT_TRUE(text.contains(QStringLiteral("成绩单") + code + QStringLiteral("班")))
            << files[i].toStdString();
    }
}

TEST(ScoreSheetPrint, SpreadsheetsHoldTheColumnsAndSixStatisticsRows)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error, handover::withAbsent(1))) << error.toStdString();
    auto t = dbf::Table::open(demo.scoreSheet.table);
    ASSERT_TRUE(t);
    const QList<QByteArray> classes = testsupport::demoClasses(demo.subject);

    ui::ScriptedPrompter prompter;
    reports::ScoreSheetPrint sheet(demo.scoreSheet, prompter);
    sheet.title = QStringLiteral("期中成绩");
    // The last argument is the person's answer: a path is written to, an empty one stands for
    // Cancel.
    prompter.expectSaveFile("EXCEL", "期中成绩", "XLS", dir.file("all.xls"));
    ASSERT_TRUE(sheet.exportSheet());
    // Answers are scripted for all classes, since cancelling one does not stop the export: the
    // other files are read below, although exportByClass() returns false.
    for (const QByteArray &c : classes) {
        prompter.expectSaveFile(
            "EXCEL", QStringLiteral("期中成绩") + QString::fromLatin1(c) + QStringLiteral("班"), "XLS",
            c == "2" ? QString() : dir.file("class" + QString::fromLatin1(c) + ".xls"));
    }
    EXPECT_FALSE(sheet.exportByClass()); // class 2's dialog was cancelled
    EXPECT_FALSE(QFile::exists(dir.file("class2.xls")));

    const QStringList heads{"考号", "姓名", "班级代码", "成绩", "客观分", "主观分", "班名次", "级名次"};
    // An ASSERT in this lambda leaves just the lambda, so the remaining workbooks are still
    // checked.
    const auto check = [&](const QString &path, const QList<int> &recnos) {
        const QJsonObject book = oracle::xlrd(path);
        ASSERT_FALSE(book.contains("error")) << book.value("error").toString().toStdString();
        // xlrd reports 50 for BIFF5, the workbook format of Excel 5.0 and 95.
        EXPECT_EQ(book.value("biff").toInt(), 50);
        const QJsonArray rows = book.value("sheets").toArray().at(0).toObject().value("rows").toArray();
        // One header row and six statistics rows come on top of the candidates. The size is
        // checked first because the rows are then read by position.
        ASSERT_GE(rows.size(), recnos.size() + 7);
        QStringList header;
        for (const QJsonValue &v : rows.at(0).toArray())
            header << v.toString();
        EXPECT_EQ(header, heads);
        for (qsizetype i = 0; i < recnos.size(); ++i) {
            const QJsonArray row = rows.at(i + 1).toArray();
            const int r = recnos[i];
            // toString() yields an empty string for a number cell, so this also proves that exam
            // numbers are stored as text, which keeps any leading zeros.
            EXPECT_EQ(row.at(0).toString().toLatin1(), textcodec::trimmed(t->text(r, "kh")));
            const bool absent = t->number(r, "km01_zcj") == std::nullopt;
            if (!absent) {
                EXPECT_DOUBLE_EQ(row.at(3).toDouble(), t->numberOr0(r, "km01_zcj").toDouble());
                EXPECT_DOUBLE_EQ(row.at(4).toDouble(), t->numberOr0(r, "km01_kgf").toDouble());
                EXPECT_DOUBLE_EQ(row.at(5).toDouble(), t->numberOr0(r, "km01_zgf").toDouble());
                EXPECT_DOUBLE_EQ(row.at(6).toDouble(), t->numberOr0(r, "km01_bjmc").toDouble());
            } else {
                EXPECT_EQ(row.at(3).toString(), QString());
            }
        }
        const reports::SheetStatistics s =
            reports::sheetStatistics(*t, recnos, reports::ScoreLines::fromValues(demo.scoreSheet.values));
        const std::pair<const char *, Fixed> stats[] = {{"最高分", s.zgf}, {"最低分", s.zdf},
                                                        {"平均分", s.pjf}, {"及格率", s.jgl},
                                                        {"优秀率", s.yxl}, {"低分率", s.dfl}};
        // The statistics follow directly after the candidates, with the label in the name column
        // and the figure in the total column: after 40 candidates they are rows 41 to 46.
        for (int i = 0; i < 6; ++i) {
            const QJsonArray row = rows.at(recnos.size() + 1 + i).toArray();
            EXPECT_EQ(row.at(1).toString(), QString::fromUtf8(stats[i].first));
            EXPECT_DOUBLE_EQ(row.at(3).toDouble(), stats[i].second.toDouble()) << stats[i].first;
        }
    };
    // The rows are expected in the order of pxx, not of the record numbers.
    check(dir.file("all.xls"), t->sortedBy({{"pxx", false}}));
    for (const QByteArray &c : classes) {
        if (c == "2")
            continue;
        QList<int> recnos;
        // Filtering the sorted list, rather than the table, keeps the pxx order within the class.
        for (int r : t->sortedBy({{"pxx", false}})) {
            if (textcodec::trimmed(t->text(r, "bjdm")) == c)
                recnos << r;
        }
        check(dir.file("class" + QString::fromLatin1(c) + ".xls"), recnos);
    }
}

TEST(ScoreSheetPrint, CancelKeepsThePaperEscDoesNot)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error)) << error.toStdString();
    ui::ScriptedPrompter prompter;
    {
        reports::ScoreSheetPrint sheet(demo.scoreSheet, prompter);
        EXPECT_EQ(sheet.paper().position(), 2);
        sheet.paper().setPosition(5);
        // Esc: the dialog closes without calling cancel().
    }
    // A new PaperChoice on the same directory shows what was stored, not what a dialog still
    // holds.
    EXPECT_EQ(reports::PaperChoice(dir.path()).position(), 2);
    reports::ScoreSheetPrint sheet(demo.scoreSheet, prompter);
    sheet.paper().setPosition(4);
    // Leaving through cancel() is what stores the position, so 4 replaces the 2 that the closed
    // dialog left behind.
    sheet.cancel();
    EXPECT_EQ(reports::PaperChoice(dir.path()).position(), 4);
}
