// The reader state machine against a strict byte-level host.
#include "fakehost.h"
#include "omrlink/omrtables.h"
#include "simulator/readerdevice.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

using sim::Card;
using sim::ReaderDevice;

namespace {

// Programs format A as the link sends it: B, "+ 1", "T A 1 2", one row line, then three fields:
// an 8-digit exam number (type B), 3 subjective digits (type R) and 5 answers (type M).
void programFormat(FakeHost &h, char letter = 'A', int codeSetNumber = 1)
{
    // Command 16 answers with a byte that must be echoed, unlike the commands after it, which only
    // answer their parameters. A failed ASSERT leaves this helper but not the calling test.
    h.send(16);
    ASSERT_TRUE(h.echoed());
    h.send(20);
    ASSERT_TRUE(h.param(letter) && h.param(1) && h.param(2));
    // The code set goes to the format chosen by the last command 20, so 18 has to come after it.
    // The number is sent less one: set 2 travels as 1.
    h.send(18);
    ASSERT_TRUE(h.param(codeSetNumber - 1) && h.param(46));
    h.send(19); // D 1 "A B C D E"
    ASSERT_TRUE(h.param(1) && h.param(9));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(h.param(1 + 2 * i) && h.param('A' + i));
    // Columns start at 1, so a 0 can end the list.
    ASSERT_TRUE(h.param(0));
    // The parameters are start row, start channel, number of positions, row line and type byte.
    // The three calls below add 8 + 3 + 5 = 16 positions.
    auto field = [&](int m, int type) {
        h.send(23);
        ASSERT_TRUE(h.param(1) && h.param(2) && h.param(m) && h.param(1) && h.param(type));
    };
    field(8, 8); // B
    field(3, 4); // R
    field(5, 4); // M
    EXPECT_TRUE(h.pending().isEmpty());
}

// Status 100 is a card fed without fault. The paper letter keeps its default, which the header
// test below reads back as "A".
Card card(QByteArray fields, int status = 100)
{
    Card c;
    c.fields = fields;
    c.status = status;
    return c;
}

} // namespace

// Comparing the whole pending output also proves that no second byte follows the answer.
TEST(ReaderDevice, ProbeAnswersAaAndNothingElse)
{
    ReaderDevice dev;
    FakeHost h(dev);
    h.send(0x55);
    EXPECT_EQ(h.pending(), QByteArray(1, char(0xAA)));
}

TEST(ReaderDevice, NextByteOnlyAfterTheEcho)
{
    ReaderDevice dev;
    // The two tables use separate ranges, 0 to 39 and 200 to 239, so a byte in the reply shows
    // both its table and its index.
    std::array<uint8_t, 40> single{}, none{};
    for (int i = 0; i < 40; ++i) {
        single[i] = uint8_t(i);
        none[i] = uint8_t(200 + i);
    }
    dev.setStoredLevels(single, none);
    FakeHost h(dev);
    h.send(12);
    ASSERT_EQ(h.pending().size(), 1);
    // Echoing the ready byte releases the first level byte; from then on each echoed() call takes
    // one byte and thereby triggers the next.
    ASSERT_TRUE(h.echoed());
    QByteArray got;
    for (int i = 0; i < 90; ++i) {
        ASSERT_EQ(h.pending().size(), 1) << "byte " << i;
        got.append(char(*h.echoed()));
    }
    EXPECT_TRUE(h.pending().isEmpty());
    // The 90 bytes are 10 leading ones, then 40 of single, then 40 of none. Index 10 is single[0],
    // 49 is single[39], 50 is none[0] and 89 is none[39].
    EXPECT_EQ(uint8_t(got[10]), 0);
    EXPECT_EQ(uint8_t(got[49]), 39);
    EXPECT_EQ(uint8_t(got[50]), 200);
    EXPECT_EQ(uint8_t(got[89]), 239);
    EXPECT_TRUE(dev.protocolErrors().isEmpty());
}

TEST(ReaderDevice, StatusOfEachCardThenEmptyHopper)
{
    ReaderDevice dev;
    dev.loadCards({card("1", 100), card("2", 3), card("3", 7), card("4", 73)});
    FakeHost h(dev);
    // The two extra starts check that an empty hopper keeps answering 16 instead of giving it
    // once.
    for (int expected : {100, 3, 7, 73, 16, 16}) {
        h.send(24);
        EXPECT_TRUE(h.pending().isEmpty());
        EXPECT_EQ(h.status(), expected);
    }
    // Faulty cards count as fed, starts on an empty hopper do not.
    EXPECT_EQ(dev.cardsFed(), 4);
}

