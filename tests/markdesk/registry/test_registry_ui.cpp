// The Examinee screen and the Name Import dialog bound to their logic: the grid growing past its
// last row, the search fields, the mapping buttons with their focus rules, the import button.
// With MARKHALL_SCREENSHOT_DIR set (for instance under xvfb-run), each window is saved as a PNG.
#include "dbf/table.h"
#include "fixtures.h"
#include "registry/examinee.h"
#include "registry/examineedialog.h"
#include "registry/mappingpanel.h"
#include "registry/nameimport.h"
#include "registry/nameimportdialog.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"
#include "widgetcheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::child;
using testsupport::shoot;

namespace {

const QString kTitle = QStringLiteral("提示信息");

class RegistryUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::makeProgramFolder(dir.path());
        fixtures::writeLibrary(dir.path(), {{"2023002", QStringLiteral("李四"), "02"},
                                            {"2023001", QStringLiteral("张三"), "01"},
                                            {"2024001", QStringLiteral("王五"), "03"}});
    }
    testsupport::ScratchDir dir;
    ui::ScriptedPrompter prompter;
};

} // namespace

TEST_F(RegistryUiTest, TheGridGrowsPastItsLastRowAndTheSearchFindsByPrefix)
{
    registry::Examinee logic(dir.path(), prompter);
    ASSERT_TRUE(logic.open());
    registry::ExamineeDialog dialog(logic, prompter);
    shoot(dialog, "examinee");
    QTableView *grid = dialog.grid();
    ASSERT_EQ(grid->model()->rowCount(), 3);

    grid->setCurrentIndex(grid->model()->index(2, 0));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(logic.table()->recordCount(), 4);

    auto *search = child<QLineEdit>(dialog, "text_search");
    auto *find = child<QPushButton>(dialog, "Command_find");
    EXPECT_FALSE(search->isEnabled());
    EXPECT_FALSE(find->isEnabled());
    child<QPushButton>(dialog, "Command_searchkh")->click();
    EXPECT_TRUE(search->isEnabled());
    QTest::keyClicks(search, QStringLiteral("2x023"));
    EXPECT_EQ(search->text(), QStringLiteral("2023")); // digits only
    EXPECT_TRUE(find->isEnabled());
    find->click();
    // The smallest number beginning with 2023, shown in exam-number order.
    EXPECT_EQ(grid->currentIndex().data().toString().trimmed(), QStringLiteral("2023001"));

    child<QPushButton>(dialog, "Command_searchxm")->click();
    EXPECT_TRUE(search->text().isEmpty());
    // Typed as a person would (keyClicks knows no Chinese keys).
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("王"));
    QApplication::sendEvent(search, &typed);
    EXPECT_EQ(search->text(), QStringLiteral("王"));
    find->click();
    EXPECT_EQ(grid->model()->index(grid->currentIndex().row(), 1).data().toString().trimmed(),
              QStringLiteral("王五"));
}

TEST_F(RegistryUiTest, TheMappingButtonsMapRefuseAndMoveTheFocus)
{
    const QString path = dir.file("names.csv");
    fixtures::writeGbk(path, QStringLiteral("号,名,班\n1501,张三,01\n1502,李四,02\n"));
    registry::NameImport import(dir.path(), prompter, true);
    ASSERT_TRUE(import.load(path, registry::SourceKind::Csv));
    registry::NameImportDialog dialog(import, prompter);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto *sources = child<QListWidget>(dialog, "list_source");
    auto *targets = child<QListWidget>(dialog, "list_target");
    auto *lines = child<QListWidget>(dialog, "list_mapping");
    ASSERT_EQ(sources->count(), 3);
    ASSERT_EQ(targets->count(), 3);

    prompter.expectMessage(QStringLiteral("请选择源字段"), 64, kTitle);
    child<QPushButton>(dialog, "Command_direct")->click();
    for (int c = 0; c < 3; ++c) {
        sources->clearSelection();
        sources->item(c)->setSelected(true);
        targets->setCurrentRow(c);
        child<QPushButton>(dialog, "Command_direct")->click();
    }
    ASSERT_EQ(lines->count(), 3);
    EXPECT_EQ(lines->item(0)->text(), QStringLiteral("号(考号)"));

    // The fixed value: a missing value sends the focus to it, a position past 21 resets it.
    auto *value = child<QLineEdit>(dialog, "text_value");
    auto *position = child<QSpinBox>(dialog, "spin_position");
    sources->clearSelection();
    sources->item(0)->setSelected(true);
    targets->setCurrentRow(0);
    prompter.expectMessage(QStringLiteral("请填写要添加的值及添加位置"), 64, kTitle);
    child<QPushButton>(dialog, "Command_fixed")->click();
    EXPECT_TRUE(value->hasFocus());
    value->setText(QStringLiteral("2023"));
    position->setValue(22);
    prompter.expectMessage(QStringLiteral("添加位置写错，请重新填写"), 64, kTitle);
    child<QPushButton>(dialog, "Command_fixed")->click();
    EXPECT_EQ(position->value(), 0);
    EXPECT_TRUE(position->hasFocus());
    position->setValue(1);
    child<QPushButton>(dialog, "Command_fixed")->click();
    ASSERT_EQ(lines->count(), 4);
    // Four lines are too many; deleting the class line leaves the class code out.
    prompter.expectMessage(QStringLiteral("目标字段太多，请检查"), 64, kTitle);
    child<QPushButton>(dialog, "Command_import")->click();
    lines->setCurrentRow(2);
    child<QPushButton>(dialog, "Command_delete")->click();
    ASSERT_EQ(lines->count(), 3);
    shoot(dialog, "nameimport");
    prompter.expectMessage(QStringLiteral("导入完成，请退出本模块"), 64, kTitle);
    child<QPushButton>(dialog, "Command_import")->click();
    EXPECT_EQ(fixtures::readLibrary(dir.path()),
              (QList<QStringList>{{QStringLiteral("20231501"), QStringLiteral("张三"), QString()},
                                  {QStringLiteral("20231502"), QStringLiteral("李四"), QString()}}));
}

