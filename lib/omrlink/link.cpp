// Serial link primitives: the port search with commprot.txt, the probe, the echo rule and the
// budgeted waits (clock limits, blocking in the OS).
#include "link.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <thread>

namespace omr {

namespace {

// The probe's wait of 10000 polls is 25 budget units; a floor keeps a loaded machine (or a
// simulator on a pty) from missing the answer.
constexpr int kProbeBudget = 25;
constexpr int kProbeFloorMs = 100;
// Probes of one open: enough to walk a reader through the longest format line it can be left in
// (a "D" line of 255 marks), answered in well under a second.
constexpr int kProbeTries = 520;
// The line is quiet after the probe's answer for this long before the first command goes out.
constexpr int kProbeQuietMs = 5;
constexpr int kProbeSettleMs = 50;
// Longest single blocking wait while an idle hook wants to run.
constexpr int kIdleSliceMs = 20;
// A lost port is searched for again by the first exchange at least this long after the loss.
constexpr qint64 kSearchAgainAfterMs = 200;
// Of commprot.txt's first line no more is read than any number can need: a file of one endless
// line is not taken into memory whole.
constexpr qint64 kPortFileLineMax = 4096;
// One byte at 115200 baud: 11 bit times (start, 8 data, parity, stop).
constexpr qint64 kByteNanos = 11 * 1000000000LL / 115200;
// Pauses shorter than this are spun.
constexpr qint64 kSpinBelowUs = 100;

} // namespace

bool portFileNumber(QByteArray firstLine, int *number, QString *error)
{
    // Editors on Windows may save the file with a UTF-8 byte-order mark.
    if (firstLine.startsWith("\xEF\xBB\xBF"))
        firstLine.remove(0, 3);
    const QByteArray text = firstLine.trimmed();
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok) {
        if (error)
            *error = QStringLiteral("串口文件 commprot.txt 中的“%1”不是有效的整数！").arg(QString::fromLatin1(text));
        return false;
    }
    *number = n;
    return true;
}

Link::Link(PortFactory factory) : m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [](int n) -> std::unique_ptr<Port> {
            const QString path = portDevicePath(n);
            if (path.isEmpty())
                return nullptr;
            return makeSerialPort(path);
        };
    bool ok = false;
    const int us = qEnvironmentVariableIntValue("READER_BUDGET_US", &ok);
    if (ok && us > 0)
        m_unitMicros = us;
}

Link::~Link()
{
    ClosePort();
}

QString Link::portFilePath() const
{
    const QString name = QStringLiteral("commprot.txt");
    return m_portFileDir.isEmpty() ? name : QDir(m_portFileDir).filePath(name);
}

int Link::FindPort(QString *error)
{
    if (error)
        error->clear();
    m_parityRefused = false;
    const QString path = portFilePath();
    if (!QFile::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("1\r\n");
    }
    // A folder where the file can be neither made nor read still gets the search, from port 1.
    QByteArray first = "1";
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            first = f.readLine(kPortFileLineMax);
    }
    int stored = 0;
    if (!portFileNumber(first, &stored, error)) {
        m_portNumber = 0;
        return 0;
    }
    if (OpenPort(stored)) {
        m_portNumber = stored;
        return stored;
    }
    for (int n = 1; n <= 8; ++n) {
        if (OpenPort(n) || OpenPort(n)) {
            QSaveFile f(path);
            if (f.open(QIODevice::WriteOnly)) {
                f.write(QByteArray::number(n) + "\r\n");
                f.commit();
            }
            m_portNumber = n;
            return n;
        }
    }
    m_portNumber = 0;
    return 0;
}

