// readersim over a real pseudo-terminal, driven through QSerialPort as the link drives it.
#include "tempdir.h"

#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Runs the simulator as a child process and plays the host's part of its byte protocol over a
// serial device. Sim starts the process and keeps the line it prints when ready, whose path the
// tests compare with the target of the COM link. Host opens that link and exchanges single bytes
// or counted blocks. A test calls Sim::start before Host::open, because the link has to be in
// place first.
class Sim {
public:
    bool start(const QString &dir, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("READER_PORT_DIR"), dir);
        proc.setProcessEnvironment(env);
        proc.start(QStringLiteral(READERSIM_PATH), args);
        if (!proc.waitForStarted(10000))
            return false;
        // The limit applies to each wait, not to the whole loop. Output that has no line end yet
        // keeps the loop waiting.
        while (!proc.canReadLine()) {
            if (!proc.waitForReadyRead(10000))
                return false;
        }
        readyLine = proc.readLine().trimmed();
        // The slash has to be at index 6, so that readyLine.mid(6) in the tests is the absolute
        // path.
        return readyLine.startsWith("ready /");
    }
    ~Sim()
    {
        // A failing ASSERT leaves the test early, so a child that still runs is ended here and
        // does not outlive the test.
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    QProcess proc;
    QByteArray readyLine;
};

// The host side, one byte at a time with real waits.
class Host {
public:
    bool open(const QString &path)
    {
        port.setPortName(path);
        if (!port.open(QIODevice::ReadWrite))
            return false;
        port.setBaudRate(115200);
        port.setDataBits(QSerialPort::Data8);
        port.setParity(QSerialPort::SpaceParity);
        port.setStopBits(QSerialPort::OneStop);
        return true;
    }
    void send(int b)
    {
        char c = char(b);
        port.write(&c, 1);
        port.waitForBytesWritten(1000);
    }
    // Bytes already buffered count, so this returns at once when n are there. The limit ms applies
    // to each gap between arrivals, not to the total time.
    bool waitFor(int n, int ms = 3000)
    {
        while (port.bytesAvailable() < n)
            if (!port.waitForReadyRead(ms))
                return false;
        return true;
    }
    // Reads one byte and sends the same byte back. The result is 0 to 255, or nullopt after a
    // timeout; a received 0 still passes ASSERT_TRUE, which only tests that there is a value.
    std::optional<int> echoed()
    {
        if (!waitFor(1))
            return std::nullopt;
        char c;
        port.read(&c, 1);
        send(uint8_t(c));
        return uint8_t(c);
    }
    // The value of the reply is not checked and, unlike in echoed(), nothing is sent back for it.
    bool param(int v)
    {
        send(v);
        if (!waitFor(1))
            return false;
        port.read(1);
        return true;
    }
    std::optional<QByteArray> block(int n)
    {
        if (n > 0 && !waitFor(n))
            return std::nullopt;
        port.waitForReadyRead(30); // more than n bytes would be a fault
        if (port.bytesAvailable() != n)
            return std::nullopt;
        QByteArray b = port.read(n);
        // The 0 goes out only after a block of exactly n bytes; on a wrong length the simulator
        // gets no answer.
        send(0);
        return b;
    }
    QSerialPort port;
};

} // namespace

