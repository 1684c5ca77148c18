// The serial port on POSIX systems, straight on termios and poll: no notifier, so it serves a
// caller without a Qt event loop (readerio in a C or Python program); every error of the device
// is seen, so a port that went away (adapter pulled, simulator stopped) is closed instead of
// retried; and the line settings are set as a whole, whatever the last program left.
#include "port.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#include <termios.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/timerfd.h>
#endif

namespace omr {

namespace {

class PosixSerialPort : public Port {
public:
    PosixSerialPort(const QString &path, bool pseudoTerminalNeedsParity)
        : m_path(path.toLocal8Bit()), m_pseudoTerminalNeedsParity(pseudoTerminalNeedsParity)
    {
    }
    ~PosixSerialPort() override { close(); }

    bool open() override
    {
        close();
        m_broken = false;
        m_parityRefused = false;
        m_fd = ::open(m_path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return fail();
        // Not shared: a second program on the same port would steal the reader's bytes.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || ::tcgetattr(m_fd, &m_saved) != 0)
            return giveUp(false);
        const termios wanted = lineSettings(m_saved);
        // glibc fails a set that changed nothing it could see although more was asked: that is
        // the line a killed run of ours left (a pseudo-terminal never keeps PARENB). So the
        // result is what the device reads back, not what the call said.
        errno = 0;
        const bool set = ::tcsetattr(m_fd, TCSANOW, &wanted) == 0;
        if (!set && errno != EINVAL)
            return giveUp(true);
        termios now{};
        if (::tcgetattr(m_fd, &now) != 0)
            return giveUp(true);
        if (!rawLine(now, wanted)) {
            errno = EINVAL;
            return giveUp(true);
        }
        // A pseudo-terminal has no parity bit on any wire; a serial device must keep space parity
        // or the reader's bytes would not pass as it sends them.
        if (!spaceParity(now) && (m_pseudoTerminalNeedsParity || !isPseudoTerminal(m_fd))) {
            m_parityRefused = true;
            m_error = QStringLiteral("the device does not take space parity");
            return giveUp(true, true);
        }
        // Whatever the last owner left on the line belongs to an exchange that is over.
        ::tcflush(m_fd, TCIOFLUSH);
        m_savedValid = true;
        return true;
    }

    void close() override
    {
        if (m_fd < 0)
            return;
        if (m_savedValid && !m_broken)
            ::tcsetattr(m_fd, TCSANOW, &m_saved);
        m_savedValid = false;
        ::close(m_fd);
        m_fd = -1;
        m_rx.clear();
        if (m_timer >= 0) {
            ::close(m_timer);
            m_timer = -1;
        }
    }

    bool isOpen() const override { return m_fd >= 0; }
    bool parityRefused() const override { return m_parityRefused; }
    bool broken() const override { return m_broken; }

    bool write(const char *data, int size) override
    {
        if (m_fd < 0 || m_broken)
            return false;
        QDeadlineTimer deadline(kWriteMs);
        while (size > 0) {
            const ssize_t w = ::write(m_fd, data, size_t(size));
            if (w > 0) {
                data += w;
                size -= int(w);
                continue;
            }
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && errno != EAGAIN)
                return breakDown();
            // The transmit queue is full: wait for room, not forever.
            if (deadline.hasExpired())
                return false;
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) > 0 &&
                (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                return breakDown();
        }
        return true;
    }

    int bytesAvailable() override
    {
        if (m_fd < 0 || m_broken)
            return 0;
        // Whatever the kernel holds comes over in one read; the reads that follow take it
        // from here without a call each.
        char buf[512];
        for (;;) {
            const ssize_t r = ::read(m_fd, buf, sizeof buf);
            if (r > 0) {
                m_rx.append(buf, qsizetype(r));
                if (size_t(r) < sizeof buf)
                    break;
                continue;
            }
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 && errno != EAGAIN)
                breakDown();
            break;
        }
        return int(m_rx.size());
    }

    int bytesBuffered() override { return int(m_rx.size()); }

    void sleepMicros(qint64 us) override
    {
        if (us <= 0)
            return;
#ifdef __linux__
        // A sleep wakes up to the thread's timer slack late (50 us by default, the time of half a
        // byte); a timer descriptor fires on time, and the slack is the caller's to keep.
        if (m_timer < 0)
            m_timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        if (m_timer >= 0) {
            itimerspec spec{};
            spec.it_value.tv_sec = time_t(us / 1000000);
            spec.it_value.tv_nsec = long(us % 1000000) * 1000;
            if (::timerfd_settime(m_timer, 0, &spec, nullptr) == 0) {
                uint64_t expirations = 0;
                while (::read(m_timer, &expirations, sizeof expirations) < 0 && errno == EINTR) {
                }
                return;
            }
        }
#endif
        Port::sleepMicros(us);
    }

    int read(char *data, int size) override
    {
        if (m_fd < 0 || size <= 0)
            return 0;
        if (m_rx.size() < size && !m_broken)
            bytesAvailable();
        const int n = int(std::min<qsizetype>(size, m_rx.size()));
        std::memcpy(data, m_rx.constData(), size_t(n));
        m_rx.remove(0, n);
        return n;
    }

