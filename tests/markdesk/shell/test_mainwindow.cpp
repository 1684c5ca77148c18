// The main window: caption, the six menus with every entry and access letter, pictures by width.
#include "reader/readerclient.h"
#include "shell/mainwindow.h"
#include "tempdir.h"
#include "ui/caption.h"
#include "ui/scriptedprompter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using shell::Entry;

namespace {

// The order of the members matters: the window is given the prompter and the client, so both must
// be built before it and outlive it. The window works on the installed folder, not the scratch
// one, because it needs the pictures. Do not answer Yes to the exit question in a test with this
// fixture, as the clean-up would run in that folder.
struct WindowFixture : ::testing::Test {
    testsupport::ScratchDir folder;
    ui::ScriptedPrompter prompter;
    reader::LibraryReaderClient client{folder.path()};
    shell::MainWindow window{QStringLiteral(MARKHALL_DIST), prompter, client};
};

} // namespace

TEST_F(WindowFixture, CaptionSixMenusAndEveryEntryWithItsAccessLetter)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Markhall"));
    struct Row {
        const char *menu;
        QList<const char *> entries;
    };
    // The captions as the user sees them, in menu bar order: 2, 1, 3, 4, 2 and 1 entries, 13 in
    // all.
    const Row expected[] = {
        {"系统维护(D)", {"格式列表维护(L)", "格式字典维护(A)"}},
        {"考生信息维护(G)", {"考生信息录入及维护(C)"}},
        {"数据录入(L)", {"标准答案录入(E)", "试卷录入(N)", "主观分录入(Z)"}},
        {"数据处理(I)", {"单科成绩报表(K)", "分数段统计(S)", "正答率统计(O)", "试题分析(T)"}},
        {"辅助功能(V)", {"机器数卡(S)", "机器测试(T)"}},
        {"退出系统(Q)", {"退出(R)"}},
    };
    const QList<QAction *> bar = window.menuBar()->actions();
    // An assertion, not an expectation, because the loop below indexes the bar by these six
    // positions.
    ASSERT_EQ(bar.size(), 6);
    for (int m = 0; m < 6; ++m) {
        const QString title = bar[m]->text();
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(ui::shownCaption(title), QString::fromUtf8(expected[m].menu));
        // The letter in parentheses is the one Alt opens the menu with.
        const QChar letter = ui::shownCaption(title).at(ui::shownCaption(title).size() - 2);
        // In a caption such as 系统维护(D) the last but one character is the D. Its character code can
        // be used as a Qt::Key because Qt gives the keys A to Z their ASCII codes.
        EXPECT_EQ(QKeySequence::mnemonic(title), QKeySequence(Qt::ALT | Qt::Key(letter.unicode())));
        const QList<QAction *> items = bar[m]->menu()->actions();
        ASSERT_EQ(items.size(), expected[m].entries.size());
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(ui::shownCaption(items[i]->text()), QString::fromUtf8(expected[m].entries[i]));
            // The shown caption has no marker, so the raw text is checked for the ampersand that
            // makes the letter in parentheses the access key.
            EXPECT_TRUE(items[i]->text().contains(QStringLiteral("(&")));
        }
    }
}

TEST_F(WindowFixture, EntriesWithoutTheirScreenAreDisabledUntilOneIsSet)
{
    // These two are carried out by the shell itself and need no screen, so they are enabled from
    // the start.
    EXPECT_TRUE(window.action(Entry::MachineTest)->isEnabled());
    EXPECT_TRUE(window.action(Entry::Exit)->isEnabled());
    for (Entry e :
         {Entry::FormatList, Entry::Examinee, Entry::PaperEntry, Entry::CorrectRate, Entry::CardCounting})
        EXPECT_FALSE(window.action(e)->isEnabled());

    int opened = 0;
    QWidget *parentSeen = nullptr;
    // The handler is given the main window as parent, so a screen opened from it can be placed
    // above it.
    window.setScreen(Entry::FormatList, [&](QWidget *parent) {
        ++opened;
        parentSeen = parent;
    });
    ASSERT_TRUE(window.action(Entry::FormatList)->isEnabled());
    window.action(Entry::FormatList)->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(parentSeen, &window);
}

TEST_F(WindowFixture, AltLetterOpensTheMenuAndTheEntryLetterRunsIt)
{
    int opened = 0;
    window.setScreen(Entry::FormatDictionary, [&](QWidget *) { ++opened; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Key shortcuts are handled for the active window only, so the window has to be shown and made
    // active before Alt+D is sent.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    QMenu *system = window.menus().at(0);
    // The popup may open only after further events, hence the wait. The letter is then sent to the
    // menu itself, without Alt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return system->isVisible(); }, 2000));
    QTest::keyClick(system, Qt::Key_A);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 1; }, 2000));
}

TEST_F(WindowFixture, PictureFollowsTheWidthAndOtherWidthsKeepIt)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The steps build on each other. 900 has no picture of its own and keeps the one from 1024,
    // 640 keeps the one from 1280, and the last step returns to 800 to show that a known width
    // switches back. Reordering the rows changes what is expected.
    const struct {
        int width;
        const char *picture;
    } steps[] = {
        {800, "pic/zjmx.jpg"},  {1024, "pic/zjm.jpg"}, {900, "pic/zjm.jpg"},  {1152, "pic/zjm3.jpg"},
        {1280, "pic/zjm4.jpg"}, {640, "pic/zjm4.jpg"}, {800, "pic/zjmx.jpg"},
    };
    for (const auto &s : steps) {
        window.resize(s.width, 600);
        // Lets pending events run, so that the window has dealt with the new size before it is
        // checked.
        QTest::qWait(0);
        // A window manager may grant another width than the one asked for; the picture check would
        // then mean nothing, so the test stops here.
        ASSERT_EQ(window.width(), s.width);
        EXPECT_EQ(window.currentPicture(), QString::fromLatin1(s.picture)) << "width " << s.width;
    }
}

TEST(Pictures, InstalledForTheWidthsThatChooseThem)
{
    const QDir dist(QStringLiteral(MARKHALL_DIST));
    for (auto [name, width] : {std::pair{"pic/zjmx.jpg", 800}, std::pair{"pic/zjm.jpg", 1024},
                               std::pair{"pic/zjm3.jpg", 1152}, std::pair{"pic/zjm4.jpg", 1280}}) {
        // The width is read from the file itself: each picture must be exactly as wide as the
        // window width that selects it, for example 1152 for zjm3.jpg.
        QImageReader reader(dist.filePath(QLatin1String(name)));
        EXPECT_EQ(reader.format(), QByteArray("jpeg")) << name;
        EXPECT_EQ(reader.size().width(), width) << name;
    }
}

// Closing the window is a different way out from the Exit entry: it is accepted at once, sends no
// systemExited and leaves the work tables in place.
TEST(MainWindow, CloseBoxEndsWithoutTheQuestionOrTheCleanUp)
{
    testsupport::ScratchDir folder;
    testsupport::writeAll(folder.file(QStringLiteral("aaa.dbf")), "x");
    ui::ScriptedPrompter prompter; // any question would fail the test
    reader::LibraryReaderClient client(folder.path());
    shell::MainWindow window(folder.path(), prompter, client);
    bool exited = false;
    QObject::connect(&window, &shell::MainWindow::systemExited, [&] { exited = true; });
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(exited);
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("aaa.dbf"))));
}
