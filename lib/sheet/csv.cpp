// Comma-separated text in GBK (or UTF-8 with a byte-order mark).
#include "sheet/sheet.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace sheet {

QList<TextRow> parseCsv(const QByteArray &input)
{
    QByteArray data = input;
    if (data.startsWith("\xEF\xBB\xBF"))
        data = textcodec::toGbk(QString::fromUtf8(data.mid(3)));

    QList<TextRow> rows;
    TextRow row;
    QByteArray field;
    bool quoted = false;     // inside the quoted part of the field
    bool fieldStart = true;  // nothing of the current field seen yet
    bool rowStarted = false; // anything seen since the last record end
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char ch = data[i];
        if (quoted) {
            if (ch == '"') {
                if (i + 1 < n && data[i + 1] == '"') {
                    field.append('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(ch);
            }
            continue;
        }
        switch (ch) {
        case '"':
            // Only a field's first character opens quoting (as spreadsheet programs read it):
            // a stray quote inside a bare field, such as 5'3", is text and cannot swallow the
            // rest of the file. Text after the closing quote is kept.
            if (fieldStart)
                quoted = true;
            else
                field.append(ch);
            fieldStart = false;
            rowStarted = true;
            break;
        case ',':
            row.append(field);
            field.clear();
            fieldStart = true;
            rowStarted = true;
            break;
        case '\r':
        case '\n':
            if (ch == '\r' && i + 1 < n && data[i + 1] == '\n')
                ++i;
            row.append(field);
            field.clear();
            rows.append(row);
            row.clear();
            fieldStart = true;
            rowStarted = false;
            break;
        default:
            field.append(ch);
            fieldStart = false;
            rowStarted = true;
            break;
        }
    }
    // An unclosed quote runs to the end of the file; a last line without a line break counts.
    if (rowStarted || quoted) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

ReadResult readCsv(const QString &path)
{
    ReadResult out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("%1：无法打开文件").arg(QFileInfo(path).fileName());
        return out;
    }
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        out.error = QStringLiteral("%1：读取失败（%2）").arg(QFileInfo(path).fileName(), f.errorString());
        return out;
    }
    out.rows = parseCsv(data);
    for (const TextRow &r : out.rows)
        out.columns = std::max(out.columns, int(r.size()));
    out.ok = true;
    return out;
}

bool decodeCsvText(QByteArray data, QString *text)
{
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    if (bom)
        data.remove(0, 3);
    // Text in UTF-16 or UTF-32 (Unicode text as spreadsheets save it) holds NUL bytes.
    if (data.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8(data);
    if (!utf8.hasError()) {
        *text = asUtf8;
        return true;
    }
    if (bom)
        return false;
    const QString asGbk = textcodec::fromGbk(data);
    if (asGbk.contains(QChar::ReplacementCharacter))
        return false;
    *text = asGbk;
    return true;
}

} // namespace sheet
