// BIFF2 worksheet and BIFF5 workbook writers.
#include "sheet/cfb.h"
#include "sheet/sheet.h"

#include <QSaveFile>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace sheet {

namespace {

class Records {
public:
    // A std::string grows by inline push_back: the writers add millions of single bytes.
    std::string data;

    QByteArray bytesWritten() const { return QByteArray(data.data(), qsizetype(data.size())); }
    void u8(unsigned v) { data.push_back(char(v & 0xFF)); }
    void u16(unsigned v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u32(uint32_t(bits));
        u32(uint32_t(bits >> 32));
    }
    void bytes(const QByteArray &b) { data.append(b.constData(), size_t(b.size())); }

    // Starts a record; end() fills in its length.
    void begin(unsigned id)
    {
        u16(id);
        m_lenPos = qsizetype(data.size());
        u16(0);
    }
    void end()
    {
        const qsizetype len = qsizetype(data.size()) - m_lenPos - 2;
        data[m_lenPos] = char(len & 0xFF);
        data[m_lenPos + 1] = char((len >> 8) & 0xFF);
    }
    void putU32At(qsizetype pos, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data[pos + i] = char((v >> (8 * i)) & 0xFF);
    }
    qsizetype pos() const { return qsizetype(data.size()); }

private:
    qsizetype m_lenPos = 0;
};

constexpr unsigned kCodePage936 = 936;

// Code page 936 has the euro sign as the single byte 0x80, but the GBK decoders of other
// readers (Python's, and with it xlrd) refuse it and with it the whole file: it goes out as "EUR".
QByteArray readableEverywhere(QByteArrayView gbk)
{
    QByteArray out;
    out.reserve(gbk.size() + 8);
    for (qsizetype i = 0; i < gbk.size(); ++i) {
        const uchar c = uchar(gbk[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) {
            out.append(gbk[i]).append(gbk[i + 1]); // a double-byte character, whatever its trail
            ++i;
        } else if (c == 0x80) {
            out.append("EUR");
        } else {
            out.append(char(c));
        }
    }
    return out;
}

bool hasEuro(QByteArrayView gbk)
{
    return std::memchr(gbk.data(), 0x80, size_t(gbk.size())) != nullptr;
}

QByteArray cutText(const QByteArray &gbk)
{
    const QByteArray text = hasEuro(gbk) ? readableEverywhere(gbk) : gbk;
    return text.left(textcodec::cutLength(text, kMaxTextBytes));
}

bool writable(const Cell &c)
{
    return c.kind == Cell::Kind::Text ? !c.text.isEmpty()
                                      : c.kind == Cell::Kind::Number && std::isfinite(c.number);
}

// The heading row (none when there are no column names) followed by the data rows.
QList<Row> grid(const QStringList &columns, const QList<Row> &rows)
{
    if (columns.isEmpty())
        return rows;
    QList<Row> all;
    all.reserve(rows.size() + 1);
    Row head;
    for (const QString &c : columns)
        head.append(Cell(c));
    all.append(head);
    all.append(rows);
    return all;
}

QString tooLarge()
{
    return QStringLiteral("表格太大：最多 %1 行、%2 列").arg(kMaxRows).arg(kMaxColumns);
}

bool checkSize(const QList<Row> &all, int *columnCount, QString *error)
{
    int cols = 0;
    for (const Row &r : all)
        cols = std::max(cols, int(r.size()));
    if (all.size() > kMaxRows || cols > kMaxColumns) {
        if (error)
            *error = tooLarge();
        return false;
    }
    *columnCount = cols;
    return true;
}

bool saveFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// The largest BIFF2 cell record: a LABEL of kMaxTextBytes.
constexpr size_t kMaxCellRecord = 12 + kMaxTextBytes;

// Record header, row, column and the three attribute bytes of a BIFF2 cell record.
inline void cellHead(char *rec, char id, size_t len, int row, int col)
{
    rec[0] = id;
    rec[1] = 0;
    rec[2] = char(len & 0xFF);
    rec[3] = char((len >> 8) & 0xFF);
    rec[4] = char(row & 0xFF);
    rec[5] = char((row >> 8) & 0xFF);
    rec[6] = char(col & 0xFF);
    rec[7] = char((col >> 8) & 0xFF);
    rec[8] = rec[9] = rec[10] = 0;
}

// A NUMBER record into rec; its size, 0 for a number no reader takes.
inline size_t numberRecord(char *rec, int row, int col, double v)
{
    if (!std::isfinite(v))
        return 0;
    cellHead(rec, 0x03, 15, row, col);
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        rec[11 + i] = char((bits >> (8 * i)) & 0xFF);
    return 19;
}

// A LABEL record into rec (kMaxCellRecord bytes); its size, 0 for an empty text.
inline size_t labelRecord(char *rec, int row, int col, QByteArrayView gbk)
{
    const qsizetype size = gbk.size();
    if (size == 0)
        return 0;
    // Most texts are short and plain: they go as they are (a text of at most kMaxTextBytes
    // needs no cut).
    bool plain = size <= kMaxTextBytes;
    for (qsizetype i = 0; plain && i < size; ++i)
        plain = gbk[i] != '\x80';
    QByteArray readable;
    if (!plain && hasEuro(gbk)) {
        readable = readableEverywhere(gbk);
        gbk = readable;
    }
    const int n = plain ? int(size) : textcodec::cutLength(gbk, kMaxTextBytes);
    cellHead(rec, 0x04, 8 + size_t(n), row, col);
    rec[11] = char(n);
    std::memcpy(rec + 12, gbk.data(), size_t(n));
    return 12 + size_t(n);
}

// Once the records held in memory reach this, a streamed worksheet hands them to its file.
constexpr size_t kStreamChunk = 1 << 20;

// A BIFF2 worksheet's records, held in memory or, with a file, handed to it chunk by chunk.
struct Biff2Sheet {
    std::vector<char> buf; // the records not yet in the file, in [0, used)
    size_t used = 0;
    QSaveFile *file = nullptr;
    qint64 inFile = 0; // bytes already handed to the file
    qsizetype dimensionsAt = 0;
    int rows = 0;
    int cols = 0;
    int rowCells = 0; // width of the row being added
    bool refused = false;
    bool closed = false;
    bool writeFailed = false;

    explicit Biff2Sheet(const QStringList &columns, QSaveFile *to = nullptr) : file(to)
    {
        Records r;
        r.begin(0x0009); // BOF: version 2, worksheet
        r.u16(0x0002);
        r.u16(0x0010);
        r.end();
        r.begin(0x0042);
        r.u16(kCodePage936);
        r.end();
        r.begin(0x0000); // DIMENSIONS, exact: filled in by close()
        dimensionsAt = r.pos();
        r.u16(0);
        r.u16(0);
        r.u16(0);
        r.u16(0);
        r.end();
        buf.resize(file ? kStreamChunk + kMaxColumns * kMaxCellRecord : 1 << 16);
        std::memcpy(room(r.data.size()), r.data.data(), r.data.size());
        used += r.data.size();
        if (columns.size() > kMaxColumns) {
            refused = true;
        } else if (!columns.isEmpty()) {
            Row head;
            for (const QString &c : columns)
                head.append(Cell(c));
            addRow(head);
        }
    }

    // Where the next n bytes go (in memory the buffer grows; a streamed row always fits).
    char *room(size_t n)
    {
        if (used + n > buf.size())
            buf.resize(std::max(buf.size() * 2, used + n));
        return buf.data() + used;
    }

    bool beginRow(int cells)
    {
        if (refused || rows + 1 > kMaxRows || cells > kMaxColumns) {
            refused = true;
            return false;
        }
        if (file && used >= kStreamChunk)
            spill();
        ++rows;
        rowCells = cells;
        cols = std::max(cols, cells);
        return true;
    }
    void number(int col, double v)
    {
        if (refused || col < 0 || col >= rowCells) {
            refused = true;
            return;
        }
        used += numberRecord(room(kMaxCellRecord), rows - 1, col, v);
    }
    void text(int col, QByteArrayView gbk)
    {
        if (refused || col < 0 || col >= rowCells) {
            refused = true;
            return;
        }
        used += labelRecord(room(kMaxCellRecord), rows - 1, col, gbk);
    }
    bool addRow(const Row &cells)
    {
        if (!beginRow(int(cells.size())))
            return false;
        for (int col = 0; col < cells.size(); ++col) {
            const Cell &c = cells[col];
            if (c.kind == Cell::Kind::Text)
                text(col, c.text);
            else if (c.kind == Cell::Kind::Number)
                number(col, c.number);
        }
        return true;
    }

    void spill()
    {
        if (!writeFailed && file->write(buf.data(), qint64(used)) != qint64(used))
            writeFailed = true;
        inFile += qint64(used);
        used = 0;
    }

    // Fills in DIMENSIONS and ends the sheet; false when a row was refused or a write failed.
    bool close(QString *error)
    {
        if (refused) {
            if (error)
                *error = tooLarge();
            return false;
        }
        if (!closed) {
            char *eof = room(4);
            eof[0] = 0x0A;
            eof[1] = eof[2] = eof[3] = 0;
            used += 4;
            closed = true;
            char dims[8] = {};
            const unsigned lastRow = cols ? unsigned(rows) : 0;
            dims[2] = char(lastRow & 0xFF);
            dims[3] = char((lastRow >> 8) & 0xFF);
            dims[6] = char(cols & 0xFF);
            dims[7] = char((cols >> 8) & 0xFF);
            if (dimensionsAt >= inFile) {
                std::memcpy(buf.data() + (dimensionsAt - inFile), dims, 8);
                if (file)
                    spill();
            } else {
                spill();
                const qint64 end = inFile;
                if (!writeFailed &&
                    (!file->seek(dimensionsAt) || file->write(dims, 8) != 8 || !file->seek(end)))
                    writeFailed = true;
            }
        }
        if (writeFailed) {
            if (error)
                *error = QStringLiteral("无法写入文件 %1：%2").arg(file->fileName(), file->errorString());
            return false;
        }
        return true;
    }
};

} // namespace

struct Biff2Builder::Impl : Biff2Sheet {
    using Biff2Sheet::Biff2Sheet;
};

Biff2Builder::Biff2Builder(const QStringList &columns) : d(std::make_unique<Impl>(columns)) {}

Biff2Builder::~Biff2Builder() = default;

bool Biff2Builder::addRow(const Row &row)
{
    return d->addRow(row);
}

QByteArray Biff2Builder::finish(QString *error)
{
    if (!d->close(error))
        return {};
    return QByteArray(d->buf.data(), qsizetype(d->used));
}

bool Biff2Builder::write(const QString &path, QString *error)
{
    if (!d->close(error))
        return false;
    // The builder's own buffer goes to the file, without a copy.
    return saveFile(path, QByteArray::fromRawData(d->buf.data(), qsizetype(d->used)), error);
}

struct Biff2Writer::Impl {
    QSaveFile file;
    QString openError;
    std::unique_ptr<Biff2Sheet> sheet;

