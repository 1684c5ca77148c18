// The command layer against the simulated reader in memory: format lines and their bytes, the
// host's field tables, format libraries, status replies, card data requests and their decoding,
// and the barcode of the last card.
#include "omrlink/omrtables.h"
#include "omrlink/omrtool.h"
#include "simulator/deck.h"
#include "simulator/readerdevice.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <random>

using omr::Link;
using omr::MemoryPort;
using omr::OmrTool;

namespace {

// Joins the tool, a link and a simulated reader without threads: what the host writes goes
// straight into the device, and the device's output is back in the port before the write returns.
// Link and tool are built in declaration order, and link is destroyed before dev, which the port's
// callback still refers to. The callbacks capture this, so a Rig must stay where it was
// constructed.
struct Rig {
    sim::ReaderDevice dev;
    // Not owned: the unique_ptr goes to the link, so this pointer is good only while the link
    // keeps that port.
    MemoryPort *port = nullptr;
    Link link;
    OmrTool tool;
    QStringList reports;

    Rig()
        : link([this](int) {
              auto p = std::make_unique<MemoryPort>();
              port = p.get();
              p->onWrite = [this](MemoryPort &pp, const QByteArray &b) {
                  dev.receive(b);
                  pp.deliver(dev.takeOutput());
              };
              return p;
          }),
          tool(link)
    {
        // Pauses are counted in budget units; keep them short in memory.
        link.setBudgetUnitMicros(4);
        link.setReporter([this](const QString &t) { reports << t; });
        // EXPECT and not ASSERT, because ASSERT returns from its function and cannot be used in a
        // constructor.
        EXPECT_TRUE(link.OpenPort(1));
        // Opening the port writes to the reader as well; dropping those bytes lets the first
        // sent() of a test hold that test's bytes alone.
        port->clearWritten();
    }

    // Hands out what the host wrote since the last call and clears it, so a test also calls this
    // just to forget the bytes of its preparation.
    QByteArray sent()
    {
        const QByteArray w = port->written;
        port->clearWritten();
        return w;
    }

    // A failed ASSERT leaves only this helper; the calling test goes on with the device as it was.
    void deck(const QByteArray &text)
    {
        sim::Deck d;
        QString error;
        ASSERT_TRUE(sim::parseDeck(text, d, &error)) << error.toStdString();
        sim::applyDeck(d, dev);
    }

    QByteArray reply()
    {
        // The start value shows up in a failed comparison if GetReply leaves its argument alone,
        // which an empty start value would hide.
        QByteArray b = "unchanged";
        tool.GetReply(b);
        return b;
    }

    // Start, status, and on OK the data request: the card data string or the status.
    QByteArray readCard(int length = 60)
    {
        tool.SendCommandLine("/ ");
        const QByteArray status = reply();
        if (status != "OK")
            return status;
        // Three digits give the start position and the run of blanks gives the number of
        // characters wanted, the format letter included. The default of 60 is more than the 8
        // characters that kLayout yields.
        tool.SendCommandLine("001" + QByteArray(length, ' ') + "/");
        return reply();
    }
};

// Takes ints so that values above 127 need no cast at the call, and builds the array byte by byte
// so that zeros inside a sequence are kept.
QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray out;
    for (int x : v)
        out.append(char(x));
    return out;
}

// A plain card layout: a 4-digit exam number, two answer fields, one digit R field.
const char *const kLayout[] = {"B",
                               "D 1 0123456789",
                               "D 2 ABCD",
                               "T A 1 2",
                               "+ 1 .",
                               "F 01 002 U S 01 04 U",
                               "F 01 006 U M 02 02 D",
                               "F 01 008 U R 02 01 D"};

// Loads kLayout into host and reader and then forgets the bytes sent. Like deck(), a failure here
// returns to the test without ending it.
void program(Rig &rig)
{
    for (const char *line : kLayout)
        ASSERT_EQ(rig.tool.CompileFormatLine(line), 0) << line;
    rig.sent();
}

} // namespace

