// File dialogs over folders whose files block when read (a FIFO, /proc) stay responsive, and
// speak Chinese in every heading, size, date and label.
#include "tempdir.h"
#include "ui/clipcheck.h"
#include "ui/filedialogs.h"
#include "ui/qtprompter.h"
#include "ui/scriptedprompter.h"
#include "ui/translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// A dialog that reads a FIFO or /proc/kmsg waits for ever, and the test with it: after a while
// this ends the test program with a failure instead. The while is long: listing /proc on a
// loaded machine is slow without being stuck.
class Watchdog {
public:
    explicit Watchdog(int seconds)
    {
        // The thread works through this, so the object has to stay in place until the destructor
        // has joined it. The number of seconds is copied because the constructor's parameter is
        // gone once it returns.
        m_thread = std::thread([this, seconds] {
            // A steady clock, so that setting the machine's time neither shortens nor stretches
            // the wait.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!m_done) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "FAILED: the file dialog blocked reading a file it lists\n");
                    // _Exit skips destructors and exit handlers, which could themselves wait on
                    // the blocked main thread. The line above still gets out because stderr is not
                    // buffered.
                    std::_Exit(1);
                }
                // The sleep bounds how long the destructor waits for the thread to see the flag:
                // about 20 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Watchdog()
    {
        // Set before join(): otherwise the thread would run on to its deadline and end the whole
        // program after a test that passed.
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Looks for the name among the rows the model holds right now. QFileSystemModel fills a folder in
// the background, so false may just mean "not yet", and callers poll this through qWaitFor.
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
    // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody does here.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    testsupport::writeAll(dir.file(QStringLiteral("names.xls")), "not a workbook");
    // The two folders may take 30 s each plus a short pause, about 61 s in all. With 120 s a
    // listing that is merely slow fails its own check before the program is ended.
    Watchdog watchdog(120);

    const struct {
        QString folder, entry;
    } cases[] = {{dir.path(), QStringLiteral("names.xls")}, {QStringLiteral("/proc"), QStringLiteral("kmsg")}};
    for (const auto &c : cases) {
        QFileDialog dialog(nullptr, QStringLiteral("保存"));
        // Done before the dialog is pointed at the folder under test, so that folder is not listed
        // with the ordinary settings first.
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
        // Keeps the dialog open after the awaited entry has shown up, so that work on the
        // remaining entries also falls inside the measured time. A 10 ms timer could fire some 30
        // times in this pause alone; asking for more than 5 leaves room for a loaded machine.
        QTest::qWait(300);
        EXPECT_GT(ticks, 5) << c.folder.toStdString();
        dialog.close();
    }
}

TEST(FileDialogs, DialogsThatQtOpensItselfAreMadeSafeToo)
{
    // Set up on the application, because getSaveFileName builds its dialog internally and gives
    // the caller no chance to pass it to makeSafe.
    ui::guardFileDialogs(*qApp);
    Watchdog watchdog(120);
    const QString proc = QStringLiteral("/proc");
    bool seen = false;
    // Queued before the call below, which does not return until its dialog closes. The lambda runs
    // inside that dialog's own event loop, while the locals it refers to are still alive.
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }, 30000);
        if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            seen = QTest::qWaitFor([&] { return listed(*d, proc, QStringLiteral("kmsg")); }, 30000);
            // Rejected even when the entry never appeared, otherwise getSaveFileName would keep
            // waiting.
            d->reject();
        }
    });
    // Qt's own dialog is asked for because a native one is no QFileDialog widget that
    // activeModalWidget() could return.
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
            // Read while the dialog is open; value(0) gives an empty string rather than failing
            // when nothing is selected.
            proposed = d->selectedFiles().value(0);
            d->reject();
        }
    });
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process. It is put back right after the call, ahead
    // of the checks, so later tests do not run inside a scratch folder that is gone.
    QDir::setCurrent(dir.path());
    ui::QtPrompter prompter;
    const QString chosen = prompter.saveFile(QStringLiteral("另存为"), QStringLiteral("正答率统计表"),
                                             QStringLiteral("XLS"));
    QDir::setCurrent(before);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(caption, QStringLiteral("另存为"));
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("正答率统计表.xls"));
    // The system reports the current folder with symbolic links resolved, so the scratch path is
    // resolved as well before comparing.
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(dir.path()).canonicalFilePath());
}

