// The two format screens as windows: the buttons and fields reach the logic, and what the logic
// did shows in the grids.
#include "formatfixture.h"
#include "formats/formatdictionary.h"
#include "formats/formatdictionarydialog.h"
#include "formats/formatlist.h"
#include "formats/formatlistdialog.h"
#include "ui/scriptedprompter.h"
#include "widgetcheck.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using formattest::column;
using ui::Answer;

using testsupport::child;
using testsupport::shoot;

namespace {

// Drives both format dialogs by their child widgets, found by object name, over a freshly written
// program folder. The logic object is opened before its dialog is built, and a scripted prompter
// supplies the answers that a message box would get. Results are read back through the grid
// models, and where storage matters from the table files opened a second time. Signals that a
// user's input would send are emitted by hand where a setter does not send them.
QString cell(QTableView *grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

TEST(FormatListDialog, ButtonsActOnTheCurrentRowOfTheirGrid)
{
    testsupport::ScratchDir dir;
    formattest::writeProgramFolder(dir.path(),
                                   {{"一号卡", "one.dbf"}, {"二号卡", "two.dbf"}, {"三号卡", "three.dbf"}},
                                   {{"可选甲", "ja.dbf"}, {"可选乙", "yi.dbf"}});
    ui::ScriptedPrompter prompter;
    formats::FormatList logic(dir.path(), prompter);
    ASSERT_TRUE(logic.open());
    formats::FormatListDialog dialog(logic);
    dialog.show();

    QTableView *list = dialog.listGrid();
    QTableView *available = dialog.availableGrid();
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "格式代码");
    EXPECT_EQ(available->model()->headerData(1, Qt::Horizontal).toString(), "格式文件");
    // Read-only until an edit button is pressed.
    EXPECT_FALSE(list->model()->flags(list->model()->index(0, 1)) & Qt::ItemIsEditable);
    // The edit button unlocks its own grid and leaves the other one read-only, which the next two
    // checks hold apart.
    child<QPushButton>(dialog, "Command_gsk_edit")->click();
    EXPECT_TRUE(list->model()->flags(list->model()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(available->model()->flags(available->model()->index(0, 0)) & Qt::ItemIsEditable);

    // Grid rows count from 0 and records from 1, so row 1 is record 2, the card named in the
    // question.
    list->setCurrentIndex(list->model()->index(1, 1));
    prompter.expectMessage("确认删除二号卡格式吗?", 292, "提示信息", Answer::Yes);
    child<QPushButton>(dialog, "Command_gsk_delete")->click();
    ASSERT_EQ(list->model()->rowCount(), 2);
    // The remaining entries are renumbered: the third card had code 03 and moves up to 02.
    EXPECT_EQ(cell(list, 1, 0), "02");
    EXPECT_EQ(cell(list, 1, 1), "三号卡");

    // Row 1 of the available grid is the entry with yi.dbf; its copy goes to the end of the list
    // with the next code, 03.
    available->setCurrentIndex(available->model()->index(1, 0));
    child<QPushButton>(dialog, "Command_copy")->click();
    ASSERT_EQ(list->model()->rowCount(), 3);
    // The copy becomes the current row, so a following button press acts on it.
    EXPECT_EQ(list->currentIndex().row(), 2);
    EXPECT_EQ(cell(list, 2, 0), "03");
    EXPECT_EQ(cell(list, 2, 2), "yi.dbf");

    shoot(dialog, "formatlist.png");
    child<QPushButton>(dialog, "Command_ygsk_add")->click();
    EXPECT_EQ(available->model()->rowCount(), 3);
    EXPECT_EQ(available->currentIndex().row(), 2);
    // Adding an entry also unlocks the available grid, without its edit button, so that the blank
    // row can be filled in.
    EXPECT_TRUE(available->model()->flags(available->model()->index(2, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(available->model()->setData(available->model()->index(2, 0), "新卡"));
    // A second open of the table shows that the edit went through the model into the file, with no
    // save step.
    EXPECT_EQ(column(*dbf::Table::open(dir.file("gsk/ygsk.dbf")), "gsmc").last(), "新卡");
}

TEST(FormatDictionaryDialog, ANewAnswerCardFromTheFieldsToTheFormatList)
{
    testsupport::ScratchDir dir;
    formattest::writeProgramFolder(dir.path(), {{"一号卡", "one.dbf"}}, {});
    ui::ScriptedPrompter prompter;
    formats::FormatDictionary logic(dir.path(), prompter);
    logic.open();
    formats::FormatDictionaryDialog dialog(logic);
    dialog.show();

    auto *combo = child<QComboBox>(dialog, "combo_gswj");
    auto *name = child<QLineEdit>(dialog, "text_gswj");
    auto *description = child<QLineEdit>(dialog, "text_gsmc");
    auto *save = child<QPushButton>(dialog, "Command_save");
    EXPECT_EQ(save->text(), "保 存(&W)");
    // One listed format plus the entry for a new answer card.
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog, "Command_browse")->isEnabled());

    // Setting the index from code does not send activated, which Qt keeps for a choice by the
    // user, so the signal is emitted separately.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_FALSE(name->isReadOnly());
    EXPECT_FALSE(description->isReadOnly());
    // setText does not send editingFinished either; leaving the field is what completes the name
    // and creates the file.
    name->setText("new");
    emit name->editingFinished();
    EXPECT_EQ(name->text(), "new.dbf");
    EXPECT_TRUE(save->isEnabled());
    QTableView *grid = dialog.grid();
    // A new format file starts with one blank line, so the grid has a row to type into.
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_TRUE(grid->model()->setData(grid->model()->index(0, 0), "T A 040 01"));

    shoot(dialog, "formatdictionary.png");
    // setText sends textChanged but not textEdited, so the edit is announced by hand before
    // saving.
    description->setText("新卡");
    emit description->textEdited("新卡");
    save->click();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(column(*dbf::Table::open(dir.file("gsk/gsk.dbf")), "gsmc"), (QStringList{"一号卡", "新卡"}));
    EXPECT_EQ(column(*dbf::Table::open(dir.file("gsk/new.dbf")), "F"), QStringList{"T A 040 01"});
    // The saved format has joined the list: two formats and the new-card entry.
    EXPECT_EQ(combo->count(), 3);

    // Changing to the other kind of file closes the open one, so the grid is empty and browsing
    // takes the place of the combo box.
    child<QRadioButton>(dialog, "option_fdtk")->click();
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dialog, "Command_browse")->isEnabled());
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

TEST(FormatDictionaryDialog, ClickingOnTheLastLineOpensAFreeOne)
{
    testsupport::ScratchDir dir;
    formattest::writeProgramFolder(dir.path(), {{"一号卡", "one.dbf"}}, {});
    ui::ScriptedPrompter prompter;
    formats::FormatDictionary logic(dir.path(), prompter);
    logic.open();
    formats::FormatDictionaryDialog dialog(logic);
    dialog.show();
    // The mouse clicks below aim at positions taken from the laid-out grid, so the window has to
    // be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *combo = child<QComboBox>(dialog, "combo_gswj");
    emit combo->activated(0);
    QTableView *grid = dialog.grid();
    ASSERT_EQ(grid->model()->rowCount(), 2);

    const auto click = [grid](int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
    };
    // Row 1 is record 2. What counts is the record that was current before the click, so this
    // click just moves there.
    click(1); // record 1 was current
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(logic.current(), 2);
    click(1); // now the last one is current
    EXPECT_EQ(grid->model()->rowCount(), 3);
}

} // namespace
