// The reader's side of the serial protocol as a pure state machine: bytes from the host go in,
// bytes to the host come out. No clock and no I/O; readersim and the in-memory test port drive it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

// A rendered barcode as the reader keeps it for queries 11 to 14.
struct PrintedBarcode {
    QByteArray digits;     // even number of decimal digits (Code 128-C)
    int direction = 1;     // 1 as printed, 2 fed the other way round
    double blur = 0.3;     // Gaussian sigma of the optics, in modules
    double noise = 1.5;    // sensor noise, standard deviation in byte units (contrast about 100)
    double gain = 0.08;    // print gain: each bar is this many modules wider than nominal
    double warp = 0.01;    // feed speed variation across the code (0.01 = +-1 %)
    bool badCheck = false; // print a wrong check symbol
    uint32_t seed = 1;     // noise seed, so a card always renders the same
};

// One card in the hopper.
struct Card {
    char paper = 'A';              // format letter the card is read with
    QByteArray fields;             // field data as the host decodes it ("." = no mark)
    std::optional<QByteArray> raw; // raw characters per field position; bypasses encoding
    std::optional<PrintedBarcode> barcode;
    int status = 100;      // answer to the status query (100 = read well)
    int silenceAfter = -1; // stop sending after this many bytes of the card's exchanges
    int countDelta = 0;    // data request sends this many bytes more (or fewer) than it announces
};

// One chunk of output; readersim waits delayMs before writing bytes (feed time of a card).
struct OutChunk {
    int delayMs = 0;
    QByteArray bytes;
};

// Field position as the reader keeps it from the "F" command bytes.
struct FieldPos {
    int typeBits = 0; // 8 = B, 4 = M/Q/R, 0 = S or other
    int row = 0;      // row line (data type) number
    int count = 1;    // positions appended by its F command
    // Where the position's marks lie on the card: the F command's first row and channel, the
    // direction its marks run in (side: 0 up, 1 down, 2 left, 3 right), the direction from one
    // position to the next (same numbering) and the position's index within its F command.
    int startRow = 0, startChannel = 0, markDir = 0, stepDir = 0, index = 0;
};

struct Format {
    int codeSet = 0;
    std::vector<FieldPos> positions;
};

class ReaderDevice {
public:
    ReaderDevice();

    // Bytes from the host. Answers are queued for takeOutput()/takeTimedOutput().
    void receive(const QByteArray &fromHost);
    void receiveByte(uint8_t b);
    QByteArray takeOutput();                 // all pending bytes, delays ignored
    std::vector<OutChunk> takeTimedOutput(); // pending bytes with feed delays
    bool hasOutput() const;
    // The host stayed silent for a while: abandon a half-received command (as the firmware's
    // own time-out would), back to idle; a card's silence fault ends here too.
    void idleTimeout();

    // Hopper.
    void loadCard(const Card &card);
    void loadCards(const std::vector<Card> &cards);
    int cardsLeft() const;
    int cardsFed() const;

    // Settings a deck or test may change.
    void setFeedMs(int ms);
    void setSerial(const QByteArray &eightChars); // EEPROM 208..215
    QByteArray serial() const;
    void setVersion(const QByteArray &eightChars); // EEPROM 200..207, firmware version text
    uint8_t eeprom(int address) const;
    void setEeprom(int address, uint8_t value);
    void setEepromSilentAfter(int reads); // silent after this many addressed reads (-1 never)
    void setEepromWriteFails(bool fails); // stores (11, 26, 37) answer 80
    // Feed timings as stored bytes: pick, free*2, reverse*2, feed/8.
    void setFeedTimingBytes(std::array<uint8_t, 4> bytes);
    std::array<uint8_t, 4> feedTimingBytes() const;
    // Calibration levels: index 0 sync S, 1 double-sheet D, 2..39 photo-sensors 1..38.
    void setMeasuredLevels(const std::array<uint8_t, 40> &single, const std::array<uint8_t, 40> &noPaper);
    void setStoredLevels(const std::array<uint8_t, 40> &single, const std::array<uint8_t, 40> &noPaper);
    std::array<uint8_t, 40> storedSingle() const;
    std::array<uint8_t, 40> storedNoPaper() const;
    void setSilent(bool silent); // no answer to anything (reader switched off)

    // What the host programmed.
    const Format &format(int index) const;
    int rowMarks(int row) const;
    // Grey levels (0..17) of the card just read, rows x 38 channels, with the marks its field data
    // puts where the format places them.
    std::vector<std::array<uint8_t, 38>> greyTable() const;
    int sampledChannel() const; // channel chosen by the "*" command
    // Raw answer of the last card (letter first, then one character per field position).
    QByteArray lastRaw() const;
    // Host bytes that broke the protocol (a wrong echo, a command byte out of place), for tests.
    QStringList protocolErrors() const;

    ~ReaderDevice();
    ReaderDevice(const ReaderDevice &) = delete;
    ReaderDevice &operator=(const ReaderDevice &) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The sampled barcode curve as sent for queries 11 and 12: header fields and samples in host
// index order (index 0 .. Q - P), each a byte value (the host doubles it).
struct BarcodeCurve {
    int flag = 1, direction = 1;
    int P = 0, Q = 0, R = 0, S = 0, symbolCount = 0;
    std::vector<uint8_t> samples;
};
BarcodeCurve renderBarcode(const PrintedBarcode &printed);

// Raw characters that the host decodes back to the given field data under this format. The reader
// learns only the position count of each "F" command, not its width, so every position is taken as
// one character of its own (no combined groups); cards that need groups give raw data instead.
QByteArray encodeFields(const Format &format, const QByteArray &fields);

} // namespace sim
