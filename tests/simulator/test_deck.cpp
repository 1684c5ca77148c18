// Deck files: what each line sets, and the errors a hand-written deck gets.
#include "simulator/deck.h"
#include "tempdir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <random>

using sim::Deck;

// One text feeds both halves of the parser: settings lines fill members of the Deck, card lines
// append to its cards in order. The checks below follow the text from top to bottom.
TEST(Deck, CardsFaultsAndSettings)
{
    const QByteArray text = "# demo deck\n"
                            "serial  SN004711\n"
                            "version 3.21\n"
                            "feed-ms 120\n"
                            "timing-bytes 100 0 60 200\n"
                            "stored-levels 51 204\n"
                            "eeprom-write-fails\n"
                            "barcode-noise 4\n"
                            "A 12345678.087ABCD   barcode=1234 dir=2   # trailing comment\n"
                            "B - double\n"
                            "A 1 jam\n"
                            "A 1 status=21 silence=9 count=-2\n"
                            "C . raw=ABC. barcode=99 badcheck blur=0.5 noise=0 gain=0.1 warp=0.02\n"
                            "repeat 3 A {n:4}AB barcode=00{n:2}\n";
    Deck d;
    QString err;
    ASSERT_TRUE(sim::parseDeck(text, d, &err)) << err.toStdString();
    EXPECT_EQ(d.serial, QByteArray("SN004711"));
    EXPECT_EQ(d.version, QByteArray("3.21"));
    EXPECT_EQ(d.feedMs, 120);
    // Holds a value only when the deck had a timing-bytes line, so it is asserted before the
    // dereference.
    ASSERT_TRUE(d.timingBytes);
    EXPECT_EQ((*d.timingBytes)[3], 200);
    EXPECT_EQ(d.storedLevels, std::make_pair(51, 204));
    EXPECT_TRUE(d.eepromWriteFails);

    // Five single card lines plus three from "repeat 3" make 8, so indices 5 to 7 are the repeated
    // cards. The test stops here on a wrong count because the indexing below depends on it.
    ASSERT_EQ(d.cards.size(), 8u);
    const auto &c = d.cards;
    EXPECT_EQ(c[0].paper, 'A');
    EXPECT_EQ(c[0].fields, "12345678.087ABCD");
    ASSERT_TRUE(c[0].barcode);
    EXPECT_EQ(c[0].barcode->digits, "1234");
    EXPECT_EQ(c[0].barcode->direction, 2);
    // This card gives no noise of its own, so it takes the 4 of the barcode-noise line; card 4
    // says noise=0 and overrides it.
    EXPECT_EQ(c[0].barcode->noise, 4.0);
    EXPECT_EQ(c[1].paper, 'B');
    // A lone "-" means no field data and must not come through as a dash.
    EXPECT_TRUE(c[1].fields.isEmpty());
    // The words are shorthand for status numbers: "double" sets 3 and "jam" sets 7, while
    // status=21 sets the number directly.
    EXPECT_EQ(c[1].status, 3);
    EXPECT_EQ(c[2].status, 7);
    EXPECT_EQ(c[3].status, 21);
    EXPECT_EQ(c[3].silenceAfter, 9);
    EXPECT_EQ(c[3].countDelta, -2);
    EXPECT_EQ(c[4].raw, QByteArray("ABC."));
    EXPECT_TRUE(c[4].barcode->badCheck);
    EXPECT_EQ(c[4].barcode->blur, 0.5);
    EXPECT_EQ(c[4].barcode->noise, 0.0);
    EXPECT_EQ(c[4].barcode->gain, 0.1);
    EXPECT_EQ(c[4].barcode->warp, 0.02);
    // The counter starts at 1 and is padded with zeros to its width, so {n:4} gives 0001 for the
    // first copy. The third copy's barcode 00{n:2} becomes 0003, which keeps the digit count even.
    EXPECT_EQ(c[5].fields, "0001AB");
    EXPECT_EQ(c[7].fields, "0003AB");
    EXPECT_EQ(c[7].barcode->digits, "0003");
    // Each card renders its own noise.
    EXPECT_NE(c[5].barcode->seed, c[6].barcode->seed);
}

