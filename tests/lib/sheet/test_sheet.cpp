// Spreadsheet writers checked by xlrd and LibreOffice; the reader on our files and theirs; CSV.
#include "oracle.h"
#include "tempdir.h"

#include <QFile>
#include <QJsonArray>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sheet/sheet.h>

using sheet::Cell;
using sheet::Row;
using sheet::TextRow;

namespace {

// Goes through QString, since the literals here are UTF-8 while text cells and parsed CSV fields
// hold GBK bytes.
QByteArray gbk(const char *utf8)
{
    return textcodec::toGbk(QString::fromUtf8(utf8));
}

// 128 Chinese characters: 256 bytes, one more than a cell holds.
QString longChinese()
{
    return QString(128, QChar(0x4E2D));
}

// Four headings, matching the four cells in every row of sampleRows(); several tests rely on that
// width.
const QStringList kColumns{QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("成绩"),
                           QStringLiteral("Note")};

// Chosen for what can go wrong: digits stored as text, a number too large for 32 bits, a negative
// fraction, a fixed-point value (raw 1225 with 2 decimals is 12.25), a zero that must not turn
// into an empty cell, a real empty cell, and text with commas and quotes.
QList<Row> sampleRows()
{
    return {
        {Cell("1501"), Cell("张三"), Cell(97.5), Cell("a,\"b\"")},
        {Cell(201410151731.0), Cell("李四"), Cell(-0.25), Cell()},
        {Cell(textcodec::Fixed::fromRaw(1225, 2)), Cell(longChinese()), Cell(0), Cell("Ω№")},
    };
}

// What every reader must see for sampleRows(), as text (the long text cut on a character).
QList<QStringList> expectedText()
{
    // Row 0 is the headings, so sampleRows()[i] is found at index i + 1. The long text keeps 127
    // characters, 254 bytes: a cell holds 255, and the last of those would be half of the 128th
    // character.
    return {
        kColumns,
        {"1501", "张三", "97.5", "a,\"b\""},
        {"201410151731", "李四", "-0.25", ""},
        {"12.25", QString(127, QChar(0x4E2D)), "0", "Ω№"},
    };
}

// Numbers take the same path to text as our own cells, so 201410151731 is compared as plain digits
// and not in exponent form. Empty cells arrive from xlrd as "" and stay so.
QString jsonText(const QJsonValue &v)
{
    if (v.isDouble())
        return QString::fromLatin1(Cell(v.toDouble()).toText());
    return v.toString();
}

// Gives both writers one signature so that tests can loop over them. xlrdBiff is the version xlrd
// must report, and the tests also use the value 50 to pick the checks on the sheet name.
struct Format {
    const char *name;
    int xlrdBiff;
    bool (*write)(const QString &, const QStringList &, const QList<Row> &, QString *);
};

bool writeTwo(const QString &p, const QStringList &c, const QList<Row> &r, QString *e)
{
    return sheet::writeBiff2(p, c, r, e);
}
// BIFF5 takes a sheet name as well; it is fixed here, and the tests expect exactly this name back.
bool writeFive(const QString &p, const QStringList &c, const QList<Row> &r, QString *e)
{
    return sheet::writeBiff5(p, QStringLiteral("成绩表"), c, r, e);
}

const Format kFormats[] = {{"biff2", 20, writeTwo}, {"biff5", 50, writeFive}};

QList<QStringList> asStrings(const QList<TextRow> &rows)
{
    QList<QStringList> out;
    for (const TextRow &r : rows) {
        QStringList s;
        for (const QByteArray &c : r)
            s << textcodec::fromGbk(c);
        out << s;
    }
    return out;
}

// Rows filled up to the sheet's width, as an importer treats them.
QList<TextRow> padded(const sheet::ReadResult &r)
{
    // The reader may return rows shorter than the sheet is wide. The second sample row ends in an
    // empty cell, so it has to be filled to four before it can equal expectedText(). This works on
    // a copy and leaves the result as read.
    QList<TextRow> out = r.rows;
    for (TextRow &row : out)
        row.resize(r.columns);
    return out;
}

} // namespace

