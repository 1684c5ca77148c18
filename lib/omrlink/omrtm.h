// Decoding of the Code 128-C barcode from the reader's sampled curve.
#pragma once

#include <QByteArray>
#include <vector>

namespace omr {

struct CurveHeader {
    int flag = 0;      // A: 0 = no barcode curve
    int direction = 0; // B: 0 = none, 2 = mirrored
    int p = 0, q = 0, r = 0, s = 0;
    int symbols = 0; // N: data symbols plus the check symbol
};

struct BarcodeResult {
    QByteArray code;         // "OK", "01", "03", "04", "08" or empty
    std::vector<int> values; // N values, 1000 for a symbol not found
};

// Decodes samples (already doubled, index 0..Q-P, in curve order) against the header. Fills
// values and code ("OK" or "03").
BarcodeResult decodeCurve(const CurveHeader &header, std::vector<int> samples);
// Data symbols (check left out) as two digits each.
QByteArray barcodeDigits(const std::vector<int> &values);

} // namespace omr
