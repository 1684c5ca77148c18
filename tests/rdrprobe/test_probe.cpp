// The library test loop over a scripted library.
#include "rdrprobe/probe.h"
#include "scriptedlibrary.h"
#include "textcodec/textcodec.h"
#include "ui/scriptedprompter.h"

#include <gtest/gtest.h>

using namespace rdrprobe;

namespace {

// Runs the probe's read loop against a scripted library and checks three things: the lines it
// lists, the messages it gives and the commands it sends. The helper run collects lines and
// messages through the probe's two callbacks and returns them with the result of runTest. The
// library object stays with the test, so its logs and load counters can be checked after the run.
struct Outcome {
    bool done = false;
    QStringList lines;
    QStringList messages;
};

Outcome run(ScriptedLibrary &library)
{
    Outcome r;
    Probe probe(library);
    Probe::Output out;
    out.appendLine = [&](const QString &line) { r.lines << line; };
    out.message = [&](const QString &text) { r.messages << text; };
    r.done = probe.runTest(out);
    return r;
}

// The status keeps its default "OK". Leaving out the barcode makes the library answer "01" when
// asked whether there is one.
ScriptedCard card(const char *data, std::optional<QByteArray> barcode = {})
{
    ScriptedCard c;
    c.data = data;
    c.barcode = barcode;
    return c;
}

} // namespace

TEST(Probe, CardsWithBarcodesThenAnEmptyHopper)
{
    ScriptedLibrary lib;
    lib.cards = {card("A0101.AB", "0000000001"), card("A0102CD.", "0000000002"),
                 card("B0103..E", "0000000003")};
    const Outcome r = run(lib);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.lines,
              (QStringList{"A0101.AB", "0000000001", "A0102CD.", "0000000002", "B0103..E", "0000000003"}));
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("无纸！")});
    // The text after << is evaluated only when the check fails, so first() is not called on an
    // empty list.
    EXPECT_TRUE(lib.cutShort.isEmpty()) << lib.cutShort.first().toStdString();
    EXPECT_EQ(lib.loads, 1);
    EXPECT_EQ(lib.unloads, 1);
    // Stops the test before the indexing below could run past the end of the list.
    ASSERT_GE(lib.sent.size(), 3);
    EXPECT_EQ(lib.sent[0], "S def.fom");
    EXPECT_EQ(lib.sent[1], "/ ");
    // The spaces are room for the answer, since a reply is cut to the length of the text sent in.
    // This request has room for 203 bytes.
    EXPECT_EQ(lib.sent[2], "001" + QByteArray(200, ' '));
    // One format command, a feed and a data request for each of three cards, and the last feed
    // that finds the hopper empty: 8 in all.
    EXPECT_EQ(lib.sent.size(), 1 + 3 * 2 + 1); // no "-/" after a card
}

TEST(Probe, CardWithoutBarcodeAddsItsDataOnly)
{
    ScriptedLibrary lib;
    lib.cards = {card("A0201"), card("A0202", "42")};
    const Outcome r = run(lib);
    EXPECT_EQ(r.lines, (QStringList{"A0201", "A0202", "42"}));
}

TEST(Probe, LongRepliesFitTheBuffer)
{
    // A long card data string and a barcode value longer than the status before it.
    ScriptedLibrary lib;
    // 191 characters, which still fit in the 203 bytes of the data request.
    const QByteArray data = "A" + QByteArray(190, 'C');
    // A buffer still holding a two-character status would cut this barcode to "12", so the probe
    // has to make room again before it asks for the value.
    lib.cards = {card(data.constData(), "12345678901234567890")};
    const Outcome r = run(lib);
    EXPECT_TRUE(lib.cutShort.isEmpty()) << lib.cutShort.first().toStdString();
    EXPECT_EQ(r.lines, (QStringList{QString::fromLatin1(data), "12345678901234567890"}));
}

TEST(Probe, CardDataIsShownFromGbk)
{
    ScriptedLibrary lib;
    // In GBK the two Chinese characters take two bytes each, so the card holds 9 bytes that must
    // become 7 characters again.
    lib.cards = {card(textcodec::toGbk(QStringLiteral("A张三0301")).constData())};
    EXPECT_EQ(run(lib).lines, QStringList{QStringLiteral("A张三0301")});
}

