// A layout file read into memory: paper, fonts, bands and columns, with its base layouts merged in.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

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

// A test on a value: one of some texts (numbers compared as numbers), at least / at most a
// number, or blank. The value is a field of the row when field is set, else the cell's own.
struct Condition {
    QString field;
    QStringList equals;
    std::optional<double> atLeast, atMost;
    bool blank = false;
    bool isSet() const { return !equals.isEmpty() || atLeast || atMost || blank; }
    bool matches(const QString &value) const;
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
    bool hideWhenEmpty = false; // left out when its heading and every cell are blank, or
    bool hideByCells = false;   // with "cells": when every cell is blank, whatever the heading
    int wrapEvery = 0;          // mono: a new line every N grid cells, the font shrunk to hold N
    Condition blankWhen;        // the cell prints blank where this holds (rank 10000 of statistics rows)
    bool bold = false;
    bool key = false;    // repeated on the continued part of a row that runs over a page break
    QString spanHeading; // consecutive columns with the same text share a heading above theirs
};

// Rows grouped by a field: a band where its value changes, or a new page, or both.
struct Group {
    QString field;
    QString header;              // band text; {=field} reads the group's first row
    QString continued;           // band at the top of a set or page where a group goes on
    FontStyle font;              // of the band
    Align align = Align::Left;
    bool repeatHeadings = false; // the column headings again under the band
    bool newPage = false;        // each group starts a page of its own, with the title
    bool pagesPerGroup = false;  // {page} and {pages} count within the group
};

// One item of a text band: a line template ("人数 {rs}"), a monospaced block of a named value,
// or a drawing the caller paints.
struct Block {
    QString text;
    QString mono;     // name of the value printed as a character grid
    bool fit = false; // a grid wider than the page gets a smaller font instead of running off it
    QString drawing;  // name of a report::Drawing value painted across the band, or
    double height = 0; // mm of the drawing, less where the page has not that much room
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
    Group group;
    Condition boldWhen; // rows printed bold (statistics rows); its field is required
    QList<Block> summary;     // after the last row
    QString footer;           // on every page; {page} and {pages}
    Align footerAlign = Align::Center;
    double minFontSize = 4; // points: a value that fits only below this refuses the print
    QMap<QString, QString> widest; // lower-case field or value -> widest real value (layout test only)
};

// The page size of a paper code, or an invalid size for an unknown code.
QPageSize paperSize(const QString &code);

// The layout file for a name in dir (the name's folder part dropped, case ignored), or empty.
QString findLayoutIn(const QString &dir, const QString &layoutName);

// Reads the layout file at path, following "base" to other files in the same folder.
// Returns false with a message on a missing or malformed file.
bool loadLayout(const QString &path, Layout *layout, QString *error);

// As loadLayout, over layouts held in memory by name (names and "base" compared as findLayoutIn
// does): for tests and the fuzzer.
bool loadLayoutFrom(const QMap<QString, QByteArray> &layouts, const QString &layoutName, Layout *layout,
                    QString *error);

} // namespace report
