// The Format Dictionary screen: file-name validation, browse, the grid's rows and saving.
#include "formatfixture.h"
#include "formats/formatdictionary.h"
#include "ui/scriptedprompter.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using formats::FormatDictionary;
using formattest::column;
using ui::Answer;

namespace {

// Exercises the format dictionary logic without a window, calling it as the dialog would: choose a
// format, leave the file name field, edit lines, save. Each test starts from two listed formats,
// so items 0 and 1 are existing cards and item 2 is the new-card entry. Messages and file choices
// are queued on the prompter before the call that asks for them. Lines are checked in the open
// file, and registration in the list table read again from disk.
class Dictionary : public ::testing::Test {
protected:
    void SetUp() override
    {
        formattest::writeProgramFolder(dir.path(), {{"一号卡", "one.dbf"}, {"二号卡", "Two.DBF"}}, {});
        screen.open();
    }
    // Opens the table anew at each call, so a test sees what is stored and not a copy held from
    // before the save.
    std::unique_ptr<dbf::Table> gsk() const { return dbf::Table::open(dir.file("gsk/gsk.dbf")); }
    // A failed ASSERT here returns from this helper alone; the calling test carries on.
    void type(int recno, const char *line) { ASSERT_TRUE(screen.file()->setText(recno, "F", line)); }

