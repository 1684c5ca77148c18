// The tool's view of the reader link and the byte transfers of calibration, sampling and
// diagnostics. The link is reached through ReaderLink, so the pages run against the real serial
// link, the simulator or a scripted fake alike.
#pragma once

#include "tool/omrtool_draw.h"

#include <QByteArray>
#include <optional>

namespace omrtool {

// What the tool uses of the serial link and the command layer. Budgets are poll budgets; a
// receive that times out returns nullopt, and with report = true the link has already shown its
// communication-error message.
class ReaderLink {
public:
    virtual ~ReaderLink() = default;

    // Port number found, 0 when no reader answered.
    virtual int findPort() = 0;
    // Why the last search found no reader when it is not the missing reader itself (a port file
    // that holds no number, a port that does not take space parity), else empty.
    virtual QString portError() const { return {}; }
    virtual void closePort() = 0;

    virtual void sendByte(int byte) = 0;
    virtual std::optional<int> receiveEchoed(int budget, bool report) = 0;
    // Sends the low 8 bits of value and reads (and drops) the reader's answer byte.
    virtual bool sendParameter(int value, int budget) = 0;
    virtual std::optional<int> receiveWord(int budget) = 0;
    virtual std::optional<QByteArray> receiveBlock(int count, int budget, bool report) = 0;
    virtual std::optional<QByteArray> receiveChunked(int count, int budget) = 0;
    virtual void purgeReceive() = 0;
    // Query prefix 33, the reader's ready byte (budget), then the query number.
    virtual bool query(int number, int budget) = 0;

    // Command layer: 0, or 1 when a format library failed to load.
    virtual int sendCommandLine(const QByteArray &line) = 0;
    // As the "S" command line (queues discarded, then the library loaded), for a path that may
    // hold "/" itself: 0, or 1 when a line failed or the file cannot be opened.
    virtual int loadFormatLibrary(const QString &path) = 0;
    virtual QByteArray getReply() = 0;
    virtual int compileFormatLine(const QByteArray &line) = 0;
    virtual void resetFormatTables() = 0;
    virtual void setLastCommand(const QByteArray &command) = 0;
    virtual QByteArray lastCommand() const = 0;
    virtual QByteArray decodeBarcode() = 0;
    virtual QByteArray barcodeDigits() = 0;
};

// Two characters of a status number: "01".."09", "OK" for 100, else the first two digits.
QByteArray StatusText(int status);
// Message for a status number; a number not in the table gives its digits.
QString StatusMessage(int status);
// A two-character reply turned back into a status number ("OK" is 100); nullopt when it is
// not a number.
std::optional<int> statusNumber(const QByteArray &reply);
// The message for a reply text; a reply that is no number is shown as it stands.
QString replyMessage(const QByteArray &reply);

// Calibration transfer: 10 unused bytes, 40 single-sheet levels, 40 no-paper levels, each
// received with report. Values arrive into levels as they come; false at the first time-out.
bool receiveCalibration(ReaderLink &link, CalibrationLevels &levels);
// Double-sheet transfer: the single and no-paper levels of D.
bool receiveDoubleSheet(ReaderLink &link, CalibrationLevels &levels);

// Byte 31: a snapshot of the 40 channels; nullopt on a time-out.
std::optional<Snapshot> channelSnapshot(ReaderLink &link);
// Byte 32: the grey table; rows received before a time-out stay (a partial row is kept).
bool greyTransfer(ReaderLink &link, GreyTable &table);
// Byte 30: the curves; what arrived before a time-out stays.
bool curveTransfer(ReaderLink &link, Curves &curves);
// Queries 3 to 7 after a curve transfer; stops at the first time-out or a decision flag not 1.
bool diagTransfer(ReaderLink &link, const Curves &curves, DiagTables &tables);

// Empty iterations the reader's timing relies on between commands.
void pause(long iterations);

} // namespace omrtool
