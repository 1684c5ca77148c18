// Reading the first worksheet of an .xls file through FreeXL, and the cell helpers.
#include "sheet/sheet.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <freexl.h>

namespace sheet {

QByteArray Cell::toText() const
{
    switch (kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return text;
    case Kind::Number:
        break;
    }
    const double v = number;
    if (!std::isfinite(v))
        return {};
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QByteArray::number(qint64(v));
    QByteArray t = QByteArray::number(v, 'g', 15);
    if (!t.contains('e'))
        return t;
    // No exponents: a person types 0.00001 or 1230000000000000000.
    t = QByteArray::number(v, 'f', std::fabs(v) >= 1 ? 0 : 20);
    if (t.contains('.')) {
        while (t.endsWith('0'))
            t.chop(1);
        if (t.endsWith('.'))
            t.chop(1);
    }
    return t;
}

bool Cell::operator==(const Cell &o) const
{
    if (kind != o.kind)
        return false;
    return kind == Kind::Empty || (kind == Kind::Text ? text == o.text : number == o.number);
}

namespace {

QString freexlMessage(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("无法打开文件");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("不是Excel文件");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("文件中的文字编码无法识别");
    default:
        return QStringLiteral("文件已损坏或不完整（错误 %1）").arg(code);
    }
}

struct Handle {
    const void *h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

bool looksLikeXls(const QByteArray &head)
{
    static const QByteArray cfbSig("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head.startsWith(cfbSig))
        return true;
    // Bare BIFF2/3/4 streams begin with a BOF record: 0x0009, 0x0209, 0x0409.
    return head.size() >= 4 && uchar(head[0]) == 0x09 &&
           (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04);
}

// FreeXL stops at a FILEPASS record without saying why, so look for one ourselves: it follows
// the BOF record of the workbook globals directly.
bool hasFilePass(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray d = f.readAll();
    for (qsizetype i = 0; i + 4 <= d.size(); ++i) {
        if (uchar(d[i]) != 0x09 ||
            (d[i + 1] != 0x00 && d[i + 1] != 0x02 && d[i + 1] != 0x04 && d[i + 1] != 0x08))
            continue;
        const int len = uchar(d[i + 2]) | (uchar(d[i + 3]) << 8);
        if (len < 4 || len > 20)
            continue;
        const qsizetype next = i + 4 + len;
        if (next + 2 <= d.size() && d[next] == 0x2F && d[next + 1] == 0x00)
            return true;
    }
    return false;
}

CellResult failure(const QString &path, const QString &why)
{
    CellResult r;
    r.error = QStringLiteral("%1：%2").arg(QFileInfo(path).fileName(), why);
    return r;
}

} // namespace

CellResult readFirstSheetCells(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failure(path, QStringLiteral("无法打开文件"));
    const QByteArray head = f.read(8);
    const qint64 size = f.size();
    f.close();
    if (size == 0)
        return failure(path, QStringLiteral("文件是空的"));
    if (!looksLikeXls(head))
        return failure(path, QStringLiteral("不是Excel文件"));

    Handle xl;
    const QByteArray native = QFile::encodeName(path);
    int rc = freexl_open(native.constData(), &xl.h);
    unsigned int info = 0, sheets = 0;
    const bool encrypted =
        (rc == FREEXL_OK && freexl_get_info(xl.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
         info == FREEXL_BIFF_OBFUSCATED);
    if (rc == FREEXL_OK && !encrypted &&
        (freexl_get_info(xl.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0))
        rc = FREEXL_BIFF_WORKBOOK_NOT_FOUND;
    if (encrypted || (rc != FREEXL_OK && hasFilePass(path)))
        return failure(path, QStringLiteral("工作簿已加密，无法读取"));
    if (rc != FREEXL_OK)
        return failure(path, freexlMessage(rc));
    rc = freexl_select_active_worksheet(xl.h, 0);
    if (rc != FREEXL_OK)
        return failure(path, freexlMessage(rc));

    CellResult out;
    const char *name = nullptr;
    if (freexl_get_worksheet_name(xl.h, 0, &name) == FREEXL_OK && name)
        out.sheetName = QString::fromUtf8(name);

    unsigned int rows = 0;
    unsigned short cols = 0;
    rc = freexl_worksheet_dimensions(xl.h, &rows, &cols);
    if (rc != FREEXL_OK)
        return failure(path, freexlMessage(rc));

    int lastUsed = -1;
    out.rows.reserve(rows);
    for (unsigned int r = 0; r < rows; ++r) {
        Row row(cols);
        bool used = false;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xl.h, r, c, &v) != FREEXL_OK)
                continue;
            switch (v.type) {
            case FREEXL_CELL_INT:
                row[c] = Cell(double(v.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                row[c] = Cell(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (v.value.text_value)
                    row[c] = Cell(textcodec::toGbk(QString::fromUtf8(v.value.text_value)));
                break;
            default:
                break;
            }
            used = used || !row[c].isEmpty();
        }
        // Empty rows are kept small until we know whether a used row follows them.
        out.rows.append(used ? row : Row());
        if (used)
            lastUsed = int(r);
    }
    out.rows.resize(lastUsed + 1);
    for (Row &row : out.rows)
        row.resize(cols);
    out.ok = true;
    return out;
}

ReadResult readFirstSheet(const QString &path)
{
    const CellResult cells = readFirstSheetCells(path);
    ReadResult out;
    out.ok = cells.ok;
    out.error = cells.error;
    out.rows.reserve(cells.rows.size());
    for (const Row &r : cells.rows) {
        TextRow t;
        t.reserve(r.size());
        for (const Cell &c : r)
            t.append(c.toText());
        out.rows.append(t);
    }
    return out;
}

} // namespace sheet
