// The exit procedure: the question, and the clean-up of the program folder only.
#include "reader/readerclient.h"
#include "shell/mainwindow.h"
#include "shell/shell.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <gtest/gtest.h>

namespace {

const QString kQuestion = QStringLiteral("你确定退出此系统吗？");
const QString kTitle = QStringLiteral("提示");

// Every file below root, relative.
QSet<QString> filesBelow(const QString &root)
{
    // Hidden files are listed too, but folders never are, so an empty folder such as keep.dbf does
    // not show up in the set and a test has to check it by itself.
    QSet<QString> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(QDir(root).relativeFilePath(it.next()));
    return out;
}

// Gives each test its own program folder with files the clean-up must take, files it must leave
// and three subfolders of tables. Comparing the whole listing with the one taken before the run
// also catches a file deleted by mistake that no test names.
class ExitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir root(dir.path());
        // keep.dbf is made as a folder although its name fits the table pattern, so a clean-up
        // that goes by the name alone is caught.
        ASSERT_TRUE(root.mkpath(QStringLiteral("data")) && root.mkpath(QStringLiteral("gsk")) &&
                    root.mkpath(QStringLiteral("report")) && root.mkpath(QStringLiteral("keep.dbf")));
        // LLS.DBF and lls.FPT differ in case, so names have to be matched without regard to it.
        // other.fpt has no table beside it and aaa.dbf.txt only contains the suffix, so both must
        // stay.
        for (const char *name : {"aaa.dbf", "aaa.cdx", "aaa.fpt", "LLS.DBF", "lls.FPT", "curxmk.dbf",
                                 "kh.idx", "x.bak", "sort.tmp", "markdesk", "libreaderio.so", "notes.txt",
                                 "other.fpt", "aaa.dbf.txt", "SourceXls.xls",
                                 // whatever their names, the persistent tables stay
                                 "data/aaa.dbf", "data/cj.dbf", "data/cj.fpt", "data/x.tmp", "data/a.cdx",
                                 "gsk/gsk.dbf", "gsk/gs60.dbf", "gsk/y.bak", "gsk/z.idx", "report/a4.tmp"})
            ASSERT_TRUE(testsupport::writeAll(dir.file(QString::fromLatin1(name)), name));
        before = filesBelow(dir.path());
    }

    testsupport::ScratchDir dir;
    QSet<QString> before;
};

} // namespace

TEST_F(ExitTest, NoChangesNothing)
{
    ui::ScriptedPrompter prompter;
    prompter.expectMessage(kQuestion, 36, kTitle, ui::Answer::No);
    shell::CleanupResult result;
    // After No the procedure returns false before it touches anything: the result stays empty and
    // the folder listing is unchanged.
    EXPECT_FALSE(shell::exitProcedure(prompter, nullptr, dir.path(), &result));
    EXPECT_TRUE(result.removed.isEmpty());
    EXPECT_EQ(filesBelow(dir.path()), before);
}

TEST_F(ExitTest, YesRemovesWorkFilesOfTheProgramFolderOnlyInOrder)
{
    ui::ScriptedPrompter prompter;
    prompter.expectMessage(kQuestion, 36, kTitle, ui::Answer::Yes);
    shell::CleanupResult result;
    ASSERT_TRUE(shell::exitProcedure(prompter, nullptr, dir.path(), &result));

    // Tables first, each with its memo file, then the index, backup and temporary files.
    const QStringList order{"aaa.dbf", "aaa.fpt", "curxmk.dbf", "LLS.DBF", "lls.FPT",
                            "aaa.cdx", "x.bak",   "kh.idx",     "sort.tmp"};
    // Comparing lists makes the order count. Tables sort without regard to case: curxmk.dbf comes
    // before LLS.DBF, while a plain byte order would put the capitals first.
    EXPECT_EQ(result.removed, order);
    EXPECT_TRUE(result.failed.isEmpty());

    // Of the 25 files made in SetUp, 9 are taken away here, so the remaining 16, including the 10
    // in data, gsk and report, must all still be there.
    QSet<QString> left = before;
    for (const QString &f : order)
        left.remove(f);
    EXPECT_EQ(filesBelow(dir.path()), left);
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("keep.dbf"))).exists()); // a folder, not a table
}

TEST_F(ExitTest, ExitEntryAsksAndEndsTheProgramAfterTheCleanUp)
{
    ui::ScriptedPrompter prompter;
    // The answers are used up in order: the first trigger gets No, the second Yes, both on the
    // same window.
    prompter.expectMessage(kQuestion, 36, kTitle, ui::Answer::No)
        .expectMessage(kQuestion, 36, kTitle, ui::Answer::Yes);
    reader::LibraryReaderClient client(dir.path());
    shell::MainWindow window(dir.path(), prompter, client);
    int exited = 0;
    // The signal is only counted, so the test can go on looking at the folder after the program
    // would have ended.
    QObject::connect(&window, &shell::MainWindow::systemExited, [&] { ++exited; });

    window.action(shell::Entry::Exit)->trigger();
    EXPECT_EQ(exited, 0);
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("aaa.dbf"))));

    window.action(shell::Entry::Exit)->trigger();
    EXPECT_EQ(exited, 1);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("aaa.dbf"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("aaa.cdx"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("aaa.fpt"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("data/aaa.dbf"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("gsk/gsk.dbf"))));
}

TEST_F(ExitTest, AFileThatCannotBeDeletedDoesNotStopTheOthers)
{
    // An immutable file cannot be deleted even by root; without chattr the case cannot be made.
    const QString held = dir.file(QStringLiteral("aaa.dbf"));
    // Starting from -1, a run that never sets the code is skipped as well, not only one where
    // chattr reports an error.
    int code = -1;
    testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("+i"), held}, &code, 10000);
    if (code != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    // Takes the flag off again however the test body ends. It is a local, so it goes before the
    // fixture's folder does; a file still immutable then could not be deleted with the folder. It
    // is made after the skip, so it only runs when the flag was really set.
    struct Release {
        QString path;
        ~Release() { testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("-i"), path}); }
    } release{held};

    ui::ScriptedPrompter prompter;
    prompter.expectMessage(kQuestion, 36, kTitle, ui::Answer::Yes);
    shell::CleanupResult result;
    EXPECT_TRUE(shell::exitProcedure(prompter, nullptr, dir.path(), &result)); // still ends
    EXPECT_EQ(result.failed, QStringList{QStringLiteral("aaa.dbf")});
    // Seven of the nine names remain: aaa.dbf failed, and aaa.fpt is in neither list because it is
    // not tried once its table stays. The index aaa.cdx does not depend on the table and still
    // goes.
    EXPECT_EQ(result.removed,
              (QStringList{"curxmk.dbf", "LLS.DBF", "lls.FPT", "aaa.cdx", "x.bak", "kh.idx", "sort.tmp"}));
    // The table that stays keeps its memo file.
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("aaa.fpt"))));
}
