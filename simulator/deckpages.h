// A deck card as the page a scanner delivers: drawn from the printed card of its format. A
// "double" card becomes two cards on one page and a "jam" a blank page, the scanner's faults
// that stand for them.
#pragma once

#include "omrimage/cardformat.h"
#include "omrimage/scanfaults.h"
#include "simulator/readerdevice.h"

#include <QImage>
#include <QString>

namespace sim {

// The raw characters the reader would send for the card (letter first).
QByteArray rawOfCard(const omrimage::CardFormat &format, const Card &card);
QImage scanDeckCard(const omrimage::CardFormat &format, const Card &card, omrimage::ScanFaults faults, int dpi,
                    uint32_t seed, const QString &title = {});

} // namespace sim
