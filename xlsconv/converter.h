// The spreadsheet converter's logic: which files it converts, which of them it reads itself and
// which spreadsheet application opens the rest, and the Excel 5.0/95 workbook it leaves behind.
#pragma once

#include <QString>
#include <QStringList>
#include "workbook.h"
#include <functional>

namespace xlsconv {

struct Paths {
    QString newSource; // tried first when it exists
    QString oldSource;
    QString destination;
};

// Two arguments: source and destination; any other count: the fixed names in programDir.
Paths choosePaths(const QStringList &args, const QString &programDir);

// path itself, or the entry of its folder whose name equals its name without regard to case
// ("SourceXls.xlsx" for ".../SourceXLS.xlsx"); path when there is none.
QString resolveCaseInsensitive(const QString &path);

// The spreadsheet application that opens the source.
enum class AppKind { None, LibreOffice, Gnumeric };

struct App {
    AppKind kind = AppKind::None;
    QString program;
};

// The applications found on PATH, LibreOffice first.
QList<App> installedApps();

enum class Result { Converted, NoApplication, Failed };

class Converter {
public:
    // A message to the person: text, title and the Windows message-box style.
    using Notify = std::function<void(const QString &text, const QString &title, int style)>;

    // timeoutMs bounds each run of the spreadsheet application; a hanging one is stopped. Without
    // an application, only a source that needs one gets the message.
    Converter(Notify notify, int timeoutMs);

    // Converts the source to an Excel 5.0/95 workbook whose first sheet is "sheet1". The
    // destination is replaced only on success; error() says what went wrong otherwise.
    Result run(const Paths &paths);
    QString error() const { return m_error; }
    // The application used by the last run (AppKind::None when none).
    App usedApp() const { return m_app; }

private:
    // What the source is by its name, checked against its first bytes: a workbook or text read
    // here, or a format only an application opens.
    enum class SourceKind { Zip, FlatOds, Text, Application, Unreadable };
    SourceKind sourceKind(const QString &path);
    SheetCells readItself(const QString &source, SourceKind kind);
    SheetCells readThroughApplication(const App &app, const QString &source, const QString &workDir);
    // Gnumeric's Excel 97 copy of the source.
    bool toExcel97(const App &app, const QString &source, const QString &workDir, QString *out, bool *started);

    Notify m_notify;
    int m_timeoutMs;
    QString m_error;
    QString m_kindError;
    App m_app;
};

} // namespace xlsconv
