// Reading the first worksheet of an .xls file (BIFF2 to BIFF8), and the cell helpers.
#include "sheet/cfb.h"
#include "sheet/sheet.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <bytes/bytes.h>
#include <cmath>
#include <cstring>
#include <optional>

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
    // Most numbers in a sheet have one to four decimals: their digits straight from N / 10^k, the
    // text the general format gives too (v is within a rounding of N / 10^k, far below its 15th
    // significant digit, and N has at most 15 digits).
    if (std::fabs(v) >= 1e-4 && std::fabs(v) < 1e11) {
        double scale = 1;
        for (int k = 1; k <= 4; ++k) {
            scale *= 10;
            const double w = v * scale;
            if (w != std::floor(w))
                continue;
            QByteArray digits = QByteArray::number(qint64(std::fabs(w)));
            int decimals = k;
            while (decimals > 0 && digits.endsWith('0')) {
                digits.chop(1);
                --decimals;
            }
            if (decimals > 0) {
                if (digits.size() <= decimals)
                    digits.prepend(QByteArray(decimals - digits.size() + 1, '0'));
                digits.insert(digits.size() - decimals, '.');
            }
            return v < 0 ? '-' + digits : digits;
        }
    }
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

// Far beyond any worksheet of these formats (65536 x 256 cells); a larger file is not read whole.
constexpr qint64 kMaxFileBytes = qint64(512) << 20;

enum class Fault { None, NotExcel, Damaged, Encrypted, NoWorksheet, Workbook4 };

QString faultText(Fault f)
{
    switch (f) {
    case Fault::NotExcel:
        return QStringLiteral("不是Excel文件");
    case Fault::Encrypted:
        return QStringLiteral("工作簿已加密，无法读取");
    case Fault::NoWorksheet:
        return QStringLiteral("工作簿中没有工作表");
    case Fault::Workbook4:
        return QStringLiteral("不支持Excel 4.0工作簿，请另存为Excel 97格式");
    case Fault::None:
    case Fault::Damaged:
        break;
    }
    return QStringLiteral("文件已损坏或不完整");
}

namespace rec {
constexpr uint16_t kEof = 0x000A, kFilePass = 0x002F, kCodePage = 0x0042, kDateMode = 0x0022;
constexpr uint16_t kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C;
constexpr uint16_t kFormat2 = 0x001E, kFormat4 = 0x041E, kXf3 = 0x0243, kXf4 = 0x0443, kXf5 = 0x00E0;
constexpr uint16_t kInteger2 = 0x0002, kNumber2 = 0x0003, kLabel2 = 0x0004, kBoolErr2 = 0x0005;
constexpr uint16_t kFormula2 = 0x0006, kString2 = 0x0007;
constexpr uint16_t kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207;
constexpr uint16_t kFormula3 = 0x0206, kFormula4 = 0x0406, kFormula5 = 0x0006;
constexpr uint16_t kRk = 0x027E, kMulRk = 0x00BD, kLabelSst = 0x00FD, kRString = 0x00D6;
} // namespace rec

// BIFF version of a BOF record (2, 3, 4, 5 or 8), 0 when the record is no BOF.
int bofVersion(uint16_t id, bytes::Reader data)
{
    switch (id) {
    case 0x0009:
        return 2;
    case 0x0209:
        return 3;
    case 0x0409:
        return 4;
    case 0x0809:
        return data.size() >= 2 && data.u16At(0) == 0x0600 ? 8 : 5;
    default:
        return 0;
    }
}

struct Record {
    uint16_t id = 0;
    bytes::Reader data;
};

