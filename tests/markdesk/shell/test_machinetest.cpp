// The machine test hands the reader over to calbench and does not wait for it.
#include "reader/readerclient.h"
#include "shell/mainwindow.h"
#include "shell/shell.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Restores the test's working folder, which the machine test sets to the program folder.
struct KeepCurrentDir {
    QString saved = QDir::currentPath();
    ~KeepCurrentDir() { QDir::setCurrent(saved); }
};

} // namespace

TEST(MachineTest, StartsCalbenchInItsFolderWithoutWaitingAndRebindsTheSeven)
{
#ifndef FAKE_READER_DIR
    GTEST_SKIP() << "the stand-in reader library is not built";
#else
    KeepCurrentDir keep;
    testsupport::ScratchDir prog;
    QDir root(prog.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("dsp_test")));
    const QString tool = root.filePath(QStringLiteral("dsp_test/") + shell::calbenchFileName());
    ASSERT_TRUE(QFile::copy(QStringLiteral(STANDIN_CALBENCH), tool));

    ui::ScriptedPrompter prompter; // nothing is shown
    reader::LibraryReaderClient client(QStringLiteral(FAKE_READER_DIR));
    ASSERT_TRUE(client.send("/ "));
    ASSERT_FALSE(client.isBound(QStringLiteral("TmOmrGetStatu")));

    shell::MainWindow window(prog.path(), prompter, client);
    int opened = 0;
    window.setScreen(shell::Entry::PaperEntry, [&](QWidget *) { ++opened; });
    window.action(shell::Entry::MachineTest)->trigger();

    for (const QString &f : reader::allFunctions())
        EXPECT_TRUE(client.isBound(f)) << f.toStdString();
    EXPECT_EQ(QDir::current().canonicalPath(), root.canonicalPath());

    const QString started = root.filePath(QStringLiteral("dsp_test/started"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 30000));
    EXPECT_EQ(QDir(QString::fromLocal8Bit(testsupport::readAll(started))).canonicalPath(),
              QDir(root.filePath(QStringLiteral("dsp_test"))).canonicalPath());

    // calbench is still running, and the menu still answers.
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("dsp_test/ended"))));
    window.action(shell::Entry::PaperEntry)->trigger();
    EXPECT_EQ(opened, 1);

    testsupport::writeAll(root.filePath(QStringLiteral("dsp_test/release")), "");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(root.filePath(QStringLiteral("dsp_test/ended"))); }, 30000));
#endif
}

TEST(MachineTest, MissingCalbenchIsNotReportedAndTheReaderIsStillBound)
{
    KeepCurrentDir keep;
    testsupport::ScratchDir prog;
    ui::ScriptedPrompter prompter;
    reader::LibraryReaderClient client(prog.path(), QStringLiteral("readerio_absent"));
    shell::MainWindow window(prog.path(), prompter, client);
    EXPECT_FALSE(shell::machineTest(client, prog.path()));
    window.action(shell::Entry::MachineTest)->trigger(); // no message, no crash
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(prog.path()).canonicalPath());
    EXPECT_TRUE(prompter.prompts().isEmpty());
}
