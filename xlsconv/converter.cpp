#include "converter.h"

#include "textcodec/fileerror.h"
#include "ui/messagestyle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <sheet/sheet.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace xlsconv {

Paths choosePaths(const QStringList &args, const QString &programDir)
{
    if (args.size() == 2)
        return {args[0], args[0], args[1]};
    QString dir = programDir;
    while (dir.size() > 1 && (dir.endsWith('/') || dir.endsWith('\\')))
        dir.chop(1);
    return {dir + QStringLiteral("/SourceXLS.xlsx"), dir + QStringLiteral("/SourceXLS.xls"),
            dir + QStringLiteral("/DestXLS.xls")};
}

QString resolveCaseInsensitive(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return path;
    const QDir dir = info.dir();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : entries)
        if (e.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return path;
}

QList<App> installedApps()
{
    QList<App> apps;
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty()) {
            apps.append({AppKind::LibreOffice, p});
            break;
        }
    }
    const QString gnumeric = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (!gnumeric.isEmpty())
        apps.append({AppKind::Gnumeric, gnumeric});
    return apps;
}

Converter::SourceKind Converter::sourceKind(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_kindError = QStringLiteral("无法打开 %1：%2").arg(path, textcodec::fileErrorText(f));
        return SourceKind::Unreadable;
    }
    const QByteArray head = f.read(8);
    const QString suffix = QFileInfo(path).suffix().toLower();
    auto refuse = [&](const QString &what) {
        m_kindError = QStringLiteral("%1 不是%2").arg(path, what);
        return SourceKind::Unreadable;
    };
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return SourceKind::Text;
    if (suffix == QLatin1String("fods"))
        return SourceKind::FlatOds;
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm") || suffix == QLatin1String("ods")) {
        // A zip archive, as every such workbook is; an empty file is none.
        if (!head.startsWith("PK\x03\x04"))
            return refuse(QStringLiteral("工作簿（不是压缩包）"));
        return SourceKind::Zip;
    }
    if (suffix == QLatin1String("xls")) {
        // A compound file (Excel 5 and later), or a bare BIFF2 to BIFF4 stream opening with its BOF.
        const bool compound = head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        const bool biffBof = head.size() >= 4 && (head.startsWith(QByteArray("\x09\x00", 2)) ||
                                                  head.startsWith(QByteArray("\x09\x02", 2)) ||
                                                  head.startsWith(QByteArray("\x09\x04", 2)));
        if (!compound && !biffBof)
            return refuse(QStringLiteral("Excel 工作表"));
        // The mark alone is no workbook: the application would open the rest as text.
        f.close();
        const sheet::CellResult book = sheet::readFirstSheetCells(path);
        if (!book.ok)
            return refuse(QStringLiteral("可以读取的 Excel 工作簿：") + book.error);
        return SourceKind::Application;
    }
    return SourceKind::Application;
}

Converter::Converter(Notify notify, int timeoutMs) : m_notify(std::move(notify)), m_timeoutMs(timeoutMs) {}

