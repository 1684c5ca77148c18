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
    explicit PosixSerialPort(const QString &path) : m_path(path.toLocal8Bit()) {}
    ~PosixSerialPort() override { close(); }

    bool open() override
    {
        close();
        m_broken = false;
        m_fd = ::open(m_path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return fail();
        // Not shared: a second program on the same port would steal the reader's bytes.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || ::tcgetattr(m_fd, &m_saved) != 0) {
            fail();
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        termios t = m_saved;
        // Raw bytes, 8 data bits, space parity (the parity bit always 0), one stop bit,
        // 115200 baud. Flow control stays as the device had it.
        const tcflag_t keepIn = t.c_iflag & (IXON | IXOFF | IXANY);
        const tcflag_t keepFlow = t.c_cflag & CRTSCTS;
        ::cfmakeraw(&t);
        t.c_iflag = (t.c_iflag & ~(IXON | IXOFF | IXANY)) | keepIn;
        t.c_cflag &= ~(CSIZE | CSTOPB | PARODD | CRTSCTS);
        t.c_cflag |= CS8 | CREAD | CLOCAL | PARENB | CMSPAR | keepFlow;
        t.c_iflag &= ~(INPCK | PARMRK | IGNPAR);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::cfsetispeed(&t, B115200);
        ::cfsetospeed(&t, B115200);
        if (::tcsetattr(m_fd, TCSANOW, &t) != 0) {
            fail();
            ::tcsetattr(m_fd, TCSANOW, &m_saved);
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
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

    QString errorText() const override { return m_error; }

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
    QByteArray m_rx; // read from the device, not yet taken
    int m_fd = -1;
    int m_timer = -1;
    termios m_saved{};
    bool m_savedValid = false;
    bool m_broken = false;
    QString m_error;
};

} // namespace

std::unique_ptr<Port> makeSerialPort(const QString &devicePath)
{
    return std::make_unique<PosixSerialPort>(devicePath);
}

} // namespace omr
