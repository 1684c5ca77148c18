// readersim: serves a simulated reader on a pseudo-terminal, linked as $READER_PORT_DIR/COMn.
// POSIX only: the pty and its symlink are what a serial port looks like to the host here.
#include "simulator/deck.h"
#include "simulator/pacer.h"
#include "simulator/readerdevice.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Type and qualifier matter: a handler may portably write only such an object, and volatile makes
// serve() reread it on every pass of its loop.
volatile std::sig_atomic_t g_stop = 0;

// Does nothing but set the flag, so the link is removed and the descriptors are closed in main(),
// after serve() has returned.
void onSignal(int)
{
    g_stop = 1;
}

using Clock = std::chrono::steady_clock;

// A command left half-received for this long is abandoned, as the firmware would.
constexpr int kIdleMs = 1500;

// Joins the device to the pty on a single thread: serve() reads host bytes and feeds them to the
// device one at a time, and flushOutput() sends what each one produced through writeAll(). The
// master must be open before serve() is called.
struct Server {
    int master = -1;
    // Stays -1 if the slave cannot be opened; the simulator runs on without it and main() then
    // skips the close.
    int slaveKeep = -1;
    bool pace = false;
    sim::WirePacer pacer;
    sim::ReaderDevice device;

    // Returns only when all n bytes are written or a write fails with something other than EINTR
    // or EAGAIN.
    bool writeAll(const char *p, size_t n)
    {
        while (n > 0) {
            ssize_t w = ::write(master, p, n);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                // The master is non-blocking, so a full pty buffer ends up here; wait for room,
                // then try the same bytes again.
                if (errno == EAGAIN) {
                    pollfd pf{master, POLLOUT, 0};
                    ::poll(&pf, 1, 100);
                    continue;
                }
                return false;
            }
            // A write may take only part: if 6 of 10 bytes go out, p moves on by 6 and the loop
            // sends the remaining 4.
            p += w;
            n -= size_t(w);
        }
        return true;
    }

    // Sleeps through feed delays whether or not pacing is on; pacing only decides if a chunk goes
    // out whole or byte by byte.
    void flushOutput()
    {
        const std::vector<sim::OutChunk> chunks = device.takeTimedOutput();
        for (size_t k = 0; k < chunks.size(); ++k) {
            const sim::OutChunk &c = chunks[k];
            if (c.delayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
                pacer.restart();
            }
            if (!pace) {
                writeAll(c.bytes.constData(), size_t(c.bytes.size()));
                continue;
            }
            for (qsizetype i = 0; i < c.bytes.size(); ++i) {
                // The argument is true only for the last byte of the whole batch: with chunks of 3
                // and 2 bytes, at k = 1, i = 1.
                pacer.readerByte(k + 1 == chunks.size() && i + 1 == c.bytes.size());
                writeAll(c.bytes.constData() + i, 1);
            }
        }
    }

    // Returns 0 once a signal has set g_stop and 1 if poll() fails.
    int serve()
    {
        auto lastByte = Clock::now();
        char buf[512];
        while (!g_stop) {
            pollfd pf{master, POLLIN, 0};
            // The 200 ms limit lets the silence check below run while the host sends nothing, so a
            // silence is noticed roughly 1500 to 1700 ms after the last byte.
            int r = ::poll(&pf, 1, 200);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                std::perror("readersim: poll");
                return 1;
            }
            if (r == 0 || !(pf.revents & POLLIN)) {
                if (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte).count() >
                    kIdleMs) {
                    device.idleTimeout();
                    // Restarting the count makes a long silence call idleTimeout() about every 1.5
                    // s, not on every 200 ms pass.
                    lastByte = Clock::now();
                }
                // With a hang-up or error pending, poll() returns at once; the short sleep keeps
                // this loop from spinning.
                if (pf.revents & (POLLHUP | POLLERR))
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) {
                // EIO is what Linux reports on a master while no slave is open; it is retried
                // because a host may open the port later.
                if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EIO)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                continue;
            }
            lastByte = Clock::now();
            for (ssize_t i = 0; i < n; ++i) {
                // The host's bytes need their wire time too before the reader can act on them.
                if (pace)
                    pacer.hostByte(lastByte);
                device.receiveByte(uint8_t(buf[i]));
                // Flushing after each byte sends its answer before the next byte of the same read
                // reaches the device.
                flushOutput();
            }
        }
        return 0;
    }
};

} // namespace

