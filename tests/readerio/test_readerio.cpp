// readerio's entry points against the simulated reader in memory: the search on first use, the
// version text, the command sequence of the marking program, barcodes, and replies that never
// pass the caller's buffer (this program is also built with AddressSanitizer).
#include "readerio.h"
#include "readerio_internal.h"
#include "simulator/deck.h"
#include "simulator/readerdevice.h"
#include "tempdir.h"

#include <QDir>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ReaderIo : public ::testing::Test {
protected:
    testsupport::ScratchDir dir;
    QString oldDir;
    std::unique_ptr<sim::ReaderDevice> dev = std::make_unique<sim::ReaderDevice>();
    bool present = true;
    bool refusesParity = false;
    int opens = 0;
    omr::MemoryPort *port = nullptr;

    void SetUp() override
    {
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        qputenv("READER_BUDGET_US", "20");
        readerio::setPortFactoryForTesting([this](int n) -> std::unique_ptr<omr::Port> {
            if (!present || n != 2)
                return nullptr;
            ++opens;
            auto p = std::make_unique<omr::MemoryPort>();
            p->refusesParity = refusesParity;
            port = p.get();
            p->onWrite = [this](omr::MemoryPort &pp, const QByteArray &b) {
                dev->receive(b);
                pp.deliver(dev->takeOutput());
            };
            return p;
        });
    }

    void TearDown() override
    {
        readerio::setPortFactoryForTesting({});
        qunsetenv("READER_BUDGET_US");
        QDir::setCurrent(oldDir);
    }

    void deck(const QByteArray &text)
    {
        sim::Deck d;
        QString error;
        ASSERT_TRUE(sim::parseDeck(text, d, &error)) << error.toStdString();
        sim::applyDeck(d, *dev);
    }
};

// A heap buffer of exactly the text plus its terminator, with guard bytes after it.
struct Guarded {
    static constexpr int kGuard = 32;
    std::unique_ptr<char[]> mem;
    int size;
    explicit Guarded(const QByteArray &text)
        : mem(new char[size_t(text.size()) + 1 + kGuard]), size(int(text.size()))
    {
        std::memcpy(mem.get(), text.constData(), size_t(size));
        mem[size_t(size)] = '\0';
        std::memset(mem.get() + size + 1, 0x5A, kGuard);
    }
    char *data() { return mem.get(); }
    QByteArray text() const { return QByteArray(mem.get()); }
    bool guardsIntact() const
    {
        for (int i = 0; i < kGuard; ++i)
            if (static_cast<unsigned char>(mem[size_t(size + 1 + i)]) != 0x5A)
                return false;
        return true;
    }
};

QByteArray call(int32_t (*f)(char *), const QByteArray &text, int32_t *result = nullptr)
{
    Guarded g(text);
    const int32_t r = f(g.data());
    if (result)
        *result = r;
    EXPECT_TRUE(g.guardsIntact()) << text.constData();
    return g.text();
}

void program(int32_t (*send)(char *), int32_t (*get)(char *))
{
    for (const char *line :
         {"B", "D 01 0123456789", "D 02 ABCD", "T A 040 01", "+ 1 .", "F 001 02 D S 01 04 R",
          "F 012 02 R M 02 06 D", "T B 040 02", "+ 1 .", "F 001 02 D S 01 04 R", "F 012 02 R M 02 06 D"}) {
        call(send, line);
        call(get, line);
    }
}

} // namespace

TEST_F(ReaderIo, VersionTellsWhetherAReaderAnswers)
{
    present = false;
    const QByteArray off = call(OmrVer, QByteArray(30, ' '));
    EXPECT_FALSE(off.isEmpty());
    EXPECT_FALSE(off[0] >= '0' && off[0] <= '9') << off.constData();
    // Switched on later: the version call searches again and finds it on port 2.
    present = true;
    const QByteArray on = call(OmrVer, QByteArray(10, ' '));
    ASSERT_FALSE(on.isEmpty());
    EXPECT_TRUE(on[0] >= '0' && on[0] <= '9') << on.constData();
    EXPECT_EQ(testsupport::readAll(dir.file("commprot.txt")).trimmed(), QByteArray("2"));
    // The port stays known: the next version call probes it again without a search.
    call(OmrVer, QByteArray(10, ' '));
    EXPECT_EQ(opens, 2);
    // Switched off: the version says so.
    dev->setSilent(true);
    const QByteArray gone = call(OmrVer, QByteArray(10, ' '));
    ASSERT_FALSE(gone.isEmpty());
    EXPECT_FALSE(gone[0] >= '0' && gone[0] <= '9') << gone.constData();
    dev->setSilent(false);
    // Room for two characters only.
    EXPECT_EQ(call(OmrVer, "ab").size(), 2);
    EXPECT_EQ(call(OmrVer, ""), QByteArray());
}

