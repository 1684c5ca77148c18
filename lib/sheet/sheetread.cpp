// Reading the first worksheet of an .xls file through FreeXL, and the cell helpers.
#include "sheet/sheet.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstring>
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
    return t == "-0" ? QByteArray("0") : t;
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
// FAT sector list, the directory chain and every entry's name length. On success *workbook holds
// the "Workbook" or "Book" stream (empty when there is none).
bool compoundFileSane(const QByteArray &d, QByteArray *workbook)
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
    // A chain of sectors as one byte string; false on a broken or looping chain.
    auto chain = [&](uint32_t first, QByteArray *out) {
        qsizetype steps = 0;
        for (uint32_t n = first; n != 0xFFFFFFFE; n = next(n)) {
            if (!valid(n) || ++steps > sectors)
                return false;
            out->append(d.constData() + offset(n), sector);
        }
        return true;
    };

    QByteArray dir;
    if (!chain(le32(d, 48), &dir) || dir.isEmpty())
        return false;
    qsizetype found = -1;
    for (qsizetype e = 0; e + 128 <= dir.size(); e += 128) {
        const int nameBytes = uchar(dir[e + 64]) | (uchar(dir[e + 65]) << 8);
        if (nameBytes > 64 || nameBytes % 2)
            return false;
        // FreeXL allocates a stream (the root's mini stream too) by its recorded size, which
        // fuzzing set to 4 GB in a 5 KB file; no stream is larger than the file holding it.
        if ((dir[e + 66] == 2 || dir[e + 66] == 5) && qint64(le32(dir, e + 120)) > d.size())
            return false;
        const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(dir.constData() + e),
                                                std::max(0, nameBytes / 2 - 1));
        if (dir[e + 66] == 2 && found < 0 &&
            (name == QLatin1String("Workbook") || name == QLatin1String("Book")))
            found = e;
    }
    workbook->clear();
    if (found < 0)
        return true;
    const uint32_t start = le32(dir, found + 116);
    const qint64 size = qint64(le32(dir, found + 120));
    if (size > d.size())
        return false;
    if (size >= qint64(le32(d, 56))) {
        if (!chain(start, workbook))
            return false;
    } else {
        // Small streams live in 64-byte pieces of the root entry's mini stream.
        QByteArray mini, miniFat;
        if (!chain(le32(dir, 116), &mini) || !chain(le32(d, 60), &miniFat))
            return false;
        qsizetype steps = 0;
        for (uint32_t n = start; n != 0xFFFFFFFE; n = le32(miniFat, 4 * qsizetype(n))) {
            if (qsizetype(n) * 64 + 64 > mini.size() || 4 * qsizetype(n) + 4 > miniFat.size() ||
                ++steps > mini.size() / 64)
                return false;
            workbook->append(mini.constData() + qsizetype(n) * 64, 64);
        }
    }
    if (workbook->size() < size)
        return false;
    workbook->truncate(size);
    return true;
}

int le16(const QByteArray &d, qsizetype at)
{
    return uchar(d[at]) | (uchar(d[at + 1]) << 8);
}

// Bytes a BIFF8 unicode string takes at `at` (character count `chars`, option flags after it).
qsizetype biff8StringBytes(const QByteArray &s, qsizetype at, int chars, qsizetype end)
{
    if (at >= end)
        return -1;
    const int flags = uchar(s[at]);
    qsizetype n = 1 + qsizetype(chars) * ((flags & 1) ? 2 : 1);
    if (flags & 0x08)
        n += 2;
    if (flags & 0x04)
        n += 4;
    return n;
}

