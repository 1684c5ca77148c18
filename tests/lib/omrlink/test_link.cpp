// The link against small scripted peers: the port search and commprot.txt, the probe, the echo
// rule, exact block counts and chunked transfers.
#include "omrlink/link.h"
#include "omrlink/omrtables.h"
#include "tempdir.h"

#include <QDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <set>
#include <stdlib.h>
#include <unistd.h>

using omr::Link;
using omr::MemoryPort;

namespace {

// How a fake port number behaves when probed.
enum class Probe { Missing, Silent, Answers, LoopBack };

// Keeps counts per port number. The factory and its ports point back to the bench, so it must
// outlive the Link; the tests declare it before the link, which destroys it after.
struct PortBench {
    std::map<int, Probe> kinds;
    std::map<int, int> opens;
    std::map<int, int> restores;
    // Ports handed out stay alive here so tests can look at them after the link closed them.
    std::vector<MemoryPort *> live;

    Link::PortFactory factory()
    {
        return [this](int n) -> std::unique_ptr<omr::Port> {
            // An unlisted number counts as Missing. It yields a null port and leaves opens
            // unchanged, so opens counts only ports that were handed out.
            const Probe kind = kinds.count(n) ? kinds[n] : Probe::Missing;
            if (kind == Probe::Missing)
                return nullptr;
            ++opens[n];
            auto port = std::make_unique<CountingPort>(this, n);
            // The kind is captured by value because the handler runs after this call has returned.
            // A Silent port takes the probe and delivers nothing, so unlike a Missing one it can
            // be opened but never answers.
            port->onWrite = [kind](MemoryPort &p, const QByteArray &bytes) {
                for (char c : bytes) {
                    if (static_cast<unsigned char>(c) != 0x55)
                        continue;
                    if (kind == Probe::Answers)
                        p.deliver(QByteArray(1, char(0xAA)));
                    else if (kind == Probe::LoopBack)
                        p.deliver(QByteArray(1, char(0x55)));
                }
            };
            return port;
        };
    }

    struct CountingPort : MemoryPort {
        CountingPort(PortBench *b, int n) : bench(b), number(n) {}
        // The count reaches the bench only when the port is destroyed, so restores says nothing
        // about a port the link still holds.
        ~CountingPort() override { bench->restores[number] += restoreCount; }
        PortBench *bench;
        int number;
    };
};

QByteArray portFile(const testsupport::ScratchDir &dir)
{
    return testsupport::readAll(dir.file("commprot.txt"));
}

} // namespace

// The byte-order mark is a separate literal because a hex escape takes in all hex digits that
// follow, and would swallow the 5.
TEST(PortSearch, StoredPortAnsweringLeavesFileAlone)
{
    // A file saved by an editor that writes a UTF-8 byte-order mark names its port all the same.
    for (const QByteArray &text : {QByteArray("5\r\nsomething else\r\n"), QByteArray("\xEF\xBB\xBF" "5\r\n")}) {
        testsupport::ScratchDir dir;
        testsupport::writeAll(dir.file("commprot.txt"), text);
        PortBench bench;
        bench.kinds = {{5, Probe::Answers}, {1, Probe::Answers}};
        Link link(bench.factory());
        link.setPortFileDir(dir.path());
        QString error;
        EXPECT_EQ(link.FindPort(&error), 5) << error.toStdString();
        EXPECT_TRUE(link.isOpen());
        EXPECT_EQ(portFile(dir), text);
        // Port 1 would answer too, so zero opens shows that no search was started.
        EXPECT_EQ(bench.opens[1], 0);
    }
}

TEST(PortSearch, MissingFileIsCreatedWithPortOne)
{
    testsupport::ScratchDir dir;
    PortBench bench;
    bench.kinds = {{1, Probe::Answers}};
    Link link(bench.factory());
    link.setPortFileDir(dir.path());
    EXPECT_EQ(link.FindPort(), 1);
    EXPECT_EQ(portFile(dir).trimmed(), QByteArray("1"));
}