// The records of a stream from an offset, each checked to lie inside the stream.
class Records {
public:
    Records(QByteArrayView stream, std::size_t from) : m_s(stream.data(), std::size_t(stream.size()))
    {
        m_damaged = !m_s.seek(from);
    }
    // The next record; false at the end of the stream, or (damaged()) on one that leaves it.
    bool next(Record *r)
    {
        if (m_damaged || m_s.atEnd())
            return false;
        r->id = m_s.u16();
        const uint16_t len = m_s.u16();
        r->data = m_s.sub(len);
        if (!m_s.ok()) {
            m_damaged = true;
            return false;
        }
        return true;
    }
    // The id of the record after the current one, or -1.
    int peekId() const
    {
        bytes::Reader ahead = m_s;
        const uint16_t id = ahead.u16();
        return ahead.ok() ? int(id) : -1;
    }
    bool damaged() const { return m_damaged; }

private:
    bytes::Reader m_s;
    bool m_damaged = false;
};

QByteArray gbkOf(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return textcodec::toGbk(text);
    return text.toLatin1();
}

// Byte strings of BIFF2-5 in the workbook's code page, turned into GBK.
class CodePage {
public:
    void set(int codePage)
    {
        m_page = codePage;
        m_decoder.reset();
        if (codePage == 936 || codePage == 0 || codePage == 1200)
            return;
        const QByteArray names[] = {codePage == 10000 || codePage == 32768 ? QByteArray("macintosh")
                                    : codePage == 32769                    ? QByteArray("windows-1252")
                                                        : "windows-" + QByteArray::number(codePage),
                                    "cp" + QByteArray::number(codePage)};
        for (const QByteArray &n : names) {
            QStringDecoder d(n.constData());
            if (d.isValid()) {
                m_decoder.emplace(std::move(d));
                break;
            }
        }
    }
    QString text(std::string_view b)
    {
        const QByteArrayView v(b.data(), qsizetype(b.size()));
        if (m_page == 936 || m_page == 0)
            return textcodec::fromGbk(v);
        if (!m_decoder)
            return QString::fromLatin1(v);
        m_decoder->resetState();
        return m_decoder->decode(v);
    }
    QByteArray gbk(std::string_view b)
    {
        bool ascii = true;
        for (char c : b)
            ascii = ascii && uchar(c) < 0x80;
        if (ascii || m_page == 936 || m_page == 0)
            return QByteArray(b.data(), qsizetype(b.size()));
        return textcodec::toGbk(text(b));
    }

private:
    int m_page = 0;
    std::optional<QStringDecoder> m_decoder;
};

// A BIFF8 unicode string over a record and the CONTINUE records after it: where its characters
// go on in the next record, that record begins with their own option byte.
class Pieces {
public:
    explicit Pieces(QList<bytes::Reader> parts) : m_parts(std::move(parts)) {}
    explicit Pieces(bytes::Reader one) : m_parts{one} {}

    // Reads a string whose character count is in the stream (16-bit, or 8-bit with short).
    bool string(QString *out, bool shortCount = false)
    {
        if (!room())
            return false;
        bytes::Reader &r = m_parts[m_at];
        const std::size_t chars = shortCount ? r.u8() : r.u16();
        return stringOf(chars, out);
    }
    // The option byte and characters of a string of `chars` characters; the header (option byte,
    // run count, extension size) lies inside one record.
    bool stringOf(std::size_t chars, QString *out)
    {
        out->clear();
        if (!room())
            return false;
        bytes::Reader &r = m_parts[m_at];
        uint8_t flags = r.u8();
        const std::size_t runs = (flags & 0x08) ? r.u16() : 0;
        const std::size_t ext = (flags & 0x04) ? r.u32() : 0;
        if (!r.ok())
            return false;
        out->reserve(qsizetype(std::min<std::size_t>(chars, 8224)));
        while (chars > 0) {
            if (m_parts[m_at].atEnd()) {
                if (++m_at >= m_parts.size())
                    return false;
                flags = m_parts[m_at].u8();
                if (!m_parts[m_at].ok())
                    return false;
            }
            bytes::Reader &p = m_parts[m_at];
            const std::size_t width = (flags & 1) ? 2 : 1;
            const std::size_t n = std::min(chars, p.remaining() / width);
            if (n == 0)
                return false;
            if (width == 1) {
                const std::string_view b = p.view(n);
                out->append(QLatin1StringView(b.data(), qsizetype(b.size())));
            } else {
                const qsizetype was = out->size();
                out->resize(was + qsizetype(n));
                p.u16s(reinterpret_cast<char16_t *>(out->data() + was), n);
            }
            chars -= n;
        }
        return skip(runs * 4 + ext);
    }
    bool skip(std::size_t n)
    {
        while (n > 0) {
            if (!room())
                return false;
            const std::size_t step = std::min(n, m_parts[m_at].remaining());
            m_parts[m_at].skip(step);
            n -= step;
        }
        return true;
    }

private:
    // Moves to the next record when this one is used up; false when none is left.
    bool room()
    {
        while (m_parts[m_at].atEnd())
            if (++m_at >= m_parts.size())
                return false;
        return true;
    }

