#include "converter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <zlib.h>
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
            apps.append({1, p});
            break;
        }
    }
    const QString gnumeric = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (!gnumeric.isEmpty())
        apps.append({2, gnumeric});
    return apps;
}

namespace {

quint32 zipLe32(const QByteArray &d, qsizetype at)
{
    return quint32(uchar(d[at])) | quint32(uchar(d[at + 1])) << 8 | quint32(uchar(d[at + 2])) << 16 |
           quint32(uchar(d[at + 3])) << 24;
}

int zipLe16(const QByteArray &d, qsizetype at)
{
    return uchar(d[at]) | uchar(d[at + 1]) << 8;
}

// Every part of a zip archive whole: each inflates to its stated size and checksum, and each XML
// part is well-formed to its end. Empty when so, else what is wrong.
QString zipDamage(const QByteArray &zip)
{
    constexpr qint64 kMaxPart = 512LL * 1024 * 1024;
    qsizetype eocd = -1;
    for (qsizetype at = zip.size() - 22; at >= 0 && at >= zip.size() - 22 - 65535; --at)
        if (zipLe32(zip, at) == 0x06054b50) {
            eocd = at;
            break;
        }
    if (eocd < 0)
        return QStringLiteral("the zip archive has no directory (cut short?)");
    const int entries = zipLe16(zip, eocd + 10);
    qint64 pos = zipLe32(zip, eocd + 16);
    for (int i = 0; i < entries; ++i) {
        if (pos < 0 || pos + 46 > zip.size() || zipLe32(zip, pos) != 0x02014b50)
            return QStringLiteral("the zip directory is damaged");
        const int method = zipLe16(zip, pos + 10);
        const quint32 crc = zipLe32(zip, pos + 16);
        const qint64 packed = zipLe32(zip, pos + 20);
        const qint64 size = zipLe32(zip, pos + 24);
        const int nameLen = zipLe16(zip, pos + 28);
        const qint64 local = zipLe32(zip, pos + 42);
        if (pos + 46 + nameLen > zip.size())
            return QStringLiteral("the zip directory is damaged");
        const QByteArray name = zip.mid(pos + 46, nameLen);
        pos += 46 + nameLen + zipLe16(zip, pos + 30) + zipLe16(zip, pos + 32);
        if (local + 30 > zip.size() || zipLe32(zip, local) != 0x04034b50 || size > kMaxPart)
            return QStringLiteral("part %1 of the zip archive is damaged").arg(QString::fromUtf8(name));
        const qint64 data = local + 30 + zipLe16(zip, local + 26) + zipLe16(zip, local + 28);
        if (data + packed > zip.size())
            return QStringLiteral("part %1 is cut short").arg(QString::fromUtf8(name));
        QByteArray out;
        if (method == 0) {
            out = zip.mid(data, packed);
        } else if (method == 8) {
            out.resize(size);
            z_stream z{};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
                return QStringLiteral("cannot inflate");
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zip.constData() + data));
            z.avail_in = uInt(packed);
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(size);
            const int rc = inflate(&z, Z_FINISH);
            const qint64 got = qint64(z.total_out);
            inflateEnd(&z);
            if (rc != Z_STREAM_END || got != size)
                return QStringLiteral("part %1 does not inflate whole").arg(QString::fromUtf8(name));
        } else {
            continue; // a method we do not know: the application judges
        }
        if (crc32(0L, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size())) != crc)
            return QStringLiteral("part %1 fails its checksum").arg(QString::fromUtf8(name));
        if (name.endsWith(".xml") || name.endsWith(".rels")) {
            QXmlStreamReader xml(out);
            while (!xml.atEnd())
                xml.readNext();
            if (xml.hasError())
                return QStringLiteral("part %1 is no whole XML document (%2)")
                    .arg(QString::fromUtf8(name), xml.errorString());
        }
    }
    return {};
}

} // namespace