TEST(ReaderDevice, FormatBytesBuildTheFieldTable)
{
    ReaderDevice dev;
    FakeHost h(dev);
    // Letter C selects format index 2, so the table must appear there and leave index 0 empty, as
    // the last check confirms.
    programFormat(h, 'C', 2);
    const sim::Format &f = dev.format(2);
    EXPECT_EQ(f.codeSet, 1);
    // 8 + 3 + 5 positions. Index 8 is the first one of the second field, which is why its type
    // differs from index 0.
    ASSERT_EQ(f.positions.size(), 16u);
    EXPECT_EQ(f.positions[0].typeBits, 8);
    EXPECT_EQ(f.positions[8].typeBits, 4);
    // Counts the marks sent for the row line, not its width of 9 characters.
    EXPECT_EQ(dev.rowMarks(1), 5);
    EXPECT_TRUE(dev.format(0).positions.empty());
}

TEST(ReaderDevice, EveryFormatLineTakesItsParametersAndEndsIdle)
{
    // Command byte (no answer), then each parameter answered with exactly one byte; after the
    // last one the reader is back at its command loop (a probe gets 0xAA, nothing else is owed).
    struct Line {
        // Used in failure messages only. The bytes beside it are what is sent, so the conversion
        // from text to bytes is not tested here.
        const char *text;
        std::vector<int> bytes;
    };
    const std::vector<Line> lines{
        {"G 14 28 7 0", {17, 16, 32, 8, 0}},
        {"V 3", {38, 1, 3}},
        {"W 4", {38, 2, 4}},
        {"H 5", {38, 3, 5}},
        {"I 200", {38, 4, 145}},
        {"K 1000", {38, 5, 125}},
        {"J 300", {38, 6, 45}},
        {"* 5 0.42 10", {28, 5, 42, 10}},
        {"+ 2 *", {18, 1, 46}},
        {"D 3 A B C", {19, 3, 5, 1, 'A', 3, 'B', 5, 'C', 0}},
        {"T B 40 2", {20, 'B', 40, 2}},
        {"M 40 10 5", {21, 40, 10, 5}},
        {"L 90 38 30", {22, 90, 38, 30}},
        {"F 1 2 D S 1 8 R", {23, 1, 2, 8, 1, 48 + 0 + 1}},
    };
    ReaderDevice dev;
    FakeHost h(dev);
    h.send(16); // B
    ASSERT_TRUE(h.echoed());
    for (const Line &l : lines) {
        h.send(l.bytes[0]);
        EXPECT_TRUE(h.pending().isEmpty()) << l.text;
        for (size_t i = 1; i < l.bytes.size(); ++i) {
            h.send(l.bytes[i]);
            EXPECT_EQ(h.pending().size(), 1) << l.text << " parameter " << i;
            // Parameter answers are dropped without an echo, since the reader does not wait for
            // one.
            h.inbox.clear();
        }
        // The probe shows that the line took exactly its parameters: a reader still waiting for
        // one would swallow 0x55 as its value.
        h.send(0x55);
        EXPECT_EQ(h.pending(), QByteArray(1, char(0xAA))) << l.text;
        h.inbox.clear();
    }
    EXPECT_TRUE(dev.protocolErrors().isEmpty()) << dev.protocolErrors().join(", ").toStdString();
    EXPECT_EQ(dev.rowMarks(3), 3);
    EXPECT_EQ(dev.sampledChannel(), 5);
    const sim::Format &b = dev.format(1);
    EXPECT_EQ(b.codeSet, 0); // "+ 2" came before "T B": it set format A
    EXPECT_EQ(dev.format(0).codeSet, 1);
    // The "F" line came after "T B", so its 8 positions belong to format B.
    ASSERT_EQ(b.positions.size(), 8u);
    EXPECT_EQ(b.positions[0].row, 1);
    // The last byte of an "F" line packs three values. 49 splits into 49 >> 4 = 3 for stepDir, 49
    // & 12 = 0 for typeBits and 49 & 3 = 1 for markDir.
    EXPECT_EQ(b.positions[0].typeBits, 0);
    EXPECT_EQ(b.positions[7].stepDir, 3);
    EXPECT_EQ(b.positions[7].markDir, 1);
}