TEST(SheetWriters, XlrdSeesEveryCellWithItsType)
{
    testsupport::ScratchDir dir;
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.name);
        const QString path = dir.file(QString::fromLatin1(f.name) + ".xls");
        QString error;
        ASSERT_TRUE(f.write(path, kColumns, sampleRows(), &error)) << error.toStdString();

        const QJsonObject book = oracle::xlrd(path);
        ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
        EXPECT_EQ(book["biff"].toInt(), f.xlrdBiff);
        EXPECT_EQ(book["encoding"].toString(), "cp936");
        const QJsonArray sheets = book["sheets"].toArray();
        ASSERT_EQ(sheets.size(), 1);
        // writeBiff2 is given no sheet name, so there is none to compare for the other format.
        if (f.xlrdBiff == 50) {
            EXPECT_EQ(sheets[0]["name"].toString(), QStringLiteral("成绩表"));
        }
        const QJsonArray rows = sheets[0]["rows"].toArray();
        const auto expected = expectedText();
        ASSERT_EQ(rows.size(), expected.size());
        for (int r = 0; r < rows.size(); ++r) {
            const QJsonArray cells = rows[r].toArray();
            // xlrd fills rows up to the sheet's width by default, so the row with an empty last
            // cell has four entries too.
            ASSERT_EQ(cells.size(), 4) << "row " << r;
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(jsonText(cells[c]), expected[r][c]) << "row " << r << " column " << c;
        }
        // Numbers stay numbers, and the text "1501" stays text.
        EXPECT_TRUE(rows[1].toArray()[0].isString());
        // Column 2 of the first data row is 97.5; the line below checks the twelve-digit number
        // that starts the second. jsonText() would hide a change of type, so the types are checked
        // separately.
        EXPECT_TRUE(rows[1].toArray()[2].isDouble());
        EXPECT_TRUE(rows[2].toArray()[0].isDouble());
    }
}

TEST(SheetWriters, Biff5NumbersComeBackBitForBit)
{
    // Most numbers go as RK values (runs of them as MULRK): integers of 30 bits, hundredths, and
    // doubles whose low bits are zero. Each must read back as the very same double, including
    // those just outside what RK holds, and a lone number between texts.
    const QList<double> numbers = {0,           1,          -1,         536870911,  -536870912, 536870912,
                                   -536870913,  12.3,       0.01,       -0.25,      97.5,       0.1,
                                   1.0 / 3,     -0.0,       1e-300,     1e300,      1099511627776.0,
                                   123456.78,   5368709.11, 5368709.12, -5368709.12, 2.5e-5,    65536.5};
    // Signed 30-bit integers run from -2^29 = -536870912 to 2^29 - 1 = 536870911. As hundredths
    // the same limits fall at -5368709.12 and 5368709.11, which makes 5368709.12 the first value
    // beyond them. The first row is one unbroken run of numbers, the second breaks its runs with
    // texts and a gap.
    Row run, mixed;
    for (double v : numbers)
        run << Cell(v);
    mixed << Cell("a") << Cell(12.5) << Cell("b") << Cell(7) << Cell(8) << Cell() << Cell(0.01);
    testsupport::ScratchDir dir;
    const QString path = dir.file("rk.xls");
    // With no headings there is no heading row, so run comes back as row 0 and mixed as row 1.
    ASSERT_TRUE(sheet::writeBiff5(path, QStringLiteral("sheet1"), {}, {run, mixed}));
    const QJsonArray rows = oracle::xlrd(path)["sheets"].toArray().first().toObject()["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    // Compares the bytes because == calls 0.0 and -0.0 equal and would miss a lost sign.
    auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const sheet::CellResult back = sheet::readFirstSheetCells(path);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    for (int c = 0; c < numbers.size(); ++c) {
        // (the oracle's JSON gives -0.0 as 0)
        const double seen = rows[0].toArray()[c].toDouble();
        EXPECT_TRUE(numbers[c] == 0 ? seen == 0 : sameBits(seen, numbers[c])) << "xlrd, " << numbers[c];
        // Our reader has no JSON in between, so here -0.0 must keep its sign too.
        EXPECT_TRUE(sameBits(back.rows[0].value(c).number, numbers[c])) << "reader, " << numbers[c];
    }
    const QJsonArray second = rows[1].toArray();
    EXPECT_EQ(second[0].toString(), "a");
    EXPECT_EQ(second[1].toDouble(), 12.5);
    EXPECT_EQ(second[2].toString(), "b");
    EXPECT_EQ(second[3].toDouble(), 7);
    EXPECT_EQ(second[4].toDouble(), 8);
    // The gap must keep its place: if it were dropped, 0.01 would move from column 6 to column 5.
    EXPECT_EQ(second[5].toString(), "");
    EXPECT_EQ(second[6].toDouble(), 0.01);
}

TEST(SheetWriters, TheEuroSignIsWrittenSoThatXlrdOpensTheFile)
{
    // 0x80 is the euro in code page 936 but no GBK byte for Python; "亐" (0x81 0x80) keeps its trail byte.
    testsupport::ScratchDir dir;
    const QList<sheet::Row> rows = {{sheet::Cell(QStringLiteral("单价 €5")), sheet::Cell(QStringLiteral("亐"))}};
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.name);
        const QString path = dir.file(QString::fromLatin1(f.name) + "-euro.xls");
        QString error;
        // The sign is used as a heading as well, since headings and data cells must both be
        // converted.
        ASSERT_TRUE(f.write(path, {QStringLiteral("€")}, rows, &error)) << error.toStdString();
        const QJsonObject book = oracle::xlrd(path);
        ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
        const QJsonArray got = book["sheets"].toArray()[0].toObject()["rows"].toArray();
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(got[0].toArray()[0].toString(), QStringLiteral("EUR"));
        EXPECT_EQ(got[1].toArray()[0].toString(), QStringLiteral("单价 EUR5"));
        // Replacing every 0x80 byte would break this character, so the writer has to tell a lone
        // byte from the second half of a pair.
        EXPECT_EQ(got[1].toArray()[1].toString(), QStringLiteral("亐"));
    }
}

