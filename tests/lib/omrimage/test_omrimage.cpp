// Rendered cards read back: every scan fault on its own and the page faults that make a page no
// card; the compiled layout against the reader link's own tables.
#include "omrimage/cardimage.h"
#include "omrimage/cardpainter.h"
#include "omrimage/pages.h"
#include "omrimage/scanfaults.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <map>

using namespace omrimage;

namespace {

// Uses the format file that gets installed, so a change to that layout shows up in these tests. A
// file that can't be opened is noted as a failure without stopping, because a function that
// returns a value can't use ASSERT; the compiler is then handed empty text.
CardFormat fmt60()
{
    QFile f(QStringLiteral(MARKHALL_SOURCE_DIR "/install/gsk/fmt60.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return compileFormat(formatLinesOfText(f.readAll()));
}

// A card as a deck line gives it: letter, exam number, subject mark, three digits, 60 answers.
QByteArray demoRaw(char paper)
{
    // The text is 73 characters long: the letter, then 8 + 1 + 3 + 60 for the positions on the
    // card.
    QByteArray raw(1, paper);
    raw += "20270315" "1" "000";
    const char codes[] = "ABCDFGHIJKLMNOP.";
    // Steps of 7 through 16 codes visit all sixteen, the blank included, in every run of 16
    // questions. The letter shifts the start: 'A' is 65, so question 1 gets codes[1], 'B'; paper
    // 'B' starts at codes[2], 'C'. A mix-up of the two papers therefore shows in the answers.
    for (int q = 0; q < 60; ++q)
        raw += codes[(q * 7 + paper) % 16];
    return raw;
}

// A baseline TIFF of grey pages, uncompressed, one strip a page: what a scanner's multi-page
// TIFF holds, written without a TIFF library.
QByteArray greyTiff(const QList<QImage> &pages)
{
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end.
    QByteArray out("II\x2a\0", 4);
    auto u16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
    // The first directory follows this 8-byte header directly, so its offset is 8.
    u32(8);
    for (int i = 0; i < pages.size(); ++i) {
        const QImage img = pages[i].convertToFormat(QImage::Format_Grayscale8);
        const quint32 w = quint32(img.width()), h = quint32(img.height());
        // The samples begin after the entry count (2 bytes), the entries (12 each) and the offset
        // of the next directory (4). For the first page that is 8 + 2 + 108 + 4 = 122. The number
        // of entry() calls below must stay equal to entries, or every offset here is wrong.
        const quint32 ifd = quint32(out.size()), entries = 9, data = ifd + 2 + entries * 12 + 4;
        u16(quint16(entries));
        auto entry = [&](quint16 tag, quint16 type, quint32 value) {
            u16(tag);
            u16(type);
            u32(1);
            // A SHORT fills the first two bytes of the four-byte value field in a little-endian
            // file; the other two are padding that keeps the entry at 12 bytes.
            if (type == 3) {
                u16(quint16(value));
                u16(0);
            } else {
                u32(value);
            }
        };
        // TIFF wants the entries in ascending tag order, so a new one has to go in at its place
        // and not at the end.
        entry(256, 4, w);
        entry(257, 4, h);
        entry(258, 3, 8);
        entry(259, 3, 1);
        entry(262, 3, 1);
        entry(273, 4, data);
        entry(277, 3, 1);
        entry(278, 4, h);
        entry(279, 4, w * h);
        // The next directory starts right after this page's w * h samples; zero ends the chain.
        u32(i + 1 < pages.size() ? data + w * h : 0);
        // Rows are copied one by one because QImage pads its scan lines to four bytes, while the
        // strip was declared as exactly w * h bytes.
        for (int y = 0; y < img.height(); ++y)
            out.append(reinterpret_cast<const char *>(img.constScanLine(y)), img.width());
    }
    return out;
}

// One page of a PDF as a scanner writes it: an image XObject and the content that draws it.
struct ScanPdfPage {
    // The defaults describe an upright A4 page in points with an 8-bit grey JPEG over it, so a
    // case spells out just what differs.
    ScanPdfPage(QByteArray data, QSize size, QByteArray dict = "/Filter /DCTDecode", QByteArray colour = "/DeviceGray",
                int bits = 8, QByteArray content = {}, int rotate = 0, QSizeF points = {595, 842})
        : data(data), size(size), dict(dict), colour(colour), bits(bits), content(content), rotate(rotate),
          points(points)
    {
    }
    QByteArray data;    // the image stream as stored
    QSize size;         // its samples
    QByteArray dict;    // filter and whatever else the image's dictionary says
    QByteArray colour;
    int bits;
    QByteArray content; // empty: the image filling the page
    int rotate;
    QSizeF points;
};

// Objects are numbered by the order they are written: 1 the catalogue, 2 the page tree, then three
// for each page, namely page, content and image. Page i has 3 + 3i, 4 + 3i and 5 + 3i, so the
// second page is 6, 7 and 8. The references are worked out from this before the objects exist, so
// the order of the object() calls must not change.
QByteArray scannerPdf(const QList<ScanPdfPage> &pages)
{
    QByteArray out("%PDF-1.4\n");
    QList<qsizetype> offsets;
    auto object = [&](const QByteArray &body, const QByteArray &stream = {}, bool isStream = false) {
        // The offset is noted before the object is written, since the cross-reference table needs
        // the byte where it starts. The length of the list after that is the object's number.
        offsets << out.size();
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body;
        if (isStream)
            out += "\nstream\n" + stream + "\nendstream";
        out += "\nendobj\n";
    };
    QByteArray kids;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(3 + 3 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Count " + QByteArray::number(pages.size()) + " /Kids [" + kids + "] >>");
    for (int i = 0; i < pages.size(); ++i) {
        const ScanPdfPage &p = pages[i];
        const QByteArray w = QByteArray::number(p.points.width()), h = QByteArray::number(p.points.height());
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Rotate " +
               QByteArray::number(p.rotate) + " /Resources << /XObject << /Im0 " + QByteArray::number(5 + 3 * i) +
               " 0 R >> >> /Contents " + QByteArray::number(4 + 3 * i) + " 0 R >>");
        // An image XObject fills the unit square, so the matrix scales it by the page's width and
        // height in points, whatever its number of samples.
        const QByteArray content = p.content.isEmpty() ? "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q" : p.content;
        object("<< /Length " + QByteArray::number(content.size()) + " >>", content, true);
        object("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(p.size.width()) + " /Height " +
                   QByteArray::number(p.size.height()) + " /ColorSpace " + p.colour + " /BitsPerComponent " +
                   QByteArray::number(p.bits) + " " + p.dict + " /Length " + QByteArray::number(p.data.size()) + " >>",
               p.data, true);
    }
    const qsizetype xref = out.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list. Each entry must be exactly 20 bytes, hence the ten padded digits and the space before
    // the line end.
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// JPEG loses detail, so tests that want exact pixels compare with these bytes decoded and not with
// the picture that went in.
QByteArray jpegOf(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    return bytes;
}

// Raw samples, Flate-compressed (qCompress puts a length before the zlib stream).
QByteArray flateOf(const QImage &img, bool rgb)
{
    // One byte is read for each pixel, so the image must be 8-bit grey; for RGB the same value is
    // stored three times. Rows follow each other without QImage's padding, as PDF expects for
    // 8-bit samples.
    QByteArray raw;
    for (int y = 0; y < img.height(); ++y) {
        const uchar *line = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x)
            raw += rgb ? QByteArray(3, char(line[x])) : QByteArray(1, char(line[x]));
    }
    return qCompress(raw).mid(4);
}

QList<Page> pagesOf(const QByteArray &pdf, int dpi = 200)
{
    // Declared before the source, so it is destroyed after it: the PDF is let go before its folder
    // is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("扫描.pdf"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    // Closing flushes the bytes to disk before the source opens the same path.
    f.close();
    PageSource src;
    src.setPdfDpi(dpi);
    QList<Page> out;
    // A file that won't open gives an empty list and no failure here. Callers that need pages must
    // check the count themselves.
    if (!src.open(path))
        return out;
    Page page;
    while (src.next(page))
        out << page;
    return out;
}

// Between the first three characters and the closing slash there are only spaces, 254 characters
// in all, so the tests that turn raw text into card data all start from the same request.
QByteArray requestLine()
{
    return "001" + QByteArray(250, ' ') + "/";
}

} // namespace

TEST(CardFormat, TablesMatchWhatTheLinkCompiles)
{
    const CardFormat f = fmt60();
    EXPECT_EQ(f.rows, 30);
    EXPECT_EQ(f.formats(), (QList<int>{0, 1}));
    EXPECT_EQ(f.flagChannel[0], 1);
    EXPECT_EQ(f.flagChannel[1], 2);
    const omr::FormatTable &a = f.tables.formats[0];
    // One less than the length of demoRaw's text: the leading paper letter is not a position.
    EXPECT_EQ(a.positionCount, 8 + 1 + 3 + 60);
    EXPECT_EQ(a.blankChar, '.');
    EXPECT_EQ(f.tables.rowMarks[1], 10);
    EXPECT_EQ(f.tables.rowMarks[2], 4);
    // Exam number digit 3 (index 2), mark "5": row 1 + 5, channel 2 + 2.
    const Position &p = f.positions[0][2];
    EXPECT_EQ(p.cells[5].row, 6);
    EXPECT_EQ(p.cells[5].channel, 4);
    EXPECT_EQ(p.cells[5].mark, '5');
    // Question 16 is the first of the second column: row 12, channels 8..11.
    const Position &q = f.positions[0][12 + 15];
    EXPECT_EQ(q.cells[0].row, 12);
    EXPECT_EQ(q.cells[3].channel, 11);
    // The raw text of a card decodes to what the deck line says.
    EXPECT_EQ(cardDataOf(f, 0, demoRaw('A'), requestLine()), demoRaw('A'));
}

TEST(CardFormat, RawCharactersAndMarksAreInverse)
{
    const CardFormat f = fmt60();
    const Position &digit = f.positions[0][0];
    const Position &answer = f.positions[0][20];
    // The cases cover no mark, one mark and several marks on both a digit and an answer. Each is
    // checked in both directions, and the marks are compared as vectors, so their ascending order
    // counts too.
    struct Case {
        const Position *p;
        char raw;
        std::vector<int> marks;
    } cases[] = {
        {&digit, '7', {7}}, {&digit, '.', {}},   {&digit, '>', {0, 1}}, {&answer, 'A', {0}},
        {&answer, 'D', {3}}, {&answer, 'F', {1, 2}}, {&answer, 'O', {0, 1, 2, 3}}, {&answer, '.', {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(marksOfRaw(f, 0, *c.p, c.raw), c.marks) << c.raw;
        EXPECT_EQ(rawCharOf(f, 0, *c.p, c.marks), c.raw) << c.raw;
    }
}

struct FaultCase {
    const char *name;
    ScanFaults faults;
    int dpi;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside FaultCase. Without it
// a failing case would be shown as a dump of bytes.
void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScannedCard : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ScannedCard, ReadsAsTheReaderWould)
{
    const CardFormat f = fmt60();
    const FaultCase &c = GetParam();
    // The letters map to format indexes by subtraction, 'A' to 0 and 'B' to 1, so both sides of
    // the format go through each fault.
    for (char paper : {'A', 'B'}) {
        CardContent content;
        content.format = paper - 'A';
        const QByteArray raw = demoRaw(paper);
        content.marks = marksOfRaw(f, raw);
        // The ink faults go onto the content before the card is drawn, while raw keeps the text
        // from before them. The last check therefore demands that light or erased marks leave the
        // result as it was.
        applyInkFaults(f, content, c.faults, 7);
        const QImage img = scanCard(f, content, c.faults, c.dpi, 11);
        const PageReading r = readCard(f, img);
        // ASSERT leaves the test here, since the fields checked below mean nothing for a page that
        // was not read; a failure on paper A also skips paper B.
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error.toStdString();
        // Checked for each fault, so a card that was scanned upright must not be reported as
        // turned either.
        EXPECT_EQ(r.turned, c.faults.upsideDown) << c.name;
        EXPECT_EQ(r.format, paper - 'A') << c.name;
        EXPECT_TRUE(r.doubtful().empty()) << c.name;
        EXPECT_EQ(cardDataOf(f, r.format, r.raw(f), requestLine()), raw) << c.name;
    }
}

// Starts from a ScanFaults with its defaults and lets the callable change it, so each row below
// names just the fields it is about.
ScanFaults with(auto change)
{
    ScanFaults s;
    change(s);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ScannedCard,
    ::testing::Values(FaultCase{"clean", {}, 200}, FaultCase{"150dpi", {}, 150}, FaultCase{"300dpi", {}, 300},
                      FaultCase{"rotated plus 3", with([](ScanFaults &s) { s.rotation = 3; }), 200},
                      FaultCase{"rotated minus 3", with([](ScanFaults &s) { s.rotation = -3; }), 150},
                      FaultCase{"rotated 2.4", with([](ScanFaults &s) { s.rotation = 2.4; }), 150},
                      FaultCase{"scaled", with([](ScanFaults &s) { s.scale = 0.97; }), 200},
                      FaultCase{"scaled up", with([](ScanFaults &s) { s.scale = 1.03; s.rotation = 1.5; }), 200},
                      FaultCase{"shifted", with([](ScanFaults &s) { s.shiftX = 5; s.shiftY = -5; }), 200},
                      FaultCase{"blurred", with([](ScanFaults &s) { s.blur = 1.5; }), 150},
                      FaultCase{"noisy", with([](ScanFaults &s) { s.noise = 12; }), 200},
                      FaultCase{"jpeg 60", with([](ScanFaults &s) { s.jpegQuality = 60; s.noise = 4; }), 150},
                      FaultCase{"light marks", with([](ScanFaults &s) { s.lightMarks = 8; }), 200},
                      FaultCase{"erased marks", with([](ScanFaults &s) { s.erasedMarks = 6; }), 200},
                      FaultCase{"folded corner", with([](ScanFaults &s) { s.foldedCorner = true; }), 200},
                      // Across the exam-number grid and the first answer column.
                      FaultCase{"stray line", with([](ScanFaults &s) { s.strayLine = true; s.strayAt = QLineF(18, 62, 75, 150); s.rotation = 1; }), 200},
                      FaultCase{"stray line 150dpi", with([](ScanFaults &s) { s.strayLine = true; s.strayAt = QLineF(15, 131, 110, 112); s.blur = 1; }), 150},
                      FaultCase{"upside down", with([](ScanFaults &s) { s.upsideDown = true; s.rotation = 2; }), 200}),
    [](const auto &info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "rotated 2.4"
        // becomes "rotated_2_4". Two names that differ only in punctuation would collide and be
        // rejected. The cast to uchar matters because isalnum is undefined for negative values.
        std::string n = info.param.name;
        for (char &ch : n)
            if (!isalnum(uchar(ch)))
                ch = '_';
        return n;
    });

TEST(ScannedPage, PagesThatAreNoCardNameWhy)
{
    const CardFormat f = fmt60();
    CardContent content;
    content.marks = marksOfRaw(f, demoRaw('A'));
    // The reason is a fragment that the error must contain, so the wording around it may change
    // without breaking the test.
    struct Case {
        const char *name;
        ScanFaults faults;
        const char *reason;
    } cases[] = {
        {"blank", with([](ScanFaults &s) { s.blank = true; s.noise = 5; }), "空白页"},
        {"two cards", with([](ScanFaults &s) { s.twoCards = true; }), "两张"},
        {"cut off", with([](ScanFaults &s) { s.shiftY = 60; }), "不完整"},
    };
    for (int dpi : {150, 200})
        for (const Case &c : cases) {
            const PageReading r = readCard(f, scanCard(f, content, c.faults, dpi, 3));
            EXPECT_FALSE(r.ok) << c.name << " " << dpi;
            EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.reason))) << c.name << " " << dpi << ": " << r.error.toStdString();
        }
    // Some other printed page.
    QImage other(1654, 2339, QImage::Format_Grayscale8);
    // White A4 at 200 dpi with a horizontal rule every 40 pixels: plenty of dark print, but no
    // card. Which reason is given is left open; there just has to be one.
    other.fill(255);
    for (int y = 300; y < 2000; y += 40)
        for (int x = 200; x < 1400; ++x)
            other.setPixel(x, y, 0);
    const PageReading r = readCard(f, other);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(ScannedPage, HalfFilledMarksAreAskedNotGuessed)
{
    const CardFormat f = fmt60();
    CardContent content;
    content.marks = marksOfRaw(f, demoRaw('A'));
    content.marks[20].ink = 0.30; // between an erasure and a light mark
    const PageReading r = readCard(f, scanCard(f, content, {}, 200, 5));
    ASSERT_TRUE(r.ok);
    const std::vector<int> asked = r.doubtful();
    // The count is asserted first because asked[0] is used next. The entries are indexes into
    // r.marks, not rows or channels.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(r.marks[size_t(asked[0])].row, content.marks[20].row);
    EXPECT_EQ(r.marks[size_t(asked[0])].channel, content.marks[20].channel);
    // Answered "marked", the card is the card; answered "empty", that mark is gone.
    EXPECT_EQ(cardDataOf(f, 0, r.raw(f, {true}), requestLine()), demoRaw('A'));
    // The list passed to raw() holds the answers to the doubtful marks, here a single one. The
    // opposite answer must change the card data, which shows that the answer is really used.
    EXPECT_NE(cardDataOf(f, 0, r.raw(f, {false}), requestLine()), demoRaw('A'));
}

// A pen line across a row of boxes darkens each a little. The boxes it only crosses are empty, a
// light mark under it is still a mark, and a half-filled box under it is still asked about.
TEST(ScannedPage, StrayPenLineIsToldFromMarks)
{
    const CardFormat f = fmt60();
    const Geometry &g = f.geometry;
    const Position &q = f.positions[0][12 + 20]; // question 21: one row of four boxes
    ASSERT_EQ(q.cells.size(), 4u);
    const int row = q.cells[0].row, first = q.cells[0].channel;
    // Channels and rows count from 1, so channel 1 lies at trackX + offset and each further one a
    // pitch to the right. A box k places along the question is at channel first + k, hence first +
    // k - 1 pitches.
    auto x = [&](int k) { return g.trackX + g.offset + (first + k - 1) * g.pitch; };
    const double y = g.firstRowY + (row - 1) * g.rowPitch;
    // The lines are built from the box centres, so they follow the format's geometry if it
    // changes. The first two begin left of box 0 and end right of box 3; the third stops 0.4 past
    // the centre of box 3.
    struct Case {
        const char *name;
        QLineF line;
        int dpi;
        double blur;
        int jpeg;
        bool crossesAll; // else it ends in the empty box, coming from the right
    } cases[] = {
        {"along the row", QLineF(x(0) - 12, y + 0.3, x(3) + 12, y - 0.2), 200, 0, 0, true},
        {"slanting, blurred, 150 dpi", QLineF(x(0) - 10, y + 2.5, x(3) + 10, y - 2.0), 150, 1.2, 70, true},
        {"ending in a box", QLineF(x(3) + 25, y - 6, x(3) - 0.4, y + 0.2), 300, 0.6, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CardContent content;
        content.marks = marksOfRaw(f, demoRaw('A'));
        // Clears the whole row, other questions' marks included, so that the three marks pushed
        // next are the only ink on it: a full one, a light one and a half-filled one. The fourth
        // box stays empty.
        std::erase_if(content.marks, [&](const InkMark &m) { return m.row == row; });
        content.marks.push_back({row, q.cells[0].channel, 0.9});
        content.marks.push_back({row, q.cells[1].channel, kLightInk});
        content.marks.push_back({row, q.cells[2].channel, 0.30}); // between an erasure and a light mark
        ScanFaults s;
        s.strayLine = true;
        s.strayAt = c.line;
        s.blur = c.blur;
        s.jpegQuality = c.jpeg;
        s.noise = 3;
        const PageReading r = readCard(f, scanCard(f, content, s, c.dpi, 13));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // What was inked, by row and channel. A box that isn't in the map was left empty, so each
        // reading on the card can be checked, not just those near the line.
        std::map<std::pair<int, int>, double> ink;
        for (const InkMark &m : content.marks)
            ink[{m.row, m.channel}] = m.ink;
        for (const MarkReading &m : r.marks) {
            SCOPED_TRACE(testing::Message() << "row " << m.row << " channel " << m.channel);
            const auto it = ink.find({m.row, m.channel});
            // Comparing doubles for equality works here because the value is a copy of the same
            // literal, never the result of arithmetic.
            if (it != ink.end() && it->second == 0.30) {
                EXPECT_EQ(m.state, MarkState::Doubtful);
                continue;
            }
            const bool marked = it != ink.end() && it->second >= kLightInk;
            EXPECT_EQ(m.state, marked ? MarkState::Marked : MarkState::Empty);
            // The light mark is judged beside the line; so is the box the line ends in.
            if (m.row == row && m.channel == q.cells[c.crossesAll ? 1 : 3].channel) {
                EXPECT_TRUE(m.crossedByLine);
            }
        }
        // Together with the loop above this makes the half-filled box the only question put to the
        // user: the line must add no doubt of its own.
        EXPECT_EQ(r.doubtful().size(), 1u);
    }
}

TEST(ScannedPage, BarcodeOfAFormatThatReadsOne)
{
    QList<QByteArray> lines = formatLinesOfText("B\nL 90 38 30\nD 01 0123456789\nD 02 ABCD\nT A 040 01\n"
                                                "* 5 0.42 10\n+ 1 .\nF 001 02 D S 01 08 R\nF 012 02 R M 02 15 D\n");
    const CardFormat f = compileFormat(lines);
    // Asserted before anything is drawn: if the format did not ask for a barcode, the checks at
    // the end would say nothing about reading one.
    ASSERT_TRUE(f.readsBarcode[0]);
    CardContent content;
    // The same eight digits as follow the letter in the raw text below.
    content.barcode = "20270315";
    content.marks = marksOfRaw(f, "A20270315ABCD");
    ScanFaults s;
    s.rotation = 1;
    s.noise = 4;
    const PageReading r = readCard(f, scanCard(f, content, s, 200, 9));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.barcodeRead);
    EXPECT_EQ(r.barcode, QByteArray("20270315"));
}

TEST(Pages, FolderInNameOrderAndDamagedFilesReported)
{
    const CardFormat f = fmt60();
    QTemporaryDir dir;
    CardContent content;
    content.marks = marksOfRaw(f, demoRaw('A'));
    const QImage card = renderCard(f, content, 150);
    // Names are picked so that number order and text order differ: compared as text 卡10 comes
    // before 卡9, yet the list at the end wants 9 first. The files are also written in another
    // order than they should be read.
    ASSERT_TRUE(card.save(dir.filePath(QStringLiteral("卡10.png"))));
    ASSERT_TRUE(card.save(dir.filePath(QStringLiteral("卡9.jpg")), "JPEG", 80));
    QFile bad(dir.filePath(QStringLiteral("卡11.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The eight bytes of the PNG signature are right and what follows is junk, so the file looks
    // like a PNG by name and by start but can't be decoded.
    bad.write("\x89PNG\r\n\x1a\n not really");
    bad.close();
    ASSERT_TRUE(writeBlankCardsPdf(f, dir.filePath(QStringLiteral("卡12.pdf")), QStringLiteral("期中考试")));
    // A multi-page TIFF: a card, then a blank sheet the feeder took along.
    QImage blank(card.size(), QImage::Format_Grayscale8);
    // Slightly off white, like paper in a scanner, and not pure 255.
    blank.fill(250);
    QFile tiff(dir.filePath(QStringLiteral("卡13.tif")));
    ASSERT_TRUE(tiff.open(QIODevice::WriteOnly));
    tiff.write(greyTiff({card, blank}));
    tiff.close();
    PageSource src;
    ASSERT_TRUE(src.open(dir.path()));
    QStringList seen;
    Page page;
    while (src.next(page)) {
        seen << page.file + ":" + QString::number(page.number);
        // A damaged file still takes its place in the run as one page, with an error and no image,
        // and the files after it must still come.
        if (page.file.endsWith(QStringLiteral("11.png"))) {
            EXPECT_TRUE(page.image.isNull());
            EXPECT_FALSE(page.error.isEmpty());
            continue;
        }
        ASSERT_FALSE(page.image.isNull()) << page.file.toStdString();
        const PageReading r = readCard(f, page.image);
        if (page.file.endsWith(QStringLiteral(".tif")) && page.number == 2) {
            EXPECT_EQ(r.error, QStringLiteral("空白页"));
            continue;
        }
        EXPECT_TRUE(r.ok) << page.file.toStdString() << r.error.toStdString();
    }
    // Seven pages from five files: the PDF and the TIFF give two each, and numbers start again at
    // 1 for each file.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("卡9.jpg:1"), QStringLiteral("卡10.png:1"), QStringLiteral("卡11.png:1"),
                                 QStringLiteral("卡12.pdf:1"), QStringLiteral("卡12.pdf:2"), QStringLiteral("卡13.tif:1"),
                                 QStringLiteral("卡13.tif:2")}));
    QString err;
    // The source is used again after a full run, this time with a path that doesn't exist: open()
    // itself has to fail and say why.
    EXPECT_FALSE(src.open(dir.filePath(QStringLiteral("nothing")), &err));
    EXPECT_FALSE(err.isEmpty());
}

// The kinds of TIFF a scanner writes, each page read as the grey image it shows: compressed,
// bilevel with white as zero, colour in tiles, a palette, and pages stored turned.
TEST(Pages, TiffPagesOfEveryKindScannersWrite)
{
    // A small picture with a dark block in its top left corner, so a turn or a flip shows.
    QImage shown(48, 32, QImage::Format_Grayscale8);
    // The picture is wider than high, so a page left on its side already fails the size check
    // below.
    shown.fill(230);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            shown.setPixel(x, y, qRgb(20, 20, 20));
    struct Case {
        const char *name;
        uint16_t photometric, spp, bits, compression, orientation;
        bool tiled;
    };
    const Case cases[] = {
        {"grey, LZW", PHOTOMETRIC_MINISBLACK, 1, 8, COMPRESSION_LZW, ORIENTATION_TOPLEFT, false},
        {"bilevel, CCITT group 4, white is zero", PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX4, ORIENTATION_TOPLEFT, false},
        {"RGB, Deflate, in tiles", PHOTOMETRIC_RGB, 3, 8, COMPRESSION_ADOBE_DEFLATE, ORIENTATION_TOPLEFT, true},
        {"palette", PHOTOMETRIC_PALETTE, 1, 8, COMPRESSION_PACKBITS, ORIENTATION_TOPLEFT, false},
        {"stored upside down", PHOTOMETRIC_MINISBLACK, 1, 8, COMPRESSION_NONE, ORIENTATION_BOTRIGHT, false},
        {"stored on its side", PHOTOMETRIC_MINISBLACK, 1, 8, COMPRESSION_NONE, ORIENTATION_RIGHTTOP, false},
        {"stored on its side, colour", PHOTOMETRIC_RGB, 3, 8, COMPRESSION_NONE, ORIENTATION_LEFTBOT, false},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("扫描.tif"));
    {
        // The block ends with the file closed, so that all directories are on disk before
        // PageSource opens it.
        TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
        ASSERT_NE(tif, nullptr);
        // Each case becomes one directory of the same file, in table order; the reading loop at
        // the end relies on that order.
        for (const Case &c : cases) {
            // The samples as stored: the picture turned back by what the orientation says.
            QImage stored = shown;
            // A picture stored turned must be shown with the opposite turn. For RIGHTTOP a reader
            // turns 90 degrees clockwise, so it is stored turned by 270; for LEFTBOT it is the
            // other way round. Both are stored as 32 x 48.
            if (c.orientation == ORIENTATION_BOTRIGHT)
                stored = shown.mirrored(true, true);
            else if (c.orientation == ORIENTATION_RIGHTTOP)
                stored = shown.transformed(QTransform().rotate(270));
            else if (c.orientation == ORIENTATION_LEFTBOT)
                stored = shown.transformed(QTransform().rotate(90));
            const uint32_t w = uint32_t(stored.width()), h = uint32_t(stored.height());
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.spp);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
            TIFFSetField(tif, TIFFTAG_ORIENTATION, c.orientation);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            // Colour map entries have 16 bits, and 257 stretches 255 to 65535. The map runs
            // backwards on purpose: grey 230 is stored as index 25, so a reader that took the
            // index for the grey would show the picture inverted.
            std::vector<uint16_t> red(256), green(256), blue(256);
            for (int i = 0; i < 256; ++i) // palette index i is grey 255 - i
                red[size_t(i)] = green[size_t(i)] = blue[size_t(i)] = uint16_t((255 - i) * 257);
            if (c.photometric == PHOTOMETRIC_PALETTE)
                TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
            auto sample = [&](uint32_t x, uint32_t y) {
                const int v = qGray(stored.pixel(int(x), int(y)));
                return c.photometric == PHOTOMETRIC_PALETTE ? 255 - v : v;
            };
            if (c.tiled) {
                // TIFF tile sides must be multiples of 16. The 48 x 32 picture gives three by two
                // tiles with nothing left over; the std::min bounds would keep the loops inside a
                // picture of another size.
                TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
                TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
                std::vector<uint8_t> tile(16 * 16 * c.spp);
                for (uint32_t ty = 0; ty < h; ty += 16)
                    for (uint32_t tx = 0; tx < w; tx += 16) {
                        std::fill(tile.begin(), tile.end(), 0);
                        for (uint32_t y = ty; y < std::min(h, ty + 16); ++y)
                            for (uint32_t x = tx; x < std::min(w, tx + 16); ++x)
                                for (int k = 0; k < c.spp; ++k)
                                    tile[((y - ty) * 16 + (x - tx)) * c.spp + uint32_t(k)] = uint8_t(sample(x, y));
                        ASSERT_GE(TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0), 0);
                    }
            } else {
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
                // The size is computed from the fields set above, so it can't be asked for
                // earlier. A bilevel row of 48 pixels takes 6 bytes, an RGB row of 32 takes 96.
                std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
                for (uint32_t y = 0; y < h; ++y) {
                    // Bits are ORed into the row below, so the previous row has to be wiped first.
                    std::fill(row.begin(), row.end(), 0);
                    for (uint32_t x = 0; x < w; ++x) {
                        const int v = sample(x, y);
                        if (c.bits == 1) {
                            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                            if (v < 128) // black is one where white is zero
                                row[x / 8] |= uint8_t(0x80 >> (x % 8));
                        } else {
                            for (int k = 0; k < c.spp; ++k)
                                row[x * c.spp + uint32_t(k)] = uint8_t(v);
                        }
                    }
                    ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
                }
            }
            // Finishes this page's directory and begins an empty one, which is why every field is
            // set again for the next case.
            ASSERT_TRUE(TIFFWriteDirectory(tif));
        }
        TIFFClose(tif);
    }
    PageSource src;
    ASSERT_TRUE(src.open(path));
    Page page;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(src.next(page));
        ASSERT_EQ(page.image.size(), shown.size()) << page.error.toStdString();
        // Bilevel pages hold pure black and white and must match exactly; grey and colour may be
        // off by rounding when turned into grey.
        const int tolerance = c.bits == 1 ? 0 : 2;
        // One point near each corner, and only the first lies in the dark block, so any turn or
        // flip puts a wrong value at two of them.
        for (const QPoint at : {QPoint(2, 2), QPoint(40, 2), QPoint(2, 28), QPoint(40, 28)}) {
            const int expected = c.bits == 1 ? (qGray(shown.pixel(at)) < 128 ? 0 : 255) : qGray(shown.pixel(at));
            EXPECT_NEAR(qGray(page.image.pixel(at)), expected, tolerance) << at.x() << "," << at.y();
        }
    }
    EXPECT_FALSE(src.next(page));
}