TEST(ReaderDevice, CardDataHeaderAndChunkedBlocks)
{
    ReaderDevice dev;
    FakeHost h(dev);
    programFormat(h);
    dev.loadCard(card("12345678087ABHF."));
    h.send(24);
    ASSERT_EQ(h.status(), 100);

    // Start positions count from 1, and position 1 is the paper letter, so a request for one byte
    // there returns just the letter.
    auto header = h.dataRequest(1, 1);
    ASSERT_TRUE(header);
    EXPECT_EQ(*header, "A");

    // The digits of the R field come back as the code-set letters that carry their values.
    const QByteArray raw = "A12345678.DGABHF.";
    struct Case {
        int count;
        std::vector<int> blocks;
    };
    // A transfer ends with a block of count % 20 bytes even when that is 0, and the empty block is
    // acknowledged too: 40 gives 20, 20 and 0. Leaving that acknowledgement out would put the two
    // sides out of step.
    for (const Case &c : {Case{45, {20, 20, 5}}, Case{40, {20, 20, 0}}, Case{0, {0}}, Case{17, {17}}}) {
        std::vector<int> sizes;
        // Spelled out instead of calling dataRequest, because the block sizes are wanted as well.
        h.send(34);
        ASSERT_TRUE(h.param(1));
        h.send(c.count);
        ASSERT_EQ(h.echoed(), c.count);
        auto data = h.chunked(c.count, &sizes);
        ASSERT_TRUE(data) << c.count;
        EXPECT_EQ(sizes, c.blocks);
        // The card has 17 raw bytes, so longer requests are filled up with dots: a count of 45
        // gets 28 of them.
        EXPECT_EQ(*data, (raw + QByteArray(60, '.')).left(c.count));
        EXPECT_TRUE(h.pending().isEmpty());
    }
    EXPECT_TRUE(dev.protocolErrors().isEmpty()) << dev.protocolErrors().join(", ").toStdString();
}

TEST(ReaderDevice, SecondBlockOfALongRequestStartsAtRawIndex254)
{
    ReaderDevice dev;
    FakeHost h(dev);
    // 300 fields and the letter make 301 raw bytes, more than one request can ask for, as the
    // count is a single byte. No format is programmed, so the fields come back unchanged.
    QByteArray fields;
    for (int i = 0; i < 300; ++i)
        fields.append(char('A' + i % 5));
    Card c = card(fields);
    c.paper = 'B';
    dev.loadCard(c);
    h.send(24);
    ASSERT_EQ(h.status(), 100);
    auto first = h.dataRequest(1, 255);
    // Start position 255 is raw index 254. The first request covered 0 to 254, so that one byte
    // arrives in both replies.
    auto second = h.dataRequest(255, 46);
    ASSERT_TRUE(first && second);
    const QByteArray raw = "B" + fields;
    EXPECT_EQ(*first, raw.left(255));
    EXPECT_EQ(*second, raw.mid(254, 46));
}

TEST(ReaderDevice, EncodeFieldsInvertsTheHostDecoding)
{
    sim::Format f;
    // The first number of each position is its type: two of type 8, three of type 4 and one of
    // type 0. Only the type 4 positions turn digits into code-set letters.
    f.positions = {{8, 1, 2}, {8, 1, 2}, {4, 2, 3}, {4, 2, 3}, {4, 2, 3}, {0, 3, 1}};
    struct Case {
        int codeSet;
        QByteArray fields, raw;
    };
    // Fields shorter than the six positions are filled up with dots. In the set 2 case 3, 4 and 5
    // become C, D and E, and the seventh character has no position and is kept.
    for (const Case &c : {
             Case{0, "09357A", "09HPGA"}, // set 0: 3 is H, 5 is P, 7 is G
             Case{0, "0>3..>", "0>H..>"},
             Case{1, "..9BC", "..GBC."},    // set 1: 9 is G; letters pass through
             Case{2, "1234567", "12CDE67"}, // beyond the table the deck characters stay
             Case{0, "", "......"},
         }) {
        f.codeSet = c.codeSet;
        EXPECT_EQ(sim::encodeFields(f, c.fields), c.raw) << c.fields.constData();
    }
}