bool Link::OpenPort(int n)
{
    ClosePort();
    m_lost = false;
    std::unique_ptr<Port> port = m_factory ? m_factory(n) : nullptr;
    if (!port)
        return false;
    if (!port->open()) {
        if (port->parityRefused())
            m_parityRefused = true;
        return false;
    }
    port->discardOutput();
    port->discardInput();
    const int probeMs = std::max(kProbeFloorMs, kProbeBudget * m_unitMicros / 1000);
    port->waitForBytesWritten(probeMs);
    // A reader left in the middle of an exchange by a program that was killed takes the probe
    // as the parameter it waits for and answers that instead. Each further probe moves it on,
    // until the exchange ends and a probe is a probe again. A loop-back plug (0x55 back) or
    // silence ends the try at once, as before.
    bool answered = false;
    for (int probes = 0; !answered && probes < kProbeTries; ++probes) {
        const char probe = char(0x55);
        port->write(&probe, 1);
        port->waitForBytesWritten(probeMs);
        QDeadlineTimer deadline(probeMs);
        while (port->bytesAvailable() < 1) {
            if (deadline.hasExpired() || !port->waitForReadyRead(int(deadline.remainingTime()))) {
                if (port->bytesAvailable() >= 1)
                    break;
                port->close();
                return false;
            }
        }
        char answer = 0;
        port->read(&answer, 1);
        const auto a = static_cast<unsigned char>(answer);
        if (a == 0xAA) {
            answered = true;
        } else if (a == 0x55) {
            port->close();
            return false;
        }
    }
    if (!answered) {
        port->close();
        return false;
    }
    // Late answers to earlier probes (a reader that was busy feeding) must not be taken for the
    // answer to the first command.
    QDeadlineTimer settle(kProbeSettleMs);
    while (!settle.hasExpired() && port->waitForReadyRead(kProbeQuietMs))
        port->discardInput();
    port->discardInput();
    m_port = std::move(port);
    m_portNumber = n;
    m_parityRefused = false;
    return true;
}

void Link::ClosePort()
{
    if (m_port) {
        m_port->close();
        m_port.reset();
    }
}

bool Link::isOpen() const
{
    return m_port && m_port->isOpen();
}

void Link::SendByte(int b)
{
    if (!usable())
        return;
    const char c = char(b & 0xFF);
    if (!m_port->write(&c, 1))
        dropIfBroken();
}

qint64 Link::waitMs(int budget) const
{
    return std::max<qint64>(m_floorMs, qint64(budget) * m_unitMicros / 1000);
}

bool Link::waitAtLeast(int n, int budget)
{
    if (!usable())
        return false;
    // An answer is rarely there the moment the question went out: wait first (a wait returns at
    // once when bytes are queued) instead of asking the device for nothing.
    if (m_port->bytesBuffered() >= n)
        return true;
    QDeadlineTimer deadline(waitMs(budget));
    for (;;) {
        const qint64 left = deadline.remainingTime();
        const bool more = left > 0 && m_port->waitForReadyRead(int(left));
        if (m_port->bytesAvailable() >= n)
            return true;
        if (!more) {
            dropIfBroken();
            return false;
        }
    }
}

bool Link::waitExactly(int n, int budget)
{
    if (!usable())
        return false;
    QDeadlineTimer deadline(waitMs(budget));
    // The count when the last sleep began; -1 before any.
    int afterSleep = -1;
    // A block is rarely there the moment it was asked for: with nothing taken yet, the first
    // step is the wait, which returns at once when bytes are queued.
    bool first = true;
    for (;;) {
        const int have = first && n > 0 && m_port->bytesBuffered() == 0 ? 0 : m_port->bytesAvailable();
        first = false;
        if (have == n)
            return true;
        // The count never falls, so more than n bytes can only end in a time-out.
        if (have > n)
            return false;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        if (have > 0 && have > afterSleep) {
            // A block is under way: the rest cannot be here before the line has carried it, so
            // sleep that long instead of waking for every byte, short of the last byte: its wait
            // ends when it comes, where a sleep would end up to a byte time after it.
            const int bytes = n - have - 1;
            if (bytes > 0) {
                qint64 restUs = std::min(qint64(bytes) * kByteNanos / 1000, left * 1000);
                if (m_idle)
                    restUs = std::min<qint64>(restUs, kIdleSliceMs * 1000);
                m_port->sleepMicros(restUs);
                if (m_idle)
                    m_idle();
                // The window system may have closed the port meanwhile (the main window went away).
                if (!m_port)
                    return false;
                afterSleep = have;
                continue;
            }
        }
        const int slice = m_idle ? int(std::min<qint64>(left, kIdleSliceMs)) : int(left);
        QElapsedTimer waited;
        waited.start();
        const bool more = m_port->waitForReadyRead(slice);
        if (m_idle)
            m_idle();
        if (!m_port)
            return false;
        // A wait that ends early without bytes means none can come (closed port, no peer).
        if (!more && (!m_idle || waited.elapsed() + 1 < slice)) {
            if (m_port->bytesAvailable() == n)
                return true;
            dropIfBroken();
            return false;
        }
    }
}

