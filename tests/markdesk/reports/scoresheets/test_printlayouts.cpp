// Every score-sheet and section-score layout rendered from the demo subject to PDF: pdftotext
// finds each candidate's row with the numbers of the table, the statistics, and only the
// columns the layout's name promises, on the paper and in the orientation it names.
#include "../../../lib/report/report_test_util.h"
#include "dbf/table.h"
#include "handover.h"
#include "report/dbfrows.h"
#include "reports/scoresheets/scoresheet.h"
#include "reports/scoresheets/sectionscore.h"
#include "tempdir.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The sides are stored portrait, and expectPaper swaps them for landscape. The code goes into the
// layout names and becomes the suffix of the test's instance name, so it must be unique and made
// of letters and digits.
struct Paper {
    const char *code;
    double width, height; // mm, portrait
};

const Paper kPapers[] = {
    {"b5", 182, 257}, {"a4", 210, 297}, {"a3", 297, 420}, {"b4", 257, 364}, {"lx", 241, 279}};

// The words of each line of pdftotext -layout, over all pages.
QList<QStringList> lines(const QString &text)
{
    // pdftotext ends a page with a form feed, which lands in front of the next page's first word.
    // Without a split there, that word would no longer equal its key and after() would miss it.
    QList<QStringList> out;
    for (const QString &line : text.split(QRegularExpression("[\n\f]")))
        out << line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return out;
}

// The words that follow the first occurrence of key on its line; empty when it is nowhere.
QStringList after(const QList<QStringList> &lines, const QString &key, int count)
{
    for (const QStringList &words : lines) {
        // Whole words are compared, so the key 12 does not match 123. When the line ends early,
        // mid() returns fewer words, which the callers see as a mismatch.
        const qsizetype at = words.indexOf(key);
        if (at >= 0)
            return words.mid(at + 1, count);
    }
    return {};
}

// The tests share one directory and one demo, made before the first of them runs. They therefore
// change copies of the demo's values and put the layout name or paper code into the names of the
// files they write.
class Layouts : public ::testing::TestWithParam<Paper> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new testsupport::ScratchDir;
        s_demo = new handover::Demo;
        QString error;
        // The absent candidates give the rows with blank scores that both tests treat as a
        // separate case.
        ASSERT_TRUE(handover::make(s_dir->path(), s_demo, &error, handover::withAbsent(1)))
            << error.toStdString();
        // report::run gets a layout by its bare name, so the directory has to be set before the
        // first run.
        report::setLayoutDir(s_dir->file("report"));
    }
    static void TearDownTestSuite()
    {
        delete s_demo;
        delete s_dir;
    }
    // An a4 layout in landscape must measure 297 x 210 mm, give or take 1.5 mm. EXPECT rather than
    // ASSERT lets the caller go on to check the text even when the size is wrong.
    static void expectPaper(const QString &pdf, const Paper &paper, bool landscape, const QString &name)
    {
        const reporttest::PdfInfo info = reporttest::pdfInfo(pdf);
        EXPECT_GT(info.pages, 0) << name.toStdString();
        EXPECT_NEAR(info.widthMm, landscape ? paper.height : paper.width, 1.5) << name.toStdString();
        EXPECT_NEAR(info.heightMm, landscape ? paper.width : paper.height, 1.5) << name.toStdString();
    }
    static testsupport::ScratchDir *s_dir;
    static handover::Demo *s_demo;
};

testsupport::ScratchDir *Layouts::s_dir = nullptr;
handover::Demo *Layouts::s_demo = nullptr;

} // namespace