TEST(FormatLines, BytesSent)
{
    struct Case {
        const char *line;
        QByteArray bytes;
    };
    // Some values are converted on the way: 300 in the W line goes out as its low byte, 300 - 256
    // = 44, and 0.42 as 42 hundredths. The blank character of a + line stays on the host; the
    // reader gets 46, a dot, for "*" too. In the D line each mark is sent with its place in "A B
    // C", so the blanks count: 1, 3, 5, after the length 5 and before a closing 0. An F line sends
    // the count before the row, a count of 0 as 1, and sums its three letters into the last byte,
    // where unknown letters add nothing.
    const Case cases[] = {
        {"G 14 28 7 0", bytes({17, 16, 32, 8, 0})},
        {"V 7", bytes({38, 1, 7})},
        {"W 300", bytes({38, 2, 44})},
        {"H 3", bytes({38, 3, 3})},
        {"I 200", bytes({38, 4, 145})},
        {"K 1000", bytes({38, 5, 125})},
        {"J 300", bytes({38, 6, 45})},
        {"* 5 0.42 10", bytes({28, 5, 42, 10})},
        {"+ 2 *", bytes({18, 1, 46})},
        {"D 3 A B C/", bytes({19, 3, 5, 1, 'A', 3, 'B', 5, 'C', 0})},
        {"T B 1 2 ", bytes({20, 'B', 1, 2})},
        {"M 1 2 3", bytes({21, 1, 2, 3})},
        {"L 90 38 30", bytes({22, 90, 38, 30})},
        {"F 01 002 U B 05 10 D", bytes({23, 1, 2, 10, 5, 16 + 8 + 0})},
        {"F 1 2 R Q 3 0 L", bytes({23, 1, 2, 1, 3, 32 + 4 + 3})},
        {"F 1 2 L S 3 4 R", bytes({23, 1, 2, 4, 3, 48 + 0 + 2})},
        {"F 1 2 X Z 3 4 X", bytes({23, 1, 2, 4, 3, 0})},
        {"-/", {}},
        {"/", {}},
        {"   ", {}},
        {"9 1", {}},
    };
    for (const Case &c : cases) {
        // A new rig for each line, so that no table or reader state from an earlier case can
        // change the bytes.
        Rig rig;
        EXPECT_EQ(rig.tool.CompileFormatLine(c.line), 0) << c.line;
        EXPECT_EQ(rig.sent(), c.bytes) << c.line;
    }
}

TEST(FormatLines, RefusedLines)
{
    struct Case {
        const char *line;
        QByteArray bytes;
    };
    // Lines with too few values are refused before anything is sent. A D line with row 0 or 100 is
    // refused only after its opening byte 19 has gone out, so a refusal does not mean that the
    // reader saw nothing.
    const Case cases[] = {
        {"G 14 28 7", {}}, {"* 5 0.42", {}}, {"+", {}}, {"D 0 ABC", bytes({19})}, {"D 100 ABC", bytes({19})},
    };
    for (const Case &c : cases) {
        Rig rig;
        EXPECT_EQ(rig.tool.CompileFormatLine(c.line), 1) << c.line;
        EXPECT_EQ(rig.sent(), c.bytes) << c.line;
    }
    // A reader that stops answering ends the line with 1.
    Rig rig;
    // Both lines below need an answer from the reader, so silence has to come back as a failure
    // and not as a line without effect.
    rig.dev.setSilent(true);
    EXPECT_EQ(rig.tool.CompileFormatLine("M 1 2 3"), 1);
    EXPECT_EQ(rig.tool.CompileFormatLine("B"), 1);
}

