// Reading the first worksheet of an .xls file through FreeXL, and the cell helpers.
#include "sheet/sheet.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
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

uint32_t le32(const QByteArray &d, qsizetype at)
{
    return uint32_t(uchar(d[at])) | uint32_t(uchar(d[at + 1])) << 8 | uint32_t(uchar(d[at + 2])) << 16 |
           uint32_t(uchar(d[at + 3])) << 24;
}

// FreeXL trusts the name lengths of the compound file's directory entries and reads past its
// own buffer on a crafted one, so the container is checked before FreeXL sees it: sector size,
// FAT sector list, the directory chain and every entry's name length.
bool compoundFileSane(const QByteArray &d)
{
    if (d.size() < 512)
        return false;
    const int shift = uchar(d[30]) | (uchar(d[31]) << 8);
    if (shift != 9 && shift != 12)
        return false;
    const qsizetype sector = qsizetype(1) << shift;
    const qsizetype sectors = d.size() / sector - 1; // whole sectors after the header
    const qsizetype perSector = sector / 4;
    auto offset = [&](uint32_t n) { return (qsizetype(n) + 1) * sector; };
    auto valid = [&](uint32_t n) { return qsizetype(n) < sectors; };

    const uint32_t fatCount = le32(d, 44);
    if (fatCount == 0 || qsizetype(fatCount) > sectors)
        return false;
    QList<uint32_t> fat;
    for (uint32_t i = 0; i < std::min<uint32_t>(fatCount, 109); ++i)
        fat.append(le32(d, 76 + 4 * i));
    uint32_t difat = le32(d, 68);
    for (qsizetype guard = 0; qsizetype(fat.size()) < qsizetype(fatCount); ++guard) {
        if (!valid(difat) || guard > sectors)
            return false;
        const qsizetype base = offset(difat);
        for (qsizetype k = 0; k < perSector - 1 && qsizetype(fat.size()) < qsizetype(fatCount); ++k)
            fat.append(le32(d, base + 4 * k));
        difat = le32(d, base + 4 * (perSector - 1));
    }
    for (uint32_t f : fat)
        if (!valid(f))
            return false;
    auto next = [&](uint32_t n) -> uint32_t {
        const qsizetype idx = qsizetype(n) / perSector;
        if (idx >= fat.size())
            return 0xFFFFFFFF;
        return le32(d, offset(fat[idx]) + 4 * (qsizetype(n) % perSector));
    };

    uint32_t dir = le32(d, 48);
    qsizetype steps = 0;
    for (; dir != 0xFFFFFFFE; dir = next(dir)) {
        if (!valid(dir) || ++steps > sectors)
            return false;
        const qsizetype base = offset(dir);
        for (qsizetype e = 0; e + 128 <= sector; e += 128) {
            const int nameBytes = uchar(d[base + e + 64]) | (uchar(d[base + e + 65]) << 8);
            if (nameBytes > 64 || nameBytes % 2)
                return false;
        }
    }
    return steps > 0;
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

    if (head.startsWith(QByteArray("\xD0\xCF\x11\xE0", 4))) {
        QFile whole(path);
        if (!whole.open(QIODevice::ReadOnly) || !compoundFileSane(whole.readAll()))
            return failure(path, QStringLiteral("文件已损坏或不完整"));
    }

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

    // Rows end at their last non-empty cell: a small crafted file may claim a huge sheet.
    for (unsigned int r = 0; r < rows; ++r) {
        Row row;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xl.h, r, c, &v) != FREEXL_OK)
                continue;
            Cell cell;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell = Cell(double(v.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                cell = Cell(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (v.value.text_value)
                    cell = Cell(textcodec::toGbk(QString::fromUtf8(v.value.text_value)));
                break;
            default:
                break;
            }
            if (cell.isEmpty())
                continue;
            row.resize(c + 1);
            row[c] = cell;
        }
        if (!row.isEmpty()) {
            out.rows.resize(r + 1);
            out.columns = std::max(out.columns, int(row.size()));
            out.rows[r] = std::move(row);
        }
    }
    out.ok = true;
    return out;
}

ReadResult readFirstSheet(const QString &path)
{
    const CellResult cells = readFirstSheetCells(path);
    ReadResult out;
    out.ok = cells.ok;
    out.error = cells.error;
    out.columns = cells.columns;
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