// Each text must be refused with a message that begins as given. Only the beginning is compared,
// so the wording after it can change freely.
TEST(Deck, ErrorsNameTheLine)
{
    struct Case {
        const char *text;
        const char *error;
    };
    for (const Case &c : {
             Case{"A 1\nfoo 3\n", "line 2: unknown line"},
             Case{"a 123\n", "line 1: paper letter"},
             Case{"A\n", "line 1: card without field data"},
             Case{"A 1 barcode=123\n", "line 1: barcode needs an even number"},
             Case{"A 1 barcode=12a4\n", "line 1: barcode needs an even number"},
             Case{"A 1 dir=2\n", "line 1: barcode options without barcode"},
             Case{"A 1 status=300\n", "line 1: status must be"},
             Case{"A 1 barcode=12 warp=0.5\n", "line 1: warp must be"},
             Case{"A 1 count=0\n", "line 1: count needs"},
             Case{"A 1 sticky\n", "line 1: unknown card option"},
             Case{"\n\nserial 1234\n", "line 3: serial must be 8"},
             Case{"feed-ms -5\n", "line 1: feed-ms"},
             Case{"timing-bytes 1 2 3\n", "line 1: timing-bytes takes 4"},
             Case{"repeat 0 A 1\n", "line 1: repeat needs"},
             Case{"repeat 2 A 1 dir=3 barcode=12\n", "line 1: dir must be"},
             // Sizes no reader holds are refused before anything is allocated for them.
             Case{"repeat 1 A {n:2000000000}\n", "line 1: {n:W} takes a width"},
             Case{"repeat 100000 A {n:100000}\n", "line 1: {n:W} takes a width"},
             Case{"A 1\nrepeat 1 A {n:1002}xx\n", "line 2: a card holds at most"},
             Case{"repeat 70000 A {n:1000}\n", "line 1: the deck would hold more than 64 MB"},
         }) {
        Deck d;
        QString err;
        EXPECT_FALSE(sim::parseDeck(c.text, d, &err)) << c.text;
        EXPECT_TRUE(err.startsWith(QString::fromUtf8(c.error))) << c.text << " -> " << err.toStdString();
    }
}

namespace {

// A source that repeats one text up to a size, counting what was taken from it: a deck of any
// size without a file of that size.
class Endless : public QIODevice {
public:
    // Opens itself, because readDeck is handed a device that is ready to read.
    Endless(QByteArray pattern, qint64 size) : m_pattern(std::move(pattern)), m_size(size)
    {
        open(QIODevice::ReadOnly);
    }
    // A sequential device has no total size to ask for, so the limit has to be noticed while
    // reading.
    bool isSequential() const override { return true; }
    // Counts what QIODevice pulled, which can run ahead of what the parser consumed because
    // QIODevice buffers its reads.
    qint64 taken = 0;

protected:
    // Continues the pattern where the last call stopped: after 20 bytes of a 15-byte pattern the
    // next byte is pattern index 5. Lines therefore stay whole whatever read sizes are asked for,
    // and 0 is returned once m_size bytes are out.
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min(max, m_size - taken);
        for (qint64 i = 0; i < n; ++i)
            data[i] = m_pattern[qsizetype((taken + i) % m_pattern.size())];
        taken += n;
        return n;
    }
    // QIODevice declares this pure virtual, so it must exist; -1 refuses the write.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_pattern;
    qint64 m_size;
};

} // namespace

