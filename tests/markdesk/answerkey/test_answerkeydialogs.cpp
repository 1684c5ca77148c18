// The Standard Answer screen and the Detailed Score Settings dialog as windows: fields reach the
// logic, the key grid and the 44-column grid show and store what the tables hold.
#include "answerkey/detailedscores.h"
#include "answerkey/detailedscoresdialog.h"
#include "answerkey/standardanswer.h"
#include "answerkey/standardanswerdialog.h"
#include "data/tables.h"
#include "keyfixture.h"
#include "ui/scriptedprompter.h"
#include "widgetcheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <gtest/gtest.h>

using textcodec::Fixed;

using testsupport::child;
using testsupport::shoot;

namespace {

// The scratch folder holds one format file and a gsk table with one row naming it. Members are
// initialised in declaration order, so logic has to stay below dir, prompter and reader, which its
// constructor takes.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(keytest::writeFormat(dir.path(), "small.dbf", keytest::smallFormat()));
        auto gsk = dbf::Table::create(examdata::gskPath(dir.path(), "gsk.dbf"), examdata::gskFields());
        gsk->append();
        gsk->setText(1, "gsdm", "01");
        gsk->setString(1, "gsmc", QStringLiteral("十五题卡"));
        gsk->setText(1, "gswj", "small.dbf");
        ASSERT_TRUE(logic.open());
    }

    testsupport::ScratchDir dir;
    ui::ScriptedPrompter prompter;
    keytest::KeyCardReader reader{{}};
    answerkey::StandardAnswer logic{dir.path(), prompter, reader};
};

TEST_F(Window, FieldsToTablesAndTheGridUnderManualInput)
{
    answerkey::StandardAnswerDialog dialog(logic, prompter);
    dialog.show();
    auto *combo = child<QComboBox>(dialog, "combo_gswj");
    ASSERT_EQ(combo->count(), 1);
    combo->setCurrentIndex(0);
    child<QSpinBox>(dialog, "spi_kgts")->setValue(15);
    child<QDoubleSpinBox>(dialog, "spi_zfs")->setValue(95);
    child<QPushButton>(dialog, "Command_bc")->click();
    // The table is opened again from disk, so the check covers what the save button stored and not
    // just what the spin box shows.
    auto csk = dbf::Table::open(examdata::dataPath(dir.path(), "csk.dbf"));
    EXPECT_EQ(csk->numberOr0(1, "zfs"), Fixed::fromInt(95, 1));
    QTableView *grid = dialog.grid();
    // Each question has one record per paper: 15 questions give 30 rows, paper A in rows 0 to 14
    // and paper B in rows 15 to 29.
    ASSERT_EQ(grid->model()->rowCount(), 30);
    EXPECT_EQ(grid->model()->headerData(5, Qt::Horizontal).toString(), "单选多选");

    child<QLineEdit>(dialog, "text_from")->setText("1");
    child<QLineEdit>(dialog, "text_to")->setText("15");
    child<QLineEdit>(dialog, "text_df")->setText("3");
    child<QLineEdit>(dialog, "text_bdf")->setText("1.5");
    // Questions 1 to 15 at 3 points make 45.00. A saved range also moves the section box from 1 to
    // 2, ready for the next range.
    child<QPushButton>(dialog, "Command_df")->click();
    EXPECT_EQ(child<QLabel>(dialog, "label_total")->text(), "45.00");
    EXPECT_EQ(child<QSpinBox>(dialog, "spi_bf")->value(), 2);
    // Row 20 is record 21, which is question 6 of block B (15 + 6). A range typed once therefore
    // scores both papers.
    EXPECT_EQ(grid->model()->index(20, 3).data().toString(), "3.0");

    // The answer column takes typing only under manual input, and "存盘" with it.
    auto *save = child<QPushButton>(dialog, "Command_cp");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);
    child<QCheckBox>(dialog, "check_manual")->click();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 3)) & Qt::ItemIsEditable);
    // The grid takes the letters as typed; the save that follows turns "ab" into the seven-place
    // pattern "AB....." and sets the type to M because two options are marked.
    EXPECT_TRUE(grid->model()->setData(grid->model()->index(0, 1), "ab"));
    save->click();
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "AB.....");
    EXPECT_EQ(grid->model()->index(0, 5).data().toString(), "M");
    child<QCheckBox>(dialog, "check_manual")->click();
    EXPECT_FALSE(save->isEnabled());

    shoot(dialog, "standardanswer.png");
    child<QCheckBox>(dialog, "check_dax")->click();
    EXPECT_EQ(dbf::Table::open(examdata::dataPath(dir.path(), "csk.dbf"))->numberOr0(1, "dax"),
              Fixed::fromInt(1));

    // "重新分配评分库" rebuilds, then hands daf on its first record to the settings dialog.
    int shown = 0;
    // This hook stands in for showing the dialog. The counter goes first because a failed ASSERT
    // leaves just the lambda, and the test body would still check that the call came.
    dialog.runDetailedScores = [&](answerkey::DetailedScores &scores) {
        ++shown;
        ASSERT_TRUE(scores.table());
        // The key of question 1 is now AB, so the full answer earns 3.0 and A alone earns the
        // partial 1.5.
        EXPECT_EQ(scores.table()->numberOr0(1, "ab"), Fixed::fromInt(3, 1));
        EXPECT_EQ(scores.table()->numberOr0(1, "a"), Fixed::fromDouble(1.5, 1));
    };
    child<QPushButton>(dialog, "Command_reassign")->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