// Exit codes: 2 for a bad option or deck, 1 for a system call that failed, 0 after a stop by
// signal.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("readersim"));
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Simulated card reader on a pseudo-terminal"));
    cl.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port number n (link COMn)."),
                               QStringLiteral("N"), QStringLiteral("1"));
    QCommandLineOption deckOpt(QStringLiteral("deck"), QStringLiteral("Deck file."), QStringLiteral("FILE"));
    QCommandLineOption paceOpt(QStringLiteral("pace"), QStringLiteral("Send bytes at 115200 baud."));
    QCommandLineOption feedOpt(QStringLiteral("feed-ms"), QStringLiteral("Feed time per card."),
                               QStringLiteral("MS"));
    QCommandLineOption serialOpt(QStringLiteral("serial"), QStringLiteral("8-character serial number."),
                                 QStringLiteral("XXXXXXXX"));
    cl.addOptions({portOpt, deckOpt, paceOpt, feedOpt, serialOpt});
    cl.process(app);

    bool ok = false;
    const int port = cl.value(portOpt).toInt(&ok);
    if (!ok || port < 1 || port > 255) {
        std::fprintf(stderr, "readersim: --port needs a number from 1 to 255\n");
        return 2;
    }

    Server server;
    server.pace = cl.isSet(paceOpt);
#ifdef __linux__
    // A paced byte is due within microseconds; the default timer slack (50 us) would make
    // every sleep of the schedule that much late.
    if (server.pace)
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    // The deck is applied first, so --feed-ms and --serial override whatever it set.
    if (cl.isSet(deckOpt)) {
        sim::Deck deck;
        QString error;
        if (!sim::loadDeck(cl.value(deckOpt), deck, &error)) {
            std::fprintf(stderr, "readersim: %s\n", qPrintable(error));
            return 2;
        }
        sim::applyDeck(deck, server.device);
    }
    if (cl.isSet(feedOpt)) {
        int ms = cl.value(feedOpt).toInt(&ok);
        if (!ok || ms < 0) {
            std::fprintf(stderr, "readersim: --feed-ms needs a number of milliseconds\n");
            return 2;
        }
        server.device.setFeedMs(ms);
    }
    if (cl.isSet(serialOpt)) {
        QByteArray s = cl.value(serialOpt).toLatin1();
        if (s.size() != 8) {
            std::fprintf(stderr, "readersim: --serial needs 8 characters\n");
            return 2;
        }
        server.device.setSerial(s);
    }

    server.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // Both grantpt() and unlockpt() must succeed before the slave can be opened.
    if (server.master < 0 || ::grantpt(server.master) != 0 || ::unlockpt(server.master) != 0) {
        std::perror("readersim: pseudo-terminal");
        return 1;
    }
    const char *slaveName = ::ptsname(server.master);
    if (!slaveName) {
        std::perror("readersim: ptsname");
        return 1;
    }
    // A copy, because ptsname() returns a static buffer and the name is needed again at exit.
    const QByteArray slave(slaveName);
    // Keep the slave open in raw mode: the host may close and reopen it without the master
    // seeing a hang-up, and no line discipline ever edits the protocol bytes.
    server.slaveKeep = ::open(slave.constData(), O_RDWR | O_NOCTTY);
    if (server.slaveKeep >= 0) {
        termios t{};
        if (::tcgetattr(server.slaveKeep, &t) == 0) {
            ::cfmakeraw(&t);
            ::cfsetispeed(&t, B115200);
            ::cfsetospeed(&t, B115200);
            ::tcsetattr(server.slaveKeep, TCSANOW, &t);
        }
    }
    ::fcntl(server.master, F_SETFL, ::fcntl(server.master, F_GETFL) | O_NONBLOCK);

    QByteArray dir = qgetenv("READER_PORT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath().toLocal8Bit();
    const QByteArray link = dir + "/COM" + QByteArray::number(port);
    // symlink() fails if the name exists, so the link is made under a name with the process id and
    // renamed over the old one in a single step. Port 3 in process 4711 uses COM3.new4711.
    const QByteArray tmp = link + ".new" + QByteArray::number(::getpid());
    ::unlink(tmp.constData());
    if (::symlink(slave.constData(), tmp.constData()) != 0 ||
        ::rename(tmp.constData(), link.constData()) != 0) {
        // Printed before the unlink, which could overwrite errno.
        std::fprintf(stderr, "readersim: cannot make %s: %s\n", link.constData(), std::strerror(errno));
        ::unlink(tmp.constData());
        return 1;
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("ready %s\n", slave.constData());
    // Into a pipe stdout is block-buffered, so without the flush a waiting script would not see
    // the ready line.
    std::fflush(stdout);

    int rc = server.serve();

    // Remove the link only while it still points at our pty; a newer simulator may own it.
    char target[4096];
    // readlink() adds no terminating zero, so len bounds the comparison; on failure it is -1 and
    // the link is left alone.
    ssize_t len = ::readlink(link.constData(), target, sizeof target - 1);
    if (len > 0 && QByteArray(target, int(len)) == slave)
        ::unlink(link.constData());
    ::close(server.master);
    if (server.slaveKeep >= 0)
        ::close(server.slaveKeep);
    return rc;
}