// Whether the unique strings an SST record announces are all there, in it and the CONTINUE
// records after it: FreeXL copies each string by its declared length and count, past the end of
// the records when they hold less. The records from sstAt on; a string's characters may go on
// in the next record, which then begins with a new option byte.
bool sstHoldsItsStrings(const QByteArray &s, qsizetype sstAt)
{
    struct Segment {
        qsizetype begin, end;
    };
    QList<Segment> segments;
    for (qsizetype pos = sstAt; pos + 4 <= s.size();) {
        const int id = le16(s, pos);
        const qsizetype end = pos + 4 + le16(s, pos + 2);
        if (end > s.size() || (pos != sstAt && id != 0x003C))
            break;
        segments.append({pos + 4, end});
        pos = end;
    }
    if (segments.isEmpty() || segments[0].end - segments[0].begin < 8)
        return false;
    const quint32 unique = le32(s, segments[0].begin + 4);
    int seg = 0;
    qsizetype at = segments[0].begin + 8;
    // Moves to the next record when this one is used up; false when none is left.
    auto room = [&]() {
        while (at >= segments[seg].end) {
            if (++seg >= segments.size())
                return false;
            at = segments[seg].begin;
        }
        return true;
    };
    auto skip = [&](qint64 n) {
        while (n > 0) {
            if (!room())
                return false;
            const qint64 step = std::min<qint64>(n, segments[seg].end - at);
            at += step;
            n -= step;
        }
        return true;
    };
    for (quint32 i = 0; i < unique; ++i) {
        if (!room() || segments[seg].end - at < 3)
            return false; // a string's header never spans records
        qint64 chars = le16(s, at);
        int flags = uchar(s[at + 2]);
        at += 3;
        qint64 runs = 0, ext = 0;
        if (flags & 0x08) {
            if (segments[seg].end - at < 2)
                return false;
            runs = le16(s, at);
            at += 2;
        }
        if (flags & 0x04) {
            if (segments[seg].end - at < 4)
                return false;
            ext = le32(s, at);
            at += 4;
        }
        while (chars > 0) {
            if (at >= segments[seg].end) {
                if (++seg >= segments.size())
                    return false;
                at = segments[seg].begin;
                if (at >= segments[seg].end)
                    return false;
                flags = uchar(s[at]); // the continued characters' own width
                ++at;
            }
            const int width = (flags & 1) ? 2 : 1;
            const qint64 fit = std::min<qint64>(chars, (segments[seg].end - at) / width);
            if (fit == 0)
                return false;
            at += fit * width;
            chars -= fit;
        }
        if (!skip(runs * 4) || !skip(ext))
            return false;
    }
    return true;
}

// FreeXL trusts the lengths inside records: it sizes its cell grid from DIMENSIONS (a crafted
// 300-byte file made it take gigabytes) and copies strings by their declared length past the
// record's end. So each substream may have one DIMENSIONS within the format's limits, and the
// strings of the records FreeXL reads must fit inside their records.
bool recordsSane(const QByteArray &s)
{
    int seen = 0;
    int bof = 0;  // BOF id of the current substream: DIMENSIONS is 0x0000 in BIFF2 only
    int biff = 0; // 2, 3, 4, 5 or 8
    for (qsizetype pos = 0; pos + 4 <= s.size();) {
        const int id = le16(s, pos);
        const int len = le16(s, pos + 2);
        const qsizetype data = pos + 4;
        const qsizetype end = data + len;
        if (end > s.size())
            break; // truncated: FreeXL reports that itself
        if (id == 0x0009 || id == 0x0209 || id == 0x0409 || id == 0x0809) {
            const int version = id == 0x0009                            ? 2
                                : id == 0x0209                          ? 3
                                : id == 0x0409                          ? 4
                                : (len >= 2 && le16(s, data) == 0x0600) ? 8
                                                                        : 5;
            // FreeXL reads the whole stream as the version of its first BOF; a later BOF of
            // another version (fuzzing found a BIFF8 one inside a BIFF2 stream, which crashed
            // FreeXL) would make the checks below read the records differently from it.
            if (biff != 0 && version != biff)
                return false;
            seen = 0;
            bof = id;
            biff = version;
        }
        if (id == 0x000A)
            bof = 0; // EOF: what follows up to the next BOF is padding
        if (bof == 0) {
            pos = end;
            continue;
        }
        auto fits = [&](qsizetype need) { return need >= 0 && data + need <= end; };
        switch (id) {
        case 0x0000:
        case 0x0200: {
            if ((id == 0x0000) != (bof == 0x0009))
                break;
            uint32_t firstRow, lastRow, firstCol, lastCol;
            if (biff == 8 && len >= 12) {
                firstRow = le32(s, data);
                lastRow = le32(s, data + 4);
                firstCol = le16(s, data + 8);
                lastCol = le16(s, data + 10);
            } else if (len >= 8) {
                firstRow = le16(s, data);
                lastRow = le16(s, data + 2);
                firstCol = le16(s, data + 4);
                lastCol = le16(s, data + 6);
            } else {
                return false;
            }
            if (++seen > 1 || firstRow > lastRow || lastRow > 65536 || firstCol > lastCol || lastCol > 256)
                return false;
            break;
        }
        case 0x0004: // LABEL, BIFF2
            if (biff == 2 && !(fits(8) && fits(8 + uchar(s[data + 7]))))
                return false;
            break;
        case 0x0204: // LABEL
        case 0x00D6: // RSTRING
            if (!fits(8))
                return false;
            if (biff == 8 ? !fits(8 + biff8StringBytes(s, data + 8, le16(s, data + 6), end))
                          : !fits(8 + le16(s, data + 6)))
                return false;
            break;
        case 0x00FC: // SST
            if (biff == 8 && !sstHoldsItsStrings(s, pos))
                return false;
            break;
        case 0x0085: // BOUNDSHEET
            if (!fits(7))
                return false;
            // A sheet name is plain: its option byte says 8-bit (0) or UTF-16 (1) and nothing
            // else; FreeXL reads other bits as rich text and extensions that are not there.
            if (biff == 8 && (!fits(8) || uchar(s[data + 7]) > 1))
                return false;
            if (biff == 8 ? !fits(7 + biff8StringBytes(s, data + 7, uchar(s[data + 6]), end))
                          : !fits(7 + uchar(s[data + 6])))
                return false;
            break;
        case 0x001E: // FORMAT, BIFF2-4
        case 0x041E: // FORMAT, BIFF4-8
            if (biff <= 3) {
                if (!fits(1) || !fits(1 + uchar(s[data])))
                    return false;
            } else if (biff == 8) {
                if (!fits(4) || !fits(4 + biff8StringBytes(s, data + 4, le16(s, data + 2), end)))
                    return false;
            } else if (!fits(3) || !fits(3 + uchar(s[data + 2]))) {
                return false;
            }
            break;
        default:
            break;
        }
        pos = end;
    }
    return true;
}