    // The order of these members matters: the screen is built from the folder's path and the
    // prompter, so both must be constructed before it and destroyed after it.
    testsupport::ScratchDir dir;
    ui::ScriptedPrompter prompter;
    FormatDictionary screen{dir.path(), prompter};
};

TEST_F(Dictionary, OpensOnAnswerCardsWithTheListAndNewAnswerCard)
{
    EXPECT_EQ(screen.kind(), FormatDictionary::Kind::AnswerCard);
    EXPECT_EQ(screen.items(), (QStringList{"一号卡", "二号卡", "新增答题卡"}));
    EXPECT_EQ(screen.chosen(), -1);
    EXPECT_FALSE(screen.fileNameEditable());
    EXPECT_FALSE(screen.browseEnabled());
    EXPECT_FALSE(screen.saveEnabled());

    // An existing format shows its lines; typed lines are stored at once, without saving.
    screen.chooseFormat(0);
    EXPECT_EQ(screen.fileName(), "one.dbf");
    EXPECT_EQ(screen.description(), "一号卡");
    EXPECT_FALSE(screen.fileNameEditable());
    EXPECT_FALSE(screen.saveEnabled());
    ASSERT_TRUE(screen.file());
    EXPECT_EQ(column(*screen.file(), "F"), (QStringList{"D 02 ABCD", "F 001 02 D S 01 08 R"}));
    screen.gridClicked(2); // current was record 1: no free line yet
    EXPECT_EQ(screen.file()->recordCount(), 2);
    screen.gridClicked(1); // current was the last record: a free line is appended
    EXPECT_EQ(screen.file()->recordCount(), 3);
    type(3, "B");
    screen.close();
    EXPECT_EQ(column(*dbf::Table::open(dir.file("gsk/one.dbf")), "F").last(), "B");
}

// Follows one new format from its typed name to its list entry, then types the same name again to
// show that it is not entered twice.
TEST_F(Dictionary, ANewNameWithoutExtensionIsCreatedInGskAndRegisteredOnce)
{
    screen.chooseFormat(2);
    EXPECT_TRUE(screen.fileNameEditable());
    EXPECT_TRUE(screen.descriptionEditable());
    EXPECT_EQ(screen.takeFocus(), FormatDictionary::Focus::FileName);
    // The surrounding spaces are dropped and the missing extension is added, giving new60.dbf.
    screen.fileNameLeft("  new60 ");
    EXPECT_EQ(screen.fileName(), "new60.dbf");
    EXPECT_TRUE(screen.saveEnabled());
    ASSERT_TRUE(QFileInfo::exists(dir.file("gsk/new60.dbf")));
    auto created = dbf::Table::open(dir.file("gsk/new60.dbf"));
    ASSERT_EQ(created->fields(), (QList<dbf::Field>{dbf::Field::character("F", 30)}));
    ASSERT_EQ(screen.file()->recordCount(), 1) << "one blank line to type into";
    type(1, "D 02 ABCD");

    // Without a description nothing is registered.
    prompter.expectMessage("请输入格式名称后再保存", 64, "提示");
    screen.save();
    // The count is still the two formats from SetUp, and saving stays possible so the user can add
    // the description and try again.
    EXPECT_EQ(gsk()->recordCount(), 2);
    EXPECT_TRUE(screen.saveEnabled());

    screen.setDescription("新卡");
    screen.save();
    EXPECT_FALSE(screen.saveEnabled());
    // A successful save closes the file, so file() must not be used after it until another format
    // is chosen.
    EXPECT_EQ(screen.file(), nullptr);
    EXPECT_EQ(column(*gsk(), "gsdm"), (QStringList{"01", "02", "03"}));
    EXPECT_EQ(column(*gsk(), "gsmc").last(), "新卡");
    EXPECT_EQ(column(*gsk(), "gswj").last(), "new60.dbf");

    // Typed again (in other case): the same format, found in the list with its description.
    screen.chooseFormat(3);
    // The list now holds three formats, so the new-card entry has moved from index 2 to 3.
    screen.fileNameLeft("NEW60.DBF");
    EXPECT_EQ(screen.description(), "新卡");
    screen.save();
    // Saving under a name that is already listed adds no second entry.
    EXPECT_EQ(gsk()->recordCount(), 3);
}

TEST_F(Dictionary, SavingOnlyBlankLinesLeavesOneAndRegistersNothing)
{
    screen.chooseFormat(2);
    screen.setDescription("空卡");
    screen.fileNameLeft("blank");
    // Traced from one record with record 1 current: the first click adds record 2, the second only
    // moves to it, and the third finds the last record current and adds record 3.
    for (const int click : {1, 2, 2}) // a free line whenever the last line was current
        screen.gridClicked(click);
    ASSERT_EQ(screen.file()->recordCount(), 3);
    // Spaces alone count as blank, so all three lines are dropped and a single empty one is put in
    // their place.
    type(2, "   ");
    screen.save();
    ASSERT_TRUE(screen.file());
    EXPECT_EQ(screen.file()->recordCount(), 1);
    EXPECT_EQ(screen.file()->text(1, "F"), "");
    // Nothing was registered, so unlike after a successful save the file stays open and can still
    // be saved.
    EXPECT_TRUE(screen.saveEnabled());
    EXPECT_EQ(gsk()->recordCount(), 2);

    // Blank lines between commands go; the commands keep their order.
    type(1, "D 02 ABCD");
    // The same three clicks again grow the file from one record to three. Record 2 stays blank
    // between the two commands.
    for (const int click : {1, 2, 2})
        screen.gridClicked(click);
    type(3, "T A 040 01");
    screen.save();
    EXPECT_EQ(column(*dbf::Table::open(dir.file("gsk/blank.dbf")), "F"), (QStringList{"D 02 ABCD", "T A 040 01"}));
    EXPECT_EQ(gsk()->recordCount(), 3);
}

TEST_F(Dictionary, NamesThatCannotBeAnswerCardFormatsAreRefused)
{
    const struct {
        const char *typed;
        const char *message;
    } cases[] = {
        {"averylongname", "格式文件名（含扩展名）不能超过12个字符"}, // 17 with ".dbf"
        {"十个字.dbf", nullptr},                                           // 10 bytes: accepted
        {"../outside", "答题卡格式文件名不能含路径，请只输入文件名"},
        {"sub/x.dbf", "答题卡格式文件名不能含路径，请只输入文件名"},
    };
    // The limit is counted in bytes with the extension: three Chinese characters at two bytes each
    // plus 4 for ".dbf" make 10, within the 12 allowed.
    for (const auto &c : cases) {
        // The new-card entry is the last item, whatever the length of the list.
        screen.chooseFormat(int(screen.items().size()) - 1);
        if (c.message)
            prompter.expectMessage(QString::fromUtf8(c.message), 48, "提示信息");
        screen.fileNameLeft(QString::fromUtf8(c.typed));
        // The accepted name in the second case leaves a file open, so the refusals after it also
        // show that the earlier file is let go.
        EXPECT_EQ(screen.file() != nullptr, c.message == nullptr) << c.typed;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("gsk/averylongname.dbf")));
    // Seen from gsk/, "../outside" would have landed here in the program folder.
    EXPECT_FALSE(QFileInfo::exists(dir.file("outside.dbf")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("gsk/十个字.dbf")));
}

// A name the list itself holds is checked as a typed one is: a format outside gsk/ stays unread.
TEST_F(Dictionary, AListedNameOutsideTheFormatFolderIsNotOpened)
{
    formattest::writeProgramFolder(dir.path(), {{"外卡", "../x.dbf"}, {"子卡", "..\\x.dbf"}}, {});
    // The outside file must really exist; otherwise a null file() could just mean that there was
    // nothing to open.
    ASSERT_TRUE(QFileInfo::exists(dir.file("x.dbf")));
    // The fixture's screen was opened on the earlier list, so a second one is opened to read the
    // list just written.
    FormatDictionary listed(dir.path(), prompter);
    listed.open();
    for (int i = 0; i < 2; ++i) {
        prompter.expectMessage(i == 0 ? QStringLiteral("格式文件名“../x.dbf”不是 gsk 文件夹中的文件名")
                                      : QStringLiteral("格式文件名“..\\x.dbf”不是 gsk 文件夹中的文件名"),
                               48, "提示信息");
        listed.chooseFormat(i);
        EXPECT_EQ(listed.file(), nullptr);
        EXPECT_FALSE(listed.saveEnabled());
    }
}