// Damaged TIFF directories are named on their page, never read: a count of samples in the tens
// of thousands (which had the reader ask for gigabytes), no width, a strip past the end of the
// file, a directory that points back at itself.
TEST(Pages, DamagedTiffDirectoriesAreNamed)
{
    QImage page(64, 48, QImage::Format_Grayscale8);
    page.fill(200);
    const QByteArray good = greyTiff({page});
    // greyTiff's one directory starts at byte 8: a count of entries, then 12 bytes an entry.
    auto withEntry = [&](quint16 tag, quint32 value) {
        // Works on a copy, so each case has exactly one thing wrong. The value sits 8 bytes into
        // an entry, after tag, type and count. All four bytes are written, low byte first; for a
        // SHORT such as 61697 the upper two stay zero.
        QByteArray b = good;
        for (int at = 10; at + 12 <= b.size(); at += 12) {
            if (quint8(b[at]) == (tag & 0xff) && quint8(b[at + 1]) == (tag >> 8)) {
                for (int k = 0; k < 4; ++k)
                    b[at + 8 + k] = char((value >> (8 * k)) & 0xff);
                return b;
            }
        }
        ADD_FAILURE() << "no tag " << tag;
        return b;
    };
    QByteArray loop = good;
    // Byte 118. The offset there is zero in a file of one page, so setting its lowest byte to 8
    // makes the directory its own successor.
    const int next = 10 + 9 * 12; // the next directory's offset follows the entries
    loop[next] = 8;
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"samples per pixel 61697", withEntry(277, 61697)},
        {"width 0", withEntry(256, 0)},
        {"strip past the end", withEntry(273, 1u << 30)},
        {"directory pointing at itself", loop},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("坏.tif")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        PageSource src;
        ASSERT_TRUE(src.open(f.fileName()));
        Page p;
        int pages = 0;
        // The cap of 5 ends the test if a reader keeps following the loop; the count check below
        // then fails where the test would otherwise hang.
        while (src.next(p) && ++pages < 5) {
            if (std::string(c.name) == "directory pointing at itself") {
                EXPECT_FALSE(p.image.isNull()); // the one page there is, once
                continue;
            }
            EXPECT_TRUE(p.image.isNull());
            EXPECT_FALSE(p.error.isEmpty());
        }
        EXPECT_EQ(pages, 1);
        QString err;
        // Image and message exclude each other: a null image comes with a message, a decoded one
        // without.
        EXPECT_TRUE(decodeImage(c.bytes, &err).isNull() == !err.isEmpty());
    }
}