TEST(ReaderDevice, SilenceMidTransferThenNextCardServes)
{
    ReaderDevice dev;
    FakeHost h(dev);
    Card c = card("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Ready byte, status, header ack, count, letter, data ack, count, then 5 data bytes.
    c.silenceAfter = 12;
    dev.loadCards({c, card("XYZ")});
    h.send(24);
    ASSERT_EQ(h.status(), 100);
    ASSERT_TRUE(h.dataRequest(1, 1));
    // The request is for the letter and 26 fields. The first block wants 20 bytes and finds 5, so
    // it fails and leaves them in the inbox.
    EXPECT_FALSE(h.dataRequest(1, 27));
    EXPECT_EQ(h.pending(), "AABCD");
    h.inbox.clear();
    // The next start ends the silence and moves on to the second card; the rest of the first is
    // gone.
    h.send(24);
    EXPECT_EQ(h.status(), 100);
    EXPECT_EQ(h.dataRequest(1, 4), "AXYZ");
}

TEST(ReaderDevice, SilentCardEndsAtAProbeOrAnIdleSpell)
{
    for (bool probe : {true, false}) {
        ReaderDevice dev;
        FakeHost h(dev);
        Card c = card("1");
        // With 0 the reader goes quiet before its first answer, so even the ready byte of the
        // status query is missing.
        c.silenceAfter = 0;
        dev.loadCard(c);
        h.send(24);
        EXPECT_FALSE(h.status()); // the status query goes unanswered ("08")
        // The silence covers other commands too, not just the exchange it began in.
        h.send(12);
        EXPECT_TRUE(h.pending().isEmpty());
        if (probe) {
            h.send(0x55);
            EXPECT_EQ(h.pending(), QByteArray(1, char(0xAA)));
        } else {
            dev.idleTimeout();
            h.send(12); // any command is answered again
            EXPECT_EQ(h.pending().size(), 1);
            // Command 12 has just opened a level transfer whose first byte is not echoed; this
            // drops it before the next start.
            dev.idleTimeout();
        }
        h.inbox.clear();
        h.send(24);
        // The silent card was used up although the host got no status for it, so the hopper is now
        // empty.
        EXPECT_EQ(h.status(), 16);
    }
}

TEST(ReaderDevice, WrongByteCountBreaksTheExactBlockWait)
{
    for (int delta : {+1, -1}) {
        ReaderDevice dev;
        FakeHost h(dev);
        Card c = card("1234567890");
        c.countDelta = delta;
        dev.loadCard(c);
        h.send(24);
        ASSERT_EQ(h.status(), 100);
        EXPECT_EQ(h.dataRequest(1, 1), "A"); // the header is honest
        // The request is for 11 bytes, the letter and ten digits. The host waits for exactly the
        // announced number, so one byte too many fails just as one too few does.
        EXPECT_FALSE(h.dataRequest(1, 11)) << delta;
    }
}

TEST(ReaderDevice, AbandonedTransferGivesWayToTheNextCommand)
{
    ReaderDevice dev;
    FakeHost h(dev);
    dev.loadCard(card("1"));
    h.send(12);
    // This echo brings the first level byte, which then stays unanswered.
    ASSERT_TRUE(h.echoed());
    // The host times out and starts a card instead of echoing the level byte.
    h.inbox.clear();
    h.send(24);
    EXPECT_EQ(h.status(), 100);
    // The device gives way but records that a command came where an echo was due.
    EXPECT_FALSE(dev.protocolErrors().isEmpty());
}

TEST(ReaderDevice, SerialNumberFromEepromAndSilenceAfterThree)
{
    // Reads one character per round: command 5 sets the address, 208 to 215, and command 7 fetches
    // the byte there. It returns what it has at the first missing answer, so a silent memory gives
    // a short string.
    auto readSerial = [](ReaderDevice &dev) {
        FakeHost h(dev);
        QByteArray s;
        for (int k = 1; k <= 8; ++k) {
            h.send(5);
            if (!h.echoed() || !h.param(207 + k))
                break;
            h.send(7);
            auto c = h.echoed();
            if (!c)
                break;
            s.append(char(*c));
        }
        return s;
    };
    ReaderDevice dev;
    dev.setSerial("A1B2C3D4");
    EXPECT_EQ(readSerial(dev), "A1B2C3D4");
    ReaderDevice quiet;
    quiet.setSerial("A1B2C3D4");
    quiet.setEepromSilentAfter(3);
    EXPECT_EQ(readSerial(quiet), "A1B");
}

TEST(ReaderDevice, CalibrationNeedsPaperAndStoresUnlessEepromFails)
{
    ReaderDevice dev;
    std::array<uint8_t, 40> s, n;
    s.fill(51);
    n.fill(204);
    // These are the levels a measurement would find, kept apart from the stored ones until a store
    // command copies them.
    dev.setMeasuredLevels(s, n);
    FakeHost h(dev);
    h.send(10);
    // Without paper both measuring commands answer 16, the code of an empty hopper, and send no
    // levels after it.
    EXPECT_EQ(h.echoed(), 16);
    h.send(25);
    EXPECT_EQ(h.echoed(), 16);
    EXPECT_TRUE(h.pending().isEmpty());

    dev.loadCard(card("1"));
    h.send(10);
    EXPECT_EQ(h.echoed(), 100);
    // Same layout as the stored levels of command 12: 10 leading bytes, then 40 and 40.
    auto levels = h.echoedBytes(90);
    ASSERT_TRUE(levels);
    EXPECT_EQ(uint8_t(levels->at(10)), 51);
    EXPECT_EQ(uint8_t(levels->at(50)), 204);
    // Measuring leaves the card in the hopper, so the commands that follow still find paper.
    EXPECT_EQ(dev.cardsLeft(), 1);

    dev.setEepromWriteFails(true);
    h.send(11);
    // 80 reports the failed write, and the stored levels must stay as they were. The retry below
    // answers 100 and changes them.
    EXPECT_EQ(h.echoed(), 80);
    EXPECT_NE(dev.storedSingle()[5], 51);
    dev.setEepromWriteFails(false);
    h.send(11);
    EXPECT_EQ(h.echoed(), 100);
    EXPECT_EQ(dev.storedSingle()[5], 51);

    h.send(25);
    EXPECT_EQ(h.echoed(), 100);
    // 0x33 is 51 and 0xCC is 204, one byte for each of the two measured levels.
    EXPECT_EQ(h.echoedBytes(2), QByteArray("\x33\xcc"));
    h.send(26);
    EXPECT_EQ(h.echoed(), 100);
    EXPECT_EQ(dev.storedNoPaper()[1], 204);
}

TEST(ReaderDevice, FeedTimingsStoreAndReadBack)
{
    ReaderDevice dev;
    dev.setFeedTimingBytes({100, 0, 60, 200});
    FakeHost h(dev);
    ASSERT_TRUE(h.query(10));
    // The length is given because the second byte is zero; without it the text would end after
    // 0x64.
    EXPECT_EQ(h.echoedBytes(4), QByteArray("\x64\x00\x3c\xc8", 4));

    h.send(37);
    ASSERT_TRUE(h.echoed());
    for (int v : {250, 240, 60, 1})
        ASSERT_TRUE(h.param(v));
    // After the fourth parameter the reader sends a result byte of its own: 100 when stored, 80
    // when the write failed.
    EXPECT_EQ(h.echoed(), 100);
    ASSERT_TRUE(h.query(10));
    EXPECT_EQ(h.echoedBytes(4), QByteArray("\xfa\xf0\x3c\x01", 4));

    dev.setEepromWriteFails(true);
    h.send(37);
    ASSERT_TRUE(h.echoed());
    for (int v : {1, 2, 3, 4})
        ASSERT_TRUE(h.param(v));
    EXPECT_EQ(h.echoed(), 80);
    // The first value is still the 250 stored before, so the failed write changed nothing.
    EXPECT_EQ(dev.feedTimingBytes()[0], 250);
}

TEST(ReaderDevice, SamplingTransfersHaveTheirLayouts)
{
    ReaderDevice dev;
    FakeHost h(dev);
    dev.loadCard(card("1"));
    h.send(24);
    ASSERT_EQ(h.status(), 100);

    h.send(31);
    EXPECT_TRUE(h.echoedBytes(40));
    EXPECT_TRUE(h.pending().isEmpty());

    h.send(32);
    auto rows = h.echoed();
    ASSERT_TRUE(rows && *rows > 0);
    // One byte for each row and channel, with 38 channels to a row.
    auto grey = h.echoedBytes(*rows * 38);
    ASSERT_TRUE(grey);
    for (char v : *grey)
        EXPECT_LE(uint8_t(v), 17);
    EXPECT_TRUE(h.pending().isEmpty());

    h.send(28); // "* 7 0.42 10" picks the channel
    ASSERT_TRUE(h.param(7) && h.param(42) && h.param(10));
    EXPECT_EQ(dev.sampledChannel(), 7);
    h.send(30);
    ASSERT_TRUE(h.echoedBytes(4));
    auto k = h.echoed();
    ASSERT_TRUE(k);
    for (int i = 0; i < *k; ++i) {
        // The declarators are evaluated from left to right, so a is the word sent first. It must
        // be the smaller one, since the pair gives the start and end of a mark.
        auto a = h.word(), b = h.word();
        ASSERT_TRUE(a && b);
        EXPECT_LT(*a, *b);
    }
    auto m = h.word();
    // The length m is sent once and serves both traces that follow, each with its own closing
    // block.
    ASSERT_TRUE(m);
    EXPECT_TRUE(h.chunked(*m));
    EXPECT_TRUE(h.chunked(*m));
    EXPECT_TRUE(h.pending().isEmpty());

    struct Q {
        int query;
        int bytes;
    };
    // The row count from command 32 sets the sizes below. With 28 rows, query 6 sends 648 + 30 *
    // 18 = 1188 bytes and query 7 sends 30 * 12 = 360.
    const int r = *rows;
    for (Q q : {Q{3, (*k - 1) * 16}, Q{4, 9}, Q{6, 12 * 3 * 18 + (r + 2) * 18}, Q{7, (r + 2) * 12}}) {
        ASSERT_TRUE(h.query(q.query));
        EXPECT_TRUE(h.echoedBytes(q.bytes)) << q.query;
        // echoedBytes shows that the reply is not shorter than its layout; this shows that it is
        // not longer.
        EXPECT_TRUE(h.pending().isEmpty()) << q.query;
    }
    // Unlike the queries above, this one sends the row count before its data.
    ASSERT_TRUE(h.query(5));
    EXPECT_EQ(h.echoed(), r);
    EXPECT_TRUE(h.echoedBytes((r + 2) * 20));
    EXPECT_TRUE(dev.protocolErrors().isEmpty()) << dev.protocolErrors().join(", ").toStdString();
}

// Barcode queries 13, 14, 11 and 12 over the byte protocol.
struct FetchedCurve {
    int flag = -1, dir = -1, p = 0, q = 0, r = 0, s = 0, n = 0;
    std::vector<int> samples; // host index order, doubled
};

static std::optional<FetchedCurve> fetchCurve(FakeHost &h)
{
    FetchedCurve c;
    // The queries run in the order 13, 14, 11, 12. A 0 from query 14 means no barcode, and the
    // function then gives up, as it does on a missing byte.
    if (!h.query(13) || h.echoed() != 30)
        return std::nullopt;
    if (!h.query(14) || h.echoed() == 0)
        return std::nullopt;
    if (!h.query(11))
        return std::nullopt;
    auto hdr = h.echoedBytes(11);
    if (!hdr)
        return std::nullopt;
    // The cast through uint8_t keeps bytes from 128 up positive where char is signed; the sums
    // below would come out wrong otherwise.
    auto u = [&](int i) { return int(uint8_t(hdr->at(i))); };
    c.flag = u(0);
    c.dir = u(1);
    // Low byte first: 44 and 1 give 44 + 256 = 300.
    c.p = u(2) + 256 * u(3);
    c.q = u(4) + 256 * u(5);
    c.r = u(6) + 256 * u(7);
    c.s = u(8) + 256 * u(9);
    c.n = u(10);
    const int last = c.q - c.p;
    // p and q are both included, hence one sample more than their difference. The -1 would show up
    // any index that no block fills.
    c.samples.assign(last + 1, -1);
    if (!h.query(12))
        return std::nullopt;
    // Blocks hold ten samples and the last one what remains: 25 samples come as 10, 10 and 5. A
    // multiple of ten has no empty block at the end, unlike the chunked card data.
    for (int b = 0; b * 10 <= last; ++b) {
        int size = std::min(10, last + 1 - b * 10);
        auto blk = h.block(size);
        if (!blk)
            return std::nullopt;
        for (int k = 0; k < size; ++k)
            c.samples[last - k - 10 * b] = 2 * uint8_t(blk->at(k));
    }
    return c;
}

// Threshold decoding of a clean curve: the element widths between the two reference bars.
static std::vector<int> symbolValues(const FetchedCurve &c)
{
    std::vector<int> s = c.samples;
    const int last = int(s.size()) - 1;
    // The header gives the two reference bars as r and s on the same scale as q, so q minus each
    // is its index in the samples.
    int x0 = c.q - c.s, x1 = c.q - c.r;
    if (c.dir == 2) {
        // A curve fed the other way is mirrored, and the two bars swap places with it: with last =
        // 100, bars at 10 and 80 move to 20 and 90.
        std::reverse(s.begin(), s.end());
        int ox0 = x0;
        x0 = last - x1;
        x1 = last - ox0;
    }
    // A Code 128 symbol is 11 modules wide and the stop pattern 13. From the centre of the first
    // bar to that of the last this makes 11 * n + 22 modules, where n leaves out the start symbol:
    // 55 for n = 3.
    const double module = double(x1 - x0) / (11 * c.n + 22);
    const int lo = *std::min_element(s.begin(), s.end()), hi = *std::max_element(s.begin(), s.end());
    // Dark samples are the low ones, so a bar is where the curve falls below this middle.
    const int mid = (lo + hi) / 2;
    // Walk back from the first bar's centre to its left edge, then measure runs.
    int i = x0;
    while (i > 0 && s[i - 1] < mid)
        --i;
    std::vector<int> widths;
    // Six elements for each symbol including the start, and seven for the stop pattern: 31 for n =
    // 3. The limit keeps the blank margin after the code out of the widths.
    while (i <= last && int(widths.size()) < 6 * (c.n + 1) + 7) {
        bool dark = s[i] < mid;
        int j = i;
        while (j <= last && (s[j] < mid) == dark)
            ++j;
        widths.push_back(int(std::lround((j - i) / module)));
        i = j;
    }
    std::vector<int> values;
    // Stops after n + 1 symbols, so the stop pattern is measured but not looked up.
    for (int sym = 0; sym + 6 <= int(widths.size()) && int(values.size()) < c.n + 1; sym += 6) {
        int w[6];
        for (int e = 0; e < 6; ++e)
            w[e] = widths[sym + e];
        values.push_back(omr::code128ValueOfKey(omr::code128Key(w)));
    }
    return values;
}

TEST(ReaderDevice, BarcodeCurveCarriesTheSymbolsInEitherDirection)
{
    for (int dir : {1, 2}) {
        for (bool bad : {false, true}) {
            ReaderDevice dev;
            Card c = card("1");
            sim::PrintedBarcode b;
            b.digits = "1234";
            b.direction = dir;
            // symbolValues uses one plain threshold, so the curve is drawn without blur and noise.
            b.blur = 0;
            b.noise = 0;
            b.badCheck = bad;
            c.barcode = b;
            dev.loadCard(c);
            FakeHost h(dev);
            h.send(24);
            ASSERT_EQ(h.status(), 100);
            auto curve = fetchCurve(h);
            ASSERT_TRUE(curve) << dir;
            EXPECT_EQ(curve->flag, 1);
            EXPECT_EQ(curve->dir, dir);
            // Two digit pairs and the check symbol; the start symbol is not counted.
            EXPECT_EQ(curve->n, 3);
            EXPECT_LE(curve->q - curve->p, 999);
            // 105 starts code set C, which holds two digits per symbol. The check is (105 + 1 * 12
            // + 2 * 34) % 103 = 82, and badCheck prints the next value, 83.
            std::vector<int> want{105, 12, 34, bad ? 83 : 82};
            EXPECT_EQ(symbolValues(*curve), want) << "dir " << dir;
            EXPECT_TRUE(h.pending().isEmpty());
        }
    }
}

TEST(ReaderDevice, NoBarcodeAnswersZeroToQuery14)
{
    ReaderDevice dev;
    dev.loadCard(card("1"));
    FakeHost h(dev);
    h.send(24);
    ASSERT_EQ(h.status(), 100);
    ASSERT_TRUE(h.query(13));
    // Query 13 answers 30 with or without a barcode; it is query 14 that tells the two apart.
    EXPECT_EQ(h.echoed(), 30);
    ASSERT_TRUE(h.query(14));
    EXPECT_EQ(h.echoed(), 0);
}

TEST(ReaderDevice, FeedTimeComesAsADelayAfterTheStart)
{
    ReaderDevice dev;
    dev.setFeedMs(150);
    dev.loadCard(card("1"));
    // The bytes go straight to the device, because FakeHost collects plain output and would lose
    // the delay.
    dev.receiveByte(24);
    dev.receiveByte(33);
    auto out = dev.takeTimedOutput();
    ASSERT_EQ(out.size(), 1u);
    // The device does not wait by itself: the ready byte is there at once, marked with the feed
    // time that the caller has to let pass.
    EXPECT_EQ(out[0].delayMs, 150);
    EXPECT_EQ(out[0].bytes, QByteArray(1, char(1)));
}

TEST(ReaderDevice, GarbageNeverWedgesTheDevice)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        ReaderDevice dev;
        dev.loadCards({card("1234"), card("5678")});
        for (int i = 0; i < 2000; ++i) {
            dev.receiveByte(uint8_t(rng()));
            QByteArray out = dev.takeOutput();
            // A host that echoes what it gets keeps every exchange moving.
            if (!out.isEmpty() && rng() % 2)
                dev.receive(out.right(1));
        }
        // Ends a half-finished exchange, which could otherwise take the probe for a parameter. The
        // leftover output is then drained, so that only the probe's answer is pending.
        dev.idleTimeout();
        dev.takeOutput();
        FakeHost h(dev);
        h.send(0x55);
        EXPECT_EQ(h.pending(), QByteArray(1, char(0xAA))) << round;
    }
}

