// The window's binding to the bench: pages in order, enabling, timer and port at tab change and
// close. With CALBENCH_SHOTS set, every page is also saved there as a PNG.
#include "fake_reader.h"
#include "tempdir.h"
#include "tool/omr_window.h"
#include "ui/clipcheck.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace omr;

namespace {

// Each page shows no text cut short; its picture is saved when asked for.
void saveShots(BenchWindow &window, const QString &prefix)
{
    QString dir = qEnvironmentVariable("CALBENCH_SHOTS");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("MARKHALL_SCREENSHOT_DIR");
    const bool shown = window.isVisible();
    window.show();
    for (int k = 0; k < window.tabs()->count(); ++k) {
        window.tabs()->setCurrentIndex(k);
        QCoreApplication::processEvents();
        EXPECT_EQ(ui::clippedTexts(window), QStringList()) << "page " << k;
        if (!dir.isEmpty())
            window.grab().save(QStringLiteral("%1/%2-%3.png").arg(dir, prefix).arg(k));
    }
    if (!shown)
        window.hide();
}

} // namespace

TEST(Window, PagesButtonsAndLifecycle)
{
    testsupport::ScratchDir dir;
    testsupport::writeAll(dir.file("def.fom"), "\"B/\n\"T A 1 2/\n");
    RecordingMessenger messenger;
    FakeReader reader(messenger);
    for (char c : QByteArray("12345678"))
        reader.queue({1, 1, c});
    Bench bench(reader, messenger, QDir(dir.path()));
    bench.setAboutTexts("V1.0.0", {"电话：000-00000000", "www.example.com", "support@example.com"});
    BenchWindow window(bench);
    bench.start();
    window.show();

    EXPECT_EQ(window.windowTitle(), "标定测试程序");
    // It fits a 1024 x 768 screen, its frame included.
    EXPECT_LE(window.minimumSizeHint().width(), 1024 - 16);
    EXPECT_LE(window.minimumSizeHint().height(), 768 - 40);
    EXPECT_LE(window.width(), 1024 - 16);
    const QStringList captions{"标定", "通道采样", "光标灰度", "曲线采样", "综合测试", "关于"};
    ASSERT_EQ(window.tabs()->count(), captions.size());
    for (int k = 0; k < captions.size(); ++k)
        EXPECT_EQ(window.tabs()->tabText(k), captions[k]);
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    EXPECT_EQ(window.findChild<QLineEdit *>("serial")->text(), "12345678");

    QPushButton *store = window.button("保存所有光电管标定值");
    QPushButton *doubleStore = window.button("保存双张电路标定值");
    ASSERT_TRUE(store && doubleStore);
    EXPECT_FALSE(store->isEnabled());
    EXPECT_FALSE(doubleStore->isEnabled());
    reader.queue({1});
    for (int k = 0; k < 90; ++k)
        reader.queue({k < 10 ? 0 : k < 50 ? 40 + k : 200});
    window.button("标定所有光电管")->click();
    EXPECT_TRUE(store->isEnabled());
    EXPECT_FALSE(doubleStore->isEnabled());

    // Channel sampling: the caption follows the timer; leaving the page stops it.
    window.tabs()->setCurrentIndex(1);
    QPushButton *sample = window.findChild<QPushButton *>("sample");
    ASSERT_TRUE(sample);
    sample->click();
    EXPECT_TRUE(bench.sampling());
    EXPECT_EQ(sample->text(), "停止");
    window.tabs()->setCurrentIndex(2);
    EXPECT_FALSE(bench.sampling());
    EXPECT_EQ(sample->text(), "采样");

    // The read test's boxes reach the bench.
    for (QCheckBox *box : window.findChildren<QCheckBox *>())
        if (box->text() == "读条码")
            box->setChecked(true);
    EXPECT_TRUE(bench.readBarcode);
    EXPECT_TRUE(bench.continuous);

    // Return in the format-file field presses the default button: one run, which the silent
    // status query ends.
    window.tabs()->setCurrentIndex(4);
    QLineEdit *formatField = nullptr;
    for (QLineEdit *edit : window.findChildren<QLineEdit *>())
        if (edit->text() == "def.fom")
            formatField = edit;
    ASSERT_TRUE(formatField);
    messenger.messages.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(formatField, &press);
    EXPECT_EQ(reader.loaded.size(), 1);
    EXPECT_EQ(messenger.messages, QStringList{"通讯错 ！"});

    saveShots(window, "fake");
    window.close();
    EXPECT_TRUE(reader.closed);
}