TEST_F(Dictionary, InsertAndDeleteRows)
{
    // One message for the insert and one for the delete, since neither has a file to work on yet.
    for (const char *message : {"请先选择格式文件", "请先选择格式文件"})
        prompter.expectMessage(message, 64, "提示信息");
    screen.insertRow();
    EXPECT_EQ(screen.takeFocus(), FormatDictionary::Focus::FileName);
    screen.deleteRow();

    screen.chooseFormat(0);
    screen.setCurrent(1);
    screen.insertRow();
    // The new line goes in after the current record 1 and becomes current as record 2, pushing the
    // old second line to 3.
    EXPECT_EQ(screen.current(), 2);
    EXPECT_EQ(screen.takeFocus(), FormatDictionary::Focus::Grid);
    EXPECT_EQ(column(*screen.file(), "F"), (QStringList{"D 02 ABCD", "", "F 001 02 D S 01 08 R"}));

    // The answers are used in the order queued: the first delete is declined and leaves three
    // records, the second goes through.
    prompter.expectMessage("确定要删除第3项记录吗?", 36, "提示信息", Answer::No);
    prompter.expectMessage("确定要删除第3项记录吗?", 36, "提示信息", Answer::Yes);
    screen.setCurrent(3);
    screen.deleteRow();
    EXPECT_EQ(screen.file()->recordCount(), 3);
    screen.deleteRow();
    EXPECT_EQ(column(*screen.file(), "F"), (QStringList{"D 02 ABCD", ""}));
    // The last record was deleted, so the current one falls back from 3 to the new last record, 2.
    EXPECT_EQ(screen.current(), 2);
}

TEST_F(Dictionary, NonAnswerCardsBrowseAnywhereAndAreNeverRegistered)
{
    screen.chooseFormat(0);
    screen.chooseNonAnswerCard();
    EXPECT_EQ(screen.file(), nullptr);
    EXPECT_FALSE(screen.dropDownEnabled());
    EXPECT_TRUE(screen.browseEnabled());
    EXPECT_TRUE(screen.fileNameEditable());
    EXPECT_FALSE(screen.saveEnabled());

    // Neither this file nor LIB.DBF below exists beforehand, yet one is refused and the other
    // created, so the extension decides and not the contents.
    prompter.expectOpenFile(dir.file("notes.txt"));
    prompter.expectMessage("您选择的不是数据库文件，请重新选择", 64, "提示信息");
    screen.browse();
    EXPECT_EQ(screen.fileName(), "");
    EXPECT_EQ(screen.file(), nullptr);

    prompter.expectOpenFile(dir.file("elsewhere/LIB.DBF"));
    // Just the folder is made here; the table itself is created by browsing to it, with a first
    // line ready for typing.
    QDir().mkpath(dir.file("elsewhere"));
    screen.browse();
    EXPECT_EQ(screen.fileName(), dir.file("elsewhere/LIB.DBF"));
    ASSERT_TRUE(screen.file());
    EXPECT_TRUE(screen.saveEnabled());
    type(1, "V");

    // A typed relative name lies in the program folder.
    screen.fileNameLeft("mine");
    ASSERT_TRUE(QFileInfo::exists(dir.file("mine.dbf")));
    prompter.expectMessage("数据已保存", 64, "提示信息");
    screen.save();
    // Saving a file of this kind leaves the format list at its two entries.
    EXPECT_EQ(gsk()->recordCount(), 2);
    // The line typed before moving on to mine.dbf was stored at once and is still there, though
    // that file was not saved explicitly.
    EXPECT_EQ(column(*dbf::Table::open(dir.file("elsewhere/LIB.DBF")), "F"), QStringList{"V"});

    // Another kind of table is not taken for a format file.
    dbf::Table::create(dir.file("other.dbf"), {dbf::Field::numeric("n", 3)});
    prompter.expectMessage(QStringLiteral("%1 不是格式文件（没有字段 F）").arg(dir.file("other.dbf")), 48, "提示信息");
    screen.fileNameLeft("other.dbf");
    EXPECT_EQ(screen.file(), nullptr);
    // The refused table is left as it was, without the blank line a new format file would get.
    EXPECT_EQ(dbf::Table::open(dir.file("other.dbf"))->recordCount(), 0);
}

} // namespace
