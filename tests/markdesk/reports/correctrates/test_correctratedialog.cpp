// The Correct Rate dialog binds its controls to the screen's rules.
#include "ratefixture.h"
#include "reports/correctrates/correctratedialog.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace reports;

// Drives the dialog through its widgets' object names over a small subject written to a scratch
// folder, and checks what reaches the CorrectRateScreen behind it. The scripted prompter answers
// the prompts and the recorder collects the print runs in a list, so an expectation has to be
// queued before the click or constructor that raises it. The second case takes the score table
// away first and looks at which buttons remain usable.
TEST(CorrectRateDialog, ControlsReachTheRules)
{
    testsupport::ScratchDir dir;
    const QList<ratetest::KeyRow> abc = {{'A', 'S'}, {'B', 'S'}, {'C', 'S'}};
    // Class 1 has one card with all three answers right. Class 2 has ABD and CBC against the key
    // ABC, so its rates are 50, 100 and 50 for questions 1 to 3.
    ratetest::writeSubject(dir.path(),
                           {abc, abc, 0, {{"1", 'A', "ABC"}, {"2", 'A', "ABD"}, {"2", 'A', "CBC"}}});
    ui::ScriptedPrompter prompter;
    bool compared = false;
    AnswerListActions actions;
    actions.comparison = [&](CorrectRateScreen &screen, QWidget *) {
        compared = true;
        EXPECT_EQ(screen.examNumberFrom(), "1001");
    };
    CorrectRateDialog dialog(dir.path(), prompter, actions);
    QList<ratetest::LayoutRun> runs;
    dialog.screen().setRunner(ratetest::recorder(&runs));

    auto *byClass = dialog.findChild<QCheckBox *>("check_abdy");
    auto *classes = dialog.findChild<QComboBox *>("combo_bj");
    auto *title = dialog.findChild<QLineEdit *>("text_bt");
    ASSERT_TRUE(byClass && classes && title);
    EXPECT_EQ(classes->count(), 2);
    EXPECT_FALSE(classes->isEnabled());
    EXPECT_EQ(title->text(), "正答率统计表");
    byClass->setChecked(true);
    EXPECT_TRUE(classes->isEnabled());
    classes->setCurrentIndex(1);
    // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the test sends
    // it itself.
    emit classes->activated(1);
    EXPECT_EQ(title->text(), "2班正答率统计表");

    dialog.findChild<QCheckBox *>("check_bfdy")->setChecked(true);
    dialog.findChild<QLineEdit *>("text_th1")->setText("2");
    dialog.findChild<QLineEdit *>("text_th2")->setText("3");
    dialog.findChild<QRadioButton *>("option_cwl")->setChecked(true);
    prompter.expectSaveFile("EXCEL", "2班正答率统计表", "XLS", {});
    dialog.button("Command_zdl")->click();
    ASSERT_EQ(runs.size(), 1);
    // Question 1 lies outside the range 2 to 3. Under option_cwl the lower rate comes first, 50.0
    // before 100.0.
    EXPECT_EQ(runs[0].rows, (QStringList{"3: 50.0", "2:100.0"}));

    dialog.findChild<QCheckBox *>("check_drdz")->setChecked(true);
    dialog.findChild<QLineEdit *>("text_kh1")->setText("1001");
    dialog.button("Command_drdz")->click();
    EXPECT_TRUE(compared);
    EXPECT_FALSE(dialog.button("Command_dcxs")->isEnabled()); // no action given
    EXPECT_TRUE(dialog.button("Command_bjyl")->isEnabled());
}

TEST(CorrectRateDialog, WithoutScoresOnlyExitAndWrongAnswersByOptionStay)
{
    testsupport::ScratchDir dir;
    const QList<ratetest::KeyRow> abc = {{'A', 'S'}};
    ratetest::writeSubject(dir.path(), {abc, abc, 0, {}});
    QFile::remove(examdata::dataPath(dir.path(), "cj.dbf"));
    ui::ScriptedPrompter prompter;
    prompter.expectMessage("该成绩库不存在", 64, "提示信息");
    AnswerListActions actions;
    // With these three actions present, a disabled button below is due to the lost score table and
    // not to an action left out.
    actions.comparison = actions.wrongPupils = actions.wrongByOption = [](CorrectRateScreen &, QWidget *) {};
    CorrectRateDialog dialog(dir.path(), prompter, actions);
    for (const char *name : {"Command_zdl", "Command_drdz", "Command_bjyl", "Command_bjdy", "Command_dcxs"})
        EXPECT_FALSE(dialog.button(name)->isEnabled()) << name;
    EXPECT_TRUE(dialog.button("Command_dcfx")->isEnabled());
    EXPECT_TRUE(dialog.button("Command_tc")->isEnabled());
}