TEST_P(Layouts, ScoreSheetsShowEveryCandidateWithTheColumnsTheirNamesPromise)
{
    const Paper paper = GetParam();
    auto t = dbf::Table::open(s_demo->scoreSheet.table);
    ASSERT_TRUE(t);
    QList<int> all;
    for (int r = 1; r <= t->recordCount(); ++r)
        all << r;
    const reports::ScoreLines lines0 = reports::ScoreLines::fromValues(s_demo->scoreSheet.values);
    const reports::SheetStatistics stats = reports::sheetStatistics(*t, all, lines0);
    // The same map is printed and then read for the expected texts, so this test shows that the
    // figures reach the page; it does not prove the arithmetic behind them.
    report::Values values = stats.values(lines0, s_demo->scoreSheet.values);
    const report::DbfRows rows(*t);
    // DBF text is GBK padded with blanks; it is trimmed and decoded so that it can equal a word of
    // the PDF text.
    const auto field = [&](int r, const char *f) {
        return textcodec::fromGbk(textcodec::trimmed(t->text(r, f)));
    };

    for (const auto arrangement : {reports::Arrangement::Portrait, reports::Arrangement::Landscape,
                                   reports::Arrangement::SingleColumn}) {
        for (const bool so : {true, false}) {
            for (const bool ranks : {true, false}) {
                const QString name = reports::scoreSheetLayout(paper.code, arrangement, ranks, so);
                values.insert("xxbj", name + QStringLiteral("成绩单"));
                const QString pdf = s_dir->file(name + ".pdf");
                const report::Result result = report::run(name, rows, values, report::Output::pdf(pdf));
                ASSERT_TRUE(result.ok) << name.toStdString() << ": " << result.error.toStdString();
                expectPaper(pdf, paper, arrangement == reports::Arrangement::Landscape, name);

                const QString text = reporttest::pdfText(pdf, {"-layout"});
                const QList<QStringList> words = lines(text);
                EXPECT_TRUE(text.contains(name + QStringLiteral("成绩单"))) << name.toStdString();
                // Comparing contains() with the option checks both ways: a column missing when
                // asked for fails, and so does one left over when not.
                EXPECT_EQ(text.contains(QStringLiteral("主观分")), so) << name.toStdString();
                EXPECT_EQ(text.contains(QStringLiteral("客观分")), so) << name.toStdString();
                EXPECT_EQ(text.contains(QStringLiteral("班名次")), ranks) << name.toStdString();
                EXPECT_EQ(text.contains(QStringLiteral("级名次")), ranks) << name.toStdString();
                for (const QString &s : {QStringLiteral("人数 %1").arg(stats.rs),
                                         QStringLiteral("平均分 ") + values.value("pjf").toString(),
                                         QStringLiteral("最高分 ") + values.value("zgf").toString(),
                                         QStringLiteral("最低分 ") + values.value("zdf").toString(),
                                         QStringLiteral("优秀率 ") + values.value("yxl").toString(),
                                         QStringLiteral("及格率 ") + values.value("jgl").toString(),
                                         QStringLiteral("低分率 ") + values.value("dfl").toString(),
                                         QStringLiteral("及格人数 %1").arg(stats.jgr)})
                    EXPECT_TRUE(text.contains(s)) << name.toStdString() << ": " << s.toStdString();

                // Stops after five mismatches per layout, since one shifted column would otherwise
                // report nearly every candidate.
                int wrong = 0;
                for (int r = 1; r <= t->recordCount() && wrong < 5; ++r) {
                    QStringList expected{field(r, "xm"), field(r, "bjdm")};
                    // number() returns an optional, so a total of 0 still counts as present. A
                    // blank field, as for an absent candidate, leaves just the name and class to
                    // expect.
                    if (t->number(r, "km01_zcj")) {
                        // The order must follow the printed columns. With both options on there
                        // are seven words: name, class, subjective score, objective score, total,
                        // class rank and grade rank. With both off there are three: name, class
                        // and total.
                        if (so)
                            expected << field(r, "km01_zgf") << field(r, "km01_kgf");
                        expected << field(r, "km01_zcj");
                        if (ranks)
                            expected << field(r, "km01_bjmc") << field(r, "km01_njmc");
                    }
                    // Takes as many words as expected and no more, so whatever stands further
                    // along the line stays out of the comparison.
                    const QStringList got = after(words, field(r, "kh"), int(expected.size()));
                    if (got != expected) {
                        ++wrong;
                        ADD_FAILURE() << name.toStdString() << ": " << field(r, "kh").toStdString()
                                      << " shows " << got.join(' ').toStdString() << " instead of "
                                      << expected.join(' ').toStdString();
                    }
                }
            }
        }
    }
}

