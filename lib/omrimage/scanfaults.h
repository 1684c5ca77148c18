// What a document scanner does to a card: the faults the card renderer puts into its images, so
// that the image reader is proven against them without a scanner.
#pragma once

#include "omrimage/cardpainter.h"

#include <QImage>
#include <QLineF>
#include <cstdint>
#include <random>

namespace omrimage {

struct ScanFaults {
    double rotation = 0;   // degrees
    double scale = 1.0;    // 0.97 .. 1.03
    double shiftX = 0, shiftY = 0; // millimetres
    double blur = 0;       // Gaussian sigma in pixels
    double noise = 0;      // standard deviation in grey levels
    int jpegQuality = 0;   // 0: no JPEG round trip
    int lightMarks = 0;    // marks printed at 40 % ink
    int erasedMarks = 0;   // erased marks left at 15 % ink in empty boxes
    bool strayLine = false;
    QLineF strayAt;        // where the stray line runs, millimetres on the card; null: anywhere
    bool foldedCorner = false;
    bool upsideDown = false;
    bool blank = false;    // a blank sheet instead of the card
    bool twoCards = false; // two cards on one page (a double feed on a flatbed)
};

constexpr double kLightInk = 0.40;
constexpr double kErasedInk = 0.15;

// A random mix of the faults for one card of a long run.
ScanFaults mixedFaults(std::mt19937 &rng);
// Lightens marks and adds erased ones as the faults ask (the content's cells are marks; empty
// cells of the format may receive erased marks). seed picks which.
void applyInkFaults(const CardFormat &format, CardContent &content, const ScanFaults &faults, uint32_t seed);
// The card drawn and scanned: content rendered at dpi, then the page faults.
QImage scanCard(const CardFormat &format, const CardContent &content, const ScanFaults &faults, int dpi,
                uint32_t seed);

} // namespace omrimage