namespace {

// A prompter whose boxes let the screen paint, as a real message box's event loop does.
class PaintingPrompter : public ui::ScriptedPrompter {
public:
    QWidget *screen = nullptr;
    QStringList shownKh; // the grid's first column while the box was up
    ui::Answer message(const QString &text, int style, const QString &title) override
    {
        if (screen) {
            screen->grab();
            auto *grid = screen->findChild<QTableView *>(QStringLiteral("grid_xmk"));
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                shownKh << grid->model()->index(r, 0).data().toString().trimmed();
        }
        return ScriptedPrompter::message(text, style, title);
    }
};

} // namespace

// Printing opens the library again; the grid must never paint the table it closed.
TEST_F(RegistryUiTest, APrintThatMatchesNobodySaysSoWhileTheGridStaysWhole)
{
    QList<QStringList> pupils;
    for (int i = 1; i <= 15; ++i)
        pupils.append({QStringLiteral("20230%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("学生%1").arg(i),
                       "01"});
    fixtures::writeLibrary(dir.path(), pupils);
    PaintingPrompter painting;
    registry::Examinee logic(dir.path(), painting);
    ASSERT_TRUE(logic.open());
    registry::ExamineeDialog dialog(logic, painting);
    painting.screen = &dialog;
    dialog.show();
    child<QCheckBox>(dialog, "check_partial")->setChecked(true);
    child<QLineEdit>(dialog, "text_printfrom")->setText("9");
    child<QLineEdit>(dialog, "text_printto")->setText("9");
    painting.expectMessage(QStringLiteral("没有符合要求的数据"), 64, kTitle);
    child<QPushButton>(dialog, "Command_print")->click();
    for (const QString &kh : std::as_const(painting.shownKh))
        EXPECT_TRUE(kh.startsWith(QStringLiteral("20230"))) << kh.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("curxmk.dbf")));
    EXPECT_FALSE(QFile::exists(dir.file("data/学生姓名库.xls")));
    EXPECT_EQ(dialog.grid()->model()->rowCount(), 15);
}

// A library that cannot be read is said once; the screen then offers only "退出" and the file
// stays as it was for a person to mend.
TEST_F(RegistryUiTest, ADamagedLibraryLeavesOnlyExit)
{
    const QString path = dir.file("data/xmk.dbf");
    for (const testsupport::Damage d : testsupport::kDamages) {
        SCOPED_TRACE(testsupport::damageName(d));
        fixtures::writeLibrary(dir.path(), {{"2023001", QStringLiteral("张三"), "01"}});
        ASSERT_TRUE(testsupport::damageTable(path, d));
        const QByteArray before = testsupport::readAll(path);
        QString why;
        ASSERT_FALSE(dbf::Table::open(path, &why));
        ui::ScriptedPrompter p;
        registry::Examinee logic(dir.path(), p);
        p.expectMessage(QStringLiteral("无法打开姓名库：") + why, 16, QStringLiteral("错误"));
        EXPECT_FALSE(logic.open());
        EXPECT_TRUE(logic.unreadable());
        registry::ExamineeDialog dialog(logic, p);
        EXPECT_EQ(testsupport::usableControls(dialog), QStringList{"Command_exit"});
        EXPECT_EQ(testsupport::readAll(path), before);
    }
}