TEST_P(Layouts, SectionScoresShowEveryCandidateAndTheStatistics)
{
    const Paper paper = GetParam();
    auto t = dbf::Table::open(s_demo->sectionScores.table);
    ASSERT_TRUE(t);
    const int sections = reports::sectionCount(*t);
    ASSERT_EQ(sections, s_demo->subject.sections);
    const auto field = [&](int r, const QByteArray &f) {
        return textcodec::fromGbk(textcodec::trimmed(t->text(r, f)));
    };
    for (const bool ranks : {false, true}) {
        const QString name = reports::sectionScoreLayout(paper.code, false, ranks);
        report::Values values = s_demo->sectionScores.values;
        values.insert(reports::sectionHeadings(sections));
        values.insert("xxbj", name);
        const QString pdf = s_dir->file(name + ".pdf");
        const report::Result result =
            report::run(name, report::DbfRows(*t), values, report::Output::pdf(pdf));
        ASSERT_TRUE(result.ok) << name.toStdString() << ": " << result.error.toStdString();
        const QString text = reporttest::pdfText(pdf, {"-layout"});
        const QList<QStringList> words = lines(text);
        // With ranks the narrower papers b5, a4 and lx turn landscape; a3 and b4 stay portrait, as
        // do all five without ranks.
        expectPaper(pdf, paper, ranks && QByteArray("b5a4lx").contains(paper.code), name);
        EXPECT_TRUE(text.contains(QStringLiteral("大题%1").arg(sections))) << name.toStdString();
        // With three sections 大题3 must be there and 大题4 must not, so a leftover column is caught.
        EXPECT_FALSE(text.contains(QStringLiteral("大题%1").arg(sections + 1))) << name.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("名次")), ranks) << name.toStdString();
        int wrong = 0;
        for (int r = 1; r <= t->recordCount() && wrong < 5; ++r) {
            // The last three records are the statistics: in a table of 50 records, numbers 48, 49
            // and 50. No name, class, objective score or rank is expected of them.
            const bool statistics = r > t->recordCount() - 3;
            QStringList expected;
            if (!statistics)
                expected << field(r, "xm") << field(r, "bjdm");
            if (t->number(r, "zcj")) {
                if (!statistics)
                    expected << field(r, "kgf");
                expected << field(r, "zcj");
                // Score and rank alternate. With three sections and ranks a candidate has 2 + 2 +
                // 3 * 2 = 10 words, a statistics record 1 + 3 = 4.
                for (int k = 1; k <= sections; ++k) {
                    expected << field(r, "bf" + QByteArray::number(k));
                    if (ranks && !statistics)
                        expected << field(r, "mc" + QByteArray::number(k));
                }
            }
            const QStringList got = after(words, field(r, "kh"), int(expected.size()));
            if (got != expected) {
                ++wrong;
                ADD_FAILURE() << name.toStdString() << ": " << field(r, "kh").toStdString() << " shows "
                              << got.join(' ').toStdString() << " instead of "
                              << expected.join(' ').toStdString();
            }
        }
    }

    // Statistics only: the three records alone, with every section.
    const QString name = reports::sectionScoreLayout(paper.code, true, false);
    const int n = t->recordCount();
    const QString stats = s_dir->file(QStringLiteral("tj-%1.dbf").arg(paper.code));
    // The copy is what gets printed, while the expected words below are still read from the full
    // table, so a record altered in copying would show.
    ASSERT_TRUE(t->copyTo(stats, {n - 2, n - 1, n}));
    auto st = dbf::Table::open(stats);
    ASSERT_TRUE(st);
    report::Values values = reports::sectionHeadings(sections);
    values.insert("xxbj", name);
    const QString pdf = s_dir->file(name + ".pdf");
    const report::Result result = report::run(name, report::DbfRows(*st), values, report::Output::pdf(pdf));
    ASSERT_TRUE(result.ok) << name.toStdString() << ": " << result.error.toStdString();
    expectPaper(pdf, paper, false, name);
    const QList<QStringList> words = lines(reporttest::pdfText(pdf, {"-layout"}));
    for (int r = n - 2; r <= n; ++r) {
        QStringList expected{field(r, "zcj")};
        for (int k = 1; k <= sections; ++k)
            expected << field(r, "bf" + QByteArray::number(k));
        EXPECT_EQ(after(words, field(r, "kh"), int(expected.size())), expected) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Papers, Layouts, ::testing::ValuesIn(kPapers),
                         [](const ::testing::TestParamInfo<Paper> &info) {
                             // Names the instances by paper, so that a failure ends in /a4 instead
                             // of the index /1.
                             return std::string(info.param.code);
                         });