    QList<bytes::Reader> m_parts;
    qsizetype m_at = 0;
};

enum class DateKind { None, Date, Time, DateTime };

// What a number format shows: a date, a time of day, both, or a plain number. Only its first
// section counts; quoted text, escaped characters and bracketed colours or locales are no codes.
DateKind classifyFormat(QStringView f)
{
    bool date = false, time = false;
    QChar lastCode; // the last date or time letter, for telling minutes from months
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i].toLower();
        if (c == u'"') {
            while (++i < f.size() && f[i] != u'"') {
            }
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = f.indexOf(u']', i);
            if (close < 0)
                break;
            const QString inner = f.mid(i + 1, close - i - 1).toString().toLower();
            if (!inner.isEmpty() && inner.count(inner[0]) == inner.size() &&
                (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's'))
                time = true; // elapsed hours, minutes or seconds
            i = close;
        } else if (c == u';') {
            break;
        } else if (c == u'g' && f.mid(i, 7).compare(u"general", Qt::CaseInsensitive) == 0) {
            i += 6;
        } else if (c == u'y' || c == u'd') {
            date = true;
            lastCode = c;
        } else if (c == u'h' || c == u's') {
            time = true;
            lastCode = c;
        } else if (c == u'a' && (f.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0 ||
                                 f.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0)) {
            time = true;
            i += f.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0 ? 4 : 2;
        } else if (c == u'm') {
            // Minutes after hours or before seconds; a month otherwise.
            qsizetype j = i;
            while (j < f.size() && f[j].toLower() == u'm')
                ++j;
            qsizetype k = j;
            while (k < f.size() && !f[k].isLetter() && f[k] != u';' && f[k] != u'"')
                ++k;
            const bool minutes = lastCode == u'h' || (k < f.size() && f[k].toLower() == u's');
            (minutes ? time : date) = true;
            lastCode = minutes ? u'n' : u'm';
            i = j - 1;
        }
    }
    return date && time ? DateKind::DateTime : date ? DateKind::Date : time ? DateKind::Time : DateKind::None;
}

// Formats every workbook knows by number without a FORMAT record: the standard dates and times,
// and those of Chinese Excel.
DateKind builtInFormat(int index)
{
    if ((index >= 14 && index <= 17) || (index >= 27 && index <= 31) || index == 36 ||
        (index >= 50 && index <= 54) || index == 57 || index == 58)
        return DateKind::Date;
    if ((index >= 18 && index <= 21) || (index >= 32 && index <= 35) || (index >= 45 && index <= 47) ||
        index == 55 || index == 56)
        return DateKind::Time;
    if (index == 22)
        return DateKind::DateTime;
    return DateKind::None;
}

