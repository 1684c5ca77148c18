// The paper choice shared by the print dialogs: stored position, refusal, layout names, the box.
#include "reports/shared/paperchoice.h"
#include "reports/shared/paperchoicebox.h"

#include "data/tables.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// Writes the mrz table a case starts from: with a value, one record holding it in dtz; with
// nullopt, a table without records. The ASSERT macros return only from this helper, so the calling
// test goes on after a failure here.
void makeMrz(const QString &dir, std::optional<int> dtz)
{
    QDir().mkpath(dir + "/data");
    auto t = dbf::Table::create(examdata::dataPath(dir, "mrz.dbf"), examdata::mrzFields());
    ASSERT_TRUE(t);
    if (dtz) {
        ASSERT_EQ(t->append(), 1);
        ASSERT_TRUE(t->setNumber(1, "dtz", textcodec::Fixed::fromInt(*dtz)));
    }
}

} // namespace

TEST(PaperChoice, ReadsTheStoredPaperAndNamesItsLayouts)
{
    struct Case {
        std::optional<int> dtz;
        int position;
        const char *code;
        int length, width;
        const char *layout;
    };
    // Positions 1 to 5 come back as stored, while 0, the out-of-range 7 and a table without
    // records all read as position 0 with no code, size or layout. The length is the longer side,
    // so b5 is 257 by 182.
    const Case cases[] = {
        {1, 1, "b5", 257, 182, "yb5dkz"}, {2, 2, "a4", 297, 210, "ya4dkz"}, {3, 3, "a3", 420, 297, "ya3dkz"},
        {4, 4, "b4", 364, 257, "yb4dkz"}, {5, 5, "lx", 279, 241, "ylxdkz"}, {0, 0, "", 0, 0, ""},
        {7, 0, "", 0, 0, ""},             {std::nullopt, 0, "", 0, 0, ""},
    };
    for (const Case &c : cases) {
        testsupport::ScratchDir dir;
        makeMrz(dir.path(), c.dtz);
        PaperChoice paper(dir.path());
        // -1 marks the case without a record in the failure trace; no case stores that value.
        SCOPED_TRACE(c.dtz.value_or(-1));
        EXPECT_EQ(paper.position(), c.position);
        EXPECT_EQ(paper.code(), QByteArray(c.code));
        EXPECT_EQ(paper.pageLength(), c.length);
        EXPECT_EQ(paper.pageWidth(), c.width);
        // The second argument comes first and the paper code goes in the middle: "y", "b5" and
        // "dkz" make "yb5dkz". Without a paper the name is empty, not "ydkz".
        EXPECT_EQ(paper.layoutName("dkz", "y"), QString(c.layout));
    }
    testsupport::ScratchDir none; // no mrz table at all
    EXPECT_FALSE(PaperChoice(none.path()).chosen());
    // The list follows the positions, b5 first and lx last. Captions give the width before the
    // length, the reverse of the case table.
    EXPECT_EQ(PaperChoice::captions().first(), QStringLiteral("B5 182x257毫米"));
    EXPECT_EQ(PaperChoice::captions().last(), QStringLiteral("窄行 241x279毫米"));
}

TEST(PaperChoice, RefusesWithoutPaperAndStoresOnlyWhenAsked)
{
    testsupport::ScratchDir dir;
    makeMrz(dir.path(), 0);
    PaperChoice paper(dir.path());
    {
        ui::ScriptedPrompter p;
        p.expectMessage("请先选择打印纸", 64, "提示信息");
        EXPECT_FALSE(paper.check(p));
        // Nothing chosen: cancelling keeps the table as it is.
        EXPECT_TRUE(paper.store(p));
    }
    // The record still holds 0, which readPaperPosition reports as nullopt, not as a position.
    EXPECT_EQ(examdata::readPaperPosition(dir.path()), std::nullopt);
    paper.setPosition(4);
    // No message is expected on this prompter: with position 4 chosen, check and store both
    // succeed.
    ui::ScriptedPrompter quiet;
    EXPECT_TRUE(paper.check(quiet));
    EXPECT_EQ(examdata::readPaperPosition(dir.path()), std::nullopt); // choosing stores nothing
    EXPECT_TRUE(paper.store(quiet));
    EXPECT_EQ(examdata::readPaperPosition(dir.path()), 4);
    // A new object has to read the folder again, so this shows that the 4 reached the table and
    // not just the paper object.
    EXPECT_EQ(PaperChoice(dir.path()).position(), 4);
}

TEST(PaperChoice, StoringIntoAMissingTableIsReported)
{
    // The text is the table engine's reason; the style and title are ours.
    struct Recorder : ui::Prompter {
        QList<std::pair<int, QString>> boxes;
        // Leaves the text out of the record, so the test does not depend on the wording of the
        // table engine.
        ui::Answer message(const QString &, int style, const QString &title) override
        {
            boxes.append({style, title});
            return ui::Answer::Ok;
        }
        QString openFile(const QString &, const QString &) override { return {}; }
        QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
        QString enterExamNumber(const QString &) override { return {}; }
    } recorder;
    testsupport::ScratchDir dir;
    PaperChoice paper(dir.path());
    // makeMrz was not called, so there is no table to write to. A paper must still be chosen,
    // because store returns true when there is nothing to store.
    paper.setPosition(2);
    EXPECT_FALSE(paper.store(recorder));
    ASSERT_EQ(recorder.boxes.size(), 1);
    EXPECT_EQ(recorder.boxes[0], std::make_pair(16, QStringLiteral("错误")));
}

TEST(PaperChoiceBox, ShowsTheStoredPaperAndFollowsTheList)
{
    testsupport::ScratchDir dir;
    makeMrz(dir.path(), 1);
    PaperChoiceBox box(dir.path(), true);
    EXPECT_EQ(box.combo()->count(), 5);
    // The list counts from 0 and the positions from 1: stored paper 1 selects index 0, and index 4
    // below gives position 5 with its 279 by 241 size.
    EXPECT_EQ(box.combo()->currentIndex(), 0);
    EXPECT_EQ(box.pageLengthField()->text(), "257");
    EXPECT_EQ(box.pageWidthField()->text(), "182");
    box.combo()->setCurrentIndex(4);
    EXPECT_EQ(box.choice().position(), 5);
    EXPECT_EQ(box.pageLengthField()->text(), "279");
    EXPECT_EQ(box.pageWidthField()->text(), "241");

    testsupport::ScratchDir none;
    makeMrz(none.path(), 0);
    PaperChoiceBox empty(none.path(), true);
    // A stored 0 selects no entry, so the list does not fall back to its first paper and the
    // length stays blank.
    EXPECT_EQ(empty.combo()->currentIndex(), -1);
    EXPECT_TRUE(empty.pageLengthField()->text().isEmpty());
}
