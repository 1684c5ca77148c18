// The page drawing, checked by decoding the recorded rectangles back into symbol values.
#include "barsheet/sheet.h"
#include "tempdir.h"

#include <QMap>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace barsheet;

namespace {

// Drives drawSheet with a RecordingCanvas in place of paper and checks the recorded bars and
// texts. settingsOf first puts the fields through the real parser; decode then sorts the
// rectangles, cuts them into barcodes and looks their module widths up in the same installed table
// that drew them. At kMicrometre a module of the default 0.42 mm is 420 pixels wide, so truncated
// edges still round to whole modules. Failing cases check both the error text and what was drawn
// before it.
struct TextOut {
    QPoint at;
    QString text;
};

// Bars and texts go to separate lists, each in drawing order; the order between a bar and a text
// is not kept.
class RecordingCanvas : public Canvas {
public:
    void fillBlack(const QRect &rect) override { rects.append(rect); }
    void whiteBackedText(const QPoint &topLeft, const QString &text) override
    {
        texts.append({topLeft, text});
    }
    QStringList textList() const
    {
        QStringList list;
        for (const auto &t : texts)
            list << t.text;
        return list;
    }
    QList<QRect> rects;
    QList<TextOut> texts;
};

BarTable installedTable()
{
    return parseBarTable(
               testsupport::readAll(QStringLiteral(MARKHALL_SOURCE_DIR "/install/barsheet/EAN128.txt")))
        .table;
}

// At 25400 dpi one pixel is one micrometre, so module counts come out by rounding.
constexpr Resolution kMicrometre{25400, 25400};

// Splits the bars into barcodes (by their top edge and a quiet gap) and decodes each into symbol
// values, with 106 for a valid stop pattern and -1 for anything unknown.
QList<QList<int>> decode(QList<QRect> rects, double moduleMm)
{
    const BarTable table = installedTable();
    // Inverts the table: the widths of a symbol, joined to a string, lead back to its index, which
    // is the symbol value.
    QMap<QString, int> byPattern;
    for (int v = 0; v < table.widths.size(); ++v) {
        QString key;
        for (int e : table.widths[v])
            key += QString::number(e);
        byPattern[key] = v;
    }
    // Gaps are measured between neighbours, so each barcode's bars must stand left to right.
    // Sorting by top edge first also yields the barcodes row by row, the order the tests expect.
    std::sort(rects.begin(), rects.end(), [](const QRect &a, const QRect &b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    const double module = moduleMm * 1000;
    auto modules = [&](int px) { return static_cast<int>(std::lround(px / module)); };
    QList<QList<int>> barcodes;
    QList<int> elements;
    auto flush = [&] {
        QList<int> values;
        int i = 0;
        // A symbol has six elements but the stop has seven, so the loop leaves the last seven for
        // the tail. The default barcode has 7 * 6 + 7 = 49 elements: i ends at 42, where 42 + 7 is
        // no longer below 49.
        for (; i + 7 < elements.size(); i += 6) {
            QString key;
            for (int k = 0; k < 6; ++k)
                key += QString::number(elements[i + k]);
            values << byPattern.value(key, -1);
        }
        QString tail;
        for (; i < elements.size(); ++i)
            tail += QString::number(elements[i]);
        values << (tail == QStringLiteral("2331112") ? 106 : -1);
        barcodes << values;
        elements.clear();
    };
    for (int i = 0; i < rects.size(); ++i) {
        const QRect &r = rects[i];
        if (i > 0) {
            const QRect &prev = rects[i - 1];
            const int gap = r.left() - (prev.left() + prev.width());
            // No space inside a Code 128 symbol is wider than 4 modules, so a gap above 5 starts
            // the next barcode and is not recorded as an element.
            if (r.top() != prev.top() || gap > 5 * module)
                flush();
            else
                elements << modules(gap);
        }
        elements << modules(r.width());
    }
    // No further bar follows to trigger the flush of the last barcode.
    if (!elements.isEmpty())
        flush();
    return barcodes;
}

SheetSettings settingsOf(SheetFields fields)
{
    SheetSettings s;
    QString error;
    EXPECT_TRUE(parseFields(fields, &s, &error)) << error.toStdString();
    return s;
}

} // namespace

TEST(Sheet, DefaultBarcodeCarriesStartPairsCheckAndStop)
{
    RecordingCanvas canvas;
    QString error;
    ASSERT_TRUE(drawSheet(settingsOf({}), installedTable(), kMicrometre, canvas, &error));
    const QList<QList<int>> codes = decode(canvas.rects, 0.42);
    ASSERT_EQ(codes.size(), 1);
    // The check symbol: 105 + 1 * 12 + 2 * 34 + 3 * 56 + 4 * 78 + 5 * 90 = 1115, and 1115 mod 103
    // = 85.
    EXPECT_EQ(codes[0], (QList<int>{105, 12, 34, 56, 78, 90, 85, 106}));
    EXPECT_EQ(canvas.textList(), QStringList{QStringLiteral("1234567890")});
}

TEST(Sheet, NumberingAcrossColumnsAndRows)
{
    // Three digits become two pairs, so 7 is drawn as 0007. With increment off the first barcode
    // keeps 00012 as typed and encodes its first four characters, 00 and 01; the later ones show
    // the bare number 12 padded to 0012.
    const struct {
        const char *what;
        int digits, columns, rows;
        const char *start;
        bool increment;
        QStringList texts;
        QList<QList<int>> pairs; // the data symbols of each barcode
    } cases[] = {
        {"odd digit count pads to pairs", 3, 2, 1, "7", true, {"0007", "0008"}, {{0, 7}, {0, 8}}},
        {"text longer than the pairs", 2, 2, 1, "99", true, {"99", "100"}, {{99}, {10}}},
        {"increment off drops the leading zeros",
         3,
         3,
         1,
         "00012",
         false,
         {"00012", "0012", "0012"},
         {{0, 1}, {0, 12}, {0, 12}}},
        {"rows follow columns", 2, 2, 2, "1", true, {"01", "02", "03", "04"}, {{1}, {2}, {3}, {4}}},
    };
    for (const auto &c : cases) {
        SheetFields f;
        f.digits = c.digits;
        f.columns = c.columns;
        f.rows = c.rows;
        f.start = QString::fromLatin1(c.start);
        f.increment = c.increment;
        RecordingCanvas canvas;
        QString error;
        ASSERT_TRUE(drawSheet(settingsOf(f), installedTable(), kMicrometre, canvas, &error)) << c.what;
        EXPECT_EQ(canvas.textList(), c.texts) << c.what;
        const QList<QList<int>> codes = decode(canvas.rects, 0.42);
        ASSERT_EQ(codes.size(), c.pairs.size()) << c.what;
        for (int i = 0; i < codes.size(); ++i) {
            const QList<int> &code = codes[i];
            // Guarantees room for start, check and stop, so that the data slice and the index of
            // the check symbol below are valid.
            ASSERT_GE(code.size(), 3) << c.what;
            EXPECT_EQ(code.front(), 105) << c.what;
            EXPECT_EQ(code.back(), 106) << c.what;
            EXPECT_EQ(code.mid(1, code.size() - 3), c.pairs[i]) << c.what << " barcode " << i;
            // Start value plus each data value times its position: for 0 and 7 that is 105 + 0 +
            // 14 = 119, so the check is 16.
            int sum = 105;
            for (int k = 0; k < c.pairs[i].size(); ++k)
                sum += (k + 1) * c.pairs[i][k];
            EXPECT_EQ(code[code.size() - 2], sum % 103) << c.what << " check of barcode " << i;
        }
    }
}

TEST(Sheet, OriginsFollowPitchMarginsAndOffsets)
{
    SheetFields f;
    f.columns = 2;
    f.rows = 2;
    f.leftMargin = QStringLiteral("3");
    f.topOffset = QStringLiteral("7.5");
    f.rowSpacing = QStringLiteral("4");
    RecordingCanvas canvas;
    QString error;
    ASSERT_TRUE(drawSheet(settingsOf(f), installedTable(), kMicrometre, canvas, &error));
    ASSERT_EQ(canvas.texts.size(), 4);
    // Text starts with the start symbol, 10 modules into the barcode's cell.
    const QPoint first = canvas.texts[0].at;
    EXPECT_NEAR(first.x(), 3000 + 4200, 1);
    // Offset 7.5 mm, the default height of 12 mm and half a millimetre between bars and text.
    EXPECT_NEAR(first.y(), 7500 + 12500, 1);
    // Column pitch (153 modules + spacing) and row pitch (height + 5 + spacing).
    EXPECT_NEAR(canvas.texts[1].at.x() - first.x(), 74260, 1);
    // Text 2 opens the second row, since columns fill first: 12 + 5 + 4 = 21 mm.
    EXPECT_NEAR(canvas.texts[2].at.y() - first.y(), 21000, 1);
    EXPECT_EQ(canvas.texts[2].at.x(), first.x());
}

TEST(Sheet, EveryEdgeIsTruncatedWithItsOwnAxisResolution)
{
    RecordingCanvas canvas;
    QString error;
    // The two resolutions differ so that swapped axes would show. QRect's second point is
    // inclusive, so below it lies one short of the truncated edges: 59 becomes 58 and 283 becomes
    // 282.
    ASSERT_TRUE(drawSheet(settingsOf({}), installedTable(), Resolution{300, 600}, canvas, &error));
    ASSERT_FALSE(canvas.rects.isEmpty());
    // Start symbol's first bar: 4.2 mm to 5.04 mm wide, 0 to 12 mm high.
    EXPECT_EQ(canvas.rects[0], QRect(QPoint(49, 0), QPoint(58, 282))); // 49.6 -> 49, 59.5 -> 59, 283.4 -> 283
    EXPECT_EQ(canvas.texts[0].at, QPoint(49, 295));                    // 12.5 mm at 600 dpi
    EXPECT_EQ(toPixels(300, 1.0), 11);
    // Truncation is towards zero: -11.8 gives -11, not -12.
    EXPECT_EQ(toPixels(300, -1.0), -11);
}

TEST(Sheet, BadNumbersStopBeforeTheBarcodeThatHoldsThem)
{
    // A barcode is drawn whole or not at all: the bad second pair of 12a4 also holds back its good
    // first one. A letter beyond the pairs lets the first barcode through and then fails, even if
    // no barcode follows. Twenty nines exceed 64 bits, while 9223372036854775807 fits a signed
    // 64-bit integer but can't be counted on.
    const struct {
        const char *what;
        int digits, columns;
        const char *start;
        int barcodesDrawn;
        const char *message;
    } cases[] = {
        {"letter in an encoded pair", 4, 1, "12a4", 0, "12a4"},
        {"sign", 4, 1, "-5", 0, "00-5"},
        {"letter beyond the pairs ends the counting", 2, 2, "12x", 1, "12x"},
        {"letter beyond the pairs of the only barcode", 2, 1, "12x", 1, "12x"},
        {"too large to count on", 20, 2, "99999999999999999999", 1, "超出范围"},
        {"the largest number has no successor", 19, 2, "9223372036854775807", 1, "超出范围"},
    };
    for (const auto &c : cases) {
        SheetFields f;
        f.digits = c.digits;
        f.columns = c.columns;
        f.start = QString::fromLatin1(c.start);
        RecordingCanvas canvas;
        QString error;
        EXPECT_FALSE(drawSheet(settingsOf(f), installedTable(), kMicrometre, canvas, &error)) << c.what;
        EXPECT_EQ(canvas.texts.size(), c.barcodesDrawn) << c.what;
        const QList<QList<int>> codes = decode(canvas.rects, 0.42);
        ASSERT_EQ(codes.size(), c.barcodesDrawn) << c.what;
        if (!codes.isEmpty()) {
            EXPECT_EQ(codes[0].back(), 106) << c.what << ": the drawn barcode is complete";
        }
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.what << ": " << error.toStdString();
    }
}

TEST(Sheet, LastBarcodeNeedsNoSuccessor)
{
    SheetFields f;
    f.digits = 20;
    // Out of range for counting, but with one column and one row no next number is needed, so the
    // digits are drawn as they stand.
    f.start = QStringLiteral("99999999999999999999");
    RecordingCanvas canvas;
    QString error;
    EXPECT_TRUE(drawSheet(settingsOf(f), installedTable(), kMicrometre, canvas, &error))
        << error.toStdString();
    EXPECT_EQ(decode(canvas.rects, 0.42).size(), 1);
}

TEST(Sheet, FieldsThatAreNoNumbersAreNamed)
{
    // Each case spoils one field and leaves the rest at valid defaults, so the label in the error
    // must come from that field. topOffset is reported under the caption 右侧空白.
    const struct {
        QString SheetFields::*field;
        const char *text;
        const char *label;
    } cases[] = {
        {&SheetFields::moduleWidth, "abc", "模块宽度"},   {&SheetFields::moduleHeight, "", "模块高度"},
        {&SheetFields::topOffset, "1..2", "右侧空白"},    {&SheetFields::rowSpacing, "5mm", "行间距"},
        {&SheetFields::columnSpacing, "1,000", "列间距"},
    };
    for (const auto &c : cases) {
        SheetFields f;
        f.*c.field = QString::fromLatin1(c.text);
        SheetSettings s;
        QString error;
        EXPECT_FALSE(parseFields(f, &s, &error)) << c.label;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.label))) << error.toStdString();
    }
    SheetFields f;
    // Blanks around a number are accepted, unlike a unit or a thousands separator.
    f.moduleWidth = QStringLiteral(" 0.5 ");
    SheetSettings s;
    QString error;
    ASSERT_TRUE(parseFields(f, &s, &error));
    EXPECT_DOUBLE_EQ(s.w, 0.5);
}