// A serial date as text: "YYYY-MM-DD", "HH:MM:SS" or both, to the nearest second. Empty for a
// value no date format shows (negative, or past the year 9999).
QByteArray dateText(double v, DateKind kind, bool mode1904)
{
    if (!std::isfinite(v) || v < 0 || v >= 2958466)
        return {};
    const qint64 secs = qint64(std::llround(v * 86400.0));
    qint64 days = secs / 86400;
    const int sod = int(secs % 86400);
    char buf[32];
    QByteArray out;
    if (kind != DateKind::Time) {
        int y, m, d;
        if (mode1904) {
            QDate(1904, 1, 1).addDays(days).getDate(&y, &m, &d);
        } else if (days == 60) {
            y = 1900, m = 2, d = 29; // the day the 1900 system counts and the calendar has not
        } else {
            // Day 1 is 1900-01-01; the count is one ahead after the false leap day (0 as day 1).
            days = std::max<qint64>(days, 1);
            QDate(1899, 12, days < 60 ? 31 : 30).addDays(days).getDate(&y, &m, &d);
        }
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        out = buf;
    }
    if (kind != DateKind::Date) {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", sod / 3600, sod / 60 % 60, sod % 60);
        if (!out.isEmpty())
            out += ' ';
        out += buf;
    }
    return out;
}