TEST_F(ReaderIo, MarkingSequenceReadsEveryCard)
{
    deck("A 1234ABCDAB\nB 9876DCBA>.\nA 5555...... double\nA 1111AAAAAA\n");
    program(OmrS, OmrG);
    const QByteArray request = "001" + QByteArray(250, ' ') + "/";
    QByteArrayList cards, statuses;
    for (int i = 0; i < 6; ++i) {
        call(OmrS, "/ ");
        const QByteArray status = call(OmrG, "/ ");
        statuses << status;
        if (status == "OK") {
            call(OmrS, request);
            cards << call(OmrG, request).trimmed();
        }
        call(OmrS, "-/");
        if (status == "16")
            break;
    }
    EXPECT_EQ(statuses, (QByteArrayList{"OK", "OK", "03", "OK", "16"}));
    EXPECT_EQ(cards, (QByteArrayList{"A1234ABCDAB", "B9876DCBA>.", "A1111AAAAAA"}));
    // Each card was asked for the letter and its format's 10 positions, not for 250 characters.
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->written.count(QByteArray("\x22\x01\x0b", 3)), 3);
    EXPECT_FALSE(port->written.contains(QByteArray("\x22\x01\xfa", 3)));
}

TEST_F(ReaderIo, APortWithoutSpaceParityAnswersItsOwnCodeUntilTheAdapterIsChanged)
{
    deck("A 1\n");
    refusesParity = true;
    program(OmrS, OmrG);
    call(OmrS, "/ ");
    EXPECT_EQ(call(OmrG, "/ "), "90");
    // An adapter that takes space parity, plugged in between two cards: the next start finds it.
    refusesParity = false;
    call(OmrS, "/ ");
    EXPECT_EQ(call(OmrG, "/ "), "OK");
}

TEST_F(ReaderIo, RepliesAreCutToTheCallersText)
{
    deck("A 1234ABCDAB\n");
    program(OmrSend, OmrGet);
    call(OmrSend, "/ ");
    EXPECT_EQ(call(OmrGet, "/"), QByteArray("O"));
    // A short data buffer gets the start of the card data string, terminated in place.
    call(OmrSend, "001" + QByteArray(20, ' '));
    EXPECT_EQ(call(OmrGet, "001  "), QByteArray("A1234"));
    EXPECT_EQ(call(OmrGet, "001" + QByteArray(200, ' ')), QByteArray("A1234ABCDAB"));
    EXPECT_EQ(call(OmrGet, ""), QByteArray());
    // A null buffer is ignored.
    EXPECT_EQ(OmrGet(nullptr), 0);
    EXPECT_EQ(OmrSend(nullptr), 0);
}

TEST_F(ReaderIo, FormatLibraryResult)
{
    testsupport::writeAll(dir.file("def.fom"), "\"B/\n\"T A 1 2/\n\"+ 1 ./\n\"F 1 2 U S 1 4 U/\n");
    int32_t r = -1;
    call(OmrSend, "S def.fom", &r);
    EXPECT_EQ(r, 0);
    call(OmrSend, "S missing.fom", &r);
    EXPECT_EQ(r, 1);
    dev->setSilent(true);
    call(OmrSend, "S def.fom", &r);
    EXPECT_EQ(r, 1);
}

TEST_F(ReaderIo, BarcodeOfTheLastCard)
{
    deck("A 1234ABCDAB barcode=20240917\nA 1111AAAAAA barcode=1234 badcheck\nA 2222AAAAAA\n");
    program(OmrS, OmrG);
    struct Case {
        QByteArray status, value;
    };
    for (const Case &c : {Case{"OK", "20240917"}, Case{"03", "1234"}, Case{"01", ""}}) {
        call(OmrS, "/ ");
        ASSERT_EQ(call(OmrG, "/ "), QByteArray("OK"));
        EXPECT_EQ(call(TmOmrGetStatu, QByteArray(10, ' ')), c.status);
        EXPECT_EQ(call(TmOmrGetValue, QByteArray(40, ' ')), c.value);
        // Cut to the caller's text like every reply.
        EXPECT_EQ(call(TmOmrGetValue, "abc"), c.value.left(3));
    }
    dev->setSilent(true);
    call(OmrS, "/ ");
    EXPECT_EQ(call(OmrG, "/ "), QByteArray("08"));
    EXPECT_EQ(call(TmOmrGetStatu, "  "), QByteArray("08"));
}