    Impl(const QString &path, const QStringList &columns) : file(path)
    {
        if (!file.open(QIODevice::WriteOnly))
            openError = QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString());
        sheet = std::make_unique<Biff2Sheet>(columns, &file);
        if (!openError.isEmpty())
            sheet->writeFailed = true;
    }
};

Biff2Writer::Biff2Writer(const QString &path, const QStringList &columns)
    : d(std::make_unique<Impl>(path, columns))
{
}

Biff2Writer::~Biff2Writer() = default;

bool Biff2Writer::addRow(const Row &row)
{
    return d->sheet->addRow(row);
}

bool Biff2Writer::beginRow(int cells)
{
    return d->sheet->beginRow(cells);
}

void Biff2Writer::number(int column, double value)
{
    d->sheet->number(column, value);
}

void Biff2Writer::text(int column, QByteArrayView gbk)
{
    d->sheet->text(column, gbk);
}

bool Biff2Writer::commit(QString *error)
{
    QString why;
    bool ok = d->sheet->close(&why);
    if (ok && !d->file.commit()) {
        why = QStringLiteral("无法写入文件 %1：%2").arg(d->file.fileName(), d->file.errorString());
        ok = false;
    }
    if (!ok) {
        d->file.cancelWriting();
        if (error)
            *error = d->openError.isEmpty() ? why : d->openError;
    }
    return ok;
}