TEST(SheetWriters, LibreOfficeOpensBothFormats)
{
    testsupport::ScratchDir dir;
    QStringList paths;
    for (const Format &f : kFormats) {
        paths << dir.file(QString::fromLatin1(f.name) + ".xls");
        ASSERT_TRUE(f.write(paths.last(), kColumns, sampleRows(), nullptr));
    }
    // The results follow the order of paths, which was filled in the order of kFormats; the loop
    // below uses one index for both.
    const QList<QStringList> csv = oracle::libreOfficeCsv(paths, dir.path());
    ASSERT_EQ(csv.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kFormats[i].name);
        // The CSV came split into lines as Unicode text. It is joined again, given its final line
        // break and turned into GBK, the form in which parseCsv hands out its fields.
        const QByteArray all = textcodec::toGbk(csv[i].join('\n')) + '\n';
        const QList<QStringList> got = asStrings(sheet::parseCsv(all));
        // No padding is needed: the empty last cell leaves a trailing comma in the CSV, which
        // parses as a fourth, empty field.
        EXPECT_EQ(got, expectedText());
    }
}

TEST(SheetReader, ReadsOurOwnFilesBack)
{
    testsupport::ScratchDir dir;
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.name);
        const QString path = dir.file(QString::fromLatin1(f.name) + ".xls");
        ASSERT_TRUE(f.write(path, kColumns, sampleRows(), nullptr));
        const sheet::ReadResult r = sheet::readFirstSheet(path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.columns, 4);
        EXPECT_EQ(asStrings(padded(r)), expectedText());

        // The text result cannot show whether "1501" was stored as text or as a number, so the
        // file is read again as typed cells.
        const sheet::CellResult cells = sheet::readFirstSheetCells(path);
        ASSERT_TRUE(cells.ok);
        EXPECT_EQ(cells.rows[1][0].kind, Cell::Kind::Text);
        EXPECT_EQ(cells.rows[1][2], Cell(97.5));
        if (f.xlrdBiff == 50) {
            EXPECT_EQ(cells.sheetName, QStringLiteral("成绩表"));
        }
    }
}