TEST(PortSearch, StoredPortFailsThenSearchTriesEachTwiceAndRewritesFile)
{
    testsupport::ScratchDir dir;
    testsupport::writeAll(dir.file("commprot.txt"), "7\n");
    PortBench bench;
    // 1 silent, 2 a loop-back plug, 3 the reader; 7 (stored) silent.
    bench.kinds = {{1, Probe::Silent}, {2, Probe::LoopBack}, {3, Probe::Answers}, {7, Probe::Silent}};
    Link link(bench.factory());
    link.setPortFileDir(dir.path());
    EXPECT_EQ(link.FindPort(), 3);
    EXPECT_EQ(link.portNumber(), 3);
    // The stored port gets one try, then the search goes up from 1 and gives each port that fails
    // two tries. Port 3 answers at once and ends it, so 7 is not opened again.
    EXPECT_EQ(bench.opens[7], 1);
    EXPECT_EQ(bench.opens[1], 2);
    EXPECT_EQ(bench.opens[2], 2);
    EXPECT_EQ(bench.opens[3], 1);
    // Every port that failed the probe was given its old settings back.
    EXPECT_EQ(bench.restores[1], 2);
    EXPECT_EQ(bench.restores[2], 2);
    EXPECT_EQ(bench.restores[7], 1);
    EXPECT_EQ(portFile(dir).trimmed(), QByteArray("3"));
    EXPECT_EQ(portFile(dir).count('\n'), 1);
}

TEST(PortSearch, NoReaderLeavesFileUnchangedAndExchangesFail)
{
    testsupport::ScratchDir dir;
    testsupport::writeAll(dir.file("commprot.txt"), "2\n");
    PortBench bench;
    // Port 2 sends back the probe's own 0x55. Only the different byte 0xAA marks a reader, so this
    // port is refused although the file names it.
    bench.kinds = {{2, Probe::LoopBack}, {4, Probe::Silent}};
    Link link(bench.factory());
    link.setPortFileDir(dir.path());
    EXPECT_EQ(link.FindPort(), 0);
    EXPECT_EQ(link.portNumber(), 0);
    EXPECT_EQ(portFile(dir), QByteArray("2\n"));
    int v = 0;
    // With no port open, exchanges must return false and not reach for a port.
    EXPECT_FALSE(link.ReceiveEchoed(100, v));
    EXPECT_FALSE(link.SendParameter(1, 100));
}

TEST(PortSearch, UnwritableFolderStillSearches)
{
    testsupport::ScratchDir dir;
    PortBench bench;
    bench.kinds = {{2, Probe::Answers}};
    Link link(bench.factory());
    // The file can be neither read nor created here. The search still passes the absent port 1 and
    // finds 2, and the failed write leaves the error text empty.
    link.setPortFileDir(dir.file("no/such/folder"));
    QString error;
    EXPECT_EQ(link.FindPort(&error), 2);
    EXPECT_TRUE(error.isEmpty());
}