    bool waitForReadyRead(int timeoutMs) override
    {
        if (m_fd < 0 || m_broken)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        int r;
        do
            r = ::poll(&p, 1, std::max(0, timeoutMs));
        while (r < 0 && errno == EINTR);
        if (r < 0)
            return breakDown();
        if (r == 0)
            return false;
        if (p.revents & POLLIN)
            return true;
        // A hang-up or an error with nothing left to read: the device is gone.
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            return breakDown();
        return false;
    }

    bool waitForBytesWritten(int timeoutMs) override
    {
        if (m_fd < 0 || m_broken)
            return false;
        return drain(timeoutMs);
    }

    void discardInput() override
    {
        if (m_fd < 0 || m_broken)
            return;
        ::tcflush(m_fd, TCIFLUSH);
        // A pseudo-terminal may hold bytes the flush does not reach.
        bytesAvailable();
        m_rx.clear();
    }

    void discardOutput() override
    {
        // What was written is echoes, acknowledgements and commands the reader has still to
        // see; dropping them would put the two sides out of step. So the queue is emptied by
        // sending it, and only what cannot go out in time is dropped.
        if (m_fd < 0 || m_broken)
            return;
        if (!drain(kDrainMs))
            ::tcflush(m_fd, TCOFLUSH);
    }

    QString errorText() const override
    {
        return m_error;
    }

private:
    static constexpr int kWriteMs = 500;
    static constexpr int kDrainMs = 500;

    bool drain(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            int queued = 0;
            if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0)
                return breakDown();
            if (queued <= 0)
                return true;
            if (deadline.hasExpired())
                return false;
            // About one byte time at 115200 baud per queued byte.
            std::this_thread::sleep_for(std::chrono::microseconds(std::min(queued * 95, 10000)));
        }
    }

    // The line of the data model: raw bytes, 8 data bits, space parity, one stop bit, 115200
    // baud, built afresh so nothing of an earlier owner stays; flow control and the hang-up on
    // close stay as the device had them.
    static termios lineSettings(const termios &saved)
    {
        termios t{};
        t.c_iflag = saved.c_iflag & (IXON | IXOFF | IXANY);
        t.c_cflag = CS8 | CREAD | CLOCAL | PARENB | CMSPAR | (saved.c_cflag & (CRTSCTS | HUPCL));
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::cfsetispeed(&t, B115200);
        ::cfsetospeed(&t, B115200);
        return t;
    }

    // Everything but the parity as wanted.
    static bool rawLine(const termios &now, const termios &wanted)
    {
        constexpr tcflag_t inputEdits = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF | IXANY | IMAXBEL;
        constexpr tcflag_t localEdits = ISIG | ICANON | ECHO | ECHONL | IEXTEN;
        return ::cfgetispeed(&now) == B115200 && ::cfgetospeed(&now) == B115200 &&
               (now.c_cflag & (CSIZE | CSTOPB | CREAD | CRTSCTS)) ==
                   (wanted.c_cflag & (CSIZE | CSTOPB | CREAD | CRTSCTS)) &&
               (now.c_iflag & inputEdits) == (wanted.c_iflag & inputEdits) && !(now.c_oflag & OPOST) &&
               !(now.c_lflag & localEdits) && now.c_cc[VMIN] == 0 && now.c_cc[VTIME] == 0;
    }

    static bool spaceParity(const termios &now)
    {
        return (now.c_cflag & (PARENB | CMSPAR | PARODD)) == (PARENB | CMSPAR);
    }

    static bool isPseudoTerminal(int fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
            return false;
#ifdef __linux__
        // Unix 98 pseudo-terminal slaves (136 to 143) and the old BSD ones (3).
        const unsigned m = major(st.st_rdev);
        return (m >= 136 && m <= 143) || m == 3;
#else
        return false;
#endif
    }

    // Ends a failed open: the settings read at opening go back when any were changed.
    bool giveUp(bool restore, bool keepError = false)
    {
        if (!keepError)
            fail();
        if (restore)
            ::tcsetattr(m_fd, TCSANOW, &m_saved);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }

    bool fail()
    {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }

    bool breakDown()
    {
        fail();
        m_broken = true;
        return false;
    }

    QByteArray m_path;
    bool m_pseudoTerminalNeedsParity = false;
    QByteArray m_rx; // read from the device, not yet taken
    int m_fd = -1;
    int m_timer = -1;
    termios m_saved{};
    bool m_savedValid = false;
    bool m_broken = false;
    bool m_parityRefused = false;
    QString m_error;
};

} // namespace

std::unique_ptr<Port> makeSerialPort(const QString &devicePath)
{
    return std::make_unique<PosixSerialPort>(devicePath, false);
}

std::unique_ptr<Port> makeSerialPort(const QString &devicePath, bool pseudoTerminalNeedsParity)
{
    return std::make_unique<PosixSerialPort>(devicePath, pseudoTerminalNeedsParity);
}

} // namespace omr