TEST(SheetReader, ReadsTheFirstSheetOfOtherProgramsFiles)
{
    struct Case {
        const char *file;
        QList<QStringList> rows;
    } cases[] = {
        {"lo97.xls",
         {{"考号", "姓名", "班级代码", "成绩"},
          {"1501", "张三", "01", "97.5"},
          {"201410151731", "李 \"四\", 王", "", "12.25"}}},
        {"gnumeric95.xls",
         {{"ExamNo", "Name", "Class", "Score"},
          {"1501", "Zhang San", "01", "97.5"},
          {"201410151731", "Li \"Si\", Wang", "", "12.25"}}},
        // Formula cells come back as their stored results: a sum, a text, a boolean; an empty
        // text result stays empty.
        {"formulas-gnumeric97.xls",
         {{"ExamNo", "Part1", "Part2", "Total", "Class", "Pass", "Note"},
          {"1501", "7.5", "5", "12.5", "01", "1"}}},
        {"formulas-gnumeric95.xls",
         {{"ExamNo", "Part1", "Part2", "Total", "Class", "Pass", "Note"},
          {"1501", "7.5", "5", "12.5", "01", "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const sheet::ReadResult r = sheet::readFirstSheet(QStringLiteral(TEST_DATA_DIR "/data/") + c.file);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // Compared without padding, which fixes the row lengths as well. An empty cell between
        // others keeps its place as "", but the empty Note at the end of the formula rows is left
        // off, giving six entries under seven headings.
        EXPECT_EQ(asStrings(r.rows), c.rows);
    }
}

TEST(SheetReader, BadFilesGiveAnErrorNotACrash)
{
    testsupport::ScratchDir dir;
    QString error;
    const QByteArray five = sheet::biff5Bytes(QStringLiteral("sheet1"), kColumns, sampleRows(), &error);
    const QByteArray two = sheet::biff2Bytes(kColumns, sampleRows(), &error);
    // The damaged variants below are cut from these bytes, so an empty result would make them
    // meaningless.
    ASSERT_FALSE(five.isEmpty());

    // An XOR-obfuscated workbook: a FILEPASS record right after the globals' BOF.
    QByteArray encrypted = five;
    // The stream is padded to 4096 bytes, so taking 8 of its trailing zeros keeps the sectors.
    encrypted.remove(512 + 4096 - 8, 8);
    // The position skips the 512-byte file header and the BOF record, 4 bytes of record header and
    // 8 of content. The length 8 is passed explicitly because the literal contains zero bytes, at
    // which a plain C string would end.
    encrypted.insert(512 + 12, QByteArray("\x2F\x00\x04\x00\x12\x34\x56\x78", 8));

    // With create false the file is never written, so the reader meets a missing path, whereas
    // empty.xls exists with no bytes. five.left(700) keeps the 512-byte header and 188 bytes after
    // it; five.left(512) keeps the header alone.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool create;
    } cases[] = {
        {"missing.xls", {}, false},
        {"empty.xls", {}, true},
        {"text.xls", "考号,姓名\n1501,张三\n", true},
        {"truncated5.xls", five.left(700), true},
        {"truncated2.xls", two.left(two.size() / 2), true},
        {"headeronly.xls", five.left(512), true},
        {"encrypted.xls", encrypted, true},
        // Found by fuzzing the library the reader once was: a directory entry whose name
        // length sent it past its buffer.
        {"crafted-dirname.xls", testsupport::readAll(TEST_DATA_DIR "/data/crafted-dirname.xls"), true},
        // Repeated, oversized DIMENSIONS that made it take gigabytes.
        {"huge-dimensions.xls", testsupport::readAll(TEST_DATA_DIR "/data/huge-dimensions.xls"), true},
        // A LABEL claiming 65535 bytes in a 12-byte record, which it copied.
        {"label-overlong.xls", testsupport::readAll(TEST_DATA_DIR "/data/label-overlong.xls"), true},
        // A BIFF2 stream with a BIFF8 BOF inside, on which it read unmapped memory.
        {"mixed-bof.xls", testsupport::readAll(TEST_DATA_DIR "/data/mixed-bof.xls"), true},
        // A 5 KB workbook whose root entry claims a 4 GB mini stream, which it allocated.
        {"huge-ministream.xls", testsupport::readAll(TEST_DATA_DIR "/data/huge-ministream.xls"), true},
        // A LibreOffice workbook whose SST announces 30 strings but holds 8, one whose first string
        // claims 40000 characters, and one whose sheet name carries option bits no name has:
        // it read on past the records for each.
        {"sst-announces-more.xls", testsupport::readAll(TEST_DATA_DIR "/data/sst-announces-more.xls"), true},
        {"sst-string-past-its-record.xls",
         testsupport::readAll(TEST_DATA_DIR "/data/sst-string-past-its-record.xls"), true},
        {"boundsheet-option-b3.xls", testsupport::readAll(TEST_DATA_DIR "/data/boundsheet-option-b3.xls"), true},
        // The same option bits in a workbook whose stream name carries trailing zeros (it copied
        // 64 KB off its buffer there), and a record that runs past the end of its stream.
        {"xls-boundsheet-flags-b3.xls", testsupport::readAll(TEST_DATA_DIR "/data/xls-boundsheet-flags-b3.xls"),
         true},
        {"xls-record-past-stream.xls", testsupport::readAll(TEST_DATA_DIR "/data/xls-record-past-stream.xls"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name));
        if (c.create) {
            ASSERT_TRUE(testsupport::writeAll(path, c.bytes));
        }
        const sheet::ReadResult r = sheet::readFirstSheet(path);
        EXPECT_FALSE(r.ok);
        // The message must name the file, and a failed read must not hand back the rows it had
        // gathered so far.
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.name))) << r.error.toStdString();
        EXPECT_TRUE(r.rows.isEmpty());
    }
    // The files from the loop are still in the scratch directory. These two messages must also
    // give the particular reason, encrypted or not an Excel file, because the user can act on it.
    EXPECT_TRUE(sheet::readFirstSheet(dir.file("encrypted.xls")).error.contains(QStringLiteral("加密")));
    EXPECT_TRUE(sheet::readFirstSheet(dir.file("text.xls")).error.contains(QStringLiteral("不是Excel")));
    // xlrd agrees that the obfuscated one is encrypted.
    EXPECT_TRUE(oracle::xlrd(dir.file("encrypted.xls"))["error"].toString().contains("encrypted"));
}

