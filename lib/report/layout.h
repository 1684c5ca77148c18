// A layout file read into memory: paper, fonts, bands and columns, with its base layouts merged in.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

namespace report {

enum class Align { Left, Center, Right };
// What a text wider than its column does: cut (marked with an ellipsis), continue on further
// lines, or shrink its font until it fits. Numbers and codes never cut (see Column::whole).
enum class Overflow { Cut, Wrap, Shrink };

struct FontStyle {
    QString family;
    double size = 10; // points
    bool bold = false;
};

struct Column {
    QString field;        // a field of the current table, or
    QString value;        // a named value, or
    QString text;         // a fixed text, or
    bool counter = false; // the running row number
    QString heading;
    double width = 0; // mm; 0 shares the space left over
    Align align = Align::Left;
    int decimals = -1; // number format: 1 or 2 decimals, -1 prints the text as it stands
    Overflow overflow = Overflow::Cut;
    // Never cut: the cell's font shrinks until the value fits (a code in a wrap column may wrap
    // instead). True for counters, columns with decimals, the exam number, name and class codes,
    // or as the layout says ("whole"). A cell that reads as a number is never cut in any column.
    bool whole = false;
    bool mono = false;          // character grid in the mono font: fixed-width lines (memo lists) line up
    bool hideWhenEmpty = false; // left out when its heading and every cell are blank
};

// One item of a text band: a line template ("人数 {rs}") or a monospaced block of a named value.
struct Block {
    QString text;
    QString mono;     // name of the value printed as a character grid
    bool fit = false; // a grid wider than the page gets a smaller font instead of running off it
    Align align = Align::Left;
    FontStyle font;
};

struct Layout {
    QString name;
    QString paperCode; // b5 a4 a3 b4 lx
    QPageSize pageSize;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{15, 15, 15, 15}; // mm: left, top, right, bottom

    FontStyle font;
    FontStyle headingFont;
    FontStyle titleFont;
    FontStyle monoFont;
    QString title;
    Align titleAlign = Align::Center;
    bool titleEveryPage = true;
    QList<Block> header; // under the title on every page
    QList<Column> columns;
    bool headings = true; // column headings on every page
    int newspaper = 1;    // sets of columns side by side
    double newspaperGap = 6;
    bool gridLines = true;
    double cellPadding = 0.8; // mm around cell text
    QString groupField;       // a new page (with the title) where this field's value changes
    QList<Block> summary;     // after the last row
    QString footer;           // on every page; {page} and {pages}
    Align footerAlign = Align::Center;
    double minFontSize = 4; // points: a value that fits only below this refuses the print
};

// The page size of a paper code, or an invalid size for an unknown code.
QPageSize paperSize(const QString &code);

// The layout file for a name in dir (the name's folder part dropped, case ignored), or empty.
QString findLayoutIn(const QString &dir, const QString &layoutName);

// Reads the layout file at path, following "base" to other files in the same folder.
// Returns false with a message on a missing or malformed file.
bool loadLayout(const QString &path, Layout *layout, QString *error);

} // namespace report