TEST(Probe, StatusEndsTheLoopWithItsMessage)
{
    const struct {
        QByteArray status;
        const char *message;
    } cases[] = {
        {"73", "卡纸(头白)！"}, {"74", "卡纸（黑）！"},   {"04", "格式标志错！"},
        {"08", "通讯错 ！"},    {"01", "无格式错！"},     {"21", "同步框数错或卡纸！"},
        {"12", "12"},           {"80", "EEPROM写入错！"}, {"xy", "xy"},
    };
    for (const auto &c : cases) {
        ScriptedLibrary lib;
        ScriptedCard bad;
        bad.status = c.status;
        // The bad card sits between two good ones: the first must still be listed, and the third
        // must not be reached.
        lib.cards = {card("A1", "7"), bad, card("A3")};
        const Outcome r = run(lib);
        EXPECT_EQ(r.lines, (QStringList{"A1", "7"})) << c.status.constData();
        EXPECT_EQ(r.messages, QStringList{QString::fromUtf8(c.message)}) << c.status.constData();
    }
}

TEST(Probe, StatusMessagesOutsideTheReaderReplies)
{
    // 100 has a text of its own, while 255 and 0 have none and come back as digits.
    EXPECT_EQ(statusMessage(100), QStringLiteral("OK"));
    EXPECT_EQ(statusMessage(255), QStringLiteral("255"));
    EXPECT_EQ(statusMessage(0), QStringLiteral("0"));
    // readerio's own code for a port that does not take space parity.
    EXPECT_EQ(statusMessage(90),
              QStringLiteral("串口不支持空校验，未联机，请换用支持空校验的串口或USB转串口线！"));
}

TEST(Probe, FormatLibraryNotSentIsShownAndReadingGoesOn)
{
    ScriptedLibrary lib;
    lib.formatFails = true;
    lib.cards = {card("A1")};
    const Outcome r = run(lib);
    // The order matters: the format message comes first, then the one that ends the loop. A failed
    // format command is reported but does not stop the reading.
    EXPECT_EQ(r.messages, (QStringList{QStringLiteral("格式库未正确传送！"), QStringLiteral("无纸！")}));
    EXPECT_EQ(r.lines, QStringList{"A1"});
}

TEST(Probe, NothingIsDoneWithoutTheLibraryOrItsEntryPoints)
{
    ScriptedLibrary absent;
    absent.loadable = false;
    absent.cards = {card("A1")};
    Outcome r = run(absent);
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(absent.sent.isEmpty());

    ScriptedLibrary partial;
    // The other four names resolve, yet nothing may be sent: the probe needs all five entry points
    // before its first command.
    partial.missing = {"TmOmrGetValue"};
    r = run(partial);
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(partial.sent.isEmpty());
    EXPECT_TRUE(r.messages.isEmpty());
    // If the library was loaded to look up the names, it must be released again on this early way
    // out.
    EXPECT_EQ(partial.unloads, partial.loads);
}

TEST(Probe, VersionIsCutToEightCharacters)
{
    const struct {
        QByteArray version;
        // The cases are one shorter than the limit, one longer and one of exactly eight
        // characters, which must stay whole.
        const char *shown;
    } cases[] = {{"1.23", "1.23"}, {"V2.0.1-beta", "V2.0.1-b"}, {"12345678", "12345678"}};
    for (const auto &c : cases) {
        ScriptedLibrary lib;
        lib.version = c.version;
        QString version = QStringLiteral("old");
        EXPECT_TRUE(Probe(lib).readVersion(&version));
        EXPECT_EQ(version, QString::fromLatin1(c.shown));
        EXPECT_EQ(lib.loads, 1);
        EXPECT_EQ(lib.unloads, 1);
    }
    ScriptedLibrary absent;
    absent.loadable = false;
    QString version = QStringLiteral("old");
    EXPECT_FALSE(Probe(absent).readVersion(&version));
    // A failed read leaves the caller's string untouched.
    EXPECT_EQ(version, QStringLiteral("old"));
}

// Every status the tool can show is the reader's message in Chinese (100 is "OK" as the reader
// says it; a number without a message is shown as the number).
TEST(ProbeMessages, EveryStatusSpeaksChinese)
{
    // Covers each value a single byte can hold, with or without a message of its own.
    for (int n = 0; n < 256; ++n)
        EXPECT_TRUE(ui::englishWords(rdrprobe::statusMessage(n)).isEmpty()) << rdrprobe::statusMessage(n).toStdString();
}