TEST(SheetReader, ASparseSheetComesBackAsShortRows)
{
    // Two cells at opposite corners of the largest sheet: the rows in between stay empty lists
    // rather than a full grid (a small crafted file could otherwise exhaust memory).
    testsupport::ScratchDir dir;
    // One row fewer than the limit, as the heading takes the first. The heading "a" is the top
    // left cell and the 7 below is the bottom right one.
    QList<Row> rows(sheet::kMaxRows - 1);
    rows.last() = Row(sheet::kMaxColumns);
    rows.last().last() = Cell(7);
    const QString path = dir.file("sparse.xls");
    ASSERT_TRUE(sheet::writeBiff2(path, {"a"}, rows));
    const sheet::ReadResult r = sheet::readFirstSheet(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.rows.size(), sheet::kMaxRows);
    EXPECT_EQ(r.columns, sheet::kMaxColumns);
    EXPECT_EQ(r.rows[0], TextRow{"a"});
    EXPECT_TRUE(r.rows[1].isEmpty());
    // The last row does have full length, since its one filled cell stands in the last column and
    // the empty ones before it must hold their places.
    EXPECT_EQ(r.rows.last().size(), sheet::kMaxColumns);
    EXPECT_EQ(r.rows.last().last(), "7");
}

TEST(SheetWriters, LargeWorkbookNeedsDifatAndStillOpens)
{
    // A sheet as long as the format allows, about 8.4 MB of cells (numbers as RK values in MULRK
    // runs, six bytes each): more FAT sectors than the header's 109 slots hold.
    testsupport::ScratchDir dir;
    const int rowsWanted = sheet::kMaxRows - 1, colsWanted = 80;
    QStringList columns;
    for (int c = 0; c < colsWanted; ++c)
        columns << QStringLiteral("列%1").arg(c);
    QList<Row> rows;
    for (int r = 0; r < rowsWanted; ++r) {
        Row row;
        // Every cell has a value of its own, because the column number stays below 100: row 2,
        // column 29 holds 229.5. A misplaced sector or cell therefore shows up as a wrong number.
        for (int c = 0; c < colsWanted; ++c)
            row << Cell(r * 100.0 + c + 0.5);
        rows << row;
    }
    const QString path = dir.file("large.xls");
    ASSERT_TRUE(sheet::writeBiff5(path, QStringLiteral("sheet1"), columns, rows, nullptr));
    const QByteArray bytes = testsupport::readAll(path);
    // Each 512-byte FAT sector has 128 entries, each for one 512-byte sector, so 109 of them cover
    // 109 * 128 * 512 = 7143424 bytes. A smaller file would pass the rest without testing the
    // extra sector list.
    ASSERT_GT(bytes.size(), 109 * 128 * 512);

    const QJsonObject book = oracle::xlrd(path);
    ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
    const QJsonArray got = book["sheets"].toArray()[0].toObject()["rows"].toArray();
    ASSERT_EQ(got.size(), rowsWanted + 1);
    EXPECT_EQ(got[0].toArray()[29].toString(), QStringLiteral("列29"));
    // Data row r is at index r + 1 below the headings. The last one is r = 16382, so column 29
    // holds 1638200 + 29.5 = 1638229.5; being at the end, it is reached through the late FAT
    // sectors.
    EXPECT_EQ(got[rowsWanted].toArray()[29].toDouble(), (rowsWanted - 1) * 100.0 + 29.5);

    const sheet::ReadResult ours = sheet::readFirstSheet(path);
    ASSERT_TRUE(ours.ok) << ours.error.toStdString();
    ASSERT_EQ(ours.rows.size(), rowsWanted + 1);
    // The expected text is put together from an integer and ".5", as QByteArray::number on a
    // double keeps six digits by default and would give an exponent.
    EXPECT_EQ(ours.rows[rowsWanted][29], QByteArray::number((rowsWanted - 1) * 100 + 29) + ".5");
}