TEST(FormatLines, HostTables)
{
    Rig rig;
    OmrTool &t = rig.tool;
    t.CompileFormatLine("B");
    t.CompileFormatLine("D 4 A B C/");
    t.CompileFormatLine("T C 1 2");
    t.CompileFormatLine("+ 2 *");
    // A count of 3 makes three positions of width 3, while the count of 0 in the next line makes
    // one position of width 0, which the decoder joins to the position after it. Together that is
    // the positionCount of 4 checked below.
    t.CompileFormatLine("F 1 2 U M 4 3 D");
    t.CompileFormatLine("F 1 2 U S 4 0 D");
    t.CompileFormatLine("T D 1 2");
    t.CompileFormatLine("+ 2");
    // A reference, not a copy: the checks after the second "B" rely on it showing the tables as
    // they are then.
    const omr::FormatTables &tab = t.tables();
    EXPECT_EQ(tab.rowMarks[4], 3);
    EXPECT_EQ(tab.rowLineCount, 1);
    EXPECT_EQ(tab.currentFormat, 3);
    const omr::FormatTable &c = tab.formats[2];
    EXPECT_EQ(c.codeSet, 1);
    EXPECT_EQ(c.blankChar, '*');
    ASSERT_EQ(c.positionCount, 4);
    EXPECT_EQ(c.fields[0].type, 'M');
    EXPECT_EQ(c.fields[2].width, 3);
    EXPECT_EQ(c.fields[3].type, 'S');
    EXPECT_EQ(c.fields[3].width, 0);
    EXPECT_EQ(c.fields[3].row, 4);
    // A + line without a character sets a blank, which differs from the '.' that "B" puts back
    // below.
    EXPECT_EQ(tab.formats[3].blankChar, ' ');
    EXPECT_EQ(tab.fieldMarkers, QByteArray(">>>"));
    // The simulated reader built the same layout from the bytes.
    EXPECT_EQ(rig.dev.rowMarks(4), 3);
    EXPECT_EQ(rig.dev.format(2).codeSet, 1);
    t.CompileFormatLine("B");
    EXPECT_EQ(tab.formats[2].positionCount, 0);
    EXPECT_EQ(tab.formats[2].blankChar, '.');
    EXPECT_EQ(tab.rowMarks[4], 0);
    EXPECT_EQ(tab.currentFormat, 0);
}

TEST(FormatLines, TokensAndLibraryLines)
{
    // Leading blanks are dropped, but each token keeps the blanks that follow it.
    EXPECT_EQ(omr::tokenizeFormatLine("  T  A 1 2 "), (std::vector<QByteArray>{"T  ", "A ", "1 ", "2 "}));
    // The replacement makes 30 tokens of "a "; the split stops at 21.
    EXPECT_EQ(omr::tokenizeFormatLine(QByteArray(30, 'x').replace('x', "a ")).size(), 21u);
    // Reading ends at the first character that is not a digit, so the fraction of 0.42 is lost
    // here and 12ab still gives 12.
    EXPECT_EQ(omr::numberToken("0.42"), 0);
    EXPECT_EQ(omr::numberToken("-5"), 0);
    EXPECT_EQ(omr::numberToken("12ab"), 12);
    struct Case {
        const char *text;
        bool has;
        const char *line;
    };
    // The line runs from after the first quote, blanks skipped, to the slash; a second quote
    // inside it is plain text. A lone quote counts as a format line that is empty, unlike text
    // without a quote, which is none.
    for (const Case &c :
         {Case{"\"T A 1 2/", true, "T A 1 2"}, Case{"fmt1 = \"  G 1 2 3 4/ comment", true, "G 1 2 3 4"},
          Case{"\"D 1 A\"B/", true, "D 1 A\"B"}, Case{"no quote here", false, ""}, Case{"\"", true, ""}}) {
        QByteArray line;
        EXPECT_EQ(omr::extractFormatLine(c.text, line), c.has) << c.text;
        if (c.has) {
            EXPECT_EQ(line, QByteArray(c.line)) << c.text;
        }
    }
}

TEST(FormatLibrary, LoadsEveryLineAndStopsAtTheFirstFailure)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("def.fom");
    // Covers what a library may hold besides format lines: text before the quote, an empty line, a
    // comment without a quote and a remark after the closing slash. None of it may stop the
    // loading.
    testsupport::writeAll(path, "fmt = \"B/\r\n\r\n; a comment line\r\n\"T A 1 2/\r\n\"+ 1 ./\r\n"
                                "\"D 1 0123456789/\r\n\"F 01 002 U S 01 04 U/ exam number\r\n");
    Rig rig;
    // The path has slashes of its own, so the command must not be cut at its first slash as a
    // format line is.
    EXPECT_EQ(rig.tool.SendCommandLine("S " + path.toLocal8Bit() + "/"), 0);
    EXPECT_EQ(rig.tool.tables().formats[0].positionCount, 4);
    EXPECT_EQ(rig.tool.tables().formats[0].blankChar, '.');
    EXPECT_FALSE(rig.dev.format(0).positions.empty());

    EXPECT_EQ(rig.tool.SendCommandLine("S " + dir.file("missing.fom").toLocal8Bit()), 1);

    // "G 1 2" has too few values and is refused, so the load has to end between "B" and the T
    // line.
    testsupport::writeAll(path, "\"B/\n\"G 1 2/\n\"T A 1 2/\n");
    // Clears the first load's bytes: that load sent a T line, whose opening byte 20 is the one
    // looked for below.
    rig.sent();
    EXPECT_EQ(rig.tool.LoadFormatLibrary(path), 1);
    // Nothing after the refused line went out.
    EXPECT_FALSE(rig.sent().contains(char(20)));
}