// A scanner's PDF: each page is taken from the file as the image itself, turned as the page
// says (its /Rotate, or the image placed turned by the content's matrix); a page that draws
// anything more, or places the image other than over the whole page, is rendered instead.
TEST(Pages, ScannedPdfPagesAreTheImagesThemselves)
{
    const CardFormat f = fmt60();
    CardContent content;
    content.marks = marksOfRaw(f, demoRaw('B'));
    const QImage card = renderCard(f, content, 100); // 827 x 1169
    const QByteArray jpeg = jpegOf(card);
    const QImage decoded = decodeImage(jpeg);
    ASSERT_FALSE(decoded.isNull());
    const QImage turned = card.transformed(QTransform().rotate(-90)); // lying on its side
    const QByteArray turnedJpeg = jpegOf(turned);
    // Going through one bit and back leaves only 0 and 255, so the grey copy can be packed into
    // bits without loss and also serves as the expected image.
    const QImage mono = card.convertToFormat(QImage::Format_Mono).convertToFormat(QImage::Format_Grayscale8);
    QByteArray monoBits;
    for (int y = 0; y < mono.height(); ++y) {
        for (int x = 0; x < mono.width(); x += 8) {
            uchar b = 0;
            // Eight pixels to a byte, the first in the highest bit. Each row starts on a new byte,
            // as PDF requires: 827 pixels take 104 bytes, the last one with 3 pixels and 5 zero
            // bits.
            for (int k = 0; k < 8; ++k)
                b = uchar(b << 1 | (x + k < mono.width() && mono.constScanLine(y)[x + k] ? 1 : 0));
            monoBits += char(b);
        }
    }
    struct Case {
        const char *name;
        ScanPdfPage page;
        QImage expected; // null: rendered, not taken
    };
    const QSize size = card.size(), across(card.height(), card.width());
    // In the turned matrix the image's width runs down the page and its height to the right,
    // starting at the top left corner (0, 842). That is a quarter turn clockwise, the same as
    // /Rotate 90, so both cases expect the same picture.
    const QList<Case> cases = {
        {"JPEG filling the page", {jpeg, size}, decoded},
        {"page turned by /Rotate", {jpegOf(turned), across, "/Filter /DCTDecode", "/DeviceGray", 8, {}, 90, {842, 595}},
         decodeImage(turnedJpeg).transformed(QTransform().rotate(90))},
        // Portrait page, the stored image landscape, turned into place by the matrix.
        {"image placed turned", {turnedJpeg, across, "/Filter /DCTDecode", "/DeviceGray", 8, "q 0 -842 595 0 0 842 cm /Im0 Do Q"},
         decodeImage(turnedJpeg).transformed(QTransform().rotate(90))},
        {"Flate grey", {flateOf(card, false), size, "/Filter /FlateDecode"}, card},
        {"Flate RGB", {flateOf(card, true), size, "/Filter [/FlateDecode]", "/DeviceRGB"}, card},
        {"one bit a sample", {qCompress(monoBits).mid(4), size, "/Filter /FlateDecode", "/DeviceGray", 1}, mono},
        {"a line drawn over the scan", {jpeg, size, "/Filter /DCTDecode", "/DeviceGray", 8,
                                        "q 595 0 0 842 0 0 cm /Im0 Do Q 0 0 m 595 842 l S"}, {}},
        {"image on half the page", {jpeg, size, "/Filter /DCTDecode", "/DeviceGray", 8, "q 595 0 0 421 0 0 cm /Im0 Do Q"}, {}},
        {"CMYK JPEG is left to the renderer", {jpeg, size, "/Filter /DCTDecode", "/DeviceCMYK"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Page> pages = pagesOf(scannerPdf({c.page}));
        ASSERT_EQ(pages.size(), 1);
        const QImage &img = pages[0].image;
        ASSERT_FALSE(img.isNull()) << pages[0].error.toStdString();
        // A rendered page is told by its size alone: 595 x 842 points at 200 dpi, rounded up,
        // against 827 x 1169 samples in the image.
        if (c.expected.isNull()) {
            // Rendered at the source's 200 dpi, not the image's 100.
            EXPECT_EQ(img.size(), QSize(1653, 2339));
            continue;
        }
        // Equality to the pixel is possible because nothing is resampled. Had the page been
        // rendered, the size would already differ.
        EXPECT_EQ(img, c.expected.convertToFormat(QImage::Format_Grayscale8));
        if (std::string(c.name) == "JPEG filling the page") {
            // The two readings are compared with each other, not with the text the card was made
            // from: the point is that the way through the PDF changes nothing.
            const PageReading fromPdf = readCard(f, img), fromImage = readCard(f, decoded);
            ASSERT_TRUE(fromPdf.ok) << fromPdf.error.toStdString();
            EXPECT_EQ(fromPdf.raw(f), fromImage.raw(f));
        }
    }
}

// A long scan run: every page comes, in its order, across the points where the file is opened
// again to let go of the pages read.
TEST(Pages, LongScannerPdfGivesEveryPageInOrder)
{
    QList<ScanPdfPage> pages;
    for (int i = 0; i < 130; ++i) {
        QImage img(16, 16, QImage::Format_Grayscale8);
        // Every page has a grey of its own, from 60 to 189, so a page that is skipped, repeated or
        // swapped is seen in its colour and not just in the count.
        img.fill(uint(60 + i));
        pages.append({flateOf(img, false), img.size(), "/Filter /FlateDecode"});
    }
    const QList<Page> read = pagesOf(scannerPdf(pages));
    ASSERT_EQ(read.size(), 130);
    for (int i = 0; i < 130; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(read[i].image.size(), QSize(16, 16)) << read[i].error.toStdString();
        EXPECT_EQ(qGray(read[i].image.pixel(8, 8)), 60 + i);
        EXPECT_EQ(read[i].number, i + 1);
    }
}

// Above the page limit, an image, a scanner's page or a page to render is refused with a word.
TEST(Pages, PagesAboveTheLimitAreRefused)
{
    const CardFormat f = fmt60();
    const QImage card = renderCard(f, CardContent{}, 72); // 596 x 842
    const QByteArray jpeg = jpegOf(card);
    // Two pages with the same image. The line drawn over the second forces it to be rendered, so
    // the limit is tried on both ways of getting a page.
    const QByteArray pdf = scannerPdf({{jpeg, card.size()}, {jpeg, card.size(), "/Filter /DCTDecode", "/DeviceGray", 8,
                                                             "q 595 0 0 842 0 0 cm /Im0 Do Q 0 0 m 595 842 l S"}});
    // The image has 596 x 842 = 501,832 pixels and the rendered page 827 x 1170 = 967,590, so both
    // are above this limit.
    setMaxPagePixels(400'000);
    QString err;
    const bool imageRefused = decodeImage(jpeg, &err).isNull();
    const QList<Page> limited = pagesOf(pdf, 100);
    // The limit outlives this test, so it is put back before the first check: a failing ASSERT
    // would return and leave the low limit to the tests that follow.
    setMaxPagePixels(12000LL * 12000LL);
    EXPECT_TRUE(imageRefused);
    EXPECT_FALSE(err.isEmpty());
    ASSERT_EQ(limited.size(), 2);
    for (const Page &p : limited) {
        EXPECT_TRUE(p.image.isNull());
        EXPECT_FALSE(p.error.isEmpty());
    }
    // The same bytes read in full under the higher limit, which shows that the refusals came from
    // the limit and not from the file.
    const QList<Page> whole = pagesOf(pdf, 100);
    ASSERT_EQ(whole.size(), 2);
    EXPECT_EQ(whole[0].image.size(), card.size());
    EXPECT_EQ(whole[1].image.size(), QSize(827, 1170));
}

// Damage to a scanner's PDF is named on its page, in Chinese, and the run goes on.
TEST(Pages, DamagedScannedPdfIsReportedNotRendered)
{
    const CardFormat f = fmt60();
    const QImage card = renderCard(f, CardContent{}, 100);
    const QByteArray jpeg = jpegOf(card);
    // The length stays as it was, so the PDF around the image is sound and the damage lies in the
    // image data alone.
    const QByteArray brokenJpeg = jpeg.left(2) + QByteArray(jpeg.size() - 2, 'x'); // its markers gone
    const QList<Page> pages = pagesOf(scannerPdf({{jpeg, card.size()}, {brokenJpeg, card.size()},
                                                  {QByteArray(100, 'x'), card.size(), "/Filter /FlateDecode"}}));
    ASSERT_EQ(pages.size(), 3);
    EXPECT_FALSE(pages[0].image.isNull());
    // The list counts from 0 and the message from 1, so pages[1] must name page 2.
    for (int i : {1, 2}) {
        EXPECT_TRUE(pages[i].image.isNull());
        EXPECT_EQ(pages[i].error, QStringLiteral("PDF 第 %1 页的扫描图像已损坏").arg(i + 1));
    }
    // Cut short: whatever survives is read, the rest named.
    const QByteArray whole = scannerPdf({{jpeg, card.size()}, {jpeg, card.size()}});
    // Three degrees of loss: cut at a third, cut within the first 40 bytes, and a header with
    // nothing but an end mark. How many pages survive is left open, even none; a page without an
    // image must still say that it is damaged.
    for (const QByteArray &bytes : {whole.left(whole.size() / 3), whole.left(40), QByteArray("%PDF-1.4\n%%EOF")}) {
        for (const Page &p : pagesOf(bytes)) {
            if (p.image.isNull()) {
                EXPECT_TRUE(p.error.contains(QStringLiteral("损坏"))) << p.error.toStdString();
            }
        }
        QString err;
        // PDF bytes given to the image decoder: it may return no image, but it must not return one
        // along with an error.
        EXPECT_TRUE(decodeImage(bytes, &err).isNull() || err.isEmpty());
    }
}
