// The .xls reader record by record: other programs' files against the cells recorded for them,
// every cell record of each BIFF version, dates by their number format, shared strings across
// CONTINUE records, and damaged files refused with a message.
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>
#include <sheet/cfb.h>
#include <sheet/sheet.h>

using sheet::Cell;
using sheet::Row;

namespace {

// The cells of a result as the .cells fixtures hold them: the sheet name, the width and row
// count, then one line per non-empty cell ("row col T text" in UTF-8, "row col N number").
QByteArray describe(const sheet::CellResult &r)
{
    if (!r.ok)
        return "error " + r.error.toUtf8() + '\n';
    QByteArray out = "sheet " + r.sheetName.toUtf8() + "\ncolumns " + QByteArray::number(r.columns) +
                     "\nrows " + QByteArray::number(r.rows.size()) + '\n';
    for (qsizetype row = 0; row < r.rows.size(); ++row)
        for (qsizetype c = 0; c < r.rows[row].size(); ++c) {
            const Cell &cell = r.rows[row][c];
            if (cell.isEmpty())
                continue;
            out += QByteArray::number(row) + ' ' + QByteArray::number(c) + ' ';
            if (cell.kind == Cell::Kind::Text) {
                QByteArray t = textcodec::fromGbk(cell.text).toUtf8();
                t.replace('\\', "\\\\").replace('\n', "\\n").replace('\r', "\\r").replace('\t', "\\t");
                out += "T " + t + '\n';
            } else {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.17g", cell.number);
                out += "N " + QByteArray(buf) + '\n';
            }
        }
    return out;
}

// Little-endian record bytes.
struct Bytes {
    QByteArray b;
    Bytes &u8(int v)
    {
        b.append(char(v));
        return *this;
    }
    Bytes &u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes &u32(uint32_t v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    Bytes &f64(double v)
    {
        char d[8];
        std::memcpy(d, &v, 8);
        b.append(d, 8);
        return *this;
    }
    Bytes &raw(const QByteArray &x)
    {
        b.append(x);
        return *this;
    }
    // A BIFF8 string: 16-bit count (8-bit with shortCount), option byte, characters.
    Bytes &str8(const QString &s, bool shortCount = false)
    {
        shortCount ? u8(int(s.size())) : u16(int(s.size()));
        bool wide = false;
        for (QChar c : s)
            wide = wide || c.unicode() > 0xFF;
        u8(wide ? 1 : 0);
        for (QChar c : s)
            wide ? u16(c.unicode()) : u8(c.unicode());
        return *this;
    }
};

struct Stream {
    QByteArray s;
    Stream &rec(int id, const Bytes &data)
    {
        s += Bytes().u16(id).u16(int(data.b.size())).b + data.b;
        return *this;
    }
    Stream &rec(int id, const QByteArray &data) { return rec(id, Bytes().raw(data)); }
};

Bytes cell(int row, int col, int xf = 0)
{
    return Bytes().u16(row).u16(col).u16(xf);
}
// BIFF2 cells carry three attribute bytes; the second holds the number format's index.
Bytes cell2(int row, int col, int format = 0)
{
    return Bytes().u16(row).u16(col).u8(0).u8(format).u8(0);
}

uint32_t rkInt(int v)
{
    return (uint32_t(v) << 2) | 2;
}

// A BIFF5/8 workbook stream: globals (BOF, what `globals` holds, one BOUNDSHEET of the given
// kind, EOF), then the sheet's records between its BOF and EOF. The sheet's offset is its own
// unless `offset` is given.
QByteArray workbook(int biff, const QByteArray &globals, const QByteArray &sheetRecords,
                    const QString &name = QStringLiteral("S1"), int kind = 0, int64_t offset = -1)
{
    const int vers = biff == 8 ? 0x0600 : 0x0500;
    Stream g;
    g.rec(0x0809, Bytes().u16(vers).u16(0x0005).u32(0).u32(0));
    g.s += globals;
    Bytes bs;
    bs.u32(0).u8(0).u8(kind);
    biff == 8 ? bs.str8(name, true) : bs.u8(int(name.size())).raw(name.toLatin1());
    const qsizetype at = g.s.size() + 4; // the offset field of BOUNDSHEET
    g.rec(0x0085, bs).rec(0x000A, QByteArray());
    const uint32_t sheetAt = offset >= 0 ? uint32_t(offset) : uint32_t(g.s.size());
    for (int i = 0; i < 4; ++i)
        g.s[at + i] = char((sheetAt >> (8 * i)) & 0xFF);
    Stream s;
    s.rec(0x0809, Bytes().u16(vers).u16(0x0010).u32(0).u32(0));
    s.s += sheetRecords;
    s.rec(0x000A, QByteArray());
    return g.s + s.s;
}

QByteArray compound(const QByteArray &stream, int biff)
{
    return sheet::cfb::compoundFile(biff == 8 ? QStringLiteral("Workbook") : QStringLiteral("Book"), stream);
}

sheet::CellResult read(const QByteArray &bytes)
{
    return sheet::readFirstSheetCellsFromBytes(bytes, QStringLiteral("t.xls"));
}

} // namespace

TEST(XlsReader, OtherProgramsFilesGiveTheCellsRecordedForThem)
{
    // Each .cells file holds what the reader gave on its .xls before it was our own (then through
    // FreeXL), but for the times in Gnumeric's Excel 95 file, which FreeXL read as dates.
    const QDir data(QStringLiteral(TEST_DATA_DIR "/data"));
    const QStringList cells = data.entryList({QStringLiteral("*.cells")}, QDir::Files);
    ASSERT_GE(cells.size(), 11);
    for (const QString &c : cells) {
        SCOPED_TRACE(c.toStdString());
        const QString xls = data.filePath(c.chopped(6) + QStringLiteral(".xls"));
        const std::string want = testsupport::readAll(data.filePath(c)).toStdString();
        EXPECT_EQ(describe(sheet::readFirstSheetCells(xls)).toStdString(), want);
        // The same from memory.
        EXPECT_EQ(describe(read(testsupport::readAll(xls))).toStdString(), want);
    }
}

TEST(XlsReader, ReadsEveryCellRecordOfEachVersion)
{
    // Shared by all: a number, a text, a boolean and an error, formula results (a number, a text
    // in the STRING record after it, a boolean, an error), a cell past the widest column.
    // A FORMULA record: its cell, the cached result, option flags, a chain word, no tokens.
    auto formula = [](Bytes head, const Bytes &result) { return head.raw(result.b).u16(0).u32(0).u16(0); };
    const Bytes textResult = Bytes().u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF);
    const Bytes trueResult = Bytes().u8(1).u8(0).u8(1).u8(0).u8(0).u8(0).u16(0xFFFF);
    const Bytes errorResult = Bytes().u8(2).u8(0).u8(7).u8(0).u8(0).u8(0).u16(0xFFFF);
    const Row expected = {Cell(1.5), Cell("ab"), Cell(1), Cell(), Cell(12.5), Cell("xy"), Cell(0), Cell()};
    const Row rkRow = {Cell(-7), Cell(12.34), Cell(3), Cell(4)};

