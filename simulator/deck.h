// Deck files: the cards in the hopper and the reader's stored settings, as text (see README.md).
#pragma once

#include "simulator/readerdevice.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>
#include <vector>

namespace sim {

struct Deck {
    std::vector<Card> cards;
    std::optional<QByteArray> serial;
    std::optional<QByteArray> version;
    std::optional<int> feedMs;
    std::optional<std::array<uint8_t, 4>> timingBytes;
    std::optional<std::pair<int, int>> storedLevels; // single sheet, no paper (all 40)
    std::optional<std::pair<int, int>> measuredLevels;
    int eepromSilentAfter = -1;
    bool eepromWriteFails = false;
};

// What a deck may hold. A deck is a test's hopper, not a data set: the text is read line by line
// and refused at the first line that goes beyond one of these, before it is all read.
struct DeckLimits {
    qint64 maxLineBytes = 64 * 1024;           // one text line
    qint64 maxDeckBytes = 256LL * 1024 * 1024; // the whole text
    qint64 maxDeckChars = 64LL * 1024 * 1024;  // card data of all cards together
    qint64 maxCards = 1000000;
};

// Parses deck text. On failure returns false and sets error to "line N: reason".
bool parseDeck(const QByteArray &text, Deck &deck, QString *error, const DeckLimits &limits = {});
// As parseDeck, reading the device from where it stands.
bool readDeck(QIODevice &in, Deck &deck, QString *error, const DeckLimits &limits = {});
bool loadDeck(const QString &path, Deck &deck, QString *error, const DeckLimits &limits = {});
// Loads the cards into the hopper and applies the settings the deck gives.
void applyDeck(const Deck &deck, ReaderDevice &device);

} // namespace sim
