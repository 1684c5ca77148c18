// The sections of a key as every screen counts them: card reading (the columns of the cj it
// creates), scoring (the columns it adds) and the score report must agree, a blank bf included.
#include "reports/scorereport/scorereport.h"

#include "subjectfixture.h"

#include "data/carddata.h"
#include "data/examsetup.h"
#include "reader/cardreading.h"
#include "reader/readerclient.h"
#include "reader/scoring.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The bfK columns of a table, K from 1 up to the first missing one.
int sectionColumns(const dbf::Table &t)
{
    int k = 0;
    while (t.hasField("bf" + QByteArray::number(k + 1)))
        ++k;
    return k;
}

} // namespace

TEST(KeySections, APartlyBlankSectionCountsAsSectionOneEverywhere)
{
    // Question 3 of both papers has no section: it is scored in section 1, so the key has two.
    testsupport::ScratchDir dir;
    fixture::makeSubject(dir.path(), {{"1", "1", 10, "AB.", {5, 5}}}, {}, 100, {1, 2, 2});
    {
        auto da = dbf::Table::open(examdata::dataPath(dir.path(), "da.dbf"));
        ASSERT_TRUE(da);
        ASSERT_TRUE(da->setBlank(3, da->fieldIndex("bf")));
        ASSERT_TRUE(da->setBlank(6, da->fieldIndex("bf")));
        EXPECT_EQ(examdata::keySectionCount(*da), 2);
    }
    ui::ScriptedPrompter prompter;
    int reportSections = 0;
    {
        reports::ScoreReport report(dir.path(), prompter);
        ASSERT_TRUE(report.open());
        reportSections = report.sectionCount();
    }
    EXPECT_EQ(reportSections, 2);

    // Card reading creates cj afresh with as many section columns, and scoring adds none.
    ASSERT_TRUE(QFile::remove(examdata::dataPath(dir.path(), "cj.dbf")));
    int readingSections = 0;
    {
        reader::ScriptedReaderClient client;
        reader::CardReading reading(dir.path(), prompter, client);
        reading.open();
        ASSERT_TRUE(reading.isReady());
        readingSections = reading.sectionCount();
    }
    EXPECT_EQ(readingSections, reportSections);
    {
        auto cj = dbf::Table::open(examdata::dataPath(dir.path(), "cj.dbf"));
        ASSERT_TRUE(cj);
        EXPECT_EQ(sectionColumns(*cj), reportSections);
        const int r = cj->append();
        ASSERT_GT(r, 0);
        ASSERT_TRUE(cj->setText(r, "kh", "1") && cj->setText(r, "da", examdata::cjAnswers('A', "AB.")));
    }
    reader::scoreCardTables(dir.path(), readingSections);
    auto cj = dbf::Table::open(examdata::dataPath(dir.path(), "cj.dbf"));
    ASSERT_TRUE(cj);
    EXPECT_EQ(sectionColumns(*cj), reportSections);
}
