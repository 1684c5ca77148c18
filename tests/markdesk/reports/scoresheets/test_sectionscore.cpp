// The Section Score Print dialog's rules over the demo subject: statistics only, ranking again
// (over the selection and within each class), the class comparison and the spreadsheets.
#include "../../../lib/sheet/oracle.h"
#include "dbf/table.h"
#include "handover.h"
#include "recorder.h"
#include "reports/shared/ranking.h"
#include "reports/scoresheets/sectionscore.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QJsonArray>
#include <gtest/gtest.h>

using textcodec::Fixed;

namespace {

// The order is that of the three records that close the table; the tests rely on it when they read
// the rows after the candidates by position.
const QStringList kStatistics{"最高分", "最低分", "平均分"};

// Turns one-decimal scores into whole tenths, "12.5" into 125, so that equality and ranking are
// exact. A blank text converts to 0, which is how absent candidates enter the comparison.
QList<int64_t> scaled(const QStringList &texts)
{
    QList<int64_t> out;
    for (const QString &t : texts)
        out << qRound64(t.toDouble() * 10);
    return out;
}

} // namespace

TEST(SectionScorePrint, StatisticsOnlyPrintsTheThreeRecordsAndRankingAgainChangesNothing)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error, handover::withAbsent(1))) << error.toStdString();
    QList<recorder::Run> printed;
    for (const bool again : {false, true}) {
        recorder::Recorder rec;
        ui::ScriptedPrompter prompter;
        reports::SectionScorePrint print(demo.sectionScores, prompter, rec.function());
        print.statisticsOnly = true;
        // Ranks are asked for as well, yet the layout expected is a4bfftj and not the one with m:
        // statistics only takes precedence.
        print.ranks = true;
        print.rankAgain = again;
        // confirm() also offers the spreadsheet. The empty path stands for a cancelled dialog, and
        // confirm() must return true and print all the same.
        prompter.expectSaveFile("EXCEL", "部分成绩单各大题成绩", "XLS", QString());
        ASSERT_TRUE(print.confirm());
        ASSERT_EQ(rec.runs.size(), 1);
        printed << rec.runs[0];
    }
    for (const recorder::Run &run : printed) {
        EXPECT_EQ(run.layout, QStringLiteral("a4bfftj"));
        EXPECT_EQ(run.column("kh"), kStatistics);
        EXPECT_EQ(run.value("bt3"), QStringLiteral("大题3"));
        EXPECT_EQ(run.value("bt4"), QString());
    }
    EXPECT_EQ(printed[0].rows, printed[1].rows);
}

