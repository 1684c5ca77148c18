// The reader's text command layer: command lines turned into byte commands, the format
// compiler with the host's copy of the field tables, the card data request and its decoding,
// status texts and messages, and the barcode decoding of the last card.
#pragma once

#include "link.h"
#include "omrtm.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <array>
#include <vector>

namespace omr {

// The reply of a card start when no reader could be opened because the port does not take space
// parity: a number the reader itself never answers, so every status table can name the cause.
constexpr int kParityRefusedStatus = 90;

struct FieldPosition {
    char type = 0; // 'B', 'M', 'Q', 'R', 'S' or other
    int row = 0;   // row line 1..99
    int width = 0; // 0: combined with the following positions
};

struct FormatTable {
    int positionCount = 0;
    char blankChar = '.';
    int codeSet = 0;
    std::array<FieldPosition, 1001> fields{};
};

struct FormatTables {
    std::array<FormatTable, 26> formats;
    std::array<int, 100> rowMarks{}; // index 1..99
    int rowLineCount = 0;
    int currentFormat = 0;
    QByteArray fieldMarkers;
    void reset();
};

// Tokens of a format line: spaces skipped before a token, the following spaces stay attached,
// at most 21 tokens.
std::vector<QByteArray> tokenizeFormatLine(const QByteArray &line);
// Leading decimal digits of a token (none give 0).
int numberToken(const QByteArray &token);
// The text of a "D n text" line: from the third token's start to the end of the line, without a
// closing '/'; empty when the line has fewer than three tokens.
QByteArray formatLineText(const QByteArray &line, const std::vector<QByteArray> &tokens);
// The format line of one text line of a format library: the text after the first '"' up to the
// next '/', leading spaces removed. False when the line has no '"'.
bool extractFormatLine(const QByteArray &textLine, QByteArray &formatLine);
// Turns the raw characters of a data request into the card data string.
QByteArray decodeCardData(const FormatTables &tables, int format, int start, const QByteArray &raw,
                          int length);

class OmrTool {
public:
    explicit OmrTool(Link &link);

    Link &link() { return m_link; }

    // 0, or 1 when an "S" format library did not load.
    int SendCommandLine(const QByteArray &line);
    // Writes the reply into buffer; leaves it unchanged when there is nothing to fetch.
    void GetReply(QByteArray &buffer);
    static QByteArray StatusText(int status);
    static QString StatusMessage(int status);

    int LoadFormatLibrary(const QString &fileName);
    // The same over an open device (a library already in memory).
    int LoadFormatLibrary(QIODevice &file);
    int CompileFormatLine(const QByteArray &line);
    void ResetFormatTables();
    void RequestCardData(const QByteArray &line);
    // A data request asks the reader for no more characters than the card's format holds
    // (readerio); off, it asks for what the line says, as calbench's pages do.
    void setAskOnlyWhatTheFormatHolds(bool on) { m_askOnlyWhatTheFormatHolds = on; }

    // Barcode of the last card: "OK", "01", "03", "04", "08", or empty when the decoding ended
    // without a result code.
    QByteArray DecodeBarcode();
    QByteArray BarcodeDigits() const;
    const BarcodeResult &lastBarcode() const { return m_barcode; }

    QByteArray lastCommand() const { return m_lastCommand; }
    void setLastCommand(const QByteArray &c) { m_lastCommand = c; }
    QByteArray cardData() const { return m_cardData; }
    const FormatTables &tables() const { return m_tables; }
    // Pause lengths are counts of empty iterations; scaled to real time by the budget unit.
    void pause(int iterations);

private:
    Link &m_link;
    FormatTables m_tables;
    QByteArray m_lastCommand = "/";
    QByteArray m_cardData;
    BarcodeResult m_barcode;
    bool m_askOnlyWhatTheFormatHolds = false;
};

} // namespace omr
