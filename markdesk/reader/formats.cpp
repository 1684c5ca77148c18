/*
 * Finds a format table by name, programs the reader with its lines and reads the list of formats.
 * sendFormat joins the first two steps: the name is resolved to a path in the gsk folder, then the
 * table there is opened and its field F goes out record by record. Reasons for a failure travel up
 * as text through an optional pointer.
 */
#include "reader/formats.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "reader/readerclient.h"
#include "textcodec/textcodec.h"

#include <QDir>
#include <QFileInfo>

namespace reader {

QString formatFilePath(const QByteArray &gswj, const QString &programFolder, QString *error)
{
    const QDir gsk(
        QDir(programFolder.isEmpty() ? QDir::currentPath() : programFolder).filePath(QStringLiteral("gsk")));
    const QString name = textcodec::fromGbk(textcodec::trimmed(gswj));
    // Checked before the name is joined to the folder, because the path is built directly from it.
    if (!examdata::isPlainFormatName(name)) {
        if (error)
            *error = examdata::notAFormatNameMessage(name);
        return {};
    }
    const QString exact = gsk.filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    // Matters on a file system that tells case apart: "A01.DBF" in the format list still finds
    // "a01.dbf" on disk.
    const QStringList entries = gsk.entryList(QDir::Files);
    for (const QString &e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return gsk.filePath(e);
    }
    // Returned although no such file was found: the open that follows then fails with a message
    // naming the file, whereas an empty path means a refused name.
    return exact;
}

bool sendFormatFile(ReaderClient &reader, const QString &formatTablePath, QString *error)
{
    QString why;
    auto table = dbf::Table::open(formatTablePath, &why);
    if (!table) {
        if (error)
            *error =
                QStringLiteral("无法打开格式文件 %1：%2").arg(QFileInfo(formatTablePath).fileName(), why);
        return false;
    }
    const int f = table->fieldIndex("F");
    if (f < 0) {
        if (error)
            *error = QStringLiteral("格式文件 %1 中没有字段 F").arg(QFileInfo(formatTablePath).fileName());
        return false;
    }
    // Records are numbered from 1, so recordCount() itself is the last one. A failure stops at
    // that record.
    for (int r = 1; r <= table->recordCount(); ++r) {
        const QByteArray line = textcodec::trimmed(table->raw(r, f));
        QByteArray buffer = line;
        if (!reader.send(line) || !reader.get(buffer)) {
            if (error)
                *error = reader.errorString();
            return false;
        }
    }
    return true;
}

bool sendFormat(ReaderClient &reader, const QByteArray &gswj, QString *error, const QString &programFolder)
{
    const QString path = formatFilePath(gswj, programFolder, error);
    return !path.isEmpty() && sendFormatFile(reader, path, error);
}

QList<FormatEntry> formatList(const QString &gskTablePath, QString *error)
{
    QList<FormatEntry> out;
    auto table = dbf::Table::open(gskTablePath, error);
    if (!table)
        return out;
    for (int r = 1; r <= table->recordCount(); ++r) {
        out.append({textcodec::trimmed(table->text(r, "gsdm")), table->string(r, "gsmc").trimmed(),
                    textcodec::trimmed(table->text(r, "gswj"))});
    }
    return out;
}

QStringList formatDescriptions(const QList<FormatEntry> &entries)
{
    // One text for each entry, blank ones included; leaving one out would shift the positions that
    // index the entries.
    QStringList out;
    for (const FormatEntry &e : entries)
        out.append(e.gsmc);
    return out;
}

} // namespace reader
