// Spreadsheet exports and imports: Excel 2.0 worksheets (BIFF2), Excel 5.0/95 workbooks (BIFF5 in a
// compound file), reading the first worksheet of any .xls (BIFF2 to BIFF8), and comma-separated text.
// Text is GBK (code page 936) bytes on both sides, as in the tables.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <textcodec/textcodec.h>
#include <type_traits>

namespace sheet {

// One cell: GBK text, a number, or nothing. Writers skip empty cells; an empty text is empty.
struct Cell {
    enum class Kind { Empty, Text, Number };
    Kind kind = Kind::Empty;
    QByteArray text; // GBK bytes for Kind::Text
    double number = 0;

    Cell() = default;
    Cell(const QByteArray &gbk) : kind(gbk.isEmpty() ? Kind::Empty : Kind::Text), text(gbk) {}
    Cell(const QString &s) : Cell(textcodec::toGbk(s)) {}
    Cell(const char *utf8) : Cell(QString::fromUtf8(utf8)) {}
    Cell(double v) : kind(Kind::Number), number(v) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Cell(T v) : kind(Kind::Number), number(double(v))
    {
    }
    Cell(const textcodec::Fixed &v) : kind(Kind::Number), number(v.toDouble()) {}

    bool isEmpty() const { return kind == Kind::Empty; }
    // The cell as a person would type it: text as is, 12.5 / 1501 / -0.25 for numbers.
    QByteArray toText() const;
    bool operator==(const Cell &o) const;
};

using Row = QList<Cell>;
using TextRow = QList<QByteArray>;

// Limits of Excel 2.x and 5.0/95 worksheets; readers of these formats (xlrd among them) refuse
// a sheet with more rows.
constexpr int kMaxRows = 16384; // rows including the heading row
constexpr int kMaxColumns = 256;
constexpr int kMaxTextBytes = 255; // longer texts are cut on a character boundary

// An Excel 2.0 worksheet: `columns` in the first row (no heading row when it is empty), then one
// sheet row per row. Numbers are
// NUMBER cells, texts LABEL cells in code page 936. The file is replaced only when the whole
// worksheet was written; on failure *error (when given) says why and an older file stays.
bool writeBiff2(const QString &path, const QStringList &columns, const QList<Row> &rows,
                QString *error = nullptr);

// An Excel 2.0 worksheet built row by row, so that a large export never holds all its cells at
// once: the same cells and file as writeBiff2 with the same columns and rows.
class Biff2Builder {
public:
    explicit Biff2Builder(const QStringList &columns);
    ~Biff2Builder();
    Biff2Builder(const Biff2Builder &) = delete;
    Biff2Builder &operator=(const Biff2Builder &) = delete;

    // Adds the next data row; false (and nothing added) when the sheet would exceed its limits.
    bool addRow(const Row &row);
    // The worksheet's bytes; empty with *error when a row was refused.
    QByteArray finish(QString *error = nullptr);
    // finish() into path, replaced only when the whole worksheet was written.
    bool write(const QString &path, QString *error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// An Excel 2.0 worksheet written into path as its rows come, through a buffer of about a
// megabyte, for exports too large to hold: the same file as writeBiff2 with the same columns
// and rows. path is replaced by commit() only when every row was taken and written; a writer
// destroyed without commit() leaves path as it was.
class Biff2Writer {
public:
    Biff2Writer(const QString &path, const QStringList &columns);
    ~Biff2Writer();
    Biff2Writer(const Biff2Writer &) = delete;
    Biff2Writer &operator=(const Biff2Writer &) = delete;

    // Adds the next data row; false (and the sheet refused) when it would exceed the limits.
    bool addRow(const Row &row);
    // The same row without Cells: beginRow() with its width (row.size()), then number() and
    // text() for its cells in increasing columns below that width; an empty text is an empty
    // cell. A column outside the row refuses the sheet.
    bool beginRow(int cells);
    void number(int column, double value);
    void text(int column, QByteArrayView gbk);
    // Ends the sheet and puts the file in place; false with *error when a row was refused or
    // the file could not be written.
    bool commit(QString *error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// An Excel 5.0/95 workbook with one sheet named sheetName (at most 31 characters, none of
// []:*?/\), the same cells as writeBiff2, inside an OLE compound file. Same failure rules.
bool writeBiff5(const QString &path, const QString &sheetName, const QStringList &columns,
                const QList<Row> &rows, QString *error = nullptr);

// A valid sheet name made from any text (a file name, a report title): the characters a sheet
// name may not hold become '_', it is cut to 31 characters, and an empty one is "sheet1".
QString sheetNameFor(const QString &text);

// The bytes of those files, for callers that hold them in memory (and for tests).
QByteArray biff2Bytes(const QStringList &columns, const QList<Row> &rows, QString *error = nullptr);
QByteArray biff5Bytes(const QString &sheetName, const QStringList &columns, const QList<Row> &rows,
                      QString *error = nullptr);

struct ReadResult {
    bool ok = false;
    QString error;       // set when !ok
    QList<TextRow> rows; // a row may be shorter than `columns`: the cells missing are empty
    int columns = 0;     // the widest row
};

struct CellResult {
    bool ok = false;
    QString error;
    QString sheetName; // name of the first sheet ("Worksheet" for a bare BIFF2-4 file)
    QList<Row> rows;   // texts and numbers as stored; rows end at their last non-empty cell
    int columns = 0;   // the widest row
};

// The first worksheet of an .xls file (BIFF2 to BIFF8, BIFF5/8 inside a compound file). Rows run
// from the first sheet row to the last non-empty one, each up to its last non-empty cell; numbers
// come back as typed text (see Cell::toText). A number whose format is a date or time comes back
// as text: "YYYY-MM-DD", "HH:MM:SS" or "YYYY-MM-DD HH:MM:SS". Formula cells give their stored
// result (a boolean as 1 or 0), error cells nothing. A missing, empty, truncated, damaged,
// encrypted or non-Excel file gives !ok with a message that names the file.
ReadResult readFirstSheet(const QString &path);
CellResult readFirstSheetCells(const QString &path);
// The same from a file's bytes in memory; fileName only names the file in the error.
ReadResult readFirstSheetFromBytes(QByteArrayView data, const QString &fileName);
CellResult readFirstSheetCellsFromBytes(QByteArrayView data, const QString &fileName);

// Comma-separated text: GBK, or UTF-8 when it starts with a byte-order mark (converted to GBK).
// A field that begins with '"' is quoted (a doubled quote inside stands for one, and commas and
// line breaks inside are kept); a quote further into a field is text. Records end with LF, CRLF
// or CR. A final empty line is no record.
// Rows keep their own length (`columns` is the widest). Only an unreadable file gives !ok; an
// empty file has no rows.
ReadResult readCsv(const QString &path);
// The text of a CSV file by the rules of the name import: a UTF-8 byte-order mark, or bytes that
// are valid UTF-8, mean UTF-8; otherwise GBK. False (for UTF-16/32 text, or bytes valid in
// neither) when the text cannot be read.
bool decodeCsvText(QByteArray data, QString *text);
QList<TextRow> parseCsv(const QByteArray &data);

} // namespace sheet