    // BIFF2, bare.
    {
        Stream s;
        s.rec(0x0009, Bytes().u16(2).u16(0x0010));
        s.rec(0x0003, cell2(0, 0).f64(1.5));
        s.rec(0x0004, cell2(0, 1).u8(2).raw("ab"));
        s.rec(0x0005, cell2(0, 2).u8(1).u8(0));
        s.rec(0x0005, cell2(0, 3).u8(7).u8(1));
        s.rec(0x0006, cell2(0, 4).f64(12.5).u8(0).u8(0));
        s.rec(0x0006, cell2(0, 5).raw(textResult.b).u8(0).u8(0));
        s.rec(0x0007, Bytes().u8(2).raw("xy"));
        s.rec(0x0006, cell2(0, 6).raw(trueResult.b).u8(0).u8(0));
        s.rec(0x0002, cell2(1, 0).u16(65535));
        s.rec(0x0003, cell2(1, 300).f64(9));
        s.rec(0x000A, QByteArray());
        const sheet::CellResult r = read(s.s);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.sheetName, QStringLiteral("Worksheet"));
        ASSERT_EQ(r.rows.size(), 2);
        Row want = expected;
        want[6] = Cell(1); // TRUE
        want.resize(7);
        EXPECT_EQ(r.rows[0], want);
        EXPECT_EQ(r.rows[1], Row{Cell(65535)});
    }
    // BIFF3 and BIFF4, bare: 16-bit lengths, XF numbers, RK and MULRK.
    for (int biff : {3, 4}) {
        SCOPED_TRACE(biff);
        const int formulaId = biff == 3 ? 0x0206 : 0x0406;
        Stream s;
        s.rec(biff == 3 ? 0x0209 : 0x0409, Bytes().u16(0).u16(0x0010).u16(0));
        s.rec(0x0203, cell(0, 0).f64(1.5));
        s.rec(0x0204, cell(0, 1).u16(2).raw("ab"));
        s.rec(0x0205, cell(0, 2).u8(1).u8(0));
        s.rec(0x0205, cell(0, 3).u8(7).u8(1));
        s.rec(formulaId, formula(cell(0, 4).f64(12.5), Bytes()));
        s.rec(formulaId, formula(cell(0, 5), textResult));
        s.rec(0x0207, Bytes().u16(2).raw("xy"));
        s.rec(formulaId, formula(cell(0, 7), errorResult));
        s.rec(0x027E, cell(1, 0).u32(rkInt(-7)));
        s.rec(0x027E, cell(1, 1).u32(rkInt(1234) | 1));
        s.rec(0x00BD, Bytes().u16(1).u16(2).u16(0).u32(rkInt(3)).u16(0).u32(rkInt(4)).u16(3));
        s.rec(0x000A, QByteArray());
        const sheet::CellResult r = read(s.s);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(r.rows.size(), 2);
        EXPECT_EQ(r.rows[0], Row(expected.mid(0, 6)));
        EXPECT_EQ(r.rows[1], rkRow);
    }
    // BIFF5 and BIFF8 workbooks in a compound file; BIFF8 texts are unicode strings, in LABEL
    // and through the SST, and RSTRING carries formatting runs after its text.
    for (int biff : {5, 8}) {
        SCOPED_TRACE(biff);
        Stream g;
        g.rec(0x0042, Bytes().u16(biff == 8 ? 1200 : 1252));
        if (biff == 8)
            g.rec(0x00FC, Bytes().u32(2).u32(2).str8(QStringLiteral("考号")).str8(QStringLiteral("plain")));
        Stream s;
        auto text = [&](int row, int col, const QString &t) {
            return biff == 8 ? cell(row, col).str8(t) : cell(row, col).u16(int(t.size())).raw(t.toLatin1());
        };
        s.rec(0x0203, cell(0, 0).f64(1.5));
        s.rec(0x0204, text(0, 1, QStringLiteral("ab")));
        s.rec(0x0205, cell(0, 2).u8(1).u8(0));
        s.rec(0x0205, cell(0, 3).u8(7).u8(1));
        s.rec(0x0006, formula(cell(0, 4).f64(12.5), Bytes()));
        s.rec(0x0006, formula(cell(0, 5), textResult));
        s.rec(0x0207, biff == 8 ? Bytes().str8(QStringLiteral("xy")) : Bytes().u16(2).raw("xy"));
        s.rec(0x0006, formula(cell(0, 6), Bytes().u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF)));
        s.rec(0x0006, formula(cell(0, 7), errorResult));
        s.rec(0x027E, cell(1, 0).u32(rkInt(-7)));
        s.rec(0x027E, cell(1, 1).u32(rkInt(1234) | 1));
        s.rec(0x00BD, Bytes().u16(1).u16(2).u16(0).u32(rkInt(3)).u16(0).u32(rkInt(4)).u16(3));
        s.rec(0x00D6, text(2, 0, QStringLiteral("rich")).raw(biff == 8 ? Bytes().u16(0).b : Bytes().u8(0).b));
        if (biff == 8) {
            s.rec(0x00FD, cell(2, 1).u32(0));
            s.rec(0x00FD, cell(2, 2).u32(1));
            s.rec(0x0204, cell(2, 3).str8(QStringLiteral("€ Ω")));
        }
        // An embedded chart's substream: its records are no cells of the sheet.
        s.rec(0x0809, Bytes().u16(biff == 8 ? 0x0600 : 0x0500).u16(0x0020).u32(0).u32(0));
        s.rec(0x0203, cell(5, 5).f64(99));
        s.rec(0x000A, QByteArray());
        const sheet::CellResult r = read(compound(
            workbook(biff, g.s, s.s, biff == 8 ? QStringLiteral("成绩") : QStringLiteral("Sheet")), biff));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.sheetName, biff == 8 ? QStringLiteral("成绩") : QStringLiteral("Sheet"));
        ASSERT_EQ(r.rows.size(), 3);
        EXPECT_EQ(r.rows[0], Row(expected.mid(0, 7)));
        EXPECT_EQ(r.rows[1], rkRow);
        const Row third =
            biff == 8 ? Row{Cell("rich"), Cell("考号"), Cell("plain"), Cell("€ Ω")} : Row{Cell("rich")};
        EXPECT_EQ(r.rows[2], third);
        EXPECT_EQ(r.columns, 7);
    }
}

