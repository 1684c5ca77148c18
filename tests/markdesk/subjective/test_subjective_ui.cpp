// The Subjective Score screen and its import dialog bound to their logic: scores typed down the
// column, the class list, closing with the totals, and the import dialog's buttons.
// With MARKHALL_SCREENSHOT_DIR set (for instance under xvfb-run), each window is saved as a PNG.
#include "data/tables.h"
#include "dbf/table.h"
#include "fixtures.h"
#include "sheet/sheet.h"
#include "subjective/subjectiveimport.h"
#include "subjective/subjectiveimportdialog.h"
#include "subjective/subjectivescore.h"
#include "subjective/subjectivescoredialog.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"
#include "widgetcheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using textcodec::Fixed;

using testsupport::child;
using testsupport::shoot;

namespace {

// Drives the score screen and the import dialog through their real widgets and checks the result
// in the score table on disk. The fixture builds a fresh program folder with three candidates for
// each test, and a scripted prompter stands in for the message boxes. A logic object is opened or
// loaded first and then handed to its dialog. Clicks and key presses go through the dialog, and
// scoreOf reads the table again to see what was stored.
const QString kTitle = QStringLiteral("提示信息");

class SubjectiveUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::makeProgramFolder(dir.path());
        auto csk = examdata::openOrCreateCsk(examdata::dataPath(dir.path(), "csk.dbf"));
        ASSERT_TRUE(csk);
        csk->setNumber(1, "kgts", Fixed::fromInt(5));
        auto cj = dbf::Table::create(cjPath(), examdata::cjFields(5, 1));
        ASSERT_TRUE(cj);
        // The records are deliberately out of exam number order: 1503 comes first in the file,
        // while the grid is expected to start with 1501.
        const QList<std::tuple<const char *, QString, const char *, int>> rows = {
            {"1503", QStringLiteral("丙"), "02", 60},
            {"1501", QStringLiteral("甲"), "01", 40},
            {"1502", QStringLiteral("乙"), "01", 50}};
        for (const auto &[kh, xm, bjdm, kgf] : rows) {
            // append returns the number of the new record, which the calls below use to fill its
            // fields.
            const int r = cj->append();
            cj->setString(r, "kh", QString::fromLatin1(kh));
            cj->setString(r, "xm", xm);
            cj->setString(r, "bjdm", QString::fromLatin1(bjdm));
            cj->setNumber(r, "kgf", Fixed::fromInt(kgf, 1));
            cj->setNumber(r, "zgf", Fixed::fromInt(0, 1));
            // The total starts equal to kgf because zgf is 0, so a later change of zcj shows that
            // totalling has run.
            cj->setNumber(r, "zcj", Fixed::fromInt(kgf, 1));
        }
    }
    QString cjPath() const { return examdata::dataPath(dir.path(), "cj.dbf"); }
    // "zgf zcj" of the record with exam number kh.
    QString scoreOf(const QString &kh) const
    {
        // The table is opened anew on each call, so the answer comes from the file and not from
        // what a dialog holds in memory. An unknown number or a table that does not open gives an
        // empty string.
        auto cj = dbf::Table::open(cjPath());
        for (int r = 1; cj && r <= cj->recordCount(); ++r)
            if (cj->string(r, "kh").trimmed() == kh)
                return QString::fromLatin1(cj->numberOr0(r, "zgf").toText() + ' ' +
                                           cj->numberOr0(r, "zcj").toText());
        return {};
    }
    testsupport::ScratchDir dir;
    ui::ScriptedPrompter prompter;
};

// Types a score into the open editor of the grid and leaves it with key.
void typeScore(QAbstractItemView *grid, const QString &text, Qt::Key key)
{
    // The grid must be shown and already editing, because isVisible is false for an editor inside
    // a hidden window. The ASSERT below leaves only this helper, and the calling test goes on.
    QLineEdit *line = nullptr;
    for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            line = e;
    ASSERT_TRUE(line) << "no editor open";
    // Selecting first makes the typed text replace the score already in the editor instead of
    // adding to it.
    line->selectAll();
    QTest::keyClicks(line, text);
    QTest::keyClick(line, key);
    // The delegate commits and closes the editor through a queued call.
    QApplication::processEvents();
}

} // namespace