TEST(SectionScorePrint, RankingAgainRanksTheSelectionAndByClassWithinTheClass)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error, handover::withAbsent(3))) << error.toStdString();
    const int k = demo.subject.sections;

    // Over the whole selection without ranking again, the ranks handed over stay.
    {
        recorder::Recorder rec;
        ui::ScriptedPrompter prompter;
        reports::SectionScorePrint print(demo.sectionScores, prompter, rec.function());
        print.ranks = true;
        print.copies = 2;
        prompter.expectSaveFile("EXCEL", "部分成绩单各大题成绩", "XLS", QString());
        ASSERT_TRUE(print.confirm());
        ASSERT_EQ(rec.runs.size(), 1);
        EXPECT_EQ(rec.runs[0].layout, QStringLiteral("a4bffm"));
        EXPECT_EQ(rec.runs[0].copies, 2);
        EXPECT_EQ(rec.runs[0].rows.size(), demo.candidates + demo.absent + 3);
        // The candidates fill rows 0 to candidates + absent - 1, so the statistics start at the
        // index candidates + absent.
        EXPECT_EQ(rec.runs[0].column("kh").mid(demo.candidates + demo.absent), kStatistics);
    }

    for (const bool direct : {false, true}) {
        recorder::Recorder rec;
        ui::ScriptedPrompter prompter;
        reports::SectionScorePrint print(demo.sectionScores, prompter, rec.function());
        print.title = QStringLiteral("期中");
        print.ranks = true;
        print.rankAgain = true;
        const QList<QByteArray> classes = testsupport::demoClasses(demo.subject);
        // One save dialog per class is scripted, in class order. Printing proposes a full path
        // under data, previewing a bare name; the class stands in it twice, so class 1 previews as
        // 期中1班部分成绩1班.
        for (const QByteArray &c : classes) {
            const QString cls = QString::fromLatin1(c) + QStringLiteral("班");
            prompter.expectSaveFile("EXCEL",
                                    direct ? QDir(dir.path()).filePath("data/期中" + cls + "各大题成绩" + cls)
                                           : QStringLiteral("期中") + cls + QStringLiteral("部分成绩") + cls,
                                    "XLS", QString());
        }
        ASSERT_TRUE(direct ? print.printByClass() : print.previewByClass());
        ASSERT_EQ(rec.runs.size(), classes.size());
        for (qsizetype i = 0; i < classes.size(); ++i) {
            const recorder::Run &run = rec.runs[i];
            EXPECT_EQ(run.target, direct ? report::Target::Print : report::Target::Preview);
            EXPECT_EQ(run.value("xxbj"),
                      QStringLiteral("期中") + QString::fromLatin1(classes[i]) + QStringLiteral("班"));
            const qsizetype n = run.rows.size() - 3;
            EXPECT_EQ(run.column("kh").mid(n), kStatistics);
            for (int s = 1; s <= k; ++s) {
                const QString bf = QStringLiteral("bf%1").arg(s), mc = QStringLiteral("mc%1").arg(s);
                const QList<int64_t> scores = scaled(run.column(bf).mid(0, n));
                // The expected ranks come from this class's scores alone, so ranks carried over
                // from the whole table would show up as a mismatch. Absent candidates take part
                // with 0.
                const QList<int> expected = reports::competitionRanks(scores);
                QList<int> got;
                for (const QString &r : run.column(mc).mid(0, n))
                    got << r.toInt();
                EXPECT_EQ(got, expected) << "class " << classes[i].constData() << " section " << s;
                // The statistics records: maximum, minimum and average over the class, absent as 0.
                const int64_t hi = *std::max_element(scores.begin(), scores.end());
                const int64_t lo = *std::min_element(scores.begin(), scores.end());
                // Row n holds the maximum and row n + 1 the minimum, which is 0 in a class with an
                // absent candidate.
                EXPECT_EQ(scaled({run.rows[n].value(bf)})[0], hi);
                EXPECT_EQ(scaled({run.rows[n + 1].value(bf)})[0], lo);
            }
        }
    }
}

