// Import sources as text columns, and the run of xlsconv.
#include "registry/sourcefile.h"

#include "dbf/table.h"
#include "sheet/sheet.h"
#include "textcodec/fileerror.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"
#include "ui/tablemodel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

namespace registry {

SourceKind kindOfPath(const QString &path)
{
    // suffix() is the part after the last dot: "names.2.CSV" gives "csv", while "names.xlsx" gives
    // "xlsx", matches none of the three and ends as Unknown.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return SourceKind::Xls;
    if (suffix == QLatin1String("csv"))
        return SourceKind::Csv;
    if (suffix == QLatin1String("dbf"))
        return SourceKind::Dbf;
    return SourceKind::Unknown;
}

QString columnLetter(int column)
{
    QString s;
    // Counting in base 26 without a zero digit, which is why 1 is taken off before each remainder
    // and division. For column 51, c is 52: 51 % 26 = 25 gives "Z", then c = 51 / 26 = 1 gives "A"
    // in front, so "AZ".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

namespace {

SourceResult failed(const QString &error)
{
    SourceResult r;
    r.error = error;
    return r;
}

QString cannotRead(const QString &path, const QString &why)
{
    // The path is written with native separators. NameImport::load() looks for this spelling when
    // it puts the person's file name in place of a working copy's.
    return QStringLiteral("无法读取源文件 %1：%2").arg(QDir::toNativeSeparators(path), why);
}

// CSV bytes as GBK: a UTF-8 file (LibreOffice writes these without a byte-order mark) is
// recoded; bytes that are neither are refused rather than imported as garbled names.
bool csvAsGbk(QByteArray data, QByteArray *gbk)
{
    // The mark is taken off before the bytes are examined. Otherwise its three bytes would count
    // as non-ASCII and would end up in the first title.
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    if (bom)
        data.remove(0, 3);
    bool ascii = true;
    for (char c : std::as_const(data))
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    // Text in UTF-16 or UTF-32 (Unicode text as spreadsheets save it) holds NUL bytes.
    if (data.contains('\0'))
        return false;
    // ASCII bytes are the same in GBK and UTF-8, so there is nothing to decide or recode.
    if (ascii) {
        *gbk = data;
        return true;
    }
    // UTF-8 is tried before GBK because its rules are much stricter: UTF-8 text can often be read
    // as GBK and give wrong characters, while GBK text rarely passes as UTF-8. The GBK bytes D6 D0
    // fail here, since D6 opens a two-byte sequence and D0 is no continuation byte.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8(data);
    if (!utf8.hasError()) {
        *gbk = textcodec::toGbk(asUtf8);
        return true;
    }
    // The mark declared UTF-8, so text that does not decode as such is refused without trying GBK.
    if (bom)
        return false;
    if (textcodec::fromGbk(data).contains(QChar::ReplacementCharacter))
        return false;
    *gbk = data;
    return true;
}

SourceResult loadCsv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failed(cannotRead(path, textcodec::fileErrorText(f)));
    QByteArray gbk;
    if (!csvAsGbk(f.readAll(), &gbk))
        return failed(cannotRead(path, QStringLiteral("文本的编码既不是GBK也不是UTF-8")));
    const QList<sheet::TextRow> rows = sheet::parseCsv(gbk);
    SourceResult r;
    if (!rows.isEmpty()) {
        // The first blank title ends the columns, even if others follow: "kh,xm,,bjdm" gives the
        // two columns kh and xm, and the values under bjdm are not read.
        for (const QByteArray &title : rows.first()) {
            const QString t = textcodec::fromGbk(textcodec::trimmed(title));
            if (t.isEmpty())
                break;
            r.table.titles.append(t);
        }
    }
    if (r.table.titles.isEmpty())
        return failed(cannotRead(path, QStringLiteral("第一行没有列标题")));
    const int n = int(r.table.titles.size());
    for (qsizetype i = 1; i < rows.size(); ++i) {
        QStringList row;
        // value(c) yields an empty text past the end of a short row, so a data row gets exactly
        // one text per title. Cells beyond the last title are dropped.
        for (int c = 0; c < n; ++c)
            row.append(textcodec::fromGbk(textcodec::trimmed(rows[i].value(c))));
        r.table.rows.append(row);
    }
    r.ok = true;
    return r;
}

SourceResult loadXls(const QString &path)
{
    const sheet::ReadResult sheetRows = sheet::readFirstSheet(path);
    if (!sheetRows.ok)
        return failed(cannotRead(path, sheetRows.error));
    // Has to come before rows.first() below, which needs at least one row. A sheet with nothing
    // but its title row passes and gives a table without data rows.
    if (sheetRows.rows.isEmpty() || sheetRows.columns == 0)
        return failed(cannotRead(path, QStringLiteral("第一个工作表中没有数据")));
    SourceResult r;
    const int n = sheetRows.columns;
    for (int c = 0; c < n; ++c) {
        const QString t = textcodec::fromGbk(textcodec::trimmed(sheetRows.rows.first().value(c)));
        // Unlike in a CSV source, a blank title does not end the columns. An untitled third column
        // is called "C" and can still be mapped.
        r.table.titles.append(t.isEmpty() ? columnLetter(c) : t);
    }
    for (qsizetype i = 1; i < sheetRows.rows.size(); ++i) {
        QStringList row;
        for (int c = 0; c < n; ++c)
            row.append(textcodec::fromGbk(textcodec::trimmed(sheetRows.rows[i].value(c))));
        r.table.rows.append(row);
    }
    r.ok = true;
    return r;
}

// A table without a code-page mark (byte 29 is 0) whose every text is valid UTF-8, and not all
// ASCII, was written in UTF-8 (LibreOffice does so); any other is read as GBK.
bool textIsUtf8(const QString &path, const dbf::Table &table)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(32);
    // A header too short to hold byte 29, or one with a mark there, settles the question as GBK
    // without looking at the texts.
    if (head.size() < 32 || head.at(29) != 0)
        return false;
    bool nonAscii = false;
    const int n = int(table.fields().size());
    // Deleted records are looked at here as well, although loadDbf() leaves them out.
    for (int rec = 1; rec <= table.recordCount(); ++rec) {
        for (int c = 0; c < n; ++c) {
            if (table.fields()[c].type != dbf::FieldType::Character)
                continue;
            const QByteArray text = table.text(rec, c);
            for (char ch : text)
                nonAscii = nonAscii || uchar(ch) >= 0x80;
            // A new decoder for each text keeps an error or an unfinished sequence in one field
            // from affecting the next. One invalid text is enough to read the whole table as GBK.
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString decoded = utf8(text);
            if (utf8.hasError())
                return false;
        }
    }
    // With ASCII texts alone the answer is false, and reading them as GBK gives the same
    // characters.
    return nonAscii;
}

SourceResult loadDbf(const QString &path)
{
    QString error;
    auto table = dbf::Table::open(path, &error);
    if (!table)
        return failed(cannotRead(path, error));
    // Decided once for the whole table, so its rows cannot end up decoded in different ways.
    const bool utf8 = textIsUtf8(path, *table);
    SourceResult r;
    for (const dbf::Field &f : table->fields())
        r.table.titles.append(QString::fromLatin1(f.name));
    const int n = int(table->fields().size());
    for (int rec = 1; rec <= table->recordCount(); ++rec) {
        if (table->isDeleted(rec))
            continue;
        QStringList row;
        for (int c = 0; c < n; ++c) {
            // Texts as stored (their leading blanks kept), numbers as they print.
            if (table->fields()[c].type == dbf::FieldType::Character)
                row.append(utf8 ? QString::fromUtf8(table->text(rec, c)) : textcodec::fromGbk(table->text(rec, c)));
            else
                row.append(ui::displayText(*table, rec, c).trimmed());
        }
        r.table.rows.append(row);
    }
    r.ok = true;
    return r;
}

} // namespace