TEST(PortSearch, FirstLineNotANumberIsAnErrorWithoutSearch)
{
    testsupport::ScratchDir dir;
    testsupport::writeAll(dir.file("commprot.txt"), "COM3\n");
    PortBench bench;
    // A search would find port 1, so zero opens shows that bad text stops FindPort before any
    // probing, unlike a missing file.
    bench.kinds = {{1, Probe::Answers}};
    Link link(bench.factory());
    link.setPortFileDir(dir.path());
    QString error;
    EXPECT_EQ(link.FindPort(&error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(bench.opens[1], 0);
}

TEST(PortDevice, ReaderPortDirMapsToTheLinkTarget)
{
    testsupport::ScratchDir dir;
    testsupport::writeAll(dir.file("target"), "");
    ASSERT_TRUE(QFile::link(dir.file("target"), dir.file("COM4")));
    qputenv("READER_PORT_DIR", dir.path().toLocal8Bit());
    // The canonical path also resolves links within the scratch folder's own path. These checks
    // are EXPECT, not ASSERT, so a failure still reaches the line that removes the variable for
    // later tests.
    EXPECT_EQ(omr::portDevicePath(4), QFileInfo(dir.file("target")).canonicalFilePath());
    EXPECT_TRUE(omr::portDevicePath(3).isEmpty());
    qunsetenv("READER_PORT_DIR");
}

TEST(PortDevice, PurgesKeepWrittenBytesAndDropStaleInput)
{
    // A pseudo-terminal whose other side reads late, as a busy reader or simulator does.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // Both calls must succeed before the other side, named by ptsname, can be opened.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    auto port = omr::makeSerialPort(QString::fromLocal8Bit(ptsname(master)));
    ASSERT_TRUE(port->open());
    ASSERT_EQ(::write(master, "stale", 5), 5);
    // Gives the stale bytes time to cross the terminal. If they arrived after discardInput, the
    // count below would not be 0.
    QThread::msleep(20);
    ASSERT_TRUE(port->write("\x18\x21", 2));
    // The two bytes just written are still unread by the master, so discardOutput must not flush
    // them from the terminal's queue.
    port->discardOutput();
    port->discardInput();
    EXPECT_EQ(port->bytesAvailable(), 0);
    char got[8] = {};
    // The master descriptor blocks, so a plain read would hang the test if the bytes were lost;
    // poll limits the wait to one second.
    pollfd ready{master, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 1000), 1) << "the written bytes were dropped";
    EXPECT_EQ(::read(master, got, sizeof got), 2);
    EXPECT_EQ(QByteArray(got, 2), QByteArray("\x18\x21"));
    port->close();
    ::close(master);
}

namespace {

// A peer that queues blocks of data and releases the next one on each 0 byte from the host.
struct BlockPeer {
    // Fill this list and call attach before start, which uses port and takes the first block
    // without checking that there is one. The first block goes out unasked, and each later one
    // waits for a 0.
    std::vector<QByteArray> blocks;
    size_t next = 0;
    int zeros = 0;
    MemoryPort *port = nullptr;

    void attach(MemoryPort &p)
    {
        port = &p;
        p.onWrite = [this](MemoryPort &pp, const QByteArray &bytes) {
            for (char c : bytes) {
                // The probe is answered only before the transfer begins; later a 0x55 is ignored.
                if (static_cast<unsigned char>(c) == 0x55 && zeros == 0 && next == 0) {
                    pp.deliver(QByteArray(1, char(0xAA)));
                    continue;
                }
                if (c == 0) {
                    ++zeros;
                    // The 0 that acknowledges the last block finds nothing left to send and is
                    // only counted.
                    if (next < blocks.size())
                        pp.deliver(blocks[next++]);
                }
            }
        };
    }
    void start() { port->deliver(blocks[next++]); }
};

// Opens port 1 on a MemoryPort and hands it out through raw. The link owns the port, so raw is
// only borrowed. The factory keeps a reference to the caller's pointer variable, which must
// therefore live as long as the factory may be called.
std::unique_ptr<Link> linkOver(MemoryPort *&raw)
{
    auto link = std::make_unique<Link>([&raw](int) {
        auto p = std::make_unique<MemoryPort>();
        raw = p.get();
        raw->onWrite = [](MemoryPort &pp, const QByteArray &b) {
            if (b == QByteArray(1, char(0x55)))
                pp.deliver(QByteArray(1, char(0xAA)));
        };
        return p;
    });
    // EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_TRUE(link->OpenPort(1));
    // Drops the probe byte from the record, so tests compare only the bytes their own calls wrote.
    raw->clearWritten();
    return link;
}

QByteArray bytesOf(const std::vector<int> &v)
{
    QByteArray out;
    for (int x : v)
        out.append(char(x));
    return out;
}

} // namespace

TEST(Chunked, BlockSequencesAndAcknowledgements)
{
    struct Case {
        int n;
        std::vector<int> blocks;
    };
    // A block shorter than 20 bytes ends the transfer. So 45 splits into 20, 20 and 5, while 40
    // needs an empty third block to mark its end, and 0 is a single empty block.
    for (const Case &c : {Case{45, {20, 20, 5}}, Case{40, {20, 20, 0}}, Case{0, {0}}, Case{19, {19}}}) {
        SCOPED_TRACE(c.n);
        MemoryPort *port = nullptr;
        auto link = linkOver(port);
        BlockPeer peer;
        QByteArray all;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            // The letters run on across blocks: the second starts at 20, 'u', and the third at 40
            // % 26 = 14, 'o'. A lost or swapped block therefore changes the result.
            QByteArray block;
            for (int i = 0; i < c.blocks[b]; ++i)
                block.append(char('a' + (all.size() + i) % 26));
            all += block;
            peer.blocks.push_back(block);
        }
        peer.attach(*port);
        peer.start();
        std::vector<int> out;
        ASSERT_TRUE(link->ReceiveChunked(c.n, 100, out));
        EXPECT_EQ(bytesOf(out), all);
        // One 0 for each block, the empty and the last ones included.
        EXPECT_EQ(port->written, QByteArray(int(c.blocks.size()), '\0'));
    }
}