QByteArray biff2Bytes(const QStringList &columns, const QList<Row> &rows, QString *error)
{
    const QList<Row> all = grid(columns, rows);
    int cols = 0;
    if (!checkSize(all, &cols, error))
        return {};
    Biff2Builder builder(columns);
    for (const Row &row : rows)
        builder.addRow(row);
    return builder.finish(error);
}

bool writeBiff2(const QString &path, const QStringList &columns, const QList<Row> &rows, QString *error)
{
    Biff2Writer out(path, columns);
    for (const Row &row : rows) {
        if (!out.addRow(row))
            break;
    }
    return out.commit(error);
}

namespace {

constexpr unsigned kBuild = 2412; // Excel 5.0's build and year, so readers class the file as BIFF5
constexpr unsigned kYear = 1993;
constexpr unsigned kCellXf = 15; // the first cell XF after the 15 style XFs

bool validSheetName(const QString &name, QString *error)
{
    static const QString bad = QStringLiteral("[]:*?/\\");
    bool ok = !name.isEmpty() && name.size() <= 31 && textcodec::toGbk(name).size() <= 255;
    for (QChar ch : name)
        ok = ok && !bad.contains(ch);
    if (!ok && error)
        *error = QStringLiteral("工作表名称无效：%1").arg(name);
    return ok;
}

} // namespace

