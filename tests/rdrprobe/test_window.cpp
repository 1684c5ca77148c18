// The window "test DLL" over a scripted library, and the QLibrary binding over a stand-in library.
#include "rdrprobe/probewindow.h"
#include "scriptedlibrary.h"
#include "tempdir.h"
#include "widgetcheck.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace rdrprobe;

// Checks the probe window in two ways: over a scripted library for what it shows, and over a real
// shared library for loading and release. The window reads the version when it is built and loads
// the library again for each press of the test button. Library settings therefore have to be in
// place before the window is built, and the message callback before the button is clicked.
TEST(ProbeWindow, ShowsVersionAndListsTheCards)
{
    ScriptedLibrary lib;
    lib.version = "3.1415926";
    ScriptedCard first;
    first.data = "A0001";
    first.barcode = "0000000001";
    ScriptedCard jam;
    jam.status = "73";
    lib.cards = {first, jam};
    ProbeWindow window(lib);
    QStringList messages;
    window.showMessage = [&](const QString &text) { messages << text; };

    EXPECT_EQ(window.windowTitle(), QStringLiteral("test DLL"));
    EXPECT_EQ(window.testButton()->text(), QStringLiteral("test"));
    EXPECT_EQ(window.clearButton()->text(), QStringLiteral("clear"));
    ASSERT_NE(window.findChild<QLabel *>(), nullptr);
    EXPECT_EQ(window.findChild<QLabel *>()->text(), QStringLiteral("格式库：def.fom"));
    EXPECT_EQ(window.version()->text(), QStringLiteral("3.141592"));
    testsupport::shoot(window, "rdrprobe");

    window.testButton()->click();
    // The jammed card adds no line of its own; it only ends the run with its message.
    EXPECT_EQ(window.results()->toPlainText(), QStringLiteral("A0001\n0000000001"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("卡纸(头白)！")});
    EXPECT_TRUE(window.testButton()->isEnabled());
    EXPECT_EQ(lib.loads, 2); // once for the version, once for the run
    EXPECT_EQ(lib.unloads, 2);

    window.clearButton()->click();
    EXPECT_TRUE(window.results()->toPlainText().isEmpty());
}

TEST(ProbeWindow, WithoutTheLibraryNothingHappens)
{
    ScriptedLibrary lib;
    lib.loadable = false;
    ProbeWindow window(lib);
    QStringList messages;
    window.showMessage = [&](const QString &text) { messages << text; };
    // The text typed here would be overwritten if the click filled in a version in spite of the
    // failed load.
    window.version()->setText(QStringLiteral("typed"));
    window.testButton()->click();
    EXPECT_EQ(window.version()->text(), QStringLiteral("typed"));
    EXPECT_TRUE(window.results()->toPlainText().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST(QtReaderLibrary, BindsByNameAndReleasesAfterEachRun)
{
    testsupport::ScratchDir work;
    const QString old = QDir::currentPath();
    QDir::setCurrent(work.path());
    QtReaderLibrary library(QStringList{QStringLiteral(FAKE_READERIO_DIR)});
    ProbeWindow window(library);
    QStringList messages;
    window.showMessage = [&](const QString &text) { messages << text; };
    EXPECT_EQ(window.version()->text(), QStringLiteral("7.6.5.4."));

    // No def.fom in the current folder: the stand-in says so, reading goes on.
    window.testButton()->click();
    const QString once = QStringLiteral("A0001\n0000012345\nA0002");
    EXPECT_EQ(window.results()->toPlainText(), once);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("格式库未正确传送！"), QStringLiteral("无纸！")}));

    // A second run starts from a fresh library, so it lists the same cards again.
    testsupport::writeAll(work.file(QStringLiteral("def.fom")), "B\n");
    messages.clear();
    window.testButton()->click();
    // The window adds to its list and does not clear it. Had the library stayed loaded, its
    // counter would go from 3 to 4, the first feed would answer "16" and no card would be added.
    EXPECT_EQ(window.results()->toPlainText(), once + u'\n' + once);
    EXPECT_EQ(messages, QStringList{QStringLiteral("无纸！")});
    // The current folder belongs to the whole process, so it is put back for later tests and
    // before the scratch folder goes away.
    QDir::setCurrent(old);

    // This folder holds def.fom but no library, so load has to report failure.
    QtReaderLibrary nowhere(QStringList{work.path()});
    EXPECT_FALSE(nowhere.load());
}