TEST(Chunked, BlockWaitNeedsTheExactCount)
{
    MemoryPort *port = nullptr;
    auto link = linkOver(port);
    // A small unit keeps the waits that are meant to fail short.
    link->setBudgetUnitMicros(10);
    port->deliver("123456");
    std::vector<int> out;
    // Six bytes are queued for a request of five. The surplus makes the wait fail: nothing is
    // taken into out and no 0 is sent.
    EXPECT_FALSE(link->ReceiveBlock(5, 100, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(port->written.isEmpty());
    // A failing step ends the whole chunked transfer.
    EXPECT_FALSE(link->ReceiveChunked(25, 100, out));
}

TEST(Echo, ReceivedBytesAreEchoedParametersAreNot)
{
    MemoryPort *port = nullptr;
    auto link = linkOver(port);
    QStringList reports;
    link->setReporter([&](const QString &t) { reports << t; });
    // The low byte comes first: 0x34 + 256 * 0x12 = 0x1234. Each byte is sent back as it was
    // received.
    port->deliver(QByteArray("\x34\x12", 2));
    int word = 0;
    ASSERT_TRUE(link->ReceiveWord(100, word));
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(port->written, QByteArray("\x34\x12", 2));

    port->clearWritten();
    // 300 does not fit in a byte, so 300 - 256 = 44 is sent. The reply 7 is consumed without an
    // echo, which leaves a single byte in written.
    port->onWrite = [](MemoryPort &p, const QByteArray &) { p.deliver("\x07"); };
    EXPECT_TRUE(link->SendParameter(300, 100));
    EXPECT_EQ(port->written, QByteArray(1, char(44)));
    EXPECT_EQ(port->bytesAvailable(), 0);
    EXPECT_TRUE(reports.isEmpty());

    // From here the peer is mute. ReceiveEchoed fails quietly, while the three calls after it
    // report once each; ReceiveWord does so although its name does not say it.
    port->onWrite = {};
    int v = 0;
    EXPECT_FALSE(link->ReceiveEchoed(100, v));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_FALSE(link->ReceiveEchoedOrReport(100, v));
    EXPECT_FALSE(link->ReceiveWord(100, v));
    std::vector<int> block;
    EXPECT_FALSE(link->ReceiveBlockOrReport(3, 100, block));
    EXPECT_EQ(reports, QStringList(3, QStringLiteral("通信错！")));
}

TEST(Chunked, IdleHookRunsWhileABlockIsAwaited)
{
    MemoryPort *port = nullptr;
    auto link = linkOver(port);
    int calls = 0;
    // The bytes arrive while the window system runs, as a real transfer would.
    link->setIdleHook([&] {
        // Only the first call delivers. A second delivery would make eight bytes and break the
        // exact count of four.
        if (++calls == 1)
            port->deliver("abcd");
    });
    std::vector<int> out;
    EXPECT_TRUE(link->ReceiveBlock(4, 100, out));
    EXPECT_GE(calls, 1);
    EXPECT_EQ(bytesOf(out), QByteArray("abcd"));
    EXPECT_EQ(port->written, QByteArray(1, '\0'));
}

TEST(Chunked, PortClosedWhileABlockIsAwaited)
{
    MemoryPort *port = nullptr;
    auto link = linkOver(port);
    // The main window closes (and with it the port) while the block is awaited.
    link->setIdleHook([&] { link->ClosePort(); });
    // Half a block forces a wait, and the hook closes the port during it. ReceiveBlock must notice
    // this and fail without keeping the two bytes; ReceiveChunked then starts with the port
    // already closed.
    port->deliver("ab");
    std::vector<int> out;
    EXPECT_FALSE(link->ReceiveBlock(4, 100, out));
    EXPECT_FALSE(link->ReceiveChunked(45, 100, out));
    EXPECT_TRUE(out.empty());
}

TEST(Budget, UnitComesFromTheEnvironment)
{
    qputenv("READER_BUDGET_US", "25");
    // The variable is read when a Link is constructed, so it must be set first. Text that is no
    // number gives 400.
    EXPECT_EQ(Link().budgetUnitMicros(), 25);
    qputenv("READER_BUDGET_US", "junk");
    EXPECT_EQ(Link().budgetUnitMicros(), 400);
    qunsetenv("READER_BUDGET_US");
}

TEST(Echo, QueryPrefixSendsNumberAfterReadyByte)
{
    MemoryPort *port = nullptr;
    auto link = linkOver(port);
    // Only the prefix 33 is answered. SendQuery writes it, echoes the ready byte 9 and then sends
    // 11, which gives 21 09 0b in hex.
    port->onWrite = [](MemoryPort &p, const QByteArray &b) {
        if (b == QByteArray(1, char(33)))
            p.deliver(QByteArray(1, char(9)));
    };
    ASSERT_TRUE(link->SendQuery(11, 100));
    EXPECT_EQ(port->written, QByteArray("\x21\x09\x0b", 3));
    port->onWrite = {};
    // Without a ready byte the query fails.
    EXPECT_FALSE(link->SendQuery(11, 100));
}

TEST(Tables, CodeSetsAndReversal)
{
    // A letter's value depends on the set: P is 5 in set 0 but 0 in set 1. Since 0 is a real
    // value, a letter outside the set gives -1.
    EXPECT_EQ(omr::codeSetSize(0), 31);
    EXPECT_EQ(omr::codeSetSize(1), 16);
    EXPECT_EQ(omr::codeSetSize(2), 15);
    EXPECT_EQ(omr::codeSetValueOfChar(0, 'F'), 6);
    EXPECT_EQ(omr::codeSetValueOfChar(0, 'P'), 5);
    EXPECT_EQ(omr::codeSetValueOfChar(0, 'Q'), 17);
    EXPECT_EQ(omr::codeSetValueOfChar(1, 'P'), 0);
    EXPECT_EQ(omr::codeSetValueOfChar(1, 'Q'), -1);
    EXPECT_EQ(omr::codeSetValueOfChar(2, 'O'), 15);
    EXPECT_EQ(omr::codeSetLetterIndex(0, 9), 'I' - 'A');
    // reverse4 mirrors four bits: 1 is 0001 and becomes 1000, or 8; 3 is 0011 and becomes 1100, or
    // 12. 0 and 15 read the same both ways.
    for (auto [v, r] : std::vector<std::pair<int, int>>{{1, 8}, {2, 4}, {3, 12}, {8, 1}, {15, 15}, {0, 0}})
        EXPECT_EQ(omr::reverse4(v), r) << v;
}

TEST(Tables, Code128KeysAndCheck)
{
    // code128Key wants six ints, so the widths are copied over. The stop symbol 106 has seven and
    // does not belong here.
    auto key = [](int v) {
        auto w = omr::code128Widths(v);
        int a[6];
        for (int i = 0; i < 6; ++i)
            a[i] = w[size_t(i)];
        return omr::code128Key(a);
    };
    EXPECT_EQ(key(0), 2474);
    EXPECT_EQ(key(105), 2414);
    EXPECT_EQ(key(12), 1454);
    // The set proves that no two symbols share a key, without which code128ValueOfKey could not
    // tell them apart.
    std::set<int> keys;
    for (int v = 0; v <= 105; ++v) {
        auto w = omr::code128Widths(v);
        int sum = 0;
        for (auto x : w)
            sum += x;
        EXPECT_EQ(sum, 11) << v;
        EXPECT_EQ(omr::code128ValueOfKey(key(v)), v);
        keys.insert(key(v));
    }
    EXPECT_EQ(keys.size(), 106u);
    EXPECT_EQ(omr::code128Widths(106).size(), 7u);
    EXPECT_EQ(omr::code128ValueOfKey(0), -1);
    // Data values are weighted by position from 1, so order matters: 34, 12 would give (105 + 34 +
    // 24) % 103 = 60 instead of 82.
    const int data[] = {12, 34};
    EXPECT_EQ(omr::code128Check(105, data), 82);
    EXPECT_EQ(omr::code128CSymbols("1234", 4), (std::vector<int>{105, 12, 34, 82, 106}));
}