QString sheetNameFor(const QString &text)
{
    static const QString bad = QStringLiteral("[]:*?/\\");
    QString out;
    for (QChar ch : text.trimmed()) {
        if (out.size() == 31)
            break;
        // Characters outside code page 936 would be stored as '?', which no sheet name may hold.
        const bool fits =
            !ch.isSurrogate() && textcodec::fromGbk(textcodec::toGbk(QString(ch))) == QString(ch);
        out += bad.contains(ch) || !fits || ch.unicode() < 0x20 ? QChar('_') : ch;
    }
    while (out.startsWith('\''))
        out.remove(0, 1);
    while (out.endsWith('\''))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("sheet1") : out;
}

namespace {

void writeFont(Records &r, const QByteArray &name)
{
    r.begin(0x0031);
    r.u16(200);    // 10 points
    r.u16(0);      // options
    r.u16(0x7FFF); // automatic colour
    r.u16(400);    // normal weight
    r.u16(0);      // no escapement
    r.u8(0);       // no underline
    r.u8(0);       // family
    r.u8(134);     // GB2312 character set
    r.u8(0);
    r.u8(name.size());
    r.bytes(name);
    r.end();
}

// kind: 0 the Normal style XF, 1 the other style XFs, 2 the cell XF.
void writeXf(Records &r, int kind)
{
    const bool style = kind < 2;
    r.begin(0x00E0);
    r.u16(0);                       // font
    r.u16(0);                       // number format: General
    r.u16(style ? 0xFFF5 : 0x0001); // style XF (parent none) or cell XF (parent Normal), locked
    r.u8(0x20);                     // bottom-aligned, general horizontal alignment
    r.u8(kind == 1 ? 0xF4 : 0x00);  // Normal defines every attribute, other styles none
    r.u32(0x000020C0);              // automatic pattern colours, no fill
    r.u32(0);                       // no borders
    r.end();
}

void writeCell(Records &r, int row, int col, const Cell &c)
{
    if (c.kind == Cell::Kind::Text) {
        const QByteArray t = cutText(c.text);
        r.begin(0x0204);
        r.u16(row);
        r.u16(col);
        r.u16(kCellXf);
        r.u16(t.size());
        r.bytes(t);
        r.end();
    } else {
        r.begin(0x0203);
        r.u16(row);
        r.u16(col);
        r.u16(kCellXf);
        r.f64(c.number);
        r.end();
    }
}

// The RK form of a number (an integer of 30 bits, or the top 30 bits of the double, either of
// them possibly a hundredth), when it gives back exactly the same double, as Excel and
// LibreOffice store most numbers.
bool rkValue(double v, uint32_t *rk)
{
    auto same = [](double a, double b) { return std::memcmp(&a, &b, 8) == 0; };
    for (int div = 0; div < 2; ++div) {
        const double x = div ? v * 100 : v;
        if (x >= -536870912.0 && x <= 536870911.0 && x == std::floor(x)) {
            const int32_t n = int32_t(x);
            if (same(div ? double(n) / 100 : double(n), v)) {
                *rk = (uint32_t(n) << 2) | 2u | uint32_t(div);
                return true;
            }
        }
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        if ((bits & 0x3FFFFFFFFull) == 0) {
            double back;
            std::memcpy(&back, &bits, 8);
            if (same(div ? back / 100 : back, v)) {
                *rk = uint32_t(bits >> 32) | uint32_t(div);
                return true;
            }
        }
    }
    return false;
}

// A row's cells: a run of numbers that RK holds as one MULRK record (a single one as RK), the
// other cells as LABEL and NUMBER records.
void writeRowCells(Records &r, int row, const Row &cells)
{
    const int n = int(cells.size());
    std::vector<uint32_t> rks(size_t(n), 0);
    std::vector<char> isRk(size_t(n), 0);
    for (int col = 0; col < n; ++col)
        isRk[col] = cells[col].kind == Cell::Kind::Number && std::isfinite(cells[col].number) &&
                    rkValue(cells[col].number, &rks[col]);
    for (int col = 0; col < n;) {
        if (!isRk[col]) {
            if (writable(cells[col]))
                writeCell(r, row, col, cells[col]);
            ++col;
            continue;
        }
        int end = col;
        while (end < n && isRk[end])
            ++end;
        if (end - col == 1) {
            r.begin(0x027E);
            r.u16(row);
            r.u16(col);
            r.u16(kCellXf);
            r.u32(rks[col]);
            r.end();
        } else {
            r.begin(0x00BD);
            r.u16(row);
            r.u16(col);
            for (int c = col; c < end; ++c) {
                r.u16(kCellXf);
                r.u32(rks[c]);
            }
            r.u16(end - 1);
            r.end();
        }
        col = end;
    }
}

// The sheet substream: rows in blocks of 32 (ROW records, their cells, a DBCELL), indexed by INDEX.
void writeSheet(Records &r, const QList<Row> &all, int cols)
{
    const int usedRows = cols ? int(all.size()) : 0;
    const int blocks = (usedRows + 31) / 32;

    r.begin(0x0809);
    r.u16(0x0500);
    r.u16(0x0010);
    r.u16(kBuild);
    r.u16(kYear);
    r.end();

    r.begin(0x020B); // INDEX; the DBCELL positions are filled in below
    r.u32(0);
    r.u16(0);
    r.u16(usedRows);
    const qsizetype defColWidthSlot = r.pos();
    r.u32(0);
    const qsizetype dbcellSlots = r.pos();
    for (int b = 0; b < blocks; ++b)
        r.u32(0);
    r.end();

    r.putU32At(defColWidthSlot, uint32_t(r.pos()));
    r.begin(0x0055); // DEFCOLWIDTH
    r.u16(8);
    r.end();

    r.begin(0x0200); // DIMENSIONS
    r.u16(0);
    r.u16(usedRows);
    r.u16(0);
    r.u16(cols);
    r.u16(0);
    r.end();

    for (int b = 0; b < blocks; ++b) {
        const int first = b * 32;
        const int last = std::min(usedRows, first + 32);
        const qsizetype firstRowPos = r.pos();
        qsizetype secondRowPos = -1;
        for (int row = first; row < last; ++row) {
            if (row == first + 1)
                secondRowPos = r.pos();
            const Row &cells = all[row];
            r.begin(0x0208);
            r.u16(row);
            r.u16(0);
            r.u16(cells.size());
            r.u16(0x00FF); // default height
            r.u16(0);
            r.u16(0);
            r.u32(0x000F0100);
            r.end();
        }
        if (secondRowPos < 0)
            secondRowPos = r.pos();
        // Offsets of each row's first cell: the first from the end of the first ROW record,
        // each further one from the previous row's first cell.
        QList<uint16_t> offsets;
        qsizetype previous = secondRowPos;
        for (int row = first; row < last; ++row) {
            const qsizetype rowStart = r.pos();
            writeRowCells(r, row, all[row]);
            offsets.append(uint16_t(rowStart - previous));
            previous = rowStart;
        }
        const qsizetype dbcell = r.pos();
        r.putU32At(dbcellSlots + 4 * b, uint32_t(dbcell));
        r.begin(0x00D7);
        r.u32(uint32_t(dbcell - firstRowPos));
        for (uint16_t o : offsets)
            r.u16(o);
        r.end();
    }

    r.begin(0x023E); // WINDOW2
    r.u16(0x06B6);   // grid, headings, zeros, automatic grid colour, outline, selected and shown
    r.u16(0);
    r.u16(0);
    r.u32(0);
    r.end();
    r.begin(0x000A);
    r.end();
}

} // namespace

