// Port implementations: QSerialPort over a device path on Windows (port_posix.cpp elsewhere), and
// the in-memory test port.
#include "port.h"

#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <thread>

#ifdef Q_OS_WIN
#include <QSerialPort>
#endif

namespace omr {

Port::~Port() = default;

void Port::sleepMicros(qint64 us)
{
    if (us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

#ifdef Q_OS_WIN
namespace {

class SerialPort : public Port {
public:
    explicit SerialPort(const QString &path) { m_port.setPortName(path); }
    ~SerialPort() override { close(); }

    bool open() override
    {
        m_parityRefused = false;
        if (!m_port.open(QIODevice::ReadWrite))
            return false;
        // QSerialPort keeps the device's own settings, read as it opened, and puts them back when
        // it closes; m_saved only undoes our line settings first.
        m_saved = {m_port.baudRate(), m_port.dataBits(), m_port.parity(), m_port.stopBits()};
        if (!m_port.setBaudRate(115200) || !m_port.setDataBits(QSerialPort::Data8) ||
            !m_port.setParity(QSerialPort::SpaceParity) || !m_port.setStopBits(QSerialPort::OneStop) ||
            m_port.parity() != QSerialPort::SpaceParity) {
            m_parityRefused = m_port.parity() != QSerialPort::SpaceParity;
            restore();
            m_port.close();
            return false;
        }
        return true;
    }

    void close() override
    {
        if (!m_port.isOpen())
            return;
        restore();
        m_port.close();
    }

    bool isOpen() const override { return m_port.isOpen(); }
    bool parityRefused() const override { return m_parityRefused; }
    bool broken() const override { return m_port.error() == QSerialPort::ResourceError; }

    bool write(const char *data, int size) override
    {
        if (!m_port.isOpen())
            return false;
        if (m_port.write(data, size) != size)
            return false;
        // Push the bytes to the OS now: the reader answers only what it has seen.
        m_port.flush();
        return true;
    }

    int bytesAvailable() override { return m_port.isOpen() ? int(m_port.bytesAvailable()) : 0; }

    int read(char *data, int size) override
    {
        if (!m_port.isOpen())
            return 0;
        return int(std::max<qint64>(0, m_port.read(data, size)));
    }

    bool waitForReadyRead(int timeoutMs) override
    {
        if (!m_port.isOpen())
            return false;
        return m_port.waitForReadyRead(std::max(0, timeoutMs));
    }

    bool waitForBytesWritten(int timeoutMs) override
    {
        if (!m_port.isOpen())
            return false;
        if (m_port.bytesToWrite() == 0)
            return true;
        return m_port.waitForBytesWritten(timeoutMs);
    }

    void discardInput() override
    {
        if (!m_port.isOpen())
            return;
        m_port.clear(QSerialPort::Input);
        m_port.readAll();
    }

    void discardOutput() override
    {
        if (!m_port.isOpen())
            return;
        // Writes here return before the bytes are on the wire, and what was written is echoes,
        // acknowledgements and commands the reader has still to see; a flush would drop them
        // (on a pseudo-terminal even those written long ago that the peer has not read yet).
        // So the transmit queue is emptied by sending it; only what cannot go out is dropped.
        if (m_port.bytesToWrite() > 0)
            m_port.waitForBytesWritten(kDrainMs);
        if (m_port.bytesToWrite() > 0)
            m_port.clear(QSerialPort::Output);
    }

    QString errorText() const override { return m_port.errorString(); }

private:
    struct Settings {
        qint32 baud = 0;
        QSerialPort::DataBits data = QSerialPort::Data8;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::StopBits stop = QSerialPort::OneStop;
    };

    static constexpr int kDrainMs = 500;

    void restore()
    {
        if (m_saved.baud > 0)
            m_port.setBaudRate(m_saved.baud);
        m_port.setDataBits(m_saved.data);
        m_port.setParity(m_saved.parity);
        m_port.setStopBits(m_saved.stop);
    }

    QSerialPort m_port;
    Settings m_saved;
    bool m_parityRefused = false;
};

} // namespace

std::unique_ptr<Port> makeSerialPort(const QString &devicePath)
{
    return std::make_unique<SerialPort>(devicePath);
}

std::unique_ptr<Port> makeSerialPort(const QString &devicePath, bool)
{
    return std::make_unique<SerialPort>(devicePath);
}
#endif

QString portDevicePath(int n)
{
    if (n < 1)
        return {};
#ifdef Q_OS_WIN
    // QSerialPort adds the device prefix that ports above 9 need.
    return QStringLiteral("COM%1").arg(n);
#else
    const QByteArray dir = qgetenv("READER_PORT_DIR");
    if (!dir.isEmpty()) {
        const QFileInfo link(QString::fromLocal8Bit(dir) + QStringLiteral("/COM%1").arg(n));
        if (!link.exists())
            return {};
        return link.canonicalFilePath();
    }
    for (const QString &candidate :
         {QStringLiteral("/dev/ttyUSB%1").arg(n - 1), QStringLiteral("/dev/ttyS%1").arg(n - 1)})
        if (QFileInfo::exists(candidate))
            return candidate;
    return {};
#endif
}

void MemoryPort::deliver(const QByteArray &bytes)
{
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
}

bool MemoryPort::open()
{
    if (!openable || refusesParity)
        return false;
    m_open = true;
    ++openCount;
    m_rx.clear();
    return true;
}

void MemoryPort::close()
{
    if (!m_open)
        return;
    ++restoreCount;
    m_open = false;
}

bool MemoryPort::write(const char *data, int size)
{
    if (!m_open)
        return false;
    const QByteArray bytes(data, size);
    written += bytes;
    if (onWrite)
        onWrite(*this, bytes);
    return true;
}

int MemoryPort::bytesAvailable()
{
    return m_open ? int(m_rx.size()) : 0;
}

int MemoryPort::read(char *data, int size)
{
    if (!m_open)
        return 0;
    const int n = std::min<int>(size, int(m_rx.size()));
    std::copy_n(m_rx.begin(), n, data);
    m_rx.erase(m_rx.begin(), m_rx.begin() + n);
    return n;
}

bool MemoryPort::waitForReadyRead(int)
{
    // Bytes only ever arrive in answer to a write, so waiting cannot bring more.
    return false;
}

void MemoryPort::discardInput()
{
    m_rx.clear();
}

} // namespace omr