Converter::SourceKind Converter::sourceKind(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_kindError = QStringLiteral("cannot open %1: %2").arg(path, f.errorString());
        return SourceKind::Unreadable;
    }
    const QByteArray head = f.read(8);
    const QString suffix = QFileInfo(path).suffix().toLower();
    auto refuse = [&](const QString &what) {
        m_kindError = QStringLiteral("%1 is not %2").arg(path, what);
        return SourceKind::Unreadable;
    };
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return SourceKind::Text;
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm") || suffix == QLatin1String("ods")) {
        // A zip archive, as every such workbook is; an empty file is none.
        if (!head.startsWith("PK\x03\x04"))
            return refuse(QStringLiteral("a workbook (no zip archive)"));
        f.seek(0);
        const QString damage = zipDamage(f.readAll());
        if (!damage.isEmpty())
            return refuse(QStringLiteral("a whole workbook: ") + damage);
        return SourceKind::Workbook;
    }
    if (suffix == QLatin1String("xls")) {
        // A compound file (Excel 5 and later), or a bare BIFF2 to BIFF4 stream opening with its BOF.
        const bool compound = head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        const bool biffBof = head.size() >= 4 && (head.startsWith(QByteArray("\x09\x00", 2)) ||
                                                  head.startsWith(QByteArray("\x09\x02", 2)) ||
                                                  head.startsWith(QByteArray("\x09\x04", 2)));
        if (!compound && !biffBof)
            return refuse(QStringLiteral("an Excel worksheet"));
        return SourceKind::Workbook;
    }
    return SourceKind::Workbook;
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
        *output = QStringLiteral("%1 did not finish within %2 ms and was stopped")
                      .arg(QFileInfo(program).fileName())
                      .arg(timeoutMs);
        return false;
    }
    *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// LibreOffice's and Gnumeric's options for a CSV source in UTF-8 (comma, double quote, UTF-8).
const QString kLibreOfficeUtf8Csv = QStringLiteral("--infilter=CSV:44,34,76,1");
const QString kGnumericUtf8 = QStringLiteral("--import-encoding=UTF-8");

QString outsideText(qint64 row, qint64 col)
{
    return QStringLiteral("row %1, column %2 lies outside the %3 rows and %4 columns of an Excel 5.0 sheet")
        .arg(row + 1)
        .arg(col + 1)
        .arg(sheet::kMaxRows)
        .arg(sheet::kMaxColumns);
}

// What the Excel 5.0 sheet cannot hold whole: too many rows or columns, or a text over 255 bytes.
QString tooLarge(const QList<sheet::Row> &rows)
{
    for (int r = 0; r < rows.size(); ++r) {
        if (r >= sheet::kMaxRows)
            return outsideText(r, 0);
        if (rows[r].size() > sheet::kMaxColumns)
            return outsideText(r, rows[r].size() - 1);
        for (int c = 0; c < rows[r].size(); ++c)
            if (rows[r][c].kind == sheet::Cell::Kind::Text && rows[r][c].text.size() > sheet::kMaxTextBytes)
                return QStringLiteral("the text of row %1, column %2 is %3 bytes, more than the %4 a cell holds")
                    .arg(r + 1)
                    .arg(c + 1)
                    .arg(rows[r][c].text.size())
                    .arg(sheet::kMaxTextBytes);
    }
    return {};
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

// Gnumeric writes text that mixes scripts as rich-text RSTRING records, which FreeXL skips.
// Its own XML holds every constant cell, so empty cells are filled from the first sheet there.
// Formula cells (FreeXL skips those too) have only their formula in the XML: their positions
// go to *formulas.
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

// The text of an ODF text element: spans, spaces (text:s), tabs and line breaks included.
QString odfText(QXmlStreamReader &xml)
{
    QString out;
    while (xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isEndElement())
            return out;
        if (xml.isCharacters()) {
            out += xml.text();
        } else if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("s")) {
                const int n = std::clamp(xml.attributes().value("text:c").toInt(), 1, 1000);
                out += QString(n, ' ');
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("tab")) {
                out += '\t';
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("line-break")) {
                out += '\n';
                xml.skipCurrentElement();
            } else {
                out += odfText(xml);
            }
        }
    }
    return out;
}