// Text of a BIFF2-5 byte string in the workbook's code page, as GBK.
QByteArray codePageText(const QByteArray &bytes, int codePage)
{
    if (codePage == 936 || codePage == 0)
        return bytes;
    QStringDecoder dec(QByteArray("windows-" + QByteArray::number(codePage)).constData());
    if (!dec.isValid())
        return textcodec::toGbk(QString::fromLatin1(bytes));
    return textcodec::toGbk(dec.decode(bytes));
}

// A BIFF8 unicode string at `at` with `chars` characters, cut at `end`.
QByteArray biff8Text(const QByteArray &s, qsizetype at, int chars, qsizetype end)
{
    if (at >= end)
        return {};
    const int flags = uchar(s[at]);
    qsizetype p = at + 1 + ((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0);
    QString text;
    for (int i = 0; i < chars && p < end; ++i) {
        if (flags & 1) {
            if (p + 2 > end)
                break;
            text += QChar(char16_t(le16(s, p)));
            p += 2;
        } else {
            text += QChar(char16_t(uchar(s[p])));
            p += 1;
        }
    }
    return textcodec::toGbk(text);
}

// FreeXL leaves out formula cells (a column of totals, say) and rich-text cells of BIFF5. Their
// values are in the first worksheet's records: a formula's cached result (a number, a boolean, or
// a text in the STRING record after it) and the RSTRING's text. Only cells FreeXL left empty
// inside the sheet's dimensions are filled.
void fillSkippedCells(const QByteArray &s, bool compound, const QByteArray &sheetName, unsigned rows,
                      unsigned cols, QList<Row> *out)
{
    int biff = 0, codePage = 0;
    qsizetype sheetStart = compound ? -1 : 0, firstSheet = -1;
    // The globals: version, code page and the first sheet's offset.
    for (qsizetype pos = 0; pos + 4 <= s.size();) {
        const int id = le16(s, pos), len = le16(s, pos + 2);
        const qsizetype data = pos + 4, end = data + len;
        if (end > s.size())
            return;
        if (biff == 0) {
            biff = id == 0x0009   ? 2
                   : id == 0x0209 ? 3
                   : id == 0x0409 ? 4
                   : id == 0x0809 ? (len >= 2 && le16(s, data) == 0x0600 ? 8 : 5)
                                  : -1;
            if (biff < 0)
                return;
        } else if (id == 0x0042 && len >= 2) {
            codePage = le16(s, data);
        } else if (id == 0x0085 && len >= 7) {
            // The sheet FreeXL read, found by its name (FreeXL's count may pass over charts).
            const int chars = uchar(s[data + 6]);
            const QByteArray name =
                biff == 8 ? biff8Text(s, data + 7, chars, end)
                          : codePageText(s.mid(data + 7, std::min<qsizetype>(chars, len - 7)), codePage);
            if (firstSheet < 0)
                firstSheet = qsizetype(le32(s, data));
            if (sheetStart < 0 && name == sheetName)
                sheetStart = qsizetype(le32(s, data));
        } else if (id == 0x000A && compound) {
            break;
        }
        pos = end;
    }
    if (sheetStart < 0)
        sheetStart = firstSheet;
    if (sheetStart < 0 || sheetStart >= s.size())
        return;

    auto put = [&](uint32_t row, uint32_t col, const Cell &cell) {
        if (row >= rows || col >= cols || cell.isEmpty())
            return;
        if (out->size() <= qsizetype(row))
            out->resize(row + 1);
        Row &r = (*out)[row];
        if (r.size() <= qsizetype(col))
            r.resize(col + 1);
        if (r[col].isEmpty())
            r[col] = cell;
    };
    const int formulaId = biff == 2 ? 0x0006 : biff == 3 ? 0x0206 : biff == 4 ? 0x0406 : 0x0006;
    const int stringId = biff == 2 ? 0x0007 : 0x0207;
    const int resultAt = biff == 2 ? 7 : 6;
    long pendingRow = -1, pendingCol = -1; // a formula whose text result follows
    for (qsizetype pos = sheetStart, n = 0; pos + 4 <= s.size(); ++n) {
        const int id = le16(s, pos), len = le16(s, pos + 2);
        const qsizetype data = pos + 4, end = data + len;
        if (end > s.size() || (n > 0 && id == 0x000A))
            break;
        if (id == formulaId && len >= resultAt + 8) {
            const uint32_t row = le16(s, data), col = le16(s, data + 2);
            const qsizetype res = data + resultAt;
            pendingRow = -1;
            if (le16(s, res + 6) != 0xFFFF) {
                double v;
                std::memcpy(&v, s.constData() + res, 8);
                if (std::isfinite(v))
                    put(row, col, Cell(v));
            } else if (uchar(s[res]) == 0) {
                pendingRow = row, pendingCol = col;
            } else if (uchar(s[res]) == 1) {
                put(row, col, Cell(int(uchar(s[res + 2]) != 0)));
            }
        } else if (id == stringId && pendingRow >= 0) {
            QByteArray text;
            if (biff == 8 && len >= 3)
                text = biff8Text(s, data + 2, le16(s, data), end);
            else if (biff == 2 && len >= 1)
                text = codePageText(s.mid(data + 1, std::min<qsizetype>(uchar(s[data]), len - 1)), codePage);
            else if (biff != 2 && len >= 2)
                text = codePageText(s.mid(data + 2, std::min<qsizetype>(le16(s, data), len - 2)), codePage);
            put(uint32_t(pendingRow), uint32_t(pendingCol), Cell(text));
            pendingRow = -1;
        } else if (id == 0x00D6 && len >= 8) { // RSTRING
            const uint32_t row = le16(s, data), col = le16(s, data + 2);
            const int count = le16(s, data + 6);
            put(row, col,
                Cell(biff == 8
                         ? biff8Text(s, data + 8, count, end)
                         : codePageText(s.mid(data + 8, std::min<qsizetype>(count, len - 8)), codePage)));
        }
        pos = end;
    }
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

    QByteArray stream;
    const bool compound = head.startsWith(QByteArray("\xD0\xCF\x11\xE0", 4));
    {
        QFile whole(path);
        if (!whole.open(QIODevice::ReadOnly))
            return failure(path, QStringLiteral("无法打开文件"));
        const QByteArray all = whole.readAll();
        stream = all;
        if ((compound && !compoundFileSane(all, &stream)) || !recordsSane(stream))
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
            out.rows[r] = std::move(row);
        }
    }
    fillSkippedCells(stream, compound, textcodec::toGbk(out.sheetName), rows, cols, &out.rows);
    for (const Row &row : out.rows)
        out.columns = std::max(out.columns, int(row.size()));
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
