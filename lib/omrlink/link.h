// The byte-level serial link to the reader: port search and opening, the echo rule and the
// budgeted receives. A budget N is a clock limit of N budget units (about 0.4 ms each); every
// wait blocks in the OS.
#pragma once

#include "port.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace omr {

// The port number of commprot.txt's first line (a byte-order mark and blanks around it allowed).
// False with *error set (the platform's text) when it is no decimal integer.
bool portFileNumber(QByteArray firstLine, int *number, QString *error = nullptr);

class Link {
public:
    using PortFactory = std::function<std::unique_ptr<Port>(int portNumber)>;
    // Shows the communication-error text ("通信错！") of the reported receives.
    using Reporter = std::function<void(const QString &text)>;

    // Without a factory, ports are real devices found by portDevicePath().
    explicit Link(PortFactory factory = {});
    ~Link();
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    void setReporter(Reporter reporter) { m_reporter = std::move(reporter); }
    // Called after each wait step of ReceiveBlock (calbench passes processEvents).
    void setIdleHook(std::function<void()> hook) { m_idle = std::move(hook); }
    // Real time of one budget unit in microseconds (default 400).
    void setBudgetUnitMicros(int us) { m_unitMicros = us; }
    int budgetUnitMicros() const { return m_unitMicros; }
    // Shortest real time of any receive wait (default 250 ms). A reader answers within
    // microseconds, so the floor only slows the detection of a silent one, while a short budget
    // on a loaded host would otherwise lose an answer and put the two sides out of step.
    void setWaitFloorMs(int ms) { m_floorMs = ms; }
    int waitFloorMs() const { return m_floorMs; }
    // Folder holding commprot.txt; empty (default) means the current directory.
    void setPortFileDir(const QString &dir) { m_portFileDir = dir; }
    QString portFilePath() const;

    // Port search: the stored port, then 1..8 twice each; 0 when none answered. A first line of
    // commprot.txt that is not a decimal number gives 0 with *error set and no search.
    int FindPort(QString *error = nullptr);
    // Opens port n and probes it (0x55 must be answered by 0xAA).
    bool OpenPort(int n);
    void ClosePort();
    bool isOpen() const;
    int portNumber() const { return m_portNumber; }
    // The open port went away (hang-up, I/O error) and was closed; the next action searches.
    bool portLost() const { return m_lost; }
    // No reader is open and the last search (or open) met a port that does not take space
    // parity: the person is told to change the adapter instead of checking the cable.
    bool parityRefused() const { return !m_port && m_parityRefused; }

    void SendByte(int b);
    // Receives one byte and echoes it. Silent on time-out.
    bool ReceiveEchoed(int budget, int &value);
    // As ReceiveEchoed; a time-out is reported.
    bool ReceiveEchoedOrReport(int budget, int &value);
    // Sends the low 8 bits of v, then reads (and drops) the reader's one-byte answer.
    bool SendParameter(int v, int budget);
    // Two echoed bytes, low first; a time-out is reported.
    bool ReceiveWord(int budget, int &value);
    // Waits for exactly n queued bytes, sends 0, reads them (appended to out). No echo.
    bool ReceiveBlock(int n, int budget, std::vector<int> &out);
    bool ReceiveBlockOrReport(int n, int budget, std::vector<int> &out);
    // n div 20 blocks of 20, then one of n mod 20 (also when that is 0).
    bool ReceiveChunked(int n, int budget, std::vector<int> &out);
    void PurgeReceive();
    void PurgeTransmit();
    // Query prefix: sends 33, receives the ready byte (echoed, budget), sends the query number.
    bool SendQuery(int query, int budget);

    // A pause of the protocol between two bytes.
    void pauseMicros(qint64 us);

    // The communication-error report, through the reporter.
    void report();

    Port *port() { return m_port.get(); }

private:
    bool waitAtLeast(int n, int budget);
    bool waitExactly(int n, int budget);
    qint64 waitMs(int budget) const;
    bool usable();
    void dropIfBroken();
    int readByte();

    PortFactory m_factory;
    std::unique_ptr<Port> m_port;
    int m_portNumber = 0;
    Reporter m_reporter;
    std::function<void()> m_idle;
    int m_unitMicros = 400;
    int m_floorMs = 250;
    QString m_portFileDir;
    bool m_lost = false;
    bool m_parityRefused = false;
    QElapsedTimer m_lostAt;
};

} // namespace omr