QByteArray biff5Bytes(const QString &sheetName, const QStringList &columns, const QList<Row> &rows,
                      QString *error)
{
    if (!validSheetName(sheetName, error))
        return {};
    const QList<Row> all = grid(columns, rows);
    int cols = 0;
    if (!checkSize(all, &cols, error))
        return {};

    Records r;
    r.begin(0x0809);
    r.u16(0x0500);
    r.u16(0x0005);
    r.u16(kBuild);
    r.u16(kYear);
    r.end();
    r.begin(0x0042);
    r.u16(kCodePage936);
    r.end();
    r.begin(0x003D); // WINDOW1
    r.u16(0);
    r.u16(0);
    r.u16(0x25BC);
    r.u16(0x1572);
    r.u16(0x0038);
    r.u16(0);
    r.u16(0);
    r.u16(1);
    r.u16(0x0258);
    r.end();
    const QByteArray fontName = textcodec::toGbk(QStringLiteral("宋体"));
    for (int i = 0; i < 5; ++i) // index 4 is skipped by readers; Excel expects it present
        writeFont(r, fontName);
    for (int i = 0; i < 15; ++i)
        writeXf(r, i == 0 ? 0 : 1);
    writeXf(r, 2);
    r.begin(0x0293);
    r.u16(0x8000);
    r.u8(0);
    r.u8(0xFF);
    r.end();
    const QByteArray name = textcodec::toGbk(sheetName);
    r.begin(0x0085);
    const qsizetype sheetOffsetSlot = r.pos();
    r.u32(0);
    r.u8(0); // visible
    r.u8(0); // worksheet
    r.u8(name.size());
    r.bytes(name);
    r.end();
    r.begin(0x000A);
    r.end();

    r.putU32At(sheetOffsetSlot, uint32_t(r.pos()));
    writeSheet(r, all, cols);

    return cfb::compoundFile(QStringLiteral("Book"), r.bytesWritten());
}

bool writeBiff5(const QString &path, const QString &sheetName, const QStringList &columns,
                const QList<Row> &rows, QString *error)
{
    QString err;
    const QByteArray bytes = biff5Bytes(sheetName, columns, rows, &err);
    if (bytes.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    return saveFile(path, bytes, error);
}

} // namespace sheet