TEST(Status, RepliesAfterStart)
{
    struct Case {
        const char *deck;
        QByteArray reply;
    };
    // The empty deck stands for a reader without a card, which answers 16.
    for (const Case &c : {Case{"A 1234", "OK"}, Case{"A 1234 double", "03"}, Case{"A 1234 jam", "07"},
                          Case{"A 1234 status=120", "12"}, Case{"A 1234 status=0", "0"}, Case{"", "16"}}) {
        Rig rig;
        rig.deck(c.deck);
        EXPECT_EQ(rig.tool.SendCommandLine("/ "), 0);
        EXPECT_EQ(rig.tool.lastCommand(), QByteArray("/"));
        EXPECT_EQ(rig.reply(), c.reply) << c.deck;
    }
    Rig rig;
    // The shortest unit, because a silent reader makes the link use up its whole wait.
    rig.link.setBudgetUnitMicros(1);
    rig.dev.setSilent(true);
    rig.tool.SendCommandLine("/");
    EXPECT_EQ(rig.reply(), QByteArray("08"));
    // Silence is told through the reply 08 alone, not through the reporter.
    EXPECT_TRUE(rig.reports.isEmpty());
}

TEST(Status, TextsAndMessages)
{
    // The text has at most two characters: 1 to 9 get a leading zero, but 0 stays "0", 100 becomes
    // OK, and other three-digit values lose their last digit. So 120 and a true 12 give the same
    // text.
    for (auto [n, text] : std::vector<std::pair<int, const char *>>{
             {1, "01"}, {9, "09"}, {100, "OK"}, {16, "16"}, {0, "0"}, {120, "12"}, {255, "25"}})
        EXPECT_EQ(OmrTool::StatusText(n), QByteArray(text)) << n;
    EXPECT_EQ(OmrTool::StatusMessage(73), QStringLiteral("卡纸！"));
    EXPECT_EQ(OmrTool::StatusMessage(7), QStringLiteral("卡纸！"));
    EXPECT_EQ(OmrTool::StatusMessage(8), QStringLiteral("通讯错 ！"));
    EXPECT_EQ(OmrTool::StatusMessage(100), QStringLiteral("OK"));
    // StatusMessage works on the number, so 255 is not cut to 25 here.
    EXPECT_EQ(OmrTool::StatusMessage(255), QStringLiteral("255"));
}

TEST(CardData, ReadsTheDeckThroughTheLayout)
{
    Rig rig;
    program(rig);
    // The second card shows the field types side by side: the S field passes 7.1> as it is, the M
    // field gives B and a dot for the unmarked position, and the unmarked R position gives 0, not
    // the blank character.
    rig.deck("A 2024AC3\nA 7.1>B.\nA ....\n");
    EXPECT_EQ(rig.readCard(), QByteArray("A2024AC3"));
    // A data request is remembered by its first character, the 0 of "001".
    EXPECT_EQ(rig.tool.lastCommand(), QByteArray("0"));
    EXPECT_EQ(rig.readCard(), QByteArray("A7.1>B.0"));
    EXPECT_EQ(rig.readCard(), QByteArray("A......0"));
    // The fourth start finds the deck used up, so readCard returns the status and asks for no
    // data.
    EXPECT_EQ(rig.readCard(), QByteArray("16"));
    // After a data request the reply comes without any exchange.
    rig.sent();
    EXPECT_EQ(rig.reply(), QByteArray("16"));
}

