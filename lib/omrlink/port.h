// The serial port seen by the link: a small interface with a QSerialPort implementation for
// real devices and pseudo-terminals, and an in-memory one for tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

namespace omr {

class Port {
public:
    virtual ~Port();
    // Opens the device and reads its line settings, then applies 115200 baud, 8 data bits,
    // space parity, 1 stop bit. False (device closed again) when either step fails.
    virtual bool open() = 0;
    // Puts the settings read at opening back and closes; harmless when not open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The last open() failed because the device does not take space parity (a USB adapter
    // without mark and space parity): the line could not carry the reader's bytes as it sends them.
    virtual bool parityRefused() const { return false; }
    // The device went away (hang-up, I/O error): nothing more can pass until it is opened again.
    virtual bool broken() const { return false; }
    virtual bool write(const char *data, int size) = 0;
    // Bytes waiting in the receive queue.
    virtual int bytesAvailable() = 0;
    // Bytes already taken from the device and not yet read: a count without asking the device.
    virtual int bytesBuffered() { return bytesAvailable(); }
    // Reads up to size queued bytes without waiting; returns the count read.
    virtual int read(char *data, int size) = 0;
    // Blocks in the OS until more bytes arrive or timeoutMs passes; false on time-out or error.
    virtual bool waitForReadyRead(int timeoutMs) = 0;
    // Blocks until the transmit queue is empty (at most timeoutMs).
    virtual bool waitForBytesWritten(int timeoutMs) = 0;
    // Sleeps for the time, waking as close to its end as the OS allows.
    virtual void sleepMicros(qint64 us);
    virtual void discardInput() = 0;
    virtual void discardOutput() = 0;
    // Text of the last OS error, for diagnostics.
    virtual QString errorText() const { return {}; }
};

// A port over a device path (a serial device or a pseudo-terminal): QSerialPort on Windows, termios
// and poll elsewhere.
std::unique_ptr<Port> makeSerialPort(const QString &devicePath);
// As makeSerialPort; with pseudoTerminalNeedsParity a pseudo-terminal (which never keeps a parity
// setting) is held to space parity as a serial device is: a test's adapter that refuses it.
std::unique_ptr<Port> makeSerialPort(const QString &devicePath, bool pseudoTerminalNeedsParity);

// Device path of port number n: $READER_PORT_DIR/COMn resolved when that variable is set,
// otherwise /dev/ttyUSB(n-1) or /dev/ttyS(n-1), whichever exists (COMn on Windows). Empty when
// there is none.
QString portDevicePath(int n);

// In-memory port: whatever the host writes goes to onWrite, which answers by calling deliver().
// Nothing arrives asynchronously, so a wait with nothing queued fails at once.
class MemoryPort : public Port {
public:
    std::function<void(MemoryPort &, const QByteArray &)> onWrite;
    // Set false to make open() fail (no device).
    bool openable = true;
    // Set true to play an adapter that refuses space parity: open() fails and says why.
    bool refusesParity = false;
    // Counters a test can inspect.
    int openCount = 0;
    int restoreCount = 0;

    void deliver(const QByteArray &bytes);

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool parityRefused() const override { return refusesParity; }
    bool write(const char *data, int size) override;
    int bytesAvailable() override;
    int read(char *data, int size) override;
    bool waitForReadyRead(int timeoutMs) override;
    bool waitForBytesWritten(int) override { return true; }
    bool broken() const override { return hungUp; }
    // Set true to play a device that went away.
    bool hungUp = false;
    void discardInput() override;
    void discardOutput() override {}

    // Everything the host wrote since opening (or since clearWritten()).
    QByteArray written;
    void clearWritten() { written.clear(); }

private:
    bool m_open = false;
    std::deque<char> m_rx;
};

} // namespace omr
