// Outside readers for the files we write: python3-xlrd and LibreOffice headless.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace oracle {

// xlrd's view of a workbook: {"biff": 20|50|80, "encoding": .., "sheets": [{"name", "rows"}]}
// with numbers as JSON numbers and text as strings; {"error": ..} when xlrd refuses the file.
QJsonObject xlrd(const QString &path);

// LibreOffice's first sheet of each file as UTF-8 CSV lines (one list per input path), converted
// in a single run; an empty list for a file it could not open.
QList<QStringList> libreOfficeCsv(const QStringList &paths, const QString &workDir);

// Converts files with LibreOffice to the given filter ("xls:MS Excel 97", "xlsx"); returns the
// output paths (empty strings for failures).
QStringList libreOfficeConvert(const QStringList &paths, const QString &filter, const QString &outDir,
                               const QString &inFilter = QString());

} // namespace oracle