TEST(CardData, ShortRequestSendsNothing)
{
    Rig rig;
    program(rig);
    rig.deck("A 2024AC3");
    rig.tool.SendCommandLine("/ ");
    EXPECT_EQ(rig.sent(), bytes({24}));
    EXPECT_EQ(rig.tool.SendCommandLine("-/"), 0);
    // CompileFormatLine returns 1 for a line with too few values; through SendCommandLine the same
    // kind of line gives 0, so the caller is not told of the refusal.
    EXPECT_EQ(rig.tool.SendCommandLine("G 1 2"), 0);
    EXPECT_TRUE(rig.sent().isEmpty());
    // No blanks after the start position means no characters wanted. The request is dropped whole,
    // and the last command stays the start.
    rig.tool.SendCommandLine("001");
    EXPECT_TRUE(rig.sent().isEmpty());
    EXPECT_EQ(rig.tool.lastCommand(), QByteArray("/"));
}

TEST(CardData, LongRequestTakesTwoBlocks)
{
    Rig rig;
    // The four F lines add up to 99 + 99 + 99 + 20 = 317 positions, more than one block can carry.
    for (const char *line : {"B", "T A 1 2", "+ 1 .", "F 1 2 U S 1 99 U", "F 1 2 U S 1 99 U",
                             "F 1 2 U S 1 99 U", "F 1 2 U S 1 20 U"})
        ASSERT_EQ(rig.tool.CompileFormatLine(line), 0);
    QByteArray fields;
    // A repeating alphabet makes a block joined one place off visible, which equal characters
    // would not.
    for (int i = 0; i < 317; ++i)
        fields.append(char('A' + i % 26));
    rig.deck("A " + fields);
    rig.tool.SendCommandLine("/ ");
    ASSERT_EQ(rig.reply(), QByteArray("OK"));
    rig.sent();
    // The letter is character 1, and the second block starts again at character 255, so the two
    // share one: 255 + 46 - 1 = 300, the letter and 299 fields.
    rig.tool.SendCommandLine("001" + QByteArray(300, ' '));
    const QByteArray sent = rig.sent();
    // Header, then 255 characters from position 1, then 46 from position 255.
    EXPECT_TRUE(sent.startsWith(bytes({34, 1, 1})));
    EXPECT_TRUE(sent.contains(bytes({34, 1, 255})));
    EXPECT_TRUE(sent.contains(bytes({34, 255, 46})));
    EXPECT_EQ(rig.reply(), "A" + fields.left(299));
    EXPECT_TRUE(rig.dev.protocolErrors().isEmpty()) << rig.dev.protocolErrors().join("; ").toStdString();
}

TEST(CardData, FaultsKeepThePreviousState)
{
    // Each fault sits on the second of three cards, so there is a good card before it to confuse
    // it with and one after it to show that the link has recovered.
    for (const char *fault : {"silence=12", "count=+3", "count=-2"}) {
        Rig rig;
        rig.link.setBudgetUnitMicros(1);
        program(rig);
        rig.deck(QByteArray("A 1111AB3\nA 2222AD4 ") + fault + "\nA 3333AB5\n");
        EXPECT_EQ(rig.readCard(), QByteArray("A1111AB3"));
        const QByteArray second = rig.readCard();
        EXPECT_NE(second, QByteArray("A2222AD4")) << fault;
        // The failed request did not hand out the previous card's data as this card's.
        EXPECT_NE(second, QByteArray("A1111AB3")) << fault;
        // cardData() still holds the last good card after a failure; only the reply tells that the
        // newest card was not read.
        EXPECT_EQ(rig.tool.cardData(), QByteArray("A1111AB3")) << fault;
        EXPECT_EQ(rig.readCard(), QByteArray("A3333AB5")) << fault;
    }
}