SourceResult loadSource(const QString &path, SourceKind kind)
{
    switch (kind) {
    case SourceKind::Csv:
        return loadCsv(path);
    case SourceKind::Xls:
        return loadXls(path);
    case SourceKind::Dbf:
        return loadDbf(path);
    case SourceKind::Unknown:
        break;
    }
    // An unknown kind loads nothing: the dialog opens with an empty source list.
    SourceResult r;
    r.ok = true;
    return r;
}

QString sourceCopyName(const QString &sourcePath)
{
    // A path without an ending gives "SourceXls.", which the pattern in removeHandOverFiles()
    // matches too.
    return QStringLiteral("SourceXls.") + QFileInfo(sourcePath).suffix().toLower();
}

void removeHandOverFiles(const QString &programDir)
{
    const QDir dir(programDir);
    const QStringList names =
        dir.entryList({QStringLiteral("SourceXls.*"), kDestFile}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        // Each name found is compared once more before it is deleted, so nothing but the two kinds
        // of hand-over file can go, whatever else the directory filter lets through.
        if (name.startsWith(QLatin1String("SourceXls."), Qt::CaseInsensitive) ||
            name.compare(kDestFile, Qt::CaseInsensitive) == 0)
            QFile::remove(dir.filePath(name));
    }
}