TEST_F(SubjectiveUiTest, ScoresAreTypedDownTheColumnAndClosingTotalsThem)
{
    subjective::SubjectiveScore logic(dir.path(), prompter);
    ASSERT_TRUE(logic.open());
    subjective::SubjectiveScoreDialog dialog(logic, prompter);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    shoot(dialog, "subjective");
    subjective::ScoreGrid *grid = dialog.grid();
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString().trimmed(), QStringLiteral("1501"));
    // Column 3 is the score column, and the cursor starts there on the first record.
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 3));

    grid->setFocus();
    // Only the first editor is opened by hand. The second typeScore finds one open because leaving
    // a cell with Return starts editing the next record.
    grid->edit(grid->currentIndex());
    typeScore(grid, QStringLiteral("12.5"), Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 3)); // the next record, same column
    typeScore(grid, QStringLiteral("7"), Qt::Key_Tab);
    // Tab moves down the column just as Return does, not across to the next field.
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(2, 3));
    // Stored when the cell is left; the totals wait for save or close.
    EXPECT_EQ(scoreOf("1501"), "12.5 40.0");
    EXPECT_EQ(scoreOf("1502"), "7.0 50.0");

    // The class list: enabled by the check box, the empty entry refused.
    auto *byClass = child<QCheckBox>(dialog, "check_class");
    auto *classes = child<QComboBox>(dialog, "combo_class");
    EXPECT_FALSE(classes->isEnabled());
    byClass->setChecked(true);
    EXPECT_TRUE(classes->isEnabled());
    classes->setCurrentIndex(2);
    // Qt sends activated only for a choice made by the user, so setCurrentIndex alone would not
    // filter the grid. Entry 2 leaves one row, as class 02 has one candidate.
    emit classes->activated(2);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // The prompt is announced before the signal, since the slot asks it while emit is still
    // running.
    prompter.expectMessage(QStringLiteral("请先选择班级再操作!"), 64, kTitle);
    emit classes->activated(0);
    byClass->setChecked(false);
    EXPECT_EQ(grid->model()->rowCount(), 3);

    child<QPushButton>(dialog, "Command_close")->click();
    // Closing adds the typed score to kgf: 40 + 12.5 gives 52.5. Candidate 1503 was never typed
    // and keeps 60.0.
    EXPECT_EQ(scoreOf("1501"), "12.5 52.5");
    EXPECT_EQ(scoreOf("1502"), "7.0 57.0");
    EXPECT_EQ(scoreOf("1503"), "0.0 60.0");
}

TEST_F(SubjectiveUiTest, TheImportDialogMapsWithTheSharedButtonsAndImports)
{
    const QString path = dir.file("scores.xls");
    // The second row has text where a score belongs, to see that such a row does not disturb the
    // candidate's numbers.
    ASSERT_TRUE(sheet::writeBiff2(path,
                                  {QStringLiteral("考号"), QStringLiteral("班级"), QStringLiteral("得分")},
                                  {{"1501", "01", 12.5}, {"1503", "02", "absent"}}));
    subjective::SubjectiveImport import(dir.path(), path, cjPath(), prompter);
    ASSERT_TRUE(import.load());
    subjective::SubjectiveImportDialog dialog(import, prompter);
    dialog.show();
    auto *sources = child<QListWidget>(dialog, "list_source");
    auto *targets = child<QListWidget>(dialog, "list_target");
    ASSERT_EQ(targets->count(), 3);
    EXPECT_EQ(targets->item(1)->text(), QStringLiteral("班级代码"));
    for (int c = 0; c < 3; ++c) {
        // Each pass must leave exactly one source selected, so the choice of the pass before is
        // cleared. The loop also relies on mapped entries staying in both lists: if they were
        // removed, item(2) would be null on the last pass.
        sources->clearSelection();
        sources->item(c)->setSelected(true);
        targets->setCurrentRow(c);
        child<QPushButton>(dialog, "Command_direct")->click();
    }
    EXPECT_EQ(child<QListWidget>(dialog, "list_mapping")->count(), 3);
    shoot(dialog, "subjectiveimport");
    prompter.expectMessage(QStringLiteral("导入完成，请退出本模块"), 64, kTitle);
    child<QPushButton>(dialog, "Command_import")->click();
    // Unlike typed scores, imported ones have their totals at once, with no save or close in
    // between.
    EXPECT_EQ(scoreOf("1501"), "12.5 52.5");
    EXPECT_EQ(scoreOf("1503"), "0.0 60.0");
}

// A score table that cannot be read is said once, and the screen offers nothing but leaving.
TEST_F(SubjectiveUiTest, ADamagedScoreTableLeavesOnlyClose)
{
    ASSERT_TRUE(testsupport::damageTable(cjPath(), testsupport::Damage::CutInRecord));
    // The bytes are kept so that the end of the test can show that neither opening nor closing
    // wrote to the damaged file.
    const QByteArray before = testsupport::readAll(cjPath());
    QString why;
    // This proves that the damage really stops the table from opening, and it fetches the reason
    // that the message below must repeat.
    ASSERT_FALSE(dbf::Table::open(cjPath(), &why));
    subjective::SubjectiveScore logic(dir.path(), prompter);
    prompter.expectMessage(QStringLiteral("无法打开成绩库：") + why, 16, QStringLiteral("错误"));
    EXPECT_FALSE(logic.open());
    // The dialog is built although open failed, since it has to cope with logic that has no table
    // behind it.
    subjective::SubjectiveScoreDialog dialog(logic, prompter);
    EXPECT_EQ(testsupport::usableControls(dialog), QStringList{"Command_close"});
    child<QPushButton>(dialog, "Command_close")->click();
    // One prompt in total means that building and closing the dialog did not repeat the message
    // from open.
    EXPECT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(testsupport::readAll(cjPath()), before);
}
