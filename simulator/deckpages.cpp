/*
 * Turns a deck card into a page image. rawOfCard builds the characters the reader would send,
 * marksOfRaw places the marks for them, and scanCard draws the page with the faults asked for plus
 * those the card's status calls for.
 */
#include "simulator/deckpages.h"

#include "omrimage/cardpainter.h"
#include "omrlink/omrtables.h"

namespace sim {

QByteArray rawOfCard(const omrimage::CardFormat &format, const Card &card)
{
    QByteArray raw(1, card.paper);
    const int f = card.paper - 'A';
    if (card.raw)
        return raw + *card.raw;
    if (!format.isDefined(f))
        return raw + card.fields;
    // Digits of code-set positions become the letter of their value, as the reader sends them.
    const auto &positions = format.positions[size_t(f)];
    const int set = format.tables.formats[size_t(f)].codeSet;
    for (int i = 0; i < card.fields.size(); ++i) {
        char ch = card.fields[i];
        if (i < int(positions.size()) && positions[size_t(i)].codeSet && ch >= '0' && ch <= '9') {
            // '0' has no code-set letter, and a negative index means the same for other digits;
            // both are sent as '.'.
            const int letter = ch == '0' ? -1 : omr::codeSetLetterIndex(set, ch - '0');
            ch = letter < 0 ? '.' : char('A' + letter);
        }
        raw += ch;
    }
    return raw;
}

QImage scanDeckCard(const omrimage::CardFormat &format, const Card &card, omrimage::ScanFaults faults, int dpi,
                    uint32_t seed, const QString &title)
{
    omrimage::CardContent content;
    content.format = card.paper - 'A';
    content.title = title;
    content.barcode = card.barcode ? card.barcode->digits : QByteArray();
    content.marks = omrimage::marksOfRaw(format, rawOfCard(format, card));
    // faults is a by-value copy, so flags set for this card do not reach the caller's.
    if (card.status == 3)
        faults.twoCards = true;
    if (card.status == 7)
        faults.blank = true;
    omrimage::applyInkFaults(format, content, faults, seed);
    return omrimage::scanCard(format, content, faults, dpi, seed * 7919u);
}

} // namespace sim
