// The first worksheet of the workbooks xlsconv reads itself: Office Open XML (.xlsx, .xlsm) and
// OpenDocument (.ods, flat .fods) spreadsheets, and comma-separated text, as the cells of an
// Excel 5.0 sheet.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <sheet/sheet.h>
#include <sheet/zip.h>

namespace xlsconv {

struct SheetCells {
    bool ok = false;
    QString error;          // what is wrong with the source, when !ok
    QList<sheet::Row> rows; // rows end at their last non-empty cell, the last row is not empty
};

// An .xlsx or .xlsm workbook's bytes: the first sheet of its workbook part. Numbers stay numbers
// (dates and times their serial numbers), text stays text, however much it looks like a number;
// a formula gives its stored result, TRUE and FALSE give 1 and 0.
SheetCells readXlsx(QByteArrayView zip);

// An .ods workbook's bytes, or a flat .fods document's (flat = true): its first table, the same
// way; a date or time is its serial number, or for a formula the text YYYY-MM-DD.
SheetCells readOds(QByteArrayView bytes, bool flat);

// Comma-separated text as the name import reads it (GBK or UTF-8): a field is a number only
// when the number prints as that same text ("1501", "12.5"); "00270001", "12.50" or "1e3"
// stay text.
SheetCells readCsvText(const QByteArray &bytes);

// The cell a number gives when the sheet shows it back as this text, else the text itself.
sheet::Cell typedCell(const QByteArray &gbk);

// "row R, column C lies outside ..." for the first cell beyond an Excel 5.0 sheet, or a text
// longer than a cell holds; empty when rows fit.
QString tooLarge(const QList<sheet::Row> &rows);
QString outsideText(qint64 row, qint64 col);

} // namespace xlsconv