TEST(XlsReader, DatesAndTimesByTheirNumberFormat)
{
    struct Case {
        const char *format; // nullptr: the built-in format `builtIn`, without a FORMAT record
        int builtIn;
        double value;
        const char *text; // nullptr: the number stays a number
        bool mode1904 = false;
    } cases[] = {
        {"yyyy\\-mm\\-dd", 0, 45356, "2024-03-05"},
        {"m/d/yy", 0, 61, "1900-03-01"},
        {"m/d/yy", 0, 60, "1900-02-29"}, // the 1900 system's false leap day, as Excel shows it
        {"m/d/yy", 0, 59, "1900-02-28"},
        {"m/d/yy", 0, 1, "1900-01-01"},
        {"yyyy\\-mm\\-dd\\ hh:mm:ss", 0, 45356.57326388889, "2024-03-05 13:45:30"},
        {"yyyy\\-mm\\-dd\\ hh:mm:ss", 0, 36585.00000694444, "2000-02-29 00:00:01"},
        {"yyyy-mm-dd hh:mm", 0, 45356.99999999, "2024-03-06 00:00:00"}, // rounded to the second
        {"hh:mm:ss", 0, 0.35434027777777777, "08:30:15"},
        {"h:mm AM/PM", 0, 0.75, "18:00:00"},
        {"mm:ss", 0, 0.5, "12:00:00"},                        // minutes before seconds
        {"yyyy\"年\"m\"月\"d\"日\"", 0, 45356, "2024-03-05"}, // quoted text is no code
        {"[$-804]yyyy/m/d;@", 0, 45356, "2024-03-05"},
        {"[Red]0.00", 0, 45356, nullptr},
        {"0.00E+00", 0, 45356, nullptr},
        {"\"day\" 0", 0, 3, nullptr},
        {"0.00%", 0, 0.125, nullptr},
        {"General", 0, 2, nullptr},
        {"yyyy-mm-dd", 0, -1, nullptr},  // no date shows a negative number
        {"yyyy-mm-dd", 0, 3e6, nullptr}, // past 9999-12-31
        {nullptr, 14, 45356, "2024-03-05"},
        {nullptr, 22, 45356.5, "2024-03-05 12:00:00"},
        {nullptr, 20, 0.5, "12:00:00"},
        {nullptr, 2, 0.5, nullptr},
        {"yyyy-mm-dd", 0, 0, "1904-01-01", true},
        {"yyyy-mm-dd", 0, 1, "1904-01-02", true},
    };
    for (int biff : {5, 8}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.format ? c.format : "built-in ") + std::to_string(c.builtIn) + " " +
                         std::to_string(c.value) + " BIFF" + std::to_string(biff));
            const int index = c.format ? 164 : c.builtIn;
            Stream g;
            if (c.mode1904)
                g.rec(0x0022, Bytes().u16(1));
            if (c.format) {
                const QString f = QString::fromUtf8(c.format);
                g.rec(0x041E, biff == 8 ? Bytes().u16(index).str8(f)
                                        : Bytes().u16(index).u8(int(f.toLatin1().size())).raw(f.toLatin1()));
            }
            g.rec(0x00E0, Bytes().u16(0).u16(0).raw(QByteArray(16, '\0')));
            g.rec(0x00E0, Bytes().u16(0).u16(index).raw(QByteArray(16, '\0')));
            Stream s;
            s.rec(0x0203, cell(0, 0, 1).f64(c.value));
            s.rec(0x027E, cell(0, 1, 1).u32(rkInt(2)));
            const sheet::CellResult r = read(compound(workbook(biff, g.s, s.s), biff));
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            ASSERT_EQ(r.rows.size(), 1);
            EXPECT_EQ(r.rows[0][0], c.text ? Cell(QByteArray(c.text)) : Cell(c.value));
        }
    }
    // BIFF2 gives the format in the cell itself, as the index of a FORMAT record.
    Stream s;
    s.rec(0x0009, Bytes().u16(2).u16(0x0010));
    s.rec(0x001E, Bytes().u8(7).raw("General"));
    s.rec(0x001E, Bytes().u8(8).raw("yyyy-m-d"));
    s.rec(0x0003, cell2(0, 0, 1).f64(45356));
    s.rec(0x0003, cell2(0, 1, 0).f64(45356));
    s.rec(0x0002, cell2(0, 2, 1).u16(61));
    s.rec(0x000A, QByteArray());
    const sheet::CellResult r = read(s.s);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.rows.value(0), (Row{Cell("2024-03-05"), Cell(45356), Cell("1900-03-01")}));
}