// LibreOffice's Excel 97 export stores 0 as the result of every text formula, and FreeXL skips
// some cells; its flat ODF document has every value. Formula cells are taken from the first table
// there, and cells still empty filled.
void fillFromFlatOdf(const QString &fodsPath, QList<sheet::Row> *rows, QString *outside)
{
    QFile f(fodsPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&f);
    int tables = 0;
    qint64 row = -1, col = 0;
    int rowRepeat = 1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("table-row")) {
            row += rowRepeat - 1;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("table") && xml.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
            if (++tables > 1)
                return;
            continue;
        }
        if (tables != 1)
            continue;
        const auto attrs = xml.attributes();
        if (name == QLatin1String("table-row")) {
            ++row;
            col = 0;
            rowRepeat = std::max(1, attrs.value("table:number-rows-repeated").toInt());
            continue;
        }
        if (name != QLatin1String("table-cell") && name != QLatin1String("covered-table-cell"))
            continue;
        const int repeat = std::max(1, attrs.value("table:number-columns-repeated").toInt());
        const QString type = attrs.value("office:value-type").toString();
        sheet::Cell cell;
        if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
            type == QLatin1String("currency")) {
            bool ok = false;
            const double v = attrs.value("office:value").toDouble(&ok);
            if (ok)
                cell = sheet::Cell(v);
        } else if (type == QLatin1String("boolean")) {
            cell = sheet::Cell(attrs.value("office:boolean-value") == QLatin1String("true") ? 1 : 0);
        } else if (type == QLatin1String("date")) {
            cell = sheet::Cell(attrs.value("office:date-value").left(10).toString());
        }
        QStringList paragraphs;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("p"))
                paragraphs << odfText(xml);
            else
                xml.skipCurrentElement();
        }
        if (type == QLatin1String("string"))
            cell = sheet::Cell(attrs.hasAttribute("office:string-value")
                                   ? attrs.value("office:string-value").toString()
                                   : paragraphs.join('\n'));
        const bool formula = attrs.hasAttribute("table:formula");
        if (formula || !cell.isEmpty()) {
            if ((row >= sheet::kMaxRows || col + repeat > sheet::kMaxColumns) && outside->isEmpty())
                *outside = outsideText(row, std::max<qint64>(col, sheet::kMaxColumns));
            if (row < sheet::kMaxRows)
                for (int k = 0; k < repeat && col + k < sheet::kMaxColumns; ++k)
                    putIfEmpty(rows, int(row), int(col + k), cell, formula);
        }
        col += repeat;
    }
}

} // namespace

bool Converter::toExcel97(const App &app, const QString &source, const QString &workDir, QString *out,
                          bool *started)
{
    const QString outDir = workDir + QStringLiteral("/out");
    QDir().mkpath(outDir);
    // An absolute path can never be taken for an option of the application.
    const QString src = QFileInfo(source).absoluteFilePath();
    QStringList args;
    if (app.kind == 1) {
        // A profile of our own: a LibreOffice the person has open would otherwise take the job.
        args << QStringLiteral("-env:UserInstallation=") +
                    QUrl::fromLocalFile(workDir + QStringLiteral("/profile")).toString()
             << QStringLiteral("--headless") << QStringLiteral("--norestore") << QStringLiteral("--nologo")
             << QStringLiteral("--nolockcheck");
        if (m_textSource)
            args << kLibreOfficeUtf8Csv;
        args << QStringLiteral("--convert-to") << QStringLiteral("xls:MS Excel 97") << QStringLiteral("--outdir")
             << outDir << src;
    } else {
        if (m_textSource)
            args << kGnumericUtf8;
        args << QStringLiteral("--export-type=Gnumeric_Excel:excel_biff8") << src
             << outDir + QStringLiteral("/book.xls");
    }
    QString output;
    const bool ok = runBounded(app.program, args, m_timeoutMs, started, &output);
    const QStringList made = QDir(outDir).entryList({QStringLiteral("*.xls")}, QDir::Files);
    if (!*started) {
        m_error = QStringLiteral("cannot start %1").arg(app.program);
        return false;
    }
    if (!ok || made.size() != 1) {
        m_error = QStringLiteral("%1 could not convert %2%3")
                      .arg(QFileInfo(app.program).fileName(), source,
                           output.isEmpty() ? QString() : QStringLiteral(": ") + output);
        return false;
    }
    *out = outDir + '/' + made.first();
    return true;
}

