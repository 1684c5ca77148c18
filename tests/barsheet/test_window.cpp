// The main window: captions, defaults and ranges, and the print button's binding.
#include "barsheet/barsheetwindow.h"
#include "tempdir.h"
#include "widgetcheck.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace barsheet;

// Checks the main window from outside, through its accessors, its labels and the object names of
// its spin boxes. One test reads the captions, defaults and limits of a fresh window. The other
// presses the print button twice, first with the current folder holding the table and then without
// it, and collects the errors through showError. That test changes the current folder of the
// process and PRINT_TO_PDF_DIR, so it has to undo both.
TEST(BarSheetWindow, ShowsTheFieldsWithTheirDefaultsAndRanges)
{
    BarSheetWindow window;
    testsupport::shoot(window, "barsheet");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("128-C 条码打印"));
    EXPECT_EQ(window.printButton()->text(), QStringLiteral("打  印"));
    EXPECT_EQ(window.exitButton()->text(), QStringLiteral("退    出"));
    QStringList labels;
    for (QLabel *label : window.findChildren<QLabel *>())
        labels << label->text();
    for (const char *expected : {"模块宽度", "模块高度", "左侧空白", "右侧空白", "每行列数", "列间距",
                                 "每页行数", "行间距", "字符数", "条码起始"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(expected))) << expected;

    const SheetFields f = window.fields();
    EXPECT_EQ(f.moduleWidth, QStringLiteral("0.42"));
    EXPECT_EQ(f.moduleHeight, QStringLiteral("12"));
    EXPECT_EQ(f.leftMargin, QStringLiteral("0"));
    EXPECT_EQ(f.topOffset, QStringLiteral("0"));
    EXPECT_EQ(f.columnSpacing, QStringLiteral("10"));
    EXPECT_EQ(f.rowSpacing, QStringLiteral("10"));
    EXPECT_EQ(f.columns, 1);
    EXPECT_EQ(f.rows, 1);
    EXPECT_EQ(f.digits, 10);
    EXPECT_EQ(f.start, QStringLiteral("1234567890"));
    EXPECT_TRUE(f.increment);

    const struct {
        const char *name;
        int max;
    } spins[] = {{"spin_mhls", 10}, {"spin_myhs", 10}, {"spin_zfs", 20}};
    for (const auto &s : spins) {
        // findChild gives null if no spin box has this object name; the ASSERT stops before the
        // pointer is used.
        auto *spin = window.findChild<QSpinBox *>(QLatin1String(s.name));
        ASSERT_NE(spin, nullptr) << s.name;
        EXPECT_EQ(spin->minimum(), 1);
        EXPECT_EQ(spin->maximum(), s.max);
    }
}

TEST(BarSheetWindow, PrintButtonPrintsAndKeepsTheStartField)
{
    testsupport::ScratchDir out;
    qputenv("PRINT_TO_PDF_DIR", out.path().toLocal8Bit());
    // The current folder belongs to the whole process, so it is kept here to be restored for later
    // tests.
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(QStringLiteral(MARKHALL_SOURCE_DIR "/install/barsheet"));
    BarSheetWindow window;
    QStringList errors;
    window.showError = [&](const QString &text) { errors << text; };
    // Three columns make the numbers count on to 1234567892, yet the start field must keep what
    // was typed.
    window.findChild<QSpinBox *>(QStringLiteral("spin_mhls"))->setValue(3);
    window.printButton()->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(window.fields().start, QStringLiteral("1234567890"));
    EXPECT_EQ(QDir(out.path()).entryList({QStringLiteral("*.pdf")}),
              QStringList{QStringLiteral("barsheet-001.pdf")});

    // Without a table in the current folder or beside the program the person is told.
    QDir::setCurrent(out.path());
    // Same window, new folder: the table is looked for at each press, so the earlier success does
    // not help.
    window.printButton()->click();
    // Restored before the ASSERT, which could leave the test early.
    QDir::setCurrent(oldCurrent);
    qunsetenv("PRINT_TO_PDF_DIR");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("EAN128.txt"))) << errors[0].toStdString();
}