namespace {

// Runs a program with its own process group, so that a hanging application is stopped with
// every process it started (LibreOffice runs its work in a child).
bool runBounded(const QString &program, const QStringList &args, int timeoutMs, bool *started,
                QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_UNIX
    p.setChildProcessModifier([] { ::setsid(); });
#endif
    p.start(program, args);
    *started = p.waitForStarted(30000);
    if (!*started)
        return false;
    const bool finished = p.waitForFinished(timeoutMs);
    if (!finished) {
#ifdef Q_OS_UNIX
        ::kill(-pid_t(p.processId()), SIGKILL);
#endif
        p.kill();
        p.waitForFinished(5000);
        *output = QStringLiteral("%1 在 %2 秒内没有完成，已被停止")
                      .arg(QFileInfo(program).fileName())
                      .arg(timeoutMs / 1000.0);
        return false;
    }
    // The application's own output is in English and for its makers: not passed on.
    output->clear();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// LibreOffice converting src into a flat ODF document in outDir, with a profile of its own in
// profileDir: a LibreOffice the person has open would otherwise take the job.
QStringList libreOfficeArgs(const QString &profileDir, const QString &outDir, const QString &src)
{
    return {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
            QStringLiteral("--headless"),
            QStringLiteral("--norestore"),
            QStringLiteral("--nologo"),
            QStringLiteral("--nolockcheck"),
            QStringLiteral("--convert-to"),
            QStringLiteral("fods"),
            QStringLiteral("--outdir"),
            outDir,
            src};
}

// Gnumeric's ssconvert exporting src to dest with an export type and, when given, its options.
QStringList gnumericArgs(const QString &exportType, const QString &src, const QString &dest,
                         const QString &options = {})
{
    QStringList args{QStringLiteral("--export-type=") + exportType};
    if (!options.isEmpty())
        args << QStringLiteral("-O") << options;
    return args << src << dest;
}

void putIfEmpty(QList<sheet::Row> *rows, int row, int col, const sheet::Cell &cell, bool replace = false)
{
    if (rows->size() <= row)
        rows->resize(row + 1);
    sheet::Row &r = (*rows)[row];
    if (r.size() <= col)
        r.resize(col + 1);
    if (replace || r[col].isEmpty())
        r[col] = cell;
}

// Gnumeric's own XML holds every constant cell, so cells still empty in its Excel 97 file are
// filled from the first sheet there. Formula cells have only their formula in the XML: their
// positions go to *formulas.
void fillFromGnumericXml(const QString &xmlPath, QList<sheet::Row> *rows, QList<QPoint> *formulas,
                         QString *outside)
{
    QFile f(xmlPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&f);
    int sheets = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Sheet") && ++sheets > 1)
            return;
        if (!xml.isStartElement() || xml.name() != QLatin1String("Cell") || sheets != 1)
            continue;
        const auto attrs = xml.attributes();
        bool okRow = false, okCol = false;
        const int row = attrs.value("Row").toInt(&okRow);
        const int col = attrs.value("Col").toInt(&okCol);
        const int type = attrs.value("ValueType").toInt();
        const QString text = xml.readElementText();
        if (!okRow || !okCol || row < 0 || col < 0)
            continue;
        if (row >= sheet::kMaxRows || col >= sheet::kMaxColumns) {
            if (outside->isEmpty() && !text.isEmpty())
                *outside = outsideText(row, col);
            continue;
        }
        if (!attrs.hasAttribute("ValueType") && text.startsWith('=')) {
            formulas->append(QPoint(col, row));
            continue;
        }
        sheet::Cell cell;
        if (type == 60) {
            cell = sheet::Cell(text);
        } else if (type == 30 || type == 40) {
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (ok)
                cell = sheet::Cell(v);
        }
        if (!cell.isEmpty())
            putIfEmpty(rows, row, col, cell);
    }
}

// Formula results from Gnumeric's text export of the sheet: a field is a number when it reads
// back as the same text ("3", "12.5"), otherwise text (so "01" stays "01").
void fillFormulaResults(const QString &csvPath, const QList<QPoint> &formulas, QList<sheet::Row> *rows)
{
    QFile f(csvPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QList<sheet::TextRow> values = sheet::parseCsv("\xEF\xBB\xBF" + f.readAll());
    for (const QPoint &p : formulas) {
        if (p.y() >= values.size() || p.x() >= values[p.y()].size() || values[p.y()][p.x()].isEmpty())
            continue;
        const QByteArray text = values[p.y()][p.x()];
        bool ok = false;
        const double v = text.toDouble(&ok);
        putIfEmpty(rows, p.y(), p.x(),
                   ok && sheet::Cell(v).toText() == text ? sheet::Cell(v) : sheet::Cell(text));
    }
}

} // namespace

bool Converter::toExcel97(const App &app, const QString &source, const QString &workDir, QString *out,
                          bool *started)
{
    const QString outDir = workDir + QStringLiteral("/out");
    QDir().mkpath(outDir);
    // An absolute path can never be taken for an option of the application.
    QString output;
    const bool ok = runBounded(app.program,
                               gnumericArgs(QStringLiteral("Gnumeric_Excel:excel_biff8"),
                                            QFileInfo(source).absoluteFilePath(), outDir + QStringLiteral("/book.xls")),
                               m_timeoutMs, started, &output);
    const QStringList made = QDir(outDir).entryList({QStringLiteral("*.xls")}, QDir::Files);
    if (!*started) {
        m_error = QStringLiteral("无法启动 %1").arg(app.program);
        return false;
    }
    if (!ok || made.size() != 1) {
        m_error = QStringLiteral("%1 无法转换 %2%3")
                      .arg(QFileInfo(app.program).fileName(), source,
                           output.isEmpty() ? QString() : QStringLiteral("：") + output);
        return false;
    }
    *out = outDir + '/' + made.first();
    return true;
}

SheetCells Converter::readItself(const QString &source, SourceKind kind)
{
    QFile f(source);
    if (!f.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("无法打开 %1：%2").arg(source, textcodec::fileErrorText(f)), {}};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {false, QStringLiteral("无法读取 %1：%2").arg(source, textcodec::fileErrorText(f)), {}};
    switch (kind) {
    case SourceKind::Text:
        return readCsvText(bytes);
    case SourceKind::FlatOds:
        return readOds(bytes, true);
    default:
        break;
    }
    // An OpenDocument spreadsheet by its content, whatever its name says; else Office Open XML.
    sheet::ZipArchive zip;
    QString error;
    if (!zip.open(bytes, &error, {"mimetype"}))
        return {false, error, {}};
    if (zip.part("mimetype").startsWith("application/vnd.oasis.opendocument.spreadsheet"))
        return readOds(bytes, false);
    return readXlsx(bytes);
}

SheetCells Converter::readThroughApplication(const App &app, const QString &source, const QString &workDir)
{
    SheetCells failed;
    const QString src = QFileInfo(source).absoluteFilePath();
    bool started = false;
    QString output;
    if (app.kind == AppKind::LibreOffice) {
        // One start: LibreOffice's flat ODF document holds every value, formula results included.
        const QString odfDir = workDir + QStringLiteral("/odf");
        QDir().mkpath(odfDir);
        const bool ok = runBounded(app.program, libreOfficeArgs(workDir + QStringLiteral("/profile"), odfDir, src),
                                   m_timeoutMs, &started, &output);
        if (!started) {
            failed.error = QStringLiteral("无法启动 %1").arg(app.program);
            return failed;
        }
        const QStringList made = QDir(odfDir).entryList({QStringLiteral("*.fods")}, QDir::Files);
        if (!ok || made.size() != 1) {
            failed.error = QStringLiteral("%1 无法转换 %2%3")
                               .arg(QFileInfo(app.program).fileName(), source,
                                    output.isEmpty() ? QString() : QStringLiteral("：") + output);
            return failed;
        }
        QFile f(odfDir + '/' + made.first());
        if (!f.open(QIODevice::ReadOnly)) {
            failed.error = QStringLiteral("无法打开 %1：%2").arg(f.fileName(), textcodec::fileErrorText(f));
            return failed;
        }
        return readOds(f.readAll(), true);
    }

    // Gnumeric: its Excel 97 workbook, with cells still empty filled from its own XML and text.
    QString excel97;
    if (!toExcel97(app, source, workDir, &excel97, &started)) {
        failed.error = m_error;
        return failed;
    }
    sheet::CellResult book = sheet::readFirstSheetCells(excel97);
    if (!book.ok) {
        failed.error = book.error;
        return failed;
    }
    QString outside;
    const QString xmlPath = workDir + QStringLiteral("/book.xml");
    QList<QPoint> formulas;
    if (runBounded(app.program, gnumericArgs(QStringLiteral("Gnumeric_XmlIO:sax:0"), src, xmlPath), m_timeoutMs,
                   &started, &output))
        fillFromGnumericXml(xmlPath, &book.rows, &formulas, &outside);
    if (!formulas.isEmpty()) {
        QString name = book.sheetName;
        name.replace('\\', QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\""));
        const QString csvPath = workDir + QStringLiteral("/values.csv");
        if (runBounded(app.program,
                       gnumericArgs(QStringLiteral("Gnumeric_stf:stf_assistant"), src, csvPath,
                                    QStringLiteral("sheet=\"%1\" separator=, format=raw charset=UTF-8").arg(name)),
                       m_timeoutMs, &started, &output))
            fillFormulaResults(csvPath, formulas, &book.rows);
    }
    if (!outside.isEmpty()) {
        failed.error = outside;
        return failed;
    }
    return {true, {}, book.rows};
}

