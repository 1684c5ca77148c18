// File dialogs over folders whose files block when read (a FIFO, /proc) stay responsive.
#include "tempdir.h"
#include "ui/filedialogs.h"
#include "ui/qtprompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// A dialog that reads a FIFO or /proc/kmsg waits for ever, and the test with it: after a while
// this ends the test program with a failure instead.
class Watchdog {
public:
    explicit Watchdog(int seconds)
    {
        m_thread = std::thread([this, seconds] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!m_done) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "FAILED: the file dialog blocked reading a file it lists\n");
                    std::_Exit(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Watchdog()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

bool listed(QFileDialog &dialog, const QString &folder, const QString &name)
{
    auto *model = dialog.findChild<QFileSystemModel *>();
    if (!model)
        return false;
    const QModelIndex parent = model->index(folder);
    for (int r = 0; r < model->rowCount(parent); ++r) {
        if (model->index(r, 0, parent).data().toString() == name)
            return true;
    }
    return false;
}

} // namespace

TEST(FileDialogs, FolderWithAFifoOrProcIsListedWithoutReadingItsFiles)
{
    testsupport::ScratchDir dir;
    const QString fifo = dir.file(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    testsupport::writeAll(dir.file(QStringLiteral("names.xls")), "not a workbook");
    Watchdog watchdog(30);

    const struct {
        QString folder, entry;
    } cases[] = {{dir.path(), QStringLiteral("names.xls")}, {QStringLiteral("/proc"), QStringLiteral("kmsg")}};
    for (const auto &c : cases) {
        QFileDialog dialog(nullptr, QStringLiteral("保存"));
        ui::makeSafe(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDirectory(c.folder);
        dialog.setViewMode(QFileDialog::Detail); // the type column asks for every file's kind
        dialog.setFilter(dialog.filter() | QDir::System); // the FIFO listed too
        dialog.show();
        // The event loop keeps turning while the folder is listed.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed(dialog, c.folder, c.entry); }, 30000))
            << c.folder.toStdString();
        QTest::qWait(300);
        EXPECT_GT(ticks, 5) << c.folder.toStdString();
        dialog.close();
    }
}

TEST(FileDialogs, DialogsThatQtOpensItselfAreMadeSafeToo)
{
    ui::guardFileDialogs(*qApp);
    Watchdog watchdog(30);
    const QString proc = QStringLiteral("/proc");
    bool seen = false;
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }, 30000);
        if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            seen = QTest::qWaitFor([&] { return listed(*d, proc, QStringLiteral("kmsg")); }, 30000);
            d->reject();
        }
    });
    const QString chosen =
        QFileDialog::getSaveFileName(nullptr, QStringLiteral("保存"), proc, QString(), nullptr, QFileDialog::DontUseNativeDialog);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(seen);
}

TEST(FileDialogs, PrompterSaveDialogProposesTheNameInTheCurrentFolder)
{
    testsupport::ScratchDir dir;
    QString caption, proposed;
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }, 30000);
        if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            caption = d->windowTitle();
            proposed = d->selectedFiles().value(0);
            d->reject();
        }
    });
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ui::QtPrompter prompter;
    const QString chosen = prompter.saveFile(QStringLiteral("另存为"), QStringLiteral("正答率统计表"),
                                             QStringLiteral("XLS"));
    QDir::setCurrent(before);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(caption, QStringLiteral("另存为"));
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("正答率统计表.xls"));
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(dir.path()).canonicalFilePath());
}