TEST(XlsReader, SharedStringsGoOnInContinueRecords)
{
    // The second string starts in the SST with 8-bit characters and goes on in a CONTINUE as
    // UTF-16 (a new option byte there); the third carries formatting runs that spill into the
    // next CONTINUE; the fourth begins a record of its own, with no extra option byte.
    Bytes sst;
    sst.u32(4).u32(4).str8(QStringLiteral("考号"));
    sst.u16(5).u8(0).raw("abc");
    Bytes cont1;
    cont1.u8(1).u16(0x5F20).u16(0x4E09);
    cont1.u16(2).u8(0x08).u16(2).raw("ok").u32(0x00010000);
    Bytes cont2;
    cont2.u32(0x00020001);
    Bytes cont3;
    cont3.str8(QStringLiteral("end"));
    Stream g;
    g.rec(0x00FC, sst).rec(0x003C, cont1).rec(0x003C, cont2).rec(0x003C, cont3);
    Stream s;
    for (int i = 0; i < 4; ++i)
        s.rec(0x00FD, cell(0, i).u32(uint32_t(i)));
    const sheet::CellResult r = read(compound(workbook(8, g.s, s.s), 8));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.rows.value(0), (Row{Cell("考号"), Cell("abc张三"), Cell("ok"), Cell("end")}));
}