TEST(SheetWriters, StreamedWorksheetIsTheBuiltOneByteForByte)
{
    // About 2 MB of cells, past the writer's buffer: DIMENSIONS is filled in on disk.
    testsupport::ScratchDir dir;
    QStringList columns;
    for (int c = 0; c < 40; ++c)
        columns << QStringLiteral("题%1").arg(c);
    // Covers the cases where the two ways of writing could differ: text to be cut, a euro sign to
    // be replaced, an empty cell, and a NaN, which has kind Number but no usable value.
    const Row kinds = {
        Cell("张三"), Cell(gbk("100€")), Cell(longChinese()), Cell(12.5), Cell(), Cell(std::nan("")), Cell(-0.25),
        Cell("A"),
    };
    QList<Row> rows;
    for (int r = 0; r < 3000; ++r) {
        Row row;
        // Rows are 40, 39 and 38 cells wide in turn, so the width cannot be taken from the
        // headings. Column 3 always holds r + 0.5, a known value to look up at the end; the others
        // step through the eight kinds.
        for (int c = 0; c < 40 - r % 3; ++c)
            row << (c == 3 ? Cell(r + 0.5) : kinds[(r + c) % kinds.size()]);
        rows << row;
    }
    QString error;
    const QByteArray built = sheet::biff2Bytes(columns, rows, &error);
    ASSERT_GT(built.size(), 2 * 1024 * 1024) << error.toStdString();

    const QString byRows = dir.file("rows.xls"), byCells = dir.file("cells.xls");
    sheet::Biff2Writer rowWriter(byRows, columns);
    sheet::Biff2Writer cellWriter(byCells, columns);
    for (const Row &row : rows) {
        ASSERT_TRUE(rowWriter.addRow(row));
        // The row's width is announced first, then its cells go in by column. Empty cells get no
        // call at all, and the bytes must still equal those of addRow(), which is handed them.
        ASSERT_TRUE(cellWriter.beginRow(int(row.size())));
        for (int c = 0; c < row.size(); ++c) {
            if (row[c].kind == Cell::Kind::Text)
                cellWriter.text(c, row[c].text);
            else if (row[c].kind == Cell::Kind::Number)
                cellWriter.number(c, row[c].number);
        }
    }
    ASSERT_TRUE(rowWriter.commit(&error)) << error.toStdString();
    ASSERT_TRUE(cellWriter.commit(&error)) << error.toStdString();
    // Compared inside EXPECT_TRUE so that a mismatch does not print two files of over 2 MB.
    EXPECT_TRUE(testsupport::readAll(byRows) == built);
    EXPECT_TRUE(testsupport::readAll(byCells) == built);

    const QJsonObject book = oracle::xlrd(byCells);
    ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
    const QJsonArray got = book["sheets"].toArray()[0].toObject()["rows"].toArray();
    ASSERT_EQ(got.size(), 3001);
    // Index 3000 is r = 2999, hence 2999.5. In the line below, index 1 is r = 0, whose column 1
    // takes kinds[1], the text with the euro sign, now written as EUR.
    EXPECT_EQ(got[3000].toArray()[3].toDouble(), 2999.5);
    EXPECT_EQ(got[1].toArray()[1].toString(), QStringLiteral("100EUR"));
}