TEST_F(Window, TheDetailedGridShowsFortyFourColumnsAndStoresACellAtOnce)
{
    // The order matters: the parameters create the key records, the scores fill them, and saving
    // the typed answers builds daf from both. Two questions give four records, with block B
    // starting at record 3.
    ASSERT_TRUE(answerkey::saveExamParameters(dir.path(), {"small.dbf", 2, Fixed::fromInt(10)}).ok());
    ASSERT_TRUE(answerkey::setScores(dir.path(), {1, 2, Fixed::fromInt(4, 1), Fixed::fromInt(2, 1), 1}).ok());
    ASSERT_TRUE(answerkey::typeAnswers(dir.path(), {"ABC", "D", "ABC", "D"}).ok());
    ASSERT_TRUE(answerkey::saveTypedAnswers(dir.path()).ok());

    answerkey::DetailedScores scores(dir.path());
    ASSERT_TRUE(scores.open());
    {
        answerkey::DetailedScoresDialog dialog(scores, prompter);
        QTableView *grid = dialog.grid();
        QAbstractItemModel *m = grid->model();
        ASSERT_EQ(m->columnCount(), 44);
        QStringList headings;
        for (int c = 0; c < 44; ++c)
            headings << m->headerData(c, Qt::Horizontal).toString();
        // Three leading columns and 41 option columns make 44. The single letters A to O take
        // columns 3 to 17, so the first pair, AB, lands on 18.
        EXPECT_EQ(headings.mid(0, 4), (QStringList{"题号", "答案", ".", "A"}));
        EXPECT_EQ(headings.mid(18, 2), (QStringList{"AB", "AC"}));
        EXPECT_EQ(headings.last(), "ABCDE");
        EXPECT_EQ(m->rowCount(), 4);
        EXPECT_EQ(m->index(0, 1).data().toString(), "ABC....");
        EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
        // With the key ABC, the exact set earns 4.0, the subset BC earns the partial 2.0, and ABCD
        // earns nothing because D is wrong.
        EXPECT_EQ(m->index(0, headings.indexOf("ABC")).data().toString(), "4.0");
        EXPECT_EQ(m->index(0, headings.indexOf("BC")).data().toString(), "2.0");
        EXPECT_EQ(m->index(0, headings.indexOf("ABCD")).data().toString(), "0.0");

        dialog.show();
        shoot(dialog, "detailedscores.png");
        // Block A's question 1 changes; block B's stays.
        EXPECT_TRUE(m->setData(m->index(0, 2), "1.5"));
        // The message has to be scripted before the refused edit. Column 3 is option A, whose 2.0
        // must survive; the last check of the test reads it back.
        prompter.expectMessage("“abc”不是数值", 48, "提示");
        EXPECT_FALSE(m->setData(m->index(0, 3), "abc"));
        child<QPushButton>(dialog, "Command_exit")->click();
    }
    EXPECT_EQ(scores.table(), nullptr) << "closed on the way out";
    // Reading daf from disk after the dialog is gone shows that the edit needed no separate save
    // step. Column 2, headed ".", is the field wt.
    auto daf = dbf::Table::open(examdata::dataPath(dir.path(), "daf.dbf"));
    EXPECT_EQ(daf->numberOr0(1, "wt"), Fixed::fromDouble(1.5, 1));
    EXPECT_EQ(daf->numberOr0(3, "wt").raw, 0);
    EXPECT_EQ(daf->numberOr0(1, "a"), Fixed::fromInt(2, 1));
}

} // namespace