TEST(SectionScorePrint, ComparisonCountsAbsentCandidatesAsZero)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error, handover::withAbsent(1))) << error.toStdString();
    ASSERT_GT(demo.absent, 0);
    auto source = dbf::Table::open(demo.sectionScores.table);
    ASSERT_TRUE(source);

    recorder::Recorder rec;
    ui::ScriptedPrompter prompter;
    reports::SectionScorePrint print(demo.sectionScores, prompter, rec.function());
    print.paper().setPosition(5);
    ASSERT_TRUE(print.compareClasses());
    ASSERT_EQ(rec.runs.size(), 1);
    const recorder::Run &run = rec.runs[0];
    // The comparison borrows the statistics-only layout, here on lx, the paper at position 5.
    EXPECT_EQ(run.layout, QStringLiteral("lxbfftj"));
    EXPECT_EQ(run.value("xxbj"), QStringLiteral("部分成绩单各班对比表"));
    // The column that otherwise lists exam numbers carries class codes here, so its heading is
    // replaced.
    EXPECT_EQ(run.value("khbt"), QStringLiteral("班级"));
    const QList<QByteArray> classes = testsupport::demoClasses(demo.subject);
    // The extra row closes the table with the average over all classes; its class code is empty.
    ASSERT_EQ(run.rows.size(), classes.size() + 1);

    int64_t allSum = 0;
    int allCount = 0;
    for (qsizetype i = 0; i <= classes.size(); ++i) {
        const bool total = i == classes.size();
        EXPECT_EQ(run.rows[i].value("kh").toLatin1(), total ? QByteArray() : classes[i]);
        // Whole tenths let the average be rounded in integers: a sum of 251 over 2 candidates
        // gives (502 + 2) / 4 = 126, that is 12.55 rounded up to 12.6.
        int64_t sum = 0; // tenths
        int count = 0;
        for (int r = 1; r <= source->recordCount(); ++r) {
            const QByteArray code = textcodec::trimmed(source->text(r, "bjdm"));
            // The statistics records have no class code; skipping them keeps the maximum, minimum
            // and average from counting as three more candidates. Testing total first also keeps
            // classes[i] from being read past the end of the list.
            if (code.isEmpty() || (!total && code != classes[i]))
                continue;
            // A blank total adds 0 and the candidate is still counted: totals of 80.0 and blank
            // average to 40.0, not 80.0.
            sum += source->numberOr0(r, "zcj").rescaled(1).raw;
            ++count;
        }
        if (!total) {
            allSum += sum;
            allCount += count;
        }
        // An average of tenths at one decimal, halves upward.
        const int64_t avg = (2 * sum + count) / (2 * count);
        EXPECT_EQ(scaled({run.rows[i].value("zcj")})[0], avg) << i;
    }
    // The closing row does not add to allCount, so the classes alone must account for all
    // candidates, absent ones included.
    EXPECT_EQ(allCount, demo.candidates + demo.absent);
    Q_UNUSED(allSum);
}

TEST(SectionScorePrint, SpreadsheetHoldsEverySectionAndTheStatisticsRecords)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error, handover::withAbsent(2))) << error.toStdString();
    auto source = dbf::Table::open(demo.sectionScores.table);
    ASSERT_TRUE(source);
    recorder::Recorder rec;
    ui::ScriptedPrompter prompter;
    reports::SectionScorePrint print(demo.sectionScores, prompter, rec.function());
    // Here the dialog is answered with a path, so confirm() writes the workbook that xlrd then
    // reads.
    prompter.expectSaveFile("EXCEL", "部分成绩单各大题成绩", "XLS", dir.file("bf.xls"));
    ASSERT_TRUE(print.confirm());

    const QJsonObject book = oracle::xlrd(dir.file("bf.xls"));
    ASSERT_FALSE(book.contains("error")) << book.value("error").toString().toStdString();
    const QJsonArray rows = book.value("sheets").toArray().at(0).toObject().value("rows").toArray();
    // The header takes row 0, so record r is row r. The equal sizes show that the three statistics
    // records are exported too.
    ASSERT_EQ(rows.size(), source->recordCount() + 1);
    QStringList header;
    for (const QJsonValue &v : rows.at(0).toArray())
        header << v.toString();
    EXPECT_EQ(header, (QStringList{"考号", "姓名", "班级代码", "客观分", "大题1", "大题2", "大题3"}));
    for (int r = 1; r <= source->recordCount(); ++r) {
        const QJsonArray row = rows.at(r).toArray();
        // In the closing records kh is a Chinese label, so the field is decoded from GBK rather
        // than compared as bytes.
        EXPECT_EQ(row.at(0).toString(), textcodec::fromGbk(textcodec::trimmed(source->text(r, "kh"))));
        for (int s = 1; s <= 3; ++s) {
            // Section s stands in column 3 + s, after number, name, class and objective score. A
            // score of 0 must come out as a number, while a blank field is expected to give no
            // text.
            const auto v = source->number(r, "bf" + QByteArray::number(s));
            if (v)
                EXPECT_DOUBLE_EQ(row.at(3 + s).toDouble(), v->toDouble());
            else
                EXPECT_EQ(row.at(3 + s).toString(), QString());
        }
    }
    EXPECT_EQ(rows.at(rows.size() - 1).toArray().at(0).toString(), QStringLiteral("平均分"));
}
