// Outside readers of what the programs write, for end-to-end checks: pdftotext for print-outs,
// Python's xlrd for spreadsheets and dbfread for tables (Debian's /usr/bin/python3).
#pragma once

#include <QJsonArray>
#include <QString>

namespace testsupport {

// The text of a PDF file as pdftotext lays it out (-layout); empty when it cannot be read.
QString pdfText(const QString &pdfPath);
// The number of pages pdfinfo reports; 0 when it cannot be read.
int pdfPages(const QString &pdfPath);
// The first sheet's rows as xlrd reads them: an array of arrays of numbers and strings. An
// object {"error": ...} in the first element when xlrd refuses the file.
QJsonArray xlrdRows(const QString &xlsPath);
// A table's records as dbfread reads them (GBK text): an array of objects by field name, or
// {"error": ...} in the first element.
QJsonArray dbfreadRecords(const QString &dbfPath);

} // namespace testsupport