TEST(ReaderDevice, GreyTableShowsTheCardsMarksWhereTheFormatPutsThem)
{
    ReaderDevice dev;
    FakeHost h(dev);
    h.send(16);
    ASSERT_TRUE(h.echoed());
    // The last two numbers are channels and rows, which give the grey table its 28 rows of 38.
    h.send(22); // L 90 38 28
    ASSERT_TRUE(h.param(90) && h.param(38) && h.param(28));
    // Sends a row line as its characters with their columns counted from 1. Spaces are skipped but
    // still count towards the length.
    auto rowLine = [&](int n, const QByteArray &text) {
        h.send(19);
        ASSERT_TRUE(h.param(n) && h.param(int(text.size())));
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] != ' ') {
                ASSERT_TRUE(h.param(i + 1) && h.param(text[i]));
            }
        }
        ASSERT_TRUE(h.param(0));
    };
    rowLine(1, "0123456789");
    rowLine(2, "ABCD");
    h.send(20);
    ASSERT_TRUE(h.param('A') && h.param(40) && h.param(1));
    h.send(23); // F 001 02 D S 01 02 R: digits down a column, columns to the right
    ASSERT_TRUE(h.param(1) && h.param(2) && h.param(2) && h.param(1) && h.param(48 + 0 + 1));
    h.send(23); // F 012 02 R M 02 03 D: options to the right, questions down
    // 16 + 4 + 3 is step direction 1 (down), type 4 and mark direction 3 (right), the reverse of
    // the digit field above.
    ASSERT_TRUE(h.param(12) && h.param(2) && h.param(3) && h.param(2) && h.param(16 + 4 + 3));
    dev.loadCard(card("31AF>"));
    h.send(24);
    ASSERT_EQ(h.status(), 100);

    std::set<std::pair<int, int>> marked;
    auto table = dev.greyTable();
    ASSERT_EQ(table.size(), 28u);
    // Grey values go up to 17 and 13 or more is taken as a mark. Adding 1 turns the indices into
    // the card's own row and channel numbers.
    for (int r = 0; r < 28; ++r)
        for (int c = 0; c < 38; ++c)
            if (table[r][c] >= 13)
                marked.insert({r + 1, c + 1});
    // (row, channel): digit 3 and digit 1, then A, B+C ("F" in code set 0) and two marks for ">".
    const std::set<std::pair<int, int>> want{{4, 2}, {2, 3}, {12, 2}, {13, 3}, {13, 4}, {14, 2}, {14, 3}};
    EXPECT_EQ(marked, want);

    // The grey table and the sync-mark count of the curve transfer follow the "L" line.
    h.send(32);
    EXPECT_EQ(h.echoed(), 28);
    ASSERT_TRUE(h.echoedBytes(28 * 38));
    h.send(30);
    ASSERT_TRUE(h.echoedBytes(4));
    EXPECT_EQ(h.echoed(), 28);
    // The rest of the curve transfer is not needed, so it is abandoned here before the next
    // command goes out.
    h.inbox.clear();
    dev.idleTimeout();

    // The grey page sends only "B" and "L 90 38 30" before its card: the marks stay where the
    // last library put them, and the channel curve of "* 3" dips at rows 2, 13 and 14.
    dev.loadCard(card("31AF>"));
    h.send(16);
    ASSERT_TRUE(h.echoed());
    h.send(22);
    ASSERT_TRUE(h.param(90) && h.param(38) && h.param(30));
    h.send(28);
    ASSERT_TRUE(h.param(3) && h.param(42) && h.param(10));
    h.send(24);
    ASSERT_EQ(h.status(), 100);
    marked.clear();
    table = dev.greyTable();
    // The new "L" line changes the size of the table but not the place of the marks.
    ASSERT_EQ(table.size(), 30u);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 38; ++c)
            if (table[r][c] >= 13)
                marked.insert({r + 1, c + 1});
    EXPECT_EQ(marked, want);
    h.send(30);
    const auto levels = h.echoedBytes(4);
    ASSERT_TRUE(levels);
    ASSERT_EQ(h.echoed(), 30);
    std::vector<std::pair<int, int>> syncMarks;
    for (int k = 0; k < 30; ++k) {
        auto a = h.word(), b = h.word();
        ASSERT_TRUE(a && b);
        // Start and end of each row's sync mark, as sample indices into the two traces.
        syncMarks.push_back({*a, *b});
    }
    auto m = h.word();
    ASSERT_TRUE(m);
    // The first trace has to be taken, with its acknowledgements, before the one of the chosen
    // channel comes.
    ASSERT_TRUE(h.chunked(*m));
    auto chan = h.chunked(*m);
    ASSERT_TRUE(chan);
    const int low = uint8_t(levels->at(0)), high = uint8_t(levels->at(1));
    std::vector<int> darkRows;
    for (int k = 0; k < 30; ++k) {
        // The row is sampled at the centre of its sync mark, away from the edges.
        const int middle = (syncMarks[k].first + syncMarks[k].second) / 2;
        const int v = uint8_t(chan->at(middle));
        if (v < low)
            darkRows.push_back(k + 1);
        else
            EXPECT_GT(v, high) << k;
    }
    // These are the rows that hold channel 3 in the set above: (2, 3), (13, 3) and (14, 3).
    EXPECT_EQ(darkRows, (std::vector<int>{2, 13, 14}));
}

