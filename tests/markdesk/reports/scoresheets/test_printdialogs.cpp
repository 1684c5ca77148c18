// The two print dialogs bind their controls to the rules: what is ticked and typed reaches the
// layout chosen and the values sent; "取消" keeps the paper, Esc does not.
#include "handover.h"
#include "recorder.h"
#include "reports/shared/paperchoicebox.h"
#include "reports/scoresheets/scoresheetdialog.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"
#include "widgetcheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::child;
using testsupport::shoot;

namespace {

} // namespace

// Drives one dialog through two runs and an Esc, then a second dialog through cancel. The steps
// build on each other: the ticks, paper and arrangement set for one run stay in force for the
// next.
TEST(PrintDialogs, ScoreSheetControlsReachTheLayoutAndCancelKeepsThePaper)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    // ASSERT leaves the test at once, so nothing below works on a demo that was not filled.
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error)) << error.toStdString();
    recorder::Recorder rec;
    ui::ScriptedPrompter prompter;
    {
        reports::ScoreSheetPrint logic(demo.scoreSheet, prompter, rec.function());
        reports::ScoreSheetDialog dialog(logic);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("单科打印设置"));
        EXPECT_EQ(dialog.titleField()->text(), QStringLiteral("成绩单"));
        // The combo counts from 0 while PaperChoice::position() counts from 1, so index 1 here is
        // the position 2 checked after Esc.
        EXPECT_EQ(dialog.paperBox()->combo()->currentIndex(), 1);
        EXPECT_TRUE(dialog.arrangementButton(reports::Arrangement::Portrait)->isChecked());
        EXPECT_TRUE(dialog.ranksBox()->isChecked());
        EXPECT_FALSE(dialog.subjectiveObjectiveBox()->isChecked());
        shoot(dialog, "scoresheetdialog.png");

        dialog.titleField()->setText(QStringLiteral("期末"));
        dialog.paperBox()->combo()->setCurrentIndex(3); // B4
        dialog.arrangementButton(reports::Arrangement::SingleColumn)->setChecked(true);
        dialog.ranksBox()->setChecked(false);
        dialog.copiesField()->setValue(2);
        dialog.button(0)->click();
        // ASSERT rather than EXPECT, because runs[0] is read next and must exist.
        ASSERT_EQ(rec.runs.size(), 1);
        EXPECT_EQ(rec.runs[0].layout, QStringLiteral("yb4dkdd"));
        EXPECT_EQ(rec.runs[0].copies, 2);
        EXPECT_EQ(rec.runs[0].value("xxbj"), QStringLiteral("期末"));

        // B4 and the single column still stand from the first run, so the change from yb4dkdd to
        // b4dkd comes from these two ticks alone.
        dialog.subjectiveObjectiveBox()->setChecked(true);
        dialog.ranksBox()->setChecked(true);
        dialog.button(2)->click(); // class after class, direct
        // This button may send several runs, so the test asks only for more than the one already
        // recorded and then looks at the last.
        ASSERT_GT(rec.runs.size(), 1);
        EXPECT_EQ(rec.runs.last().layout, QStringLiteral("b4dkd"));
        EXPECT_EQ(rec.runs.last().target, report::Target::Print);

        // The dialog must be visible first; otherwise isVisible() would be false whether or not
        // Esc closed it.
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }
    // Read after the inner scope has destroyed the dialog, so closing it stored nothing either: B4
    // at index 3 would have given 4.
    EXPECT_EQ(reports::PaperChoice(dir.path()).position(), 2); // Esc stored nothing

    reports::ScoreSheetPrint logic(demo.scoreSheet, prompter, rec.function());
    reports::ScoreSheetDialog dialog(logic);
    dialog.paperBox()->combo()->setCurrentIndex(4);
    // Cancel does store the paper: index 4 comes back as position 5.
    dialog.button(5)->click();
    EXPECT_EQ(reports::PaperChoice(dir.path()).position(), 5);
}

TEST(PrintDialogs, SectionScoreOptionsReachTheLayout)
{
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.path(), &demo, &error)) << error.toStdString();
    recorder::Recorder rec;
    ui::ScriptedPrompter prompter;
    reports::SectionScorePrint logic(demo.sectionScores, prompter, rec.function());
    reports::SectionScoreDialog dialog(logic);
    EXPECT_EQ(dialog.titleField()->text(), QStringLiteral("部分成绩单"));
    EXPECT_FALSE(dialog.statisticsOnlyBox()->isChecked());
    EXPECT_FALSE(dialog.ranksBox()->isChecked());
    EXPECT_FALSE(dialog.rankAgainBox()->isChecked());
    shoot(dialog, "sectionscoredialog.png");

    dialog.ranksBox()->setChecked(true);
    // The answer has to be queued before the click, as the file question comes up while click() is
    // still running. Each click on button 0 needs its own.
    prompter.expectSaveFile("EXCEL", "部分成绩单各大题成绩", "XLS", QString());
    dialog.button(0)->click();
    dialog.statisticsOnlyBox()->setChecked(true);
    prompter.expectSaveFile("EXCEL", "部分成绩单各大题成绩", "XLS", QString());
    dialog.button(0)->click();
    dialog.button(1)->click(); // the class comparison
    ASSERT_EQ(rec.runs.size(), 3);
    EXPECT_EQ(rec.runs[0].layout, QStringLiteral("a4bffm"));
    // Ranks are still ticked here, yet the layout changes from a4bffm to a4bfftj, so statistics
    // only takes precedence.
    EXPECT_EQ(rec.runs[1].layout, QStringLiteral("a4bfftj"));
    EXPECT_EQ(rec.runs[1].rows.size(), 3);
    EXPECT_EQ(rec.runs[2].layout, QStringLiteral("a4bfftj"));
    EXPECT_EQ(rec.runs[2].value("xxbj"), QStringLiteral("部分成绩单各班对比表"));

    // Index -1 clears the selection in a QComboBox. The click must then bring up the message and
    // send nothing, which leaves the count at 3.
    dialog.paperBox()->combo()->setCurrentIndex(-1);
    prompter.expectMessage(QStringLiteral("请先选择打印纸"), 64, QStringLiteral("提示信息"));
    dialog.button(2)->click();
    EXPECT_EQ(rec.runs.size(), 3);
}