TEST(FileDialogs, DetailViewAndLabelsSpeakChinese)
{
    // Qt's own labels come from its translation, as every program loads it at start.
    QTranslator qtTexts;
    ASSERT_TRUE(qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                             ui::translationFolder(QCoreApplication::applicationDirPath())));
    QCoreApplication::installTranslator(&qtTexts);

    testsupport::ScratchDir scratch;
    const QString folder = scratch.file(QStringLiteral("期中考试"));
    // mkpath creates the parent too, so this one call makes both the listed folder and the
    // subfolder inside it.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/备份")));
    const struct {
        const char *name;
        qint64 size;
        const char *shownSize;
        // Sizes count in steps of 1024: 1536 / 1024 gives 1.5 KB, and 5 * 1024 * 1024 + 200 still
        // rounds to 5.0 MB. Below 1024 the plain number of bytes is shown, 0 included.
        const char *type;
    } files[] = {{"成绩.xls", 1536, "1.5 KB", "XLS 文件"},
                 {"名单.xlsx", 0, "0 字节", "XLSX 文件"},
                 {"主观分.csv", 300, "300 字节", "CSV 文件"},
                 {"姓名库.dbf", 5 * 1024 * 1024 + 200, "5.0 MB", "DBF 文件"}};
    for (const auto &f : files)
        ASSERT_TRUE(
            testsupport::writeAll(QDir(folder).filePath(QString::fromUtf8(f.name)), QByteArray(f.size, 'x')));

    QFileDialog dialog(nullptr, QStringLiteral("打开"));
    ui::makeSafe(dialog);
    dialog.setDirectory(folder);
    // The filter must let all four test files through, or the wait for five rows below never
    // succeeds.
    dialog.setNameFilter(QStringLiteral("表格 (*.xls *.xlsx *.ods *.csv *.dbf)"));
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setSidebarUrls({QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(folder)});
    dialog.resize(760, 480);
    dialog.show();
    // "treeView" is the object name Qt gives the detail list inside its dialog.
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    // Texts are read through the view's own model and root index, so the checks see what the view
    // shows, even if another model sits in front of the file system model.
    QAbstractItemModel *model = tree->model();
    const QModelIndex root = tree->rootIndex();
    // Gives -1 for a name that is not listed; callers check for that before they build an index
    // from the row.
    auto rowOf = [&](const QString &name) {
        for (int r = 0; r < model->rowCount(root); ++r) {
            if (model->index(r, 0, root).data().toString() == name)
                return r;
        }
        return -1;
    };
    // Five rows are the four files and the one subfolder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == 5; }, 30000));
    QTest::qWait(200);

    QStringList headings;
    for (int c = 0; c < 4; ++c)
        headings << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings.join(QLatin1Char(' ')).toStdString(), "名称 大小 类型 修改日期");
    // Month, day and hour may have one digit, minutes always have two: 2024/3/5 9:07 matches, and
    // the anchors refuse any extra text such as seconds.
    const QRegularExpression date(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{2}$"));
    for (const auto &f : files) {
        const int r = rowOf(QString::fromUtf8(f.name));
        SCOPED_TRACE(f.name);
        ASSERT_GE(r, 0);
        EXPECT_EQ(model->index(r, 1, root).data().toString().toStdString(), f.shownSize);
        EXPECT_EQ(model->index(r, 2, root).data().toString().toStdString(), f.type);
        EXPECT_TRUE(date.match(model->index(r, 3, root).data().toString()).hasMatch())
            << model->index(r, 3, root).data().toString().toStdString();
    }
    const int backup = rowOf(QStringLiteral("备份"));
    ASSERT_GE(backup, 0);
    // A folder has no size to show, so its cell stays empty instead of reading 0.
    EXPECT_EQ(model->index(backup, 1, root).data().toString().toStdString(), "");
    EXPECT_EQ(model->index(backup, 2, root).data().toString().toStdString(), "文件夹");

    // Every label and button a person reads, and the tool buttons' tips, in both kinds of dialog.
    auto english = [](QFileDialog &d) {
        QStringList out;
        for (QWidget *w : d.findChildren<QWidget *>()) {
            // Hidden widgets are passed over, so a dialog must be shown before it is handed to
            // this lambda, or nothing is checked.
            if (!w->isVisible())
                continue;
            QString text;
            // The order of the casts matters: a QToolButton is also a QAbstractButton, and testing
            // for the latter first would read its text instead of its tip.
            if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            else if (auto *tool = qobject_cast<QToolButton *>(w))
                text = tool->toolTip();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                text = button->text();
            if (!ui::englishWords(text).isEmpty())
                out << text;
        }
        return out.join(QLatin1Char('|')).toStdString();
    };
    EXPECT_EQ(english(dialog), "");
    EXPECT_EQ(ui::clippedTexts(dialog).join(QLatin1Char('|')).toStdString(), "");
    {
        // A second dialog, because save mode puts different words on the accept button and labels
        // than open mode.
        QFileDialog save(nullptr, QStringLiteral("另存为"));
        ui::makeSafe(save);
        save.setAcceptMode(QFileDialog::AcceptSave);
        save.setDirectory(folder);
        save.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(english(save), "");
        save.close();
    }

    // A picture is written only when the variable names a folder; a normal run leaves no file
    // behind.
    const QString shots = qEnvironmentVariable("MARKHALL_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        dialog.grab().save(QDir(shots).filePath(QStringLiteral("11-file-dialog.png")));
    dialog.close();
    QCoreApplication::removeTranslator(&qtTexts);
}