TEST(ReaderDevice, RowLineLongerThanTheMaskMarksOnlyTheMasksBits)
{
    // Forty marks down the card on one row line: bit 0 of "A" must not come back as mark 32.
    ReaderDevice dev;
    FakeHost h(dev);
    h.send(16);
    ASSERT_TRUE(h.echoed());
    h.send(22); // L 90 38 60
    // With 60 rows the whole line of 40 marks from row 2 to 41 fits, so a stray mark would show in
    // the table.
    ASSERT_TRUE(h.param(90) && h.param(38) && h.param(60));
    h.send(19);
    ASSERT_TRUE(h.param(1) && h.param(40));
    for (int i = 1; i <= 40; ++i)
        ASSERT_TRUE(h.param(i) && h.param('a' + (i - 1) % 26));
    ASSERT_TRUE(h.param(0));
    h.send(20);
    ASSERT_TRUE(h.param('A') && h.param(40) && h.param(1));
    h.send(23); // F 002 05 R M 01 01 D
    // Mark direction 1 runs down the card: option 1 is row 2 and a repeat 32 marks further on
    // would be row 34.
    ASSERT_TRUE(h.param(2) && h.param(5) && h.param(1) && h.param(1) && h.param(16 + 4 + 1));
    dev.loadCard(card("A"));
    h.send(24);
    ASSERT_EQ(h.status(), 100);

    std::set<std::pair<int, int>> marked;
    const auto table = dev.greyTable();
    ASSERT_EQ(table.size(), 60u);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 38; ++c)
            if (table[r][c] >= 13)
                marked.insert({r + 1, c + 1});
    // One answer gives one mark, at the field's own start.
    EXPECT_EQ(marked, (std::set<std::pair<int, int>>{{2, 5}}));
}