TEST(XlsReader, DamagedFilesAreRefusedWithAMessage)
{
    Stream g;
    g.rec(0x00FC, Bytes().u32(1).u32(1).str8(QStringLiteral("one")));
    Stream s;
    s.rec(0x00FD, cell(0, 0).u32(0)).rec(0x0204, cell(0, 1).str8(QStringLiteral("ab")));
    const QByteArray good = workbook(8, g.s, s.s);
    ASSERT_TRUE(read(compound(good, 8)).ok);
    const qsizetype sheetAt = good.indexOf(QByteArray("\x09\x08\x0C\x00\x00\x06\x10\x00", 8));
    ASSERT_GT(sheetAt, 0);

    auto withSheet = [&](const QByteArray &records) { return compound(workbook(8, g.s, records), 8); };
    auto withGlobals = [&](const QByteArray &records) { return compound(workbook(8, records, s.s), 8); };
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        // A bare stream ends where its bytes do (a compound file pads it with zeros).
        {"a record longer than what is left of the stream", good.left(sheetAt + 4 + 12 + 4 + 5), "损坏"},
        {"the stream ends before the sheet's EOF", compound(good.chopped(4), 8), "损坏"},
        {"a LABEL longer than its record",
         withSheet(Stream().rec(0x0204, cell(0, 0).u16(9).u8(0).raw("ab")).s), "损坏"},
        {"a LABEL too short for its cell", withSheet(Stream().rec(0x0204, Bytes().u16(0)).s), "损坏"},
        {"a NUMBER too short for its value", withSheet(Stream().rec(0x0203, cell(0, 0).u32(0)).s), "损坏"},
        {"a LABELSST past the strings", withSheet(Stream().rec(0x00FD, cell(0, 0).u32(1)).s), "损坏"},
        {"a MULRK whose last column does not match",
         withSheet(Stream().rec(0x00BD, Bytes().u16(0).u16(0).u16(0).u32(2).u16(5)).s), "损坏"},
        {"a MULRK of no whole cells", withSheet(Stream().rec(0x00BD, Bytes().u16(0).u16(0).u16(0).u16(0)).s),
         "损坏"},
        {"a BIFF2 BOF inside a BIFF8 sheet", withSheet(Stream().rec(0x0009, Bytes().u16(2).u16(0x10)).s),
         "损坏"},
        {"an SST announcing more strings than it holds",
         withGlobals(Stream().rec(0x00FC, Bytes().u32(2).u32(2).str8(QStringLiteral("one"))).s), "损坏"},
        {"an SST string longer than its records",
         withGlobals(Stream().rec(0x00FC, Bytes().u32(1).u32(1).u16(40).u8(0).raw("one")).s), "损坏"},
        {"a FORMAT string longer than its record",
         withGlobals(Stream().rec(0x041E, Bytes().u16(164).u16(9).u8(0)).s), "损坏"},
        {"a sheet name with option bits no name has",
         compound(QByteArray(good).replace(QByteArray("\x02\x00S1", 4), QByteArray("\x02\xB3S1", 4)), 8),
         "损坏"},
        {"a sheet whose offset is past the stream",
         compound(workbook(8, g.s, s.s, QStringLiteral("S1"), 0, 1 << 20), 8), "损坏"},
        {"a sheet whose offset is no BOF", compound(workbook(8, g.s, s.s, QStringLiteral("S1"), 0, 4), 8),
         "损坏"},
        {"an encrypted workbook", withGlobals(Stream().rec(0x002F, Bytes().u16(0).u16(0x1234).u16(0x5678)).s),
         "加密"},
        {"a workbook of charts only", compound(workbook(8, g.s, s.s, QStringLiteral("S1"), 2), 8),
         "没有工作表"},
        {"a compound file without a workbook", sheet::cfb::compoundFile(QStringLiteral("Other"), good),
         "不是Excel"},
        {"a bare stream that is no BIFF", QByteArray("\x09\x00\x04\x00", 4) + QByteArray(3, 'x'), "损坏"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const sheet::CellResult r = read(c.bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.rows.isEmpty());
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("t.xls："))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.message))) << r.error.toStdString();
    }

    // The compound file's own numbers: a FAT sector, the directory's sector, the stream's size.
    const QByteArray file = compound(good, 8);
    auto patched = [&](qsizetype at, uint32_t v) {
        QByteArray b = file;
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    const qsizetype dirAt = (qsizetype(uchar(file[48])) + 1) * 512;
    for (const QByteArray &bad :
         {patched(76, 5000), patched(48, 0x7FFFFFFF), patched(dirAt + 128 + 120, 1 << 30),
          patched(dirAt + 128 + 116, 5000), file.left(512), file.left(700)}) {
        const sheet::CellResult r = read(bad);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QStringLiteral("损坏"))) << r.error.toStdString();
    }

    // Every cut of a real workbook is refused, or read whole where the cut took only unused
    // sectors; never read past (under ASan here).
    const QByteArray lo97 = testsupport::readAll(TEST_DATA_DIR "/data/lo97.xls");
    const QByteArray whole = describe(read(lo97));
    for (qsizetype n = 0; n < lo97.size(); n += 7) {
        const sheet::CellResult r = read(lo97.left(n));
        if (r.ok) {
            EXPECT_EQ(describe(r), whole) << n;
        }
    }
}