TEST(CardData, AskingOnlyWhatTheFormatHoldsGivesTheSameCardData)
{
    QByteArrayList longLayout = {"B", "T A 1 2", "+ 1 .", "F 1 2 U S 1 99 U", "F 1 2 U S 1 99 U",
                                 "F 1 2 U S 1 99 U", "F 1 2 U S 1 20 U"};
    QByteArray longFields;
    for (int i = 0; i < 317; ++i)
        longFields.append(char('A' + i % 26));
    QByteArrayList plainLayout;
    for (const char *line : kLayout)
        plainLayout << line;
    QByteArrayList groupLayout = {"B", "D 1 AB", "T A 1 2", "+ 1 .", "F 1 2 U M 1 0 D", "F 1 2 U M 1 1 D",
                                  "F 1 2 U S 1 3 D"};
    struct Case {
        const char *what;
        QByteArrayList layout;
        QByteArray card;
        QByteArray request;
        QByteArray askedBlocks; // the length byte of each data block the reader is asked for
    };
    // The expected lengths are the smaller of what is asked for and what the format holds. Seven
    // positions and the letter make 8; a request for 2 stays 2; a start at 3 leaves only X, Y and
    // Z. For 400 characters the format holds 317 + 1 = 318, sent as 255 + 64 because the blocks
    // share character 255.
    const Case cases[] = {
        {"the marking screens' request, 7 positions", plainLayout, "A 2024AC3", "001" + QByteArray(250, ' ') + "/",
         bytes({8})},
        {"a request shorter than the format", plainLayout, "A 2024AC3", "001  ", bytes({2})},
        {"a later start", groupLayout, "A . raw=ABXYZ", "003" + QByteArray(20, ' '), bytes({3})},
        {"317 positions asked in full", longLayout, "A " + longFields, "001" + QByteArray(300, ' '),
         bytes({255, 46})},
        {"317 positions asked for 400", longLayout, "A " + longFields, "001" + QByteArray(400, ' '),
         bytes({255, 64})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArrayList replies;
        // The untrimmed run comes first, so replies[0] is the reference that the trimmed reply
        // must equal.
        for (bool trim : {false, true}) {
            Rig rig;
            rig.tool.setAskOnlyWhatTheFormatHolds(trim);
            for (const QByteArray &line : c.layout)
                ASSERT_EQ(rig.tool.CompileFormatLine(line), 0) << line.constData();
            rig.deck(c.card);
            rig.tool.SendCommandLine("/ ");
            ASSERT_EQ(rig.reply(), QByteArray("OK"));
            rig.sent();
            rig.tool.SendCommandLine(c.request);
            replies << rig.reply();
            if (!trim)
                continue;
            // After the header (34, 1, 1): 34, the start, the length of each data block.
            const QByteArray sent = rig.sent();
            QByteArray asked;
            // Starts behind the header's three bytes, since the header begins with 34 as well.
            // Other bytes are passed over one at a time.
            for (qsizetype i = sent.indexOf(bytes({34, 1, 1})) + 3; i + 2 < sent.size(); ++i)
                if (sent[i] == 34) {
                    asked.append(sent[i + 2]);
                    // Steps over the start and the length, so that one of them being 34 is not
                    // taken for another request.
                    i += 2;
                }
            // Compared as hex text so that a failure prints readable lengths.
            EXPECT_EQ(asked.toHex(' '), c.askedBlocks.toHex(' '));
            EXPECT_TRUE(rig.dev.protocolErrors().isEmpty()) << rig.dev.protocolErrors().join("; ").toStdString();
        }
        ASSERT_EQ(replies.size(), 2);
        EXPECT_EQ(replies[1], replies[0]);
    }
}

namespace {

// The mark counts set how far the decoder shifts within a group: a position after one on row 1
// moves up by 2 bits, after one on row 3 by 4 bits.
omr::FormatTables groupTables(int codeSet, char blank)
{
    omr::FormatTables t;
    t.reset();
    t.rowMarks[1] = 2;
    t.rowMarks[2] = 2;
    t.rowMarks[3] = 4;
    omr::FormatTable &f = t.formats[0];
    f.codeSet = codeSet;
    f.blankChar = blank;
    return t;
}

// Width 0 joins a position to the one after it; the first position with another width closes the
// group.
void add(omr::FormatTables &t, char type, int row, int width, int count = 1)
{
    omr::FormatTable &f = t.formats[0];
    for (int i = 0; i < count; ++i)
        f.fields[size_t(f.positionCount++)] = omr::FieldPosition{type, row, width};
}

} // namespace

TEST(CardData, DecodingOfPositionsAndGroups)
{
    struct Case {
        const char *name;
        int codeSet;
        char blank;
        std::vector<std::tuple<char, int, int>> fields; // type, row, width
        QByteArray raw;                                 // letter first
        QByteArray expected;
    };
    // In a group each character counts by its marks, and later ones are shifted up. With code set
    // 1, C counts 4, so ".C" gives 4 << 2 = 16, which has no letter, while "ZB" gives 2 << 2 = 8,
    // which is D. For R, 1 + (1 << 4) = 17 is added to '0' with no limit and gives 'A'. For Q, the
    // value 1 in four bits is 0001, reversed 1000, so 8.
    const Case cases[] = {
        {"M group 1 + (2 << 2) = 9 is I", 0, '.', {{'M', 1, 0}, {'M', 2, 1}}, "AAB", "AI"},
        {"M group of value 16 in code set 1 is blank", 1, '*', {{'M', 1, 0}, {'M', 2, 1}}, "A.C", "A*"},
        {"M group of value 0", 0, '.', {{'M', 1, 0}, {'M', 2, 1}}, "A..", "A."},
        {"S group with one mark", 0, '.', {{'S', 1, 0}, {'S', 1, 0}, {'S', 1, 1}}, "A.C.", "AC"},
        {"S group with two marks", 0, '.', {{'S', 1, 0}, {'S', 1, 0}, {'S', 1, 1}}, "AA.C", "A>"},
        {"S group empty, blank char", 0, '#', {{'S', 1, 0}, {'S', 1, 1}}, "A..", "A#"},
        {"R group gives the digit of its value",
         2,
         '.',
         {{'R', 3, 0}, {'R', 3, 1}},
         "AAA",
         "A" + QByteArray(1, char('0' + 17))},
        {"Q group reverses the bits", 2, '.', {{'Q', 1, 0}, {'Q', 1, 1}}, "AA.", "A8"},
        {"Q group above 15 is 0", 2, '.', {{'Q', 3, 0}, {'Q', 3, 1}}, "AAA", "A0"},
        {"B position turns > into 0", 0, '.', {{'B', 1, 1}, {'B', 1, 1}}, "A>7", "A07"},
        {"R position is the code-set value", 0, '.', {{'R', 1, 1}, {'R', 1, 1}, {'R', 1, 1}}, "AC.H", "A403"},
        {"S position passes its character, blanks replaced",
         0,
         '_',
         {{'S', 1, 1}, {'S', 1, 1}},
         "A.>",
         "A_>"},
        {"other group types yield nothing", 0, '.', {{'X', 1, 0}, {'X', 1, 1}, {'S', 1, 1}}, "A..Z", "AZ"},
        {"unknown letters count as unmarked", 1, '.', {{'M', 1, 0}, {'M', 2, 1}}, "AZB", "AD"},
    };
    for (const Case &c : cases) {
        omr::FormatTables t = groupTables(c.codeSet, c.blank);
        for (auto [type, row, width] : c.fields)
            add(t, type, row, width);
        // The length passed counts the format letter too, as the raw data starts with it.
        EXPECT_EQ(omr::decodeCardData(t, 0, 1, c.raw, int(c.raw.size())), c.expected) << c.name;
    }
}

TEST(CardData, DecodingLengthsAndStartPositions)
{
    omr::FormatTables t = groupTables(0, '.');
    // Five positions, so at most six characters with the letter: the request for 10 below gives
    // "A12..." and not ten characters.
    add(t, 'S', 1, 1, 5);
    // Fewer characters asked for than positions: only those are decoded.
    EXPECT_EQ(omr::decodeCardData(t, 0, 1, "A1234", 3), QByteArray("A12"));
    // Characters the reader did not send count as unmarked.
    EXPECT_EQ(omr::decodeCardData(t, 0, 1, "A12", 10), QByteArray("A12..."));
    // A later start: no letter, raw character i is position start - 2 + i.
    EXPECT_EQ(omr::decodeCardData(t, 0, 3, "2345", 4), QByteArray("2345"));
    // An unknown format letter decodes nothing but the letter.
    EXPECT_EQ(omr::decodeCardData(t, 30, 1, "?123", 4), QByteArray("?"));
}

TEST(CardData, StartPositionSkipsCombinedPositions)
{
    Rig rig;
    for (const char *line :
         {"B", "D 1 AB", "T A 1 2", "+ 1 .", "F 1 2 U M 1 0 D", "F 1 2 U M 1 1 D", "F 1 2 U S 1 3 D"})
        ASSERT_EQ(rig.tool.CompileFormatLine(line), 0);
    // A and B fill the group of two, and X, Y and Z the S field. The card data string is the
    // format letter, one character for the group, then X as its third. For the reader each
    // position counts, so the letter is 1, A is 2, B is 3 and X is 4: the start 003 has to go out
    // as 4.
    rig.deck("A . raw=ABXYZ");
    rig.tool.SendCommandLine("/ ");
    ASSERT_EQ(rig.reply(), QByteArray("OK"));
    rig.sent();
    // Position 3 of the card data string is field position 3 once the group of two counts as one.
    rig.tool.SendCommandLine("003  ");
    EXPECT_TRUE(rig.sent().contains(bytes({34, 4, 2})));
}

TEST(Barcode, OverTheLink)
{
    struct Case {
        const char *card;
        QByteArray code;
        QByteArray digits;
    };
    // The code and the digits are separate results: a bad check gives 03 but still hands out the
    // digits, so a caller must look at the code first. A card without a barcode gives 01 and no
    // digits.
    const Case cases[] = {
        {"A 1234 barcode=1234", "OK", "1234"},
        {"A 1234 barcode=20240102 dir=2", "OK", "20240102"},
        {"A 1234 barcode=555666777888999000 blur=0.4 noise=2", "OK", "555666777888999000"},
        {"A 1234 barcode=1234 badcheck", "03", "1234"},
        {"A 1234", "01", ""},
    };
    for (const Case &c : cases) {
        Rig rig;
        program(rig);
        rig.deck(c.card);
        // The barcode belongs to the last card, so one has to be read first; the leading A shows
        // that card data came back and not a status.
        ASSERT_EQ(rig.readCard().left(1), QByteArray("A")) << c.card;
        EXPECT_EQ(rig.tool.DecodeBarcode(), c.code) << c.card;
        EXPECT_EQ(rig.tool.BarcodeDigits(), c.digits) << c.card;
        EXPECT_TRUE(rig.reports.isEmpty()) << c.card;
    }
    Rig rig;
    rig.link.setBudgetUnitMicros(1);
    rig.dev.setSilent(true);
    EXPECT_EQ(rig.tool.DecodeBarcode(), QByteArray("08"));
}

TEST(Barcode, SimulatedCurvesDecodeAndNeverLie)
{
    // A fixed seed: mt19937 gives the same numbers on each platform, so the limits at the end are
    // checked against the same hundred barcodes in each run.
    std::mt19937 rng(5);
    int clean = 0, ok = 0, wrong = 0;
    const int cards = 100;
    for (int k = 0; k < cards; ++k) {
        QByteArray digits;
        // 3 to 10 pairs, so 6 to 20 digits and always an even number.
        const int pairs = 3 + int(rng() % 8);
        for (int i = 0; i < 2 * pairs; ++i)
            digits.append(char('0' + rng() % 10));
        sim::PrintedBarcode printed;
        printed.digits = digits;
        // Alternates between 1 and 2, so half of the cards are read in each direction.
        printed.direction = 1 + k % 2;
        printed.seed = uint32_t(k + 1);
        auto decode = [&](const sim::PrintedBarcode &s) {
            const sim::BarcodeCurve curve = sim::renderBarcode(s);
            omr::CurveHeader h{curve.flag, curve.direction, curve.P,          curve.Q,
                               curve.R,    curve.S,         curve.symbolCount};
            std::vector<int> samples;
            // decodeCurve takes samples at twice the simulator's scale; doubled bytes can pass
            // 255, hence the vector of int.
            for (uint8_t v : curve.samples)
                samples.push_back(2 * v);
            return omr::decodeCurve(h, samples);
        };
        printed.blur = 0.3;
        printed.noise = 0;
        const omr::BarcodeResult r0 = decode(printed);
        // Adds 1 only if the code is OK and the digits match as well.
        clean += r0.code == "OK" && omr::barcodeDigits(r0.values) == digits;
        // A realistic reader: blur of 0.3 module, noise of 2.5 % of the contrast.
        printed.blur = 0.3;
        printed.noise = 2.5;
        const omr::BarcodeResult r = decode(printed);
        // Only accepted results can count as wrong. A noisy curve may be refused, and the limits
        // allow that for one card in 100, but an accepted one must have the right digits.
        if (r.code == "OK") {
            ++ok;
            wrong += omr::barcodeDigits(r.values) != digits;
        }
    }
    EXPECT_EQ(clean, cards);
    EXPECT_GE(ok, 99);
    EXPECT_EQ(wrong, 0);
}
