// The machine test hands the reader over to calbench and does not wait for it.
#include "reader/readerclient.h"
#include "shell/mainwindow.h"
#include "shell/shell.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"
#include "ui/singleinstance.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Restores the test's working folder, which the machine test sets to the program folder.
struct KeepCurrentDir {
    // The folder is noted when the object is made, so declare it before anything that may change
    // the working folder.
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
    // One command first, so that the client has its library in use but not every function bound.
    // The check on the next line shows that the full binding seen later is the work of the machine
    // test.
    ASSERT_TRUE(client.send("/ "));
    ASSERT_FALSE(client.isBound(QStringLiteral("TmOmrGetStatu")));

    shell::MainWindow window(prog.path(), prompter, client);
    int opened = 0;
    // Paper entry needs a screen before its menu entry can run; it serves below as the sign that
    // the menu is not blocked.
    window.setScreen(shell::Entry::PaperEntry, [&](QWidget *) { ++opened; });
    window.action(shell::Entry::MachineTest)->trigger();

    for (const QString &f : reader::allFunctions())
        EXPECT_TRUE(client.isBound(f)) << f.toStdString();
    // markdesk itself moves to the program folder, while calbench must start in dsp_test.
    // Canonical paths are compared because the scratch folder may be reached through a link.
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
    // No library of this name lies in the empty scratch folder, and there is no dsp_test either,
    // so both the reader and the tool are absent.
    reader::LibraryReaderClient client(prog.path(), QStringLiteral("readerio_absent"));
    shell::MainWindow window(prog.path(), prompter, client);
    // The direct call shows the failure as a return value; the menu entry below goes through the
    // same situation and must stay silent.
    EXPECT_EQ(shell::machineTest(client, prog.path()), shell::ToolStart::Failed);
    window.action(shell::Entry::MachineTest)->trigger(); // no message, no crash
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(prog.path()).canonicalPath());
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST(MachineTest, ASecondMachineTestBringsTheRunningCalbenchForward)
{
#ifndef REAL_CALBENCH
    GTEST_SKIP() << "calbench is not built";
#else
    KeepCurrentDir keep;
    testsupport::ScratchDir prog;
    QDir root(prog.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("dsp_test")));
    const QString tool = root.filePath(QStringLiteral("dsp_test/") + shell::calbenchFileName());
    ASSERT_TRUE(QFile::copy(QStringLiteral(REAL_CALBENCH), tool));
    // No reader here: calbench opens with its message and keeps running.
    ASSERT_TRUE(root.mkdir(QStringLiteral("ports")));
    // A child process takes the environment it finds when it starts, so the variable is needed
    // only around the first start. It is put back before the result is asserted, so a failure here
    // does not carry it into later tests.
    const QByteArray savedPorts = qgetenv("READER_PORT_DIR");
    qputenv("READER_PORT_DIR", root.filePath(QStringLiteral("ports")).toLocal8Bit());

    reader::LibraryReaderClient client(prog.path(), QStringLiteral("readerio_absent"));
    const shell::ToolStart first = shell::machineTest(client, prog.path());
    qputenv("READER_PORT_DIR", savedPorts);
    ASSERT_EQ(first, shell::ToolStart::Started);
    qint64 pid = 0;
    // raiseRunning returns 0 as long as no running calbench answers. The condition stores the
    // result, so pid holds the first one's process id when the wait ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pid = ui::raiseRunning(tool, 500)) != 0; }, 60000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shell::machineTest(client, prog.path()), shell::ToolStart::Raised);
    EXPECT_EQ(ui::raiseRunning(tool), pid) << "still the first calbench";
    ::kill(pid, SIGTERM);
#endif
}
