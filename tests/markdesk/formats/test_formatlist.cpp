// The Format List screen: deleting, copying and adding entries of both lists.
#include "formatfixture.h"
#include "formats/formatlist.h"
#include "ui/scriptedprompter.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using formattest::column;
using ui::Answer;

namespace {

// Exercises the format list logic directly on its two tables: the numbered list and the available
// formats that can be copied into it. Entries are addressed by record number from 1, and adding or
// copying returns the number of the new record. Deleting asks through the prompter first, so the
// answers are queued before the call. The five entries here leave several after the deleted one,
// which is what makes the renumbering visible.
const QList<formattest::Entry> kFive = {
    {"一号卡", "one.dbf"}, {"二号卡", "two.dbf"}, {"三号卡", "three.dbf"}, {"四号卡", "four.dbf"}, {"五号卡", "five.dbf"}};

TEST(FormatList, DeletingAnEntryAsksThenRenumbersAndKeepsItsFile)
{
    testsupport::ScratchDir dir;
    formattest::writeProgramFolder(dir.path(), kFive, {});
    ui::ScriptedPrompter prompter;
    // Both questions name the same card, because the first answer, No, leaves record 2 in place
    // for the second call.
    prompter.expectMessage("确认删除二号卡格式吗?", 292, "提示信息", Answer::No);
    prompter.expectMessage("确认删除二号卡格式吗?", 292, "提示信息", Answer::Yes);
    formats::FormatList screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    EXPECT_FALSE(screen.listEditable());

    EXPECT_FALSE(screen.deleteEntry(2));
    EXPECT_EQ(screen.list()->recordCount(), 5);
    EXPECT_TRUE(screen.deleteEntry(2));
    // Codes follow the record position after a delete, so 01, 03, 04, 05 close up to 01 to 04.
    EXPECT_EQ(column(*screen.list(), "gsdm"), (QStringList{"01", "02", "03", "04"}));
    EXPECT_EQ(column(*screen.list(), "gsmc"), (QStringList{"一号卡", "三号卡", "四号卡", "五号卡"}));
    // Deleting takes the entry off the list but leaves the format file on disk, where another
    // entry may still name it.
    EXPECT_TRUE(QFileInfo::exists(dir.file("gsk/two.dbf")));
    // Stored, not just shown: a fresh look at the file agrees.
    EXPECT_EQ(column(*dbf::Table::open(dir.file("gsk/gsk.dbf")), "gsdm"), (QStringList{"01", "02", "03", "04"}));
}

TEST(FormatList, CopyingTheSameAvailableFormatTwiceGivesConsecutiveCodes)
{
    testsupport::ScratchDir dir;
    formattest::writeProgramFolder(dir.path(), {{"一号卡", "one.dbf"}}, {{"甲卡", "a.dbf"}, {"乙卡", "b.dbf"}});
    ui::ScriptedPrompter prompter;
    formats::FormatList screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    // The argument is the record in the available list, the result the record in the format list:
    // available record 2 becomes list record 2, then 3.
    EXPECT_EQ(screen.copyToList(2), 2);
    EXPECT_EQ(screen.copyToList(2), 3);
    EXPECT_EQ(column(*screen.list(), "gsdm"), (QStringList{"01", "02", "03"}));
    EXPECT_EQ(column(*screen.list(), "gsmc"), (QStringList{"一号卡", "乙卡", "乙卡"}));
    // Both copies name the same file b.dbf; copying an entry neither looks for duplicates nor
    // makes a second format file.
    EXPECT_EQ(column(*screen.list(), "gswj"), (QStringList{"one.dbf", "b.dbf", "b.dbf"}));
    // Record 0 stands for no current row, and the result 0 says that nothing was added.
    EXPECT_EQ(screen.copyToList(0), 0) << "no current available format";
    EXPECT_EQ(screen.list()->recordCount(), 3);
}

TEST(FormatList, BlankEntriesAndTheAvailableList)
{
    testsupport::ScratchDir dir;
    formattest::writeProgramFolder(dir.path(), {{"一号卡", "one.dbf"}, {"二号卡", "two.dbf"}},
                                   {{"甲卡", "a.dbf"}, {"乙卡", "b.dbf"}});
    ui::ScriptedPrompter prompter;
    prompter.expectMessage("确认删除二号卡格式吗?", 292, "提示信息", Answer::Yes);
    prompter.expectMessage("确认删除甲卡本条记录吗?", 292, "提示信息", Answer::Yes);
    formats::FormatList screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());

    // A blank entry keeps a blank code until an entry is deleted.
    EXPECT_EQ(screen.addEntry(), 3);
    // Adding a blank entry also makes the list editable, as the user has to fill it in.
    EXPECT_TRUE(screen.listEditable());
    EXPECT_EQ(column(*screen.list(), "gsdm"), (QStringList{"01", "02", ""}));
    ASSERT_TRUE(screen.deleteEntry(2));
    // Deleting record 2 moves the blank entry up from 3 to 2, and the renumbering then gives it
    // the code 02.
    EXPECT_EQ(column(*screen.list(), "gsdm"), (QStringList{"01", "02"}));

    EXPECT_FALSE(screen.availableEditable());
    EXPECT_EQ(screen.addAvailable(), 3);
    EXPECT_TRUE(screen.availableEditable());
    ASSERT_TRUE(screen.deleteAvailable(1));
    EXPECT_EQ(column(*screen.available(), "gsmc"), (QStringList{"乙卡", ""}));
    // As with the numbered list, the format file outlives its entry.
    EXPECT_TRUE(QFileInfo::exists(dir.file("gsk/a.dbf")));
}

} // namespace