double rkValue(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

class XlsReader {
public:
    explicit XlsReader(QByteArrayView stream) : m_stream(stream) {}

    Fault read(CellResult *out)
    {
        Records records(m_stream, 0);
        Record bof;
        if (records.peekId() < 0 || bofVersion(uint16_t(records.peekId()), bytes::Reader()) == 0)
            return Fault::NotExcel;
        if (!records.next(&bof))
            return Fault::Damaged;
        m_biff = bofVersion(bof.id, bof.data);
        const uint16_t type = bof.data.u16At(2);
        std::size_t sheetAt = 0;
        if (m_biff >= 5 && type == 0x0005) {
            const Fault f = readGlobals(&sheetAt);
            if (f != Fault::None)
                return f;
            out->sheetName = m_sheetName;
        } else if (m_biff == 4 && type == 0x0100) {
            return Fault::Workbook4;
        } else if (bof.data.ok() && type != 0x0010) {
            return Fault::NoWorksheet; // a bare chart or macro sheet
        } else {
            out->sheetName = QStringLiteral("Worksheet");
        }
        const Fault f = readSheet(sheetAt);
        if (f != Fault::None)
            return f;
        finish(out);
        return Fault::None;
    }

private:
    // The workbook globals up to their EOF: code page, date system, formats, the SST and the
    // position and name of the first worksheet.
    Fault readGlobals(std::size_t *sheetAt)
    {
        Records records(m_stream, 0);
        Record r;
        records.next(&r); // the BOF
        bool found = false;
        QByteArray rawName; // BIFF5: in the code page, which may come later
        QString name;
        while (records.next(&r)) {
            bytes::Reader &d = r.data;
            switch (r.id) {
            case rec::kEof:
                if (!found)
                    return Fault::NoWorksheet;
                if (m_biff == 5)
                    name =
                        m_codePage.text(std::string_view(rawName.constData(), std::size_t(rawName.size())));
                m_sheetName = name;
                return Fault::None;
            case rec::kBoundSheet: {
                const uint32_t at = d.u32();
                d.u8(); // visibility: a hidden sheet is read as any other
                const uint8_t kind = d.u8();
                QString n;
                QByteArray raw;
                if (m_biff == 8) {
                    const std::size_t chars = d.u8();
                    // A sheet name's option byte says 8-bit or UTF-16 and nothing else.
                    if (!d.has(1) || d.data()[d.pos()] > 1)
                        return Fault::Damaged;
                    Pieces p(d.sub(d.remaining()));
                    if (!p.stringOf(chars, &n))
                        return Fault::Damaged;
                } else {
                    const std::string_view b = d.view(d.u8());
                    raw = QByteArray(b.data(), qsizetype(b.size()));
                }
                if (!d.ok())
                    return Fault::Damaged;
                if (!found && kind == 0) {
                    found = true;
                    *sheetAt = at;
                    name = n;
                    rawName = raw;
                }
                break;
            }
            case rec::kSst:
                if (m_biff == 8 && !readSst(d, &records))
                    return Fault::Damaged;
                break;
            default:
                if (!common(r))
                    return m_fault;
                break;
            }
        }
        return Fault::Damaged; // the stream ends inside the globals
    }

    // The shared strings: a count of unique strings, then the strings, going on in CONTINUE records.
    bool readSst(bytes::Reader d, Records *records)
    {
        QList<bytes::Reader> parts{d};
        Record c;
        while (records->peekId() == rec::kContinue && records->next(&c))
            parts.append(c.data);
        if (records->damaged())
            return false;
        d.u32(); // total uses
        const uint32_t unique = d.u32();
        if (!d.ok())
            return false;
        parts[0] = d.sub(d.remaining());
        Pieces p(parts);
        // Each string takes at least three bytes, so a count beyond the bytes is no reason to reserve.
        m_sst.reserve(qsizetype(std::min<std::size_t>(unique, std::size_t(m_stream.size()) / 3)));
        QString s;
        for (uint32_t i = 0; i < unique; ++i) {
            if (!p.string(&s))
                return false;
            m_sst.append(gbkOf(s));
        }
        return true;
    }

    // Records the globals and a BIFF2-4 sheet share; false (m_fault set) on one that is damaged.
    bool common(Record &r)
    {
        bytes::Reader &d = r.data;
        switch (r.id) {
        case rec::kFilePass:
            m_fault = Fault::Encrypted;
            return false;
        case rec::kCodePage:
            m_codePage.set(d.u16());
            break;
        case rec::kDateMode:
            m_1904 = d.u16() == 1;
            break;
        case rec::kFormat2:
        case rec::kFormat4: {
            if ((r.id == rec::kFormat4) != (m_biff >= 4))
                return true;
            QString f;
            int index = int(m_formatList.size());
            if (m_biff <= 3) {
                f = QString::fromLatin1(d.view(d.u8()));
            } else if (m_biff == 4) {
                d.u16();
                f = QString::fromLatin1(d.view(d.u8()));
            } else if (m_biff == 5) {
                index = d.u16();
                f = QString::fromLatin1(d.view(d.u8()));
            } else {
                index = d.u16();
                Pieces p(d.sub(d.remaining()));
                if (!p.string(&f))
                    return damaged();
            }
            if (!d.ok())
                return damaged();
            if (m_biff <= 4)
                m_formatList.append(classifyFormat(f));
            else
                m_formats.insert(index, classifyFormat(f));
            break;
        }
        case rec::kXf3:
        case rec::kXf4:
            if ((r.id == rec::kXf3 && m_biff == 3) || (r.id == rec::kXf4 && m_biff == 4)) {
                d.u8();
                m_xfFormat.append(d.u8());
            }
            break;
        case rec::kXf5:
            if (m_biff >= 5) {
                d.u16();
                m_xfFormat.append(d.u16());
            }
            break;
        default:
            return true;
        }
        return d.ok() || damaged();
    }

    bool damaged()
    {
        m_fault = Fault::Damaged;
        return false;
    }

    DateKind formatKind(int format) const
    {
        if (m_biff <= 4) {
            if (format < m_formatList.size())
                return m_formatList[format];
        } else if (const auto it = m_formats.constFind(format); it != m_formats.cend()) {
            return *it;
        }
        return builtInFormat(format);
    }
    DateKind xfKind(uint16_t xf) const
    {
        return xf < m_xfFormat.size() ? formatKind(m_xfFormat[xf]) : DateKind::None;
    }

    // An empty cell only clears one already there, so rows and the sheet end at a non-empty
    // cell unless one was cleared (then finish() trims them).
    void put(uint16_t row, uint16_t col, Cell &&cell)
    {
        if (col >= kMaxColumns)
            return;
        if (cell.isEmpty()) {
            if (row < m_rows.size() && col < m_rows[row].size()) {
                m_rows[row][col] = Cell();
                m_cleared = true;
            }
            return;
        }
        if (m_rows.size() <= row)
            m_rows.resize(qsizetype(row) + 1);
        Row &r = m_rows[row];
        if (r.isEmpty() && row != m_lastRow) {
            // Rows are mostly as wide as the one before: room for that many cells at once. The
            // room is bounded by cells the file holds, so a crafted file gains nothing by it.
            if (m_lastRow < m_rows.size())
                r.reserve(std::max<qsizetype>(col + 1, m_rows[m_lastRow].size()));
            m_lastRow = row;
        }
        if (r.size() == col) {
            r.append(std::move(cell));
        } else {
            if (r.size() < col)
                r.resize(qsizetype(col) + 1);
            r[col] = std::move(cell);
        }
        m_columns = std::max(m_columns, int(r.size()));
    }
    void putNumber(uint16_t row, uint16_t col, double v, DateKind kind)
    {
        if (!std::isfinite(v))
            return;
        if (kind != DateKind::None)
            if (QByteArray t = dateText(v, kind, m_1904); !t.isEmpty())
                return put(row, col, Cell(t));
        put(row, col, Cell(v));
    }

    // A BIFF2-5 byte string with a 16-bit (or 8-bit) length, or a BIFF8 unicode string.
    bool cellText(bytes::Reader &d, bool shortCount, QByteArray *out)
    {
        if (m_biff == 8) {
            QString s;
            Pieces p(d.sub(d.remaining()));
            if (!p.string(&s, shortCount))
                return false;
            *out = gbkOf(s);
            return true;
        }
        const std::size_t n = shortCount ? d.u8() : d.u16();
        const std::string_view b = d.view(n);
        if (!d.ok())
            return false;
        *out = m_codePage.gbk(b);
        return true;
    }

    // The worksheet from its BOF to its EOF; substreams inside it (embedded charts) are passed over.
    Fault readSheet(std::size_t at)
    {
        Records records(m_stream, at);
        Record r;
        if (!records.next(&r) || bofVersion(r.id, r.data) != m_biff)
            return Fault::Damaged;
        int depth = 0;
        const bool two = m_biff == 2;
        const uint16_t formulaId = two           ? rec::kFormula2
                                   : m_biff == 3 ? rec::kFormula3
                                   : m_biff == 4 ? rec::kFormula4
                                                 : rec::kFormula5;
        long pendingRow = -1, pendingCol = -1; // a formula whose text result follows
        while (records.next(&r)) {
            bytes::Reader &d = r.data;
            if (const int v = bofVersion(r.id, d)) {
                if (v != m_biff)
                    return Fault::Damaged;
                ++depth;
                continue;
            }
            if (r.id == rec::kEof) {
                if (depth-- == 0)
                    return Fault::None;
                continue;
            }
            if (depth > 0)
                continue;
            if (m_biff <= 4 && !common(r))
                return m_fault;
            // Every cell record begins with its row and column; other records may be shorter.
            const uint16_t row = d.has(4) ? d.u16At(0) : 0, col = d.has(4) ? d.u16At(2) : 0;
            bool cellRecord = true;
            if (two) {
                switch (r.id) {
                case rec::kInteger2:
                    d.skip(4);
                    d.u8();
                    {
                        const DateKind k = formatKindOf2(d.u8());
                        d.u8();
                        const uint16_t v = d.u16();
                        if (d.ok())
                            putNumber(row, col, v, k);
                    }
                    break;
                case rec::kNumber2: {
                    d.skip(4);
                    d.u8();
                    const DateKind k = formatKindOf2(d.u8());
                    d.u8();
                    const double v = d.f64();
                    if (d.ok())
                        putNumber(row, col, v, k);
                    break;
                }
                case rec::kLabel2: {
                    d.skip(7);
                    QByteArray t;
                    if (!cellText(d, true, &t))
                        return Fault::Damaged;
                    put(row, col, Cell(t));
                    break;
                }
                case rec::kBoolErr2: {
                    d.skip(7);
                    const uint8_t v = d.u8(), err = d.u8();
                    if (d.ok() && !err)
                        put(row, col, Cell(int(v != 0)));
                    break;
                }
                default:
                    cellRecord = false;
                }
            } else {
                switch (r.id) {
                case rec::kNumber: {
                    d.skip(4);
                    const uint16_t xf = d.u16();
                    const double v = d.f64();
                    if (d.ok())
                        putNumber(row, col, v, xfKind(xf));
                    break;
                }
                case rec::kRk: {
                    d.skip(4);
                    const uint16_t xf = d.u16();
                    const uint32_t v = d.u32();
                    if (d.ok())
                        putNumber(row, col, rkValue(v), xfKind(xf));
                    break;
                }
                case rec::kMulRk: {
                    // Row, first column, (XF, RK) for each cell, last column.
                    if (d.size() < 6 || (d.size() - 6) % 6 != 0)
                        return Fault::Damaged;
                    const std::size_t n = (d.size() - 6) / 6;
                    if (d.u16At(d.size() - 2) != col + n - 1)
                        return Fault::Damaged;
                    d.skip(4);
                    for (std::size_t i = 0; i < n && col + i < kMaxColumns; ++i) {
                        const uint16_t xf = d.u16();
                        putNumber(row, uint16_t(col + i), rkValue(d.u32()), xfKind(xf));
                    }
                    break;
                }
                case rec::kLabel:
                case rec::kRString: {
                    if (r.id == rec::kRString && m_biff < 5) {
                        cellRecord = false;
                        break;
                    }
                    d.skip(6);
                    QByteArray t;
                    if (!cellText(d, false, &t))
                        return Fault::Damaged;
                    put(row, col, Cell(t));
                    break;
                }
                case rec::kLabelSst: {
                    if (m_biff != 8) {
                        cellRecord = false;
                        break;
                    }
                    d.skip(6);
                    const uint32_t i = d.u32();
                    if (!d.ok() || i >= uint32_t(m_sst.size()))
                        return Fault::Damaged;
                    put(row, col, Cell(m_sst[qsizetype(i)]));
                    break;
                }
                case rec::kBoolErr: {
                    d.skip(6);
                    const uint8_t v = d.u8(), err = d.u8();
                    if (d.ok() && !err)
                        put(row, col, Cell(int(v != 0)));
                    break;
                }
                default:
                    cellRecord = false;
                }
            }
            if (r.id == formulaId) {
                // The cached result: a number, or marked by 0xFFFF in its top bytes a text (in
                // the STRING record after it), a boolean, an error or an empty text.
                pendingRow = -1;
                d.skip(two ? 7 : 6);
                const bytes::Reader res = d.sub(8);
                if (!d.ok())
                    return Fault::Damaged;
                if (res.data()[6] != 0xFF || res.data()[7] != 0xFF) {
                    double v;
                    std::memcpy(&v, res.data(), sizeof v);
                    if (std::isfinite(v))
                        put(row, col, Cell(v));
                } else if (res.data()[0] == 0) {
                    pendingRow = row, pendingCol = col;
                } else if (res.data()[0] == 1) {
                    put(row, col, Cell(int(res.data()[2] != 0)));
                }
                continue;
            }
            if (r.id == (two ? rec::kString2 : rec::kString) && pendingRow >= 0) {
                QByteArray t;
                if (m_biff == 8) {
                    // A long text goes on in CONTINUE records.
                    QList<bytes::Reader> parts{d};
                    Record c;
                    while (records.peekId() == rec::kContinue && records.next(&c))
                        parts.append(c.data);
                    Pieces p(parts);
                    QString s;
                    if (!p.string(&s))
                        return Fault::Damaged;
                    t = gbkOf(s);
                } else if (!cellText(d, two, &t)) {
                    return Fault::Damaged;
                }
                put(uint16_t(pendingRow), uint16_t(pendingCol), Cell(t));
                pendingRow = -1;
                continue;
            }
            if (cellRecord && !d.ok())
                return Fault::Damaged;
        }
        return Fault::Damaged; // no EOF: the stream ends inside the sheet
    }

    DateKind formatKindOf2(uint8_t attr) const { return formatKind(attr & 0x3F); }

    // Rows end at their last non-empty cell, the sheet at its last non-empty row.
    void finish(CellResult *out)
    {
        if (m_cleared) {
            m_columns = 0;
            for (Row &row : m_rows) {
                while (!row.isEmpty() && row.last().isEmpty())
                    row.removeLast();
                m_columns = std::max(m_columns, int(row.size()));
            }
            while (!m_rows.isEmpty() && m_rows.last().isEmpty())
                m_rows.removeLast();
        }
        out->columns = m_columns;
        out->rows = std::move(m_rows);
    }

    QByteArrayView m_stream;
    int m_biff = 0;
    Fault m_fault = Fault::Damaged;
    CodePage m_codePage;
    bool m_1904 = false;
    QList<DateKind> m_formatList;   // BIFF2-4: formats in the order of their records
    QHash<int, DateKind> m_formats; // BIFF5/8: formats by their number
    QList<uint16_t> m_xfFormat;     // the format of each XF record
    QList<QByteArray> m_sst;        // BIFF8 shared strings, as GBK
    QString m_sheetName;
    QList<Row> m_rows;
    int m_columns = 0;      // the widest row
    qsizetype m_lastRow = 0; // the row that got its first cell last
    bool m_cleared = false; // a cell was emptied after it was filled
};

CellResult failure(const QString &fileName, const QString &why)
{
    CellResult r;
    r.error = QStringLiteral("%1：%2").arg(fileName, why);
    return r;
}

ReadResult asText(const CellResult &cells)
{
    ReadResult out;
    out.ok = cells.ok;
    out.error = cells.error;
    out.columns = cells.columns;
    // A sparse sheet has many empty rows: they stay empty lists.
    out.rows.resize(cells.rows.size());
    for (qsizetype i = 0; i < cells.rows.size(); ++i) {
        const Row &r = cells.rows[i];
        if (r.isEmpty())
            continue;
        TextRow &t = out.rows[i];
        t.reserve(r.size());
        for (const Cell &c : r)
            t.append(c.toText());
    }
    return out;
}

} // namespace

