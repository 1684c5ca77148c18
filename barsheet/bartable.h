// The bar table "EAN128.txt": element widths of the Code 128 symbols, one line per value.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>

namespace barsheet {

inline constexpr int kStartC = 105;
inline constexpr int kSymbolsNeeded = 106; // values 0 to 105; the stop is drawn from its own pattern

using Widths = std::array<int, 6>;

struct BarTable {
    QList<Widths> widths; // index = symbol value
};

struct BarTableResult {
    bool ok = false;
    QString error; // for the person, when !ok
    BarTable table;
};

// Reads the table from text: stops at the end or at the first empty line, keeps at most 109 lines.
// Every line of values 0 to 105 must begin with six digits 1 to 4 that sum to 11, and widths after
// them must be the stop symbol's (seven digits summing to 13); no two values may share their
// widths. A bad line is reported with its line number.
BarTableResult parseBarTable(QByteArrayView text);

// As parseBarTable, from a file; a missing or unreadable file is reported.
BarTableResult loadBarTable(const QString &path);

} // namespace barsheet