TEST(Readersim, ServesTheProtocolOnItsLinkAndRemovesTheLinkOnTerm)
{
    // Plain, and paced at 115200 baud with a feed time: the protocol is the same.
    for (const QStringList &extra : {QStringList{}, QStringList{"--pace", "--feed-ms", "40"}}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        testsupport::ScratchDir dir;
        ASSERT_TRUE(testsupport::writeAll(dir.file(QStringLiteral("deck.txt")),
                                          "A 0123456789012345678901234567890123456789ABCD\n"
                                          "B 1 double\n"));
        // A stale link from an earlier run is replaced.
        ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent"), dir.file(QStringLiteral("COM3"))));
        Sim sim;
        ASSERT_TRUE(sim.start(
            dir.path(),
            QStringList{"--port", "3", "--deck", dir.file("deck.txt"), "--serial", "SN123456"} + extra))
            << sim.readyLine.constData();
        const QString link = dir.file(QStringLiteral("COM3"));
        EXPECT_EQ(QFileInfo(link).symLinkTarget().toUtf8(), sim.readyLine.mid(6));

        Host h;
        ASSERT_TRUE(h.open(link));
        h.send(0x55);
        ASSERT_TRUE(h.waitFor(1));
        EXPECT_EQ(uint8_t(h.port.read(1)[0]), 0xAA);

        QByteArray serial;
        for (int k = 1; k <= 8; ++k) {
            h.send(5);
            // The && keeps the order: the parameter, 208 to 215 for k = 1 to 8, goes out only
            // after the exchange in echoed() succeeded.
            ASSERT_TRUE(h.echoed() && h.param(207 + k));
            h.send(7);
            auto c = h.echoed();
            ASSERT_TRUE(c);
            serial.append(char(*c));
        }
        EXPECT_EQ(serial, "SN123456");

        h.send(24);
        h.send(33);
        ASSERT_TRUE(h.echoed());
        h.send(1);
        EXPECT_EQ(h.echoed(), 100);

        h.send(34);
        ASSERT_TRUE(h.param(1));
        h.send(45);
        ASSERT_EQ(h.echoed(), 45);
        QByteArray data;
        // The first deck line without its space is 45 characters, the letter A, 40 digits and
        // ABCD, and 20 + 20 + 5 covers them.
        for (int n : {20, 20, 5}) {
            auto b = h.block(n);
            ASSERT_TRUE(b) << n;
            data += *b;
        }
        EXPECT_EQ(data, "A0123456789012345678901234567890123456789ABCD");

        h.send(24);
        h.send(33);
        ASSERT_TRUE(h.echoed());
        h.send(1);
        EXPECT_EQ(h.echoed(), 3);

        sim.proc.terminate();
        ASSERT_TRUE(sim.proc.waitForFinished(5000));
        // A process ended by the signal itself would count as CrashExit, so this shows that the
        // simulator handled the signal and exited on its own.
        EXPECT_EQ(sim.proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(sim.proc.exitCode(), 0);
        // exists() follows the link and is false for a dangling one, so isSymLink() is needed to
        // prove that the link itself is gone.
        EXPECT_FALSE(QFileInfo::exists(link) || QFileInfo(link).isSymLink());
    }
}

TEST(Readersim, BadDeckOrArgumentsExitWithAMessage)
{
    testsupport::ScratchDir dir;
    ASSERT_TRUE(testsupport::writeAll(dir.file(QStringLiteral("bad.txt")), "A 1\nA 2 barcode=1\n"));
    struct Case {
        QStringList args;
        const char *message;
    };
    for (const Case &c : {
             // The second line of the deck is the bad one, and the message has to name it.
             Case{{QStringLiteral("--deck"), dir.file(QStringLiteral("bad.txt"))}, "line 2"},
             Case{{QStringLiteral("--port"), QStringLiteral("x")}, "--port"},
             Case{{QStringLiteral("--serial"), QStringLiteral("123")}, "--serial"},
         }) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("READER_PORT_DIR"), dir.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(READERSIM_PATH), c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2) << c.message;
        EXPECT_TRUE(p.readAllStandardError().contains(c.message)) << c.message;
        EXPECT_FALSE(QFileInfo(dir.file(QStringLiteral("COM1"))).isSymLink());
    }
}

TEST(Readersim, AnOlderSimulatorLeavesANewerOnesLinkInPlace)
{
    testsupport::ScratchDir dir;
    Sim older, newer;
    ASSERT_TRUE(older.start(dir.path(), {"--port", "2"}));
    // start() returns only after the ready line, so the second simulator takes the link over after
    // the first one has finished setting it up.
    ASSERT_TRUE(newer.start(dir.path(), {"--port", "2"}));
    const QString link = dir.file(QStringLiteral("COM2"));
    older.proc.terminate();
    ASSERT_TRUE(older.proc.waitForFinished(5000));
    EXPECT_EQ(QFileInfo(link).symLinkTarget().toUtf8(), newer.readyLine.mid(6));

    // The newer one still answers on it.
    Host h;
    ASSERT_TRUE(h.open(link));
    h.send(0x55);
    ASSERT_TRUE(h.waitFor(1));
    EXPECT_EQ(uint8_t(h.port.read(1)[0]), 0xAA);
}
