// The Enter Exam Number dialog and its sequence step.
#include "ui/examnumberdialog.h"
#include "ui/scriptedprompter.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

// Stepping keeps the written width, so "0099" becomes "0100", and the text grows when the digits
// run out: "99" gives "100". Blanks around the number are dropped and "0" stays put when stepped
// down. Text that is not all digits, the empty one included, comes back unchanged.
TEST(ExamNumber, SequenceStep)
{
    struct Case {
        const char *text;
        int delta;
        const char *expected;
    };
    const Case cases[] = {
        {"0099", 1, "0100"},   {"12", -1, "11"},
        {" 0009 ", 1, "0010"}, {"99", 1, "100"},
        {"0", -1, "0"},        {"20230001", 1, "20230002"},
        {"12a", 1, "12a"},     {"", 1, ""},
        {"-5", 1, "-5"},       {"9999999999", 1, "10000000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::stepSequenceNumber(QString::fromLatin1(c.text), c.delta),
                  QString::fromLatin1(c.expected));
    }
}

TEST(ExamNumber, BlankFieldIsRefusedWithAMessageAndTheDialogStays)
{
    ui::ScriptedPrompter p;
    // Queued before confirm(), which is where the refusal message is asked for.
    p.expectMessage(QStringLiteral("请填写本考号的值"), 64, QStringLiteral("提示信息"));
    ui::ExamNumberDialog d(p, QStringLiteral("   "));
    d.show();
    d.confirm();
    EXPECT_TRUE(d.isVisible());
    // 0 is also the value of QDialog::Rejected, so the visibility check above is what tells a
    // dialog still open from a cancelled one.
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.examNumber().isEmpty());
}

TEST(ExamNumber, OkGivesTheTrimmedTextAndCancelGivesBlank)
{
    ui::ScriptedPrompter p;
    {
        ui::ExamNumberDialog d(p, QStringLiteral(" 2023015 "));
        d.show();
        // The button is found by its object name, so renaming it breaks this lookup.
        d.findChild<QPushButton *>(QStringLiteral("Command_add"))->click();
        EXPECT_EQ(d.field()->text(), QStringLiteral("2023016"));
        d.confirm();
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        EXPECT_EQ(d.examNumber(), QStringLiteral("2023016"));
    }
    {
        ui::ExamNumberDialog d(p, QStringLiteral("2023015"));
        d.show();
        d.cancel();
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
        // The field opened with a number, yet cancelling must not hand it on.
        EXPECT_TRUE(d.examNumber().isEmpty());
    }
}