QString xlsconvProgram(const QString &programDir)
{
#ifdef Q_OS_WIN
    return QDir(programDir).filePath(QStringLiteral("xlsconv.exe"));
#else
    return QDir(programDir).filePath(QStringLiteral("xlsconv"));
#endif
}

Conversion convertSpreadsheet(const QString &programDir, const QString &sourcePath, int timeoutMs,
                              ui::Work *work)
{
    Conversion c;
    const QDir dir(programDir);
    // Must come before the copy and the run: QFile::copy() does not overwrite an existing file,
    // and the check for dest further down takes its presence as proof of success.
    removeHandOverFiles(programDir);
    const QString copy = dir.filePath(sourceCopyName(sourcePath));
    const QString dest = dir.filePath(kDestFile);
    if (!QFile::copy(sourcePath, copy)) {
        c.error = QStringLiteral("无法把 %1 复制到程序目录").arg(QDir::toNativeSeparators(sourcePath));
        return c;
    }
    QProcess p;
    p.setWorkingDirectory(programDir);
    // Both output channels are joined, so the report read after a failed conversion is found on
    // whichever one xlsconv wrote it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(xlsconvProgram(programDir), {copy, dest});
    // Starting has its own limit of 30 seconds. The time allowed by timeoutMs is measured from the
    // started process on.
    if (!p.waitForStarted(30000)) {
        // The platform's reason is English; what the person can act on is where xlsconv is.
        c.error = QStringLiteral("无法启动表格转换程序 %1").arg(QDir::toNativeSeparators(xlsconvProgram(programDir)));
        return c;
    }
    QElapsedTimer running;
    running.start();
    // With work the wait is cut into slices of 100 ms so that step() gets its turn between them.
    // Without it one wait takes the whole timeoutMs.
    while (!p.waitForFinished(work ? 100 : timeoutMs)) {
        const bool stop = work && !work->step();
        if (stop || running.elapsed() >= timeoutMs) {
            // The process is killed and given up to 5 seconds to end before dest is removed, so
            // that it does not hold or go on writing a half-made file. stopped tells the person's
            // stop from a timeout, which leaves it false.
            p.kill();
            p.waitForFinished(5000);
            QFile::remove(dest);
            c.stopped = stop;
            c.error = stop ? QStringLiteral("表格转换已取消")
                           : QStringLiteral("表格转换程序 xlsconv 在 %1 秒内没有完成").arg(timeoutMs / 1000);
            return c;
        }
    }
    // The result rests on the file being there, not on the exit code.
    if (!QFileInfo::exists(dest)) {
        // Only the converter's own report, and about the person's file: the platform's warnings
        // on the same channel and the hand-over copy's name mean nothing to them.
        QStringList said;
        const QString prefix = QStringLiteral("xlsconv: ");
        // Lines without the converter's prefix are dropped. trimmed() also takes off the carriage
        // return that splitting at the line feed leaves on Windows. The copy's path is replaced in
        // both separator spellings.
        for (const QString &line : QString::fromLocal8Bit(p.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix))
                said.append(line.mid(prefix.size())
                                .trimmed()
                                .replace(copy, QFileInfo(sourcePath).fileName())
                                .replace(QDir::toNativeSeparators(copy), QFileInfo(sourcePath).fileName()));
        }
        c.error = QStringLiteral("表格转换没有生成 %1，无法导入").arg(kDestFile);
        if (!said.isEmpty())
            c.error += QLatin1Char('\n') + said.join(QLatin1Char('\n'));
        return c;
    }
    // The SourceXls copy and dest are both still in the program folder on return. The next
    // conversion deletes them at its start.
    c.ok = true;
    c.destination = dest;
    return c;
}

} // namespace registry
