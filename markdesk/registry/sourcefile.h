// Reading an import source into text columns: a worksheet (.xls, any BIFF version), a
// comma-separated text file or a table; and the hand-over to xlsconv for other spreadsheets.
#pragma once

#include "registry/columnmapping.h"

#include <QString>

namespace ui {
class Work;
}

namespace registry {

enum class SourceKind { Unknown, Xls, Csv, Dbf };

// By the file name's ending, case ignored: ".xls", ".csv", ".dbf"; anything else is Unknown.
SourceKind kindOfPath(const QString &path);

struct SourceResult {
    bool ok = false;
    QString error; // a message for the person when !ok
    SourceTable table;
};

// The first record (row) holds the titles. Text sources (.xls, .csv) have the blanks around their
// values removed, a table keeps them. A CSV source has as many columns as titles before the first
// blank one; a worksheet as many as its widest row (an empty title is named by its column letter).
// CSV text is GBK, or UTF-8 (with or without a byte-order mark); other encodings are refused.
// A table's text is GBK, save in a table without a code-page mark whose every text is valid
// UTF-8 and not all ASCII (as LibreOffice writes them): that is read as UTF-8. Every import of
// a table (names, hand-marked scores) reads it here, so the rule is one.
SourceResult loadSource(const QString &path, SourceKind kind);

// The column letters of a worksheet: 0 -> "A", 25 -> "Z", 26 -> "AA".
QString columnLetter(int column);

// The files of the hand-over to xlsconv, in the program folder.
inline const QString kDestFile = QStringLiteral("DestXLS.xls");
QString sourceCopyName(const QString &sourcePath); // "SourceXls.xls", "SourceXls.xlsx", ...

// Deletes the copies of an earlier import: every "SourceXls.*" and "DestXLS.xls".
void removeHandOverFiles(const QString &programDir);

struct Conversion {
    bool ok = false;
    bool stopped = false; // the person stopped it; nothing was converted
    QString destination; // DestXLS.xls in the program folder, when ok
    QString error;
};

// Copies the spreadsheet to its SourceXls name in programDir and runs programDir's xlsconv on it
// (an argument list, no shell), waiting at most timeoutMs. ok only when xlsconv left a fresh
// DestXLS.xls; a file left from an earlier run is deleted first, so it is never read by mistake.
// work, when given, is stepped while xlsconv runs; a stop there ends xlsconv and converts nothing.
Conversion convertSpreadsheet(const QString &programDir, const QString &sourcePath, int timeoutMs,
                              ui::Work *work = nullptr);

// The path of the converter beside the program.
QString xlsconvProgram(const QString &programDir);

} // namespace registry