Result Converter::run(const Paths &paths)
{
    m_error.clear();
    m_app = {};
    const QList<App> apps = installedApps();
    if (apps.isEmpty()) {
        m_error = QStringLiteral("no spreadsheet application installed");
        if (m_notify)
            m_notify(QStringLiteral("Excel或WPS 没有安装！"), QStringLiteral("提示"), 48);
        return Result::NoApplication;
    }

    const QString newSource = resolveCaseInsensitive(paths.newSource);
    const QString source = QFileInfo::exists(newSource) ? newSource : resolveCaseInsensitive(paths.oldSource);

    QTemporaryDir work;
    if (!work.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return Result::Failed;
    }
    // The applications open nearly anything, as text if nothing else: a source that is not what
    // its name says would come back as garbage rows or as an empty sheet, reported as success.
    const SourceKind kind = sourceKind(source);
    if (kind == SourceKind::Unreadable) {
        m_error = m_kindError;
        return Result::Failed;
    }
    QString input = source;
    if (kind == SourceKind::Text) {
        // Text goes to the application as UTF-8, and it is told so.
        QFile in(source);
        QString text;
        if (!in.open(QIODevice::ReadOnly) || !sheet::decodeCsvText(in.readAll(), &text)) {
            m_error = QStringLiteral("%1: the text is neither GBK nor UTF-8").arg(source);
            return Result::Failed;
        }
        input = work.path() + QStringLiteral("/source.csv");
        QFile out(input);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.flush()) {
            m_error = QStringLiteral("cannot write %1").arg(input);
            return Result::Failed;
        }
    }
    m_textSource = kind == SourceKind::Text;
    QString excel97;
    bool converted = false;
    for (const App &app : apps) {
        bool started = false;
        m_app = app;
        converted = toExcel97(app, input, work.path(), &excel97, &started);
        // Only an application that does not start gives way to the next one.
        if (converted || started)
            break;
    }
    if (!converted)
        return Result::Failed;

    sheet::CellResult book = sheet::readFirstSheetCells(excel97);
    if (!book.ok) {
        m_error = book.error;
        return Result::Failed;
    }
    // A cell the older format cannot hold is reported, never cut away in silence.
    QString outside;
    if (m_app.kind == 1) {
        const QString odfDir = work.path() + QStringLiteral("/odf");
        bool started = false;
        QString output;
        const QString profile = QUrl::fromLocalFile(work.path() + QStringLiteral("/profile")).toString();
        QStringList args{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                         QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                         QStringLiteral("--nolockcheck")};
        if (m_textSource)
            args << kLibreOfficeUtf8Csv;
        args << QStringLiteral("--convert-to") << QStringLiteral("fods") << QStringLiteral("--outdir") << odfDir
             << QFileInfo(input).absoluteFilePath();
        if (runBounded(m_app.program, args, m_timeoutMs, &started, &output)) {
            const QStringList made = QDir(odfDir).entryList({QStringLiteral("*.fods")}, QDir::Files);
            if (made.size() == 1)
                fillFromFlatOdf(odfDir + '/' + made.first(), &book.rows, &outside);
        }
    } else if (m_app.kind == 2) {
        const QString xmlPath = work.path() + QStringLiteral("/book.xml");
        bool started = false;
        QString output;
        QList<QPoint> formulas;
        QStringList args;
        if (m_textSource)
            args << kGnumericUtf8;
        args << QStringLiteral("--export-type=Gnumeric_XmlIO:sax:0") << QFileInfo(input).absoluteFilePath()
             << xmlPath;
        if (runBounded(m_app.program, args, m_timeoutMs, &started, &output))
            fillFromGnumericXml(xmlPath, &book.rows, &formulas, &outside);
        if (!formulas.isEmpty()) {
            QString name = book.sheetName;
            name.replace('\\', QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\""));
            const QString csvPath = work.path() + QStringLiteral("/values.csv");
            if (runBounded(m_app.program,
                           {QStringLiteral("--export-type=Gnumeric_stf:stf_assistant"), QStringLiteral("-O"),
                            QStringLiteral("sheet=\"%1\" separator=, format=raw charset=UTF-8").arg(name),
                            QFileInfo(input).absoluteFilePath(), csvPath},
                           m_timeoutMs, &started, &output))
                fillFormulaResults(csvPath, formulas, &book.rows);
        }
    }
    if (outside.isEmpty())
        outside = tooLarge(book.rows);
    if (!outside.isEmpty()) {
        m_error = QStringLiteral("%1: %2").arg(source, outside);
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