TEST(Deck, ALargeDeckIsRefusedAtItsLimitBeforeTheRestIsRead)
{
    // The LL suffix matters: 2 << 30 does not fit in a 32-bit int.
    constexpr qint64 kTwoGB = 2LL << 30;
    struct Case {
        const char *what;
        QByteArray pattern;
        sim::DeckLimits limits;
        const char *error;
    };
    sim::DeckLimits smallData;
    smallData.maxDeckChars = 1200; // 100 cards of 12 characters
    sim::DeckLimits fewCards;
    fewCards.maxCards = 100;
    sim::DeckLimits smallText;
    smallText.maxDeckBytes = 1 << 20;
    const Case cases[] = {
        {"2 GB of zeros, one line", QByteArray(1, '\0'), {}, "line 1: a line is longer than 64 KB"},
        {"valid cards beyond the card data", "A 1234ABCD.ABC\n", smallData,
         "line 101: the deck would hold more than 1200 bytes of card data"},
        {"cards without data beyond the card count", "A -\n", fewCards,
         "line 101: the deck would hold more than 100 cards"},
        {"a repeat beyond the card count", "repeat 1000 A -\n", fewCards,
         "line 1: the deck would hold more than 100 cards"},
        {"nothing but comments beyond the text", "# a comment\n", smallText,
         "line 87382: the deck is larger than 1 MB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Endless in(c.pattern, kTwoGB);
        Deck d;
        QString err;
        EXPECT_FALSE(sim::readDeck(in, d, &err, c.limits));
        EXPECT_TRUE(err.startsWith(QString::fromUtf8(c.error))) << err.toStdString();
        // A refusal must not leave the cards parsed before it in the deck.
        EXPECT_TRUE(d.cards.empty());
        // Refused where the limit falls, not after reading the rest.
        EXPECT_LT(in.taken, std::max<qint64>(c.limits.maxDeckBytes, 64 * 1024) + 128 * 1024);
        // The bound above is loose for the cases that keep the default text limit. This fixed one
        // holds them to 2 MB out of the 2 GB on offer.
        EXPECT_LT(in.taken, 2 * 1024 * 1024);
    }

    // A file that says it is too large is not read at all: here a sparse file of 2 GB of zeros.
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("zeros.txt"));
    {
        // The inner block closes the file before loadDeck opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kTwoGB));
    }
    Deck d;
    QString err;
    EXPECT_FALSE(sim::loadDeck(path, d, &err));
    // Compared at the end, since loadDeck puts text of its own before the message.
    EXPECT_TRUE(err.endsWith(QStringLiteral("the deck is larger than 256 MB"))) << err.toStdString();
    // The same zeros in a file under the text limit end at the line limit.
    sim::DeckLimits roomy;
    roomy.maxDeckBytes = 4LL << 30;
    EXPECT_FALSE(sim::loadDeck(path, d, &err, roomy));
    EXPECT_TRUE(err.endsWith(QStringLiteral("line 1: a line is longer than 64 KB"))) << err.toStdString();
}

TEST(Deck, MissingFileIsAnError)
{
    Deck d;
    QString err;
    EXPECT_FALSE(sim::loadDeck(QStringLiteral("/nonexistent/deck.txt"), d, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("deck.txt")));
}

TEST(Deck, RandomTextParsesOrNamesALine)
{
    // Pieces of real deck lines shuffled together: the parser must never crash and every refusal
    // must say where.
    const QList<QByteArray> pieces{"A",       "B",  "serial",  "SN123456",  "barcode=12", "dir=2", "{n:3}",
                                   "repeat",  "3",  "status=", "silence=4", "count=+1",   "#",     "raw=",
                                   "feed-ms", "-1", "blur=9",  "\t",        "=",          "zz",    "levels"};
    // A fixed seed gives the same 2000 texts on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        QByteArray text;
        for (int w = 0; w < 12; ++w) {
            text += pieces[int(rng() % pieces.size())];
            text += rng() % 4 == 0 ? "\n" : " ";
        }
        Deck d;
        QString err;
        // A text that happens to parse is fine too; only refusals have a message to check.
        if (!sim::parseDeck(text, d, &err)) {
            EXPECT_TRUE(err.startsWith(QStringLiteral("line "))) << text.constData();
        }
    }
}
