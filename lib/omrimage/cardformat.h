// A format library compiled for reading card images: the host's field tables (the same tables the
// reader link decodes card data with) plus where each position's marks lie on the card, which the
// serial reader keeps to itself, and the geometry of the printed card.
#pragma once

#include "omrlink/omrtool.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <vector>

namespace omrimage {

// Where one mark of a position lies: row (timing mark, 1..rows) and channel (1..38).
struct Cell {
    int row = 0;
    int channel = 0;
    char mark = 0; // the mark's character in its row line
};

// One field position with the cells of its marks, in row-line order.
struct Position {
    char type = 0;     // first character of the F line's type token
    int rowLine = 0;   // row line (D line) number
    bool codeSet = false; // "M", "Q" or "R": the marks make a code-set value
    int line = 0;         // which F line of its format made it (0 = the first)
    std::vector<Cell> cells;
};

// The printed card's geometry in millimetres. A school's pre-printed cards give their own in a
// "% scan" line of the format (see README.md); the defaults are the cards we print.
struct Geometry {
    char trackSide = 'L';     // timing track along the left ('L') or right ('R') edge
    double pitch = 4.8;       // channel pitch
    double offset = 6.8;      // centre of the track to the centre of channel 1
    double rowPitch = 7.5;    // distance between timing marks (for the scale across)
    double markWidth = 3.6;   // a mark's box
    double markHeight = 2.8;
    double trackWidth = 5.0;  // a timing mark
    double trackHeight = 2.0;
    double trackX = 14.5;     // printed card: centre of the track from the page's track edge
    double firstRowY = 58.0;  // printed card: centre of row 1 from the top
};

struct CardFormat {
    omr::FormatTables tables;
    std::array<std::vector<Position>, 26> positions;
    std::array<int, 26> flagChannel{}; // "T X a b": the card of format X carries a flag at channel b
    std::array<bool, 26> defined{};
    std::array<bool, 26> readsBarcode{}; // a "*" line: the card carries a barcode
    int rows = 30;                       // "L a b c": c timing marks
    int channels = 38;
    Geometry geometry;
    QString title; // printed on the card

    bool isDefined(int format) const { return format >= 0 && format < 26 && defined[size_t(format)]; }
    // The formats defined, in letter order.
    QList<int> formats() const;
};

// Compiles format lines as the reader and its host would take them (B, +, D, T, F, L, *), plus the
// "% scan key=value ..." line that only the image reader looks at. Other lines are ignored.
CardFormat compileFormat(const QList<QByteArray> &lines);
// Format lines from a text file: one a line, "#" and "@" lines and blank lines skipped.
QList<QByteArray> formatLinesOfText(const QByteArray &text);

// The raw character a reader sends for a position whose marks (indexes into its cells) are on.
char rawCharOf(const CardFormat &format, int formatIndex, const Position &p, const std::vector<int> &marked);
// The marks a raw character stands for (the inverse, as the simulated reader prints them).
std::vector<int> marksOfRaw(const CardFormat &format, int formatIndex, const Position &p, char raw);
// The card data string the reader link makes of raw characters (letter first) for a data request
// line such as "001" + 250 blanks + "/".
QByteArray cardDataOf(const CardFormat &format, int formatIndex, const QByteArray &raw,
                      const QByteArray &requestLine);

} // namespace omrimage