void Link::pauseMicros(qint64 us)
{
    if (us <= 0)
        return;
    // A pause of some microseconds is over before a sleep would even wake up.
    if (us < kSpinBelowUs) {
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() < us * 1000) {
        }
        return;
    }
    if (m_port)
        m_port->sleepMicros(us);
    else
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

bool Link::usable()
{
    // A port lost to a hang-up or an I/O error is searched for again by the next action. The
    // steps left of the action that lost it follow at once and fail without a search.
    if (!m_port && m_lost && m_lostAt.elapsed() >= kSearchAgainAfterMs) {
        m_lost = false;
        FindPort();
    }
    return m_port != nullptr;
}

void Link::dropIfBroken()
{
    if (m_port && m_port->broken()) {
        ClosePort();
        m_lost = true;
        m_lostAt.start();
    }
}

int Link::readByte()
{
    unsigned char c = 0;
    m_port->read(reinterpret_cast<char *>(&c), 1);
    return c;
}

bool Link::ReceiveEchoed(int budget, int &value)
{
    if (!waitAtLeast(1, budget))
        return false;
    value = readByte();
    SendByte(value);
    return true;
}

bool Link::ReceiveEchoedOrReport(int budget, int &value)
{
    if (ReceiveEchoed(budget, value))
        return true;
    report();
    return false;
}

bool Link::SendParameter(int v, int budget)
{
    SendByte(v & 0xFF);
    if (!waitAtLeast(1, budget))
        return false;
    readByte();
    return true;
}

bool Link::ReceiveWord(int budget, int &value)
{
    int lo = 0, hi = 0;
    if (!ReceiveEchoedOrReport(budget, lo) || !ReceiveEchoedOrReport(budget, hi))
        return false;
    value = lo + 256 * hi;
    return true;
}

bool Link::ReceiveBlock(int n, int budget, std::vector<int> &out)
{
    if (n < 0 || !waitExactly(n, budget))
        return false;
    SendByte(0);
    // The whole block is queued: one read takes it.
    char buf[256];
    for (int done = 0; done < n;) {
        const int want = std::min<int>(n - done, int(sizeof buf));
        const int got = m_port ? m_port->read(buf, want) : 0;
        if (got <= 0) {
            // Counted as queued but gone (a purge in between): what is missing reads as 0,
            // as a single read of an empty queue gives.
            out.insert(out.end(), size_t(n - done), 0);
            break;
        }
        for (int i = 0; i < got; ++i)
            out.push_back(static_cast<unsigned char>(buf[i]));
        done += got;
    }
    return true;
}

bool Link::ReceiveBlockOrReport(int n, int budget, std::vector<int> &out)
{
    if (ReceiveBlock(n, budget, out))
        return true;
    report();
    return false;
}

bool Link::ReceiveChunked(int n, int budget, std::vector<int> &out)
{
    for (int i = 0; i < n / 20; ++i)
        if (!ReceiveBlock(20, budget, out))
            return false;
    return ReceiveBlock(n % 20, budget, out);
}

void Link::PurgeReceive()
{
    if (m_port)
        m_port->discardInput();
}

void Link::PurgeTransmit()
{
    if (m_port)
        m_port->discardOutput();
}

bool Link::SendQuery(int query, int budget)
{
    SendByte(33);
    int ready = 0;
    if (!ReceiveEchoed(budget, ready))
        return false;
    SendByte(query);
    return true;
}

void Link::report()
{
    const QString text = QStringLiteral("通信错！");
    if (m_reporter)
        m_reporter(text);
    else
        qWarning("%s", qPrintable(text));
}

} // namespace omr
