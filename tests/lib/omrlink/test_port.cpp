// The serial port on a real pseudo-terminal, and the link's waits for a block: a port works from
// a thread without an event loop, opens whatever line settings the last program left, and a port
// that hangs up is closed and searched for again; a block costs a few wake-ups, not one a byte.
#include "omrlink/link.h"
#include "omrlink/omrtool.h"
#include "tempdir.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using omr::Link;

namespace {

// The reader's end of a pseudo-terminal: answers the probe, then whatever a test wants.
struct Pty {
    int master = -1;
    QString slave;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(ptsname(master));
    }
    ~Pty() { closeMaster(); }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // Reads one byte from the host (waiting up to ms); -1 when none came.
    int take(int ms = 2000)
    {
        // Until the host opens the slave the master reports a hang-up; that is not an answer.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10) == 1 && (p.revents & POLLIN)) {
                unsigned char c = 0;
                if (::read(master, &c, 1) == 1)
                    return c;
            }
            if (p.revents & (POLLHUP | POLLERR))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }
    void give(const QByteArray &bytes)
    {
        ASSERT_EQ(::write(master, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // Answers the probe of an OpenPort on another thread.
    std::thread answerProbe()
    {
        return std::thread([this] {
            if (take() == 0x55)
                give(QByteArray(1, char(0xAA)));
        });
    }
};

std::atomic<int> g_qtMessages{0};
QtMessageHandler g_previous = nullptr;
void countMessages(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    ++g_qtMessages;
    fprintf(stderr, "Qt message: %s\n", qPrintable(msg));
}

Link::PortFactory factoryFor(const QString &path)
{
    return [path](int n) { return n == 1 ? omr::makeSerialPort(path) : nullptr; };
}

} // namespace

TEST(SerialPort, WorksFromAThreadWithoutAnEventLoopAndSaysNothing)
{
    // As readerio is used from a C or Python program: a plain thread, no Qt event loop.
    Pty pty;
    ASSERT_FALSE(pty.slave.isEmpty());
    g_qtMessages = 0;
    g_previous = qInstallMessageHandler(countMessages);
    bool opened = false;
    int echoed = -1, value = -1;
    std::thread host([&] {
        Link link(factoryFor(pty.slave));
        std::thread peer = pty.answerProbe();
        opened = link.OpenPort(1);
        peer.join();
        pty.give("x");
        if (link.ReceiveEchoed(100, value))
            echoed = pty.take();
        link.ClosePort();
    });
    host.join();
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(opened);
    EXPECT_EQ(value, 'x');
    EXPECT_EQ(echoed, 'x');
    EXPECT_EQ(g_qtMessages.load(), 0);
}

TEST(SerialPort, OpensWhateverLineSettingsTheLastProgramLeft)
{
    // A program killed while it held the port leaves its settings behind: mark or space parity,
    // odd parity, two stop bits, another speed, a cooked line.
    struct Case {
        const char *what;
        tcflag_t set, clear;
        speed_t speed;
        bool raw;
    };
    const Case cases[] = {
        {"space parity left by a killed tool", PARENB | CMSPAR, PARODD, B115200, true},
        // Exactly what our own open sets, as a killed run of ours leaves it: a set that changes
        // nothing the device keeps (a pseudo-terminal drops PARENB) must not count as failed.
        {"our own settings left by a killed run", PARENB | CMSPAR | CLOCAL, PARODD, B115200, true},
        {"mark parity", PARENB | CMSPAR | PARODD, 0, B115200, true},
        {"odd parity, two stop bits, 9600 baud", PARENB | PARODD | CSTOPB, CMSPAR, B9600, true},
        {"a cooked line as a shell leaves it", 0, PARENB, B38400, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        ASSERT_FALSE(pty.slave.isEmpty());
        {
            const int fd = ::open(pty.slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
            ASSERT_GE(fd, 0);
            termios t{};
            ASSERT_EQ(::tcgetattr(fd, &t), 0);
            if (c.raw)
                ::cfmakeraw(&t);
            t.c_cflag = (t.c_cflag & ~c.clear) | c.set;
            ::cfsetispeed(&t, c.speed);
            ::cfsetospeed(&t, c.speed);
            ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
            ::close(fd);
        }
        for (int round = 0; round < 2; ++round) {
            Link link(factoryFor(pty.slave));
            std::thread peer = pty.answerProbe();
            EXPECT_TRUE(link.OpenPort(1)) << "round " << round;
            peer.join();
            // Bytes pass unchanged, none edited by a line discipline.
            pty.give(QByteArray("\x0d\x0a\x03\xff", 4));
            std::vector<int> out;
            EXPECT_TRUE(link.ReceiveBlock(4, 100, out));
            EXPECT_EQ(out, (std::vector<int>{0x0d, 0x0a, 0x03, 0xff}));
            EXPECT_EQ(pty.take(), 0);
            // Killed, so nothing is put back: the next start finds our own settings.
            if (round == 0 && link.port())
                link.port()->discardInput();
        }
    }
}

TEST(SerialPort, AnAdapterThatDropsSpaceParityIsRefusedWithItsReason)
{
    // A pseudo-terminal keeps no parity, as an adapter without mark and space parity does not.
    Pty pty;
    ASSERT_FALSE(pty.slave.isEmpty());
    termios before{};
    {
        const int fd = ::open(pty.slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::tcgetattr(fd, &before), 0);
        ::close(fd);
    }
    testsupport::ScratchDir dir;
    const QString path = pty.slave;
    Link link([path](int n) { return n == 1 ? omr::makeSerialPort(path, true) : nullptr; });
    link.setPortFileDir(dir.path());
    EXPECT_FALSE(link.OpenPort(1));
    EXPECT_TRUE(link.parityRefused());
    EXPECT_EQ(link.FindPort(), 0);
    EXPECT_TRUE(link.parityRefused());
    // No probe went out, and the line is as it was.
    EXPECT_EQ(pty.take(100), -1);
    {
        const int fd = ::open(pty.slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios after{};
        ASSERT_EQ(::tcgetattr(fd, &after), 0);
        ::close(fd);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
    }
    // A card start then names the cause instead of the silent reader.
    omr::OmrTool tool(link);
    tool.SendCommandLine("/ ");
    QByteArray reply = "/ ";
    tool.GetReply(reply);
    EXPECT_EQ(reply, "90");
    EXPECT_EQ(omr::OmrTool::StatusMessage(reply.toInt()),
              QStringLiteral("串口不支持空校验，未联机，请换用支持空校验的串口或USB转串口线！"));

    // The same port held to parity as a pseudo-terminal is opens; the search forgets the refusal.
    Link plain(factoryFor(pty.slave));
    plain.setPortFileDir(dir.path());
    std::thread peer = pty.answerProbe();
    EXPECT_EQ(plain.FindPort(), 1);
    peer.join();
    EXPECT_FALSE(plain.parityRefused());
}

TEST(SerialPort, AHungUpPortIsClosedAndTheNextExchangeSearchesAgain)
{
    testsupport::ScratchDir dir;
    auto pty = std::make_unique<Pty>();
    ASSERT_FALSE(pty->slave.isEmpty());
    int searches = 0;
    QString path = pty->slave;
    Link link([&](int n) -> std::unique_ptr<omr::Port> {
        if (n != 1)
            return nullptr;
        ++searches;
        return omr::makeSerialPort(path);
    });
    link.setPortFileDir(dir.path());
    link.setWaitFloorMs(50);
    std::thread peer = pty->answerProbe();
    ASSERT_EQ(link.FindPort(), 1);
    peer.join();
    const int opensBefore = searches;

    // The simulator stops (a USB adapter is pulled): the exchange fails, the port is closed at
    // once instead of being retried, and the CPU stays idle.
    pty->closeMaster();
    const auto cpu0 = std::clock();
    int value = 0;
    link.SendByte(33);
    EXPECT_FALSE(link.ReceiveEchoed(100, value));
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(link.portLost());
    EXPECT_LT(double(std::clock() - cpu0) / CLOCKS_PER_SEC, 0.05);

    // The rest of that action fails at once, without a search.
    link.SendByte(1);
    EXPECT_FALSE(link.ReceiveEchoed(100, value));
    EXPECT_EQ(searches, opensBefore);

    // It comes back on a new pseudo-terminal: the next action finds it without being asked.
    pty = std::make_unique<Pty>();
    path = pty->slave;
    peer = pty->answerProbe();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    link.SendByte(33);
    peer.join();
    EXPECT_GT(searches, opensBefore);
    EXPECT_TRUE(link.isOpen());
    EXPECT_FALSE(link.portLost());
    EXPECT_EQ(pty->take(), 33);
}

namespace {

// A port whose block arrives at the line's rate from the moment it is started, and which counts
// how often the host looked at it.
class PacedPort : public omr::Port {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kByte = std::chrono::nanoseconds(11 * 1000000000LL / 115200);
    int looks = 0;

    void startBlock(int size)
    {
        m_size = size;
        m_taken = 0;
        m_start = Clock::now();
    }

    bool open() override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const char *data, int size) override
    {
        if (!m_probed && size == 1 && static_cast<unsigned char>(data[0]) == 0x55)
            m_probeAnswer = true;
        return true;
    }
    int bytesAvailable() override
    {
        ++looks;
        return m_probeAnswer ? 1 : arrived() - m_taken;
    }
    int read(char *data, int size) override
    {
        if (m_probeAnswer) {
            data[0] = char(0xAA);
            m_probeAnswer = false;
            m_probed = true;
            return 1;
        }
        const int n = std::min(size, arrived() - m_taken);
        std::fill_n(data, n, 'a');
        m_taken += n;
        return n;
    }
    bool waitForReadyRead(int timeoutMs) override
    {
        ++looks;
        const int have = arrived();
        if (m_probeAnswer || have >= m_size)
            return false;
        const auto next = m_start + kByte * (have + 1);
        if (next > Clock::now() + std::chrono::milliseconds(timeoutMs))
            return false;
        std::this_thread::sleep_until(next);
        return true;
    }
    bool waitForBytesWritten(int) override { return true; }
    void discardInput() override { m_probeAnswer = false; }
    void discardOutput() override {}

private:
    int arrived() const
    {
        const long long n = (Clock::now() - m_start) / kByte;
        return int(std::min<long long>(n, m_size));
    }
    bool m_open = false, m_probed = false, m_probeAnswer = false;
    Clock::time_point m_start = Clock::now();
    int m_size = 0, m_taken = 0;
};

} // namespace

TEST(BlockWait, ABlockCostsAFewLooksNotOneAByte)
{
    PacedPort *port = nullptr;
    Link link([&](int) {
        auto p = std::make_unique<PacedPort>();
        port = p.get();
        return p;
    });
    ASSERT_TRUE(link.OpenPort(1));
    for (int size : {20, 13, 2}) {
        SCOPED_TRACE(size);
        port->startBlock(size);
        port->looks = 0;
        std::vector<int> out;
        EXPECT_TRUE(link.ReceiveBlock(size, 2000, out));
        EXPECT_EQ(out.size(), size_t(size));
        // One wait for the first byte, one sleep to the last byte, one wait for it, and the looks
        // around them.
        EXPECT_LE(port->looks, 6);
    }
}