Result Converter::run(const Paths &paths)
{
    m_error.clear();
    m_app = {};
    const QString newSource = resolveCaseInsensitive(paths.newSource);
    const QString source = QFileInfo::exists(newSource) ? newSource : resolveCaseInsensitive(paths.oldSource);

    // The applications open nearly anything, as text if nothing else: a source that is not what
    // its name says would come back as garbage rows or as an empty sheet, reported as success.
    const SourceKind kind = sourceKind(source);
    if (kind == SourceKind::Unreadable) {
        m_error = m_kindError;
        return Result::Failed;
    }
    SheetCells book;
    if (kind != SourceKind::Application) {
        book = readItself(source, kind);
    } else {
        const QList<App> apps = installedApps();
        if (apps.isEmpty()) {
            m_error = QStringLiteral("没有安装表格程序");
            if (m_notify)
                m_notify(QStringLiteral("Excel或WPS 没有安装！"), QStringLiteral("提示"), ui::kExclamation);
            return Result::NoApplication;
        }
        QTemporaryDir work;
        if (!work.isValid()) {
            m_error = QStringLiteral("无法建立临时文件夹");
            return Result::Failed;
        }
        for (const App &app : apps) {
            m_app = app;
            m_error.clear();
            book = readThroughApplication(app, source, work.path());
            // Only an application that does not start gives way to the next one.
            if (book.ok || !book.error.startsWith(QLatin1String("cannot start ")))
                break;
        }
    }
    // A cell the older format cannot hold is reported, never cut away in silence.
    const QString outside = book.ok ? tooLarge(book.rows) : QString();
    if (!book.ok || !outside.isEmpty()) {
        m_error = QStringLiteral("%1: %2").arg(source, book.ok ? outside : book.error);
        return Result::Failed;
    }
    QString error;
    if (!sheet::writeBiff5(resolveCaseInsensitive(paths.destination), QStringLiteral("sheet1"), {}, book.rows,
                           &error)) {
        m_error = error;
        return Result::Failed;
    }
    return Result::Converted;
}

} // namespace xlsconv