TEST(SheetWriters, RefusesWhatTheFormatCannotHoldAndKeepsTheOldFile)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("old.xls");
    // Not a workbook, just bytes that are easy to recognise. Every case below aims at this path,
    // and finding them unchanged shows that the refused write never replaced the file.
    ASSERT_TRUE(testsupport::writeAll(path, "older export"));

    QStringList wide;
    for (int c = 0; c < sheet::kMaxColumns + 1; ++c)
        wide << QStringLiteral("c%1").arg(c);
    QList<Row> tooMany(sheet::kMaxRows, Row{Cell(1)}); // one more with the heading row

    struct Case {
        const char *what;
        std::function<bool(QString *)> write;
    } cases[] = {
        {"257 columns, BIFF2", [&](QString *e) { return sheet::writeBiff2(path, wide, {}, e); }},
        {"16385 rows, BIFF5",
         [&](QString *e) { return sheet::writeBiff5(path, "sheet1", {"a"}, tooMany, e); }},
        {"sheet name with a colon",
         [&](QString *e) { return sheet::writeBiff5(path, "a:b", kColumns, {}, e); }},
        {"empty sheet name", [&](QString *e) { return sheet::writeBiff5(path, "", kColumns, {}, e); }},
        {"32-character sheet name",
         [&](QString *e) { return sheet::writeBiff5(path, QString(32, 'x'), kColumns, {}, e); }},
        {"16385 rows, BIFF2", [&](QString *e) { return sheet::writeBiff2(path, {"a"}, tooMany, e); }},
        {"a cell beyond its row, streamed",
         [&](QString *e) {
             // The row is two cells wide, so columns 0 and 1 are valid and 2 is the first one
             // outside. The results of the calls before it are ignored on purpose: commit() must
             // remember the mistake and refuse.
             sheet::Biff2Writer w(path, kColumns);
             w.beginRow(2);
             w.number(2, 1.0);
             return w.commit(e);
         }},
        {"not committed, streamed",
         [&](QString *e) {
             // The writer goes out of scope without commit(), which must leave the old file in
             // place. The error is filled in by hand because no call reports one here, and the
             // loop expects a message from every case.
             sheet::Biff2Writer w(path, kColumns);
             *e = "dropped";
             // Runs addRow() first and then returns false whatever it gave, as the loop expects
             // from a write that did not take place.
             return w.addRow(sampleRows()[0]) && false;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(c.write(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(testsupport::readAll(path), "older export");
    }

    QString error;
    // The writer must report missing folders rather than create them.
    EXPECT_FALSE(sheet::writeBiff2(dir.file("no/such/folder/x.xls"), kColumns, {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SheetWriters, AnyTextMakesAValidSheetName)
{
    // Export titles become sheet names; the writer refuses what Excel would, so callers pass
    // their titles through sheetNameFor.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("高一(1)班/综合:指标?"), QStringLiteral("高一(1)班_综合_指标_")},
        {QString(40, QChar(0x4E2D)), QString(31, QChar(0x4E2D))},
        {QStringLiteral("'[a]'"), QStringLiteral("_a_")},
        {QStringLiteral("  "), QStringLiteral("sheet1")},
        {QStringLiteral("成绩😀"), QStringLiteral("成绩__")},
    };
    testsupport::ScratchDir dir;
    for (const auto &[text, want] : cases) {
        // The cases show the rules: characters a name may not hold become underscores, quotes at
        // the ends are dropped, 40 characters are cut to 31, and a blank title becomes "sheet1".
        // The emoji gives two underscores because it is two UTF-16 units in a QString.
        const QString name = sheet::sheetNameFor(text);
        EXPECT_EQ(name, want) << text.toStdString();
        const QString path = dir.file("named.xls");
        QString error;
        ASSERT_TRUE(sheet::writeBiff5(path, name, kColumns, {}, &error)) << error.toStdString();
        // Reading the name back from the file shows that the writer stores it unchanged, at the
        // full 31 characters as well.
        EXPECT_EQ(oracle::xlrd(path)["sheets"].toArray()[0].toObject()["name"].toString(), want);
    }
}

TEST(SheetWriters, HeadingsOnlyAndEmptyWorkbooksOpen)
{
    testsupport::ScratchDir dir;
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.name);
        const QString heads = dir.file(QString::fromLatin1(f.name) + "-heads.xls");
        const QString none = dir.file(QString::fromLatin1(f.name) + "-none.xls");
        ASSERT_TRUE(f.write(heads, kColumns, {}, nullptr));
        // Neither headings nor rows: the file must still be a valid workbook, and reading it is a
        // success with no rows, not an error.
        ASSERT_TRUE(f.write(none, {}, {}, nullptr));
        const sheet::ReadResult r = sheet::readFirstSheet(heads);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(asStrings(r.rows), QList<QStringList>{kColumns});
        const sheet::ReadResult e = sheet::readFirstSheet(none);
        EXPECT_TRUE(e.ok) << e.error.toStdString();
        EXPECT_TRUE(e.rows.isEmpty());
        EXPECT_FALSE(oracle::xlrd(none).contains("error"));
    }
}

TEST(SheetCell, NumbersReadAsAPersonTypesThem)
{
    // The sum 0.1 + 0.2 is 0.30000000000000004 as a double and must lose that tail. Very small and
    // very large values are written out without an exponent, and whatever comes out as zero, such
    // as -1e-25, must not keep its minus sign.
    const std::pair<double, const char *> cases[] = {
        {12.5, "12.5"},
        {1501, "1501"},
        {-0.25, "-0.25"},
        {201410151731.0, "201410151731"},
        {0.1 + 0.2, "0.3"},
        {1e-5, "0.00001"},
        {1e20, "100000000000000000000"},
        {-0.0, "0"},
        {-1e-25, "0"},
        {97.45, "97.45"},
    };
    for (const auto &[v, text] : cases)
        EXPECT_EQ(Cell(v).toText(), QByteArray(text)) << v;
}

TEST(SheetCsv, QuotingAndLineEnds)
{
    // A line break ends a row and does not start another, so "a\rb\r" is two rows, while a blank
    // line in between counts as a row with one empty field. A quote opens quoting at the start of
    // a field alone: in 5'3",x it is plain text and the comma still separates.
    struct Case {
        const char *what;
        QByteArray in;
        QList<TextRow> out;
    } cases[] = {
        {"plain, LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"CRLF and no final break", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"bare CR", "a\rb\r", {{"a"}, {"b"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"comma and line breaks inside quotes", "\"a,b\",\"line1\r\nline2\"\n", {{"a,b", "line1\r\nline2"}}},
        {"empty fields", ",,\n\"\",x\n", {{"", "", ""}, {"", "x"}}},
        {"blank line in the middle", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"rows keep their own length", "a,b,c\n1\n", {{"a", "b", "c"}, {"1"}}},
        {"unclosed quote runs to the end", "a,\"b\nc", {{"a", "b\nc"}}},
        {"a quote inside a bare field is text", "5'3\",x\n1,\"2\"\n", {{"5'3\"", "x"}, {"1", "2"}}},
        {"text after a closing quote is kept", "\"ab\"c\"d,e\n", {{"abc\"d", "e"}}},
        {"GBK bytes pass through",
         gbk("考号,姓名\n1501,张三\n"),
         {{gbk("考号"), gbk("姓名")}, {"1501", gbk("张三")}}},
        {"UTF-8 with a byte-order mark becomes GBK",
         "\xEF\xBB\xBF\xE5\xBC\xA0\xE4\xB8\x89,\"\xE6\x9D\x8E,\"\n",
         {{gbk("张三"), gbk("李,")}}},
        {"empty input", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sheet::parseCsv(c.in), c.out) << c.what;
}

TEST(SheetCsv, ReadsFilesAndReportsMissingOnes)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("names.csv");
    // The quoted comma and the CRLF line ends check that the file goes through the same parsing as
    // parseCsv.
    ASSERT_TRUE(testsupport::writeAll(path, gbk("考号,姓名\r\n1501,\"张,三\"\r\n")));
    const sheet::ReadResult r = sheet::readCsv(path);
    ASSERT_TRUE(r.ok);
    // The outer parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(r.rows, (QList<TextRow>{{gbk("考号"), gbk("姓名")}, {"1501", gbk("张,三")}}));

    const sheet::ReadResult missing = sheet::readCsv(dir.file("nope.csv"));
    EXPECT_FALSE(missing.ok);
    // As with workbooks, the message must name the file that could not be read.
    EXPECT_TRUE(missing.error.contains("nope.csv"));
}