CellResult readFirstSheetCellsFromBytes(QByteArrayView data, const QString &fileName)
{
    if (data.isEmpty())
        return failure(fileName, QStringLiteral("文件是空的"));
    QByteArray workbook;
    QByteArrayView stream = data;
    if (cfb::isCompoundFile(data)) {
        switch (cfb::readStream(data, {QStringLiteral("Workbook"), QStringLiteral("Book")}, &workbook)) {
        case cfb::ReadStatus::Found:
            stream = workbook;
            break;
        case cfb::ReadStatus::NotFound:
            return failure(fileName, faultText(Fault::NotExcel));
        case cfb::ReadStatus::Damaged:
            return failure(fileName, faultText(Fault::Damaged));
        }
    }
    CellResult out;
    XlsReader reader(stream);
    const Fault f = reader.read(&out);
    if (f != Fault::None)
        return failure(fileName, faultText(f));
    out.ok = true;
    return out;
}

ReadResult readFirstSheetFromBytes(QByteArrayView data, const QString &fileName)
{
    return asText(readFirstSheetCellsFromBytes(data, fileName));
}

CellResult readFirstSheetCells(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failure(name, QStringLiteral("无法打开文件"));
    if (f.size() > kMaxFileBytes)
        return failure(name, QStringLiteral("文件太大，无法读取"));
    const QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return failure(name, QStringLiteral("无法读取文件"));
    return readFirstSheetCellsFromBytes(all, name);
}

ReadResult readFirstSheet(const QString &path)
{
    return asText(readFirstSheetCells(path));
}

} // namespace sheet
