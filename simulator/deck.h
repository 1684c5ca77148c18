// Deck files: the cards in the hopper and the reader's stored settings, as text (see README.md).
#pragma once

#include "simulator/readerdevice.h"

#include <QByteArray>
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

// Parses deck text. On failure returns false and sets error to "line N: reason".
bool parseDeck(const QByteArray &text, Deck &deck, QString *error);
bool loadDeck(const QString &path, Deck &deck, QString *error);
// Loads the cards into the hopper and applies the settings the deck gives.
void applyDeck(const Deck &deck, ReaderDevice &device);

} // namespace sim
