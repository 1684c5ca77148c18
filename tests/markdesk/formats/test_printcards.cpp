// 打印答题卡: the open format's blank cards as a PDF, one page for each paper it defines.
#include "formatfixture.h"
#include "formats/formatdictionary.h"
#include "ui/scriptedprompter.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using formats::FormatDictionary;

// Prints the cards of the open format through scripted dialogs, first with no file chosen, then to
// a PDF, then with the save dialog cancelled. The messages and paths are queued before each call.
TEST(PrintCards, TheOpenFormatsCardsGoToTheChosenPdf)
{
    testsupport::ScratchDir dir;
    formattest::writeProgramFolder(dir.path(), {{"一号卡", "one.dbf"}}, {});
    ui::ScriptedPrompter prompter;
    FormatDictionary screen(dir.path(), prompter);
    screen.open();

    // Nothing chosen yet.
    prompter.expectMessage(FormatDictionary::chooseFileFirstMessage(), 48, QStringLiteral("提示信息"));
    screen.printCards();

    // This format starts with two lines and no T line; the lines appended below add papers A and
    // B, hence the two pages expected.
    screen.chooseFormat(0);
    // Two papers.
    for (const char *line : {"T A 040 01", "T B 040 02", "D 02 ABCD", "F 001 02 D S 02 04 R"})
        screen.file()->setText(screen.file()->append(), "F", line);
    const QString pdf = dir.file("cards.pdf");
    prompter.expectSaveFile(QStringLiteral("打印答题卡"), QStringLiteral("one.pdf"), QStringLiteral("pdf"), pdf);
    prompter.expectMessage(QStringLiteral("答题卡已存为 cards.pdf（2 种卷型，每种一页），请用 A4 纸按实际大小打印。"), 64,
                           QStringLiteral("提示信息"));
    screen.printCards();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The character after "/Page" is matched too, so the page tree's "/Type /Pages" is not counted
    // as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>") + bytes.count("/Type /Page "), 2);

    // Cancelled: nothing written, nothing said.
    prompter.expectSaveFile(QStringLiteral("打印答题卡"), QStringLiteral("one.pdf"), QStringLiteral("pdf"), QString());
    // An empty path from the save dialog means cancelled.
    screen.printCards();
    screen.close();
}
