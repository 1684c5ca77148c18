// Drawing the barcode grid: origins, symbols, check value and the human-readable text.
#include "barsheet/sheet.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace barsheet {

namespace {

// Turns the typed fields into numbers and draws a page of Code 128-C barcodes as black rectangles
// with text. parseFields() fills a SheetSettings first; drawSheet() then walks the grid row by
// row, checks each number, draws its symbols through SymbolPainter and works out the next number.
// Positions stay in millimetres until toPixels() converts them for the canvas.
bool toNumber(const QString &text, double *value)
{
    // "1,000" is no number here: a grouping comma is far likelier a mistyped decimal point.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    *value = c.toDouble(text.trimmed(), &ok);
    // Refuses infinity and NaN even if the conversion accepts them, since they would spoil the
    // coordinates computed later.
    return ok && std::isfinite(*value);
}

class SymbolPainter {
public:
    SymbolPainter(const SheetSettings &s, Resolution dpi, Canvas &canvas)
        : m_s(s), m_dpi(dpi), m_canvas(canvas)
    {
    }

    void bar(double x1, double x2, double y0)
    {
        // Both edges are converted from absolute positions, so truncation errors do not add up
        // along the symbol. At 300 dpi a bar from 0.42 to 0.84 mm runs from pixel 4 to 9.
        const int left = toPixels(m_dpi.x, x1);
        const int right = toPixels(m_dpi.x, x2);
        const int top = toPixels(m_dpi.y, y0);
        const int bottom = toPixels(m_dpi.y, y0 + m_s.h);
        m_canvas.fillBlack(QRect(left, top, right - left, bottom - top));
    }

    // The widths alternate bar and space, so e[0], e[2] and e[4] are drawn; the last space comes
    // from the caller placing the next symbol 11 modules on.
    void symbol(const Widths &e, double x, double y0)
    {
        const double w = m_s.w;
        bar(x, x + w * e[0], y0);
        bar(x + w * (e[0] + e[1]), x + w * (e[0] + e[1] + e[2]), y0);
        bar(x + w * (e[0] + e[1] + e[2] + e[3]), x + w * (e[0] + e[1] + e[2] + e[3] + e[4]), y0);
    }

    void stop(double x, double y0)
    {
        const double w = m_s.w;
        // Start and end of each bar in modules, from the widths 2331112.
        static constexpr int kEdges[4][2] = {{0, 2}, {5, 8}, {9, 10}, {11, 13}};
        for (const auto &edge : kEdges)
            bar(x + w * edge[0], x + w * edge[1], y0);
    }

private:
    const SheetSettings &m_s;
    Resolution m_dpi;
    Canvas &m_canvas;
};

// ASCII digits only, as drawSheet() subtracts '0' to get a table index.
bool allDigits(QStringView text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

int toPixels(int dpi, double mm)
{
    return static_cast<int>(std::trunc(dpi * mm / 25.4));
}

bool parseFields(const SheetFields &f, SheetSettings *s, QString *error)
{
    const struct {
        const QString &text;
        double *value;
        const char16_t *label;
    } decimals[] = {
        {f.moduleWidth, &s->w, u"模块宽度"},
        {f.moduleHeight, &s->h, u"模块高度"},
        {f.leftMargin, &s->left, u"左侧空白"},
        {f.topOffset, &s->top, u"右侧空白"},
        {f.columnSpacing, &s->columnSpacing, u"列间距"},
        {f.rowSpacing, &s->rowSpacing, u"行间距"},
    };
    // The array's order decides which bad field is reported; on failure the settings are only
    // partly filled.
    for (const auto &d : decimals) {
        if (!toNumber(d.text, d.value)) {
            *error = QStringLiteral("“%1”的值“%2”不是有效的数字！").arg(QString::fromUtf16(d.label), d.text);
            return false;
        }
    }
    s->columns = f.columns;
    s->rows = f.rows;
    s->digits = f.digits;
    s->start = f.start;
    s->increment = f.increment;
    return true;
}

bool drawSheet(const SheetSettings &s, const BarTable &table, Resolution dpi, Canvas &canvas, QString *error)
{
    SymbolPainter painter(s, dpi, canvas);
    const int n = s.digits;
    // Set C encodes two digits per symbol, so an odd count rounds up: 5 digits take 3 pairs, and
    // 123 is padded to 000123.
    const int p = (n + 1) / 2;
    const double w = s.w;
    QString number = s.start;
    for (int r = 1; r <= s.rows; ++r) {
        for (int c = 1; c <= s.columns; ++c) {
            QString t = number;
            if (t.size() < 2 * p)
                t = t.rightJustified(2 * p, u'0');
            // Check the encoded digits first, so that a bad number never leaves half a symbol.
            if (!allDigits(QStringView(t).left(2 * p))) {
                *error = QStringLiteral("条码“%1”不是有效的数字！").arg(t);
                return false;
            }
            // With 10 digits, 0.42 mm modules and 10 mm spacing, columns repeat every 153 * 0.42 +
            // 10 = 74.26 mm.
            const double x0 = ((11.0 * n + 43) * w + s.columnSpacing) * (c - 1) + s.left;
            const double y0 = (s.h + 5 + s.rowSpacing) * (r - 1) + s.top;

            // The first 10 modules stay blank as the quiet zone. With 5 pairs the start symbol is
            // at module 10, the pairs from 21, the check symbol at 76 and the stop from 87 to 100.
            painter.symbol(table.widths.at(kStartC), x0 + 10 * w, y0);
            int sum = kStartC;
            for (int k = 1; k <= p; ++k) {
                const int value = 10 * (t.at(2 * k - 2).unicode() - '0') + (t.at(2 * k - 1).unicode() - '0');
                painter.symbol(table.widths.at(value), x0 + (11.0 * k + 10) * w, y0);
                sum += k * value;
            }
            // For 1234567890 the sum is 105 + 12 + 68 + 168 + 312 + 450 = 1115, which leaves check
            // value 85.
            painter.symbol(table.widths.at(sum % 103), x0 + (11.0 * p + 21) * w, y0);
            painter.stop(x0 + (11.0 * p + 32) * w, y0);
            canvas.whiteBackedText(QPoint(toPixels(dpi.x, x0 + 10 * w), toPixels(dpi.y, y0 + s.h + 0.5)), t);

            // A stray character beyond the encoded pairs makes the printed text lie, even on the
            // last barcode; a number too large to count on only matters when another one follows.
            if (!allDigits(t)) {
                *error = QStringLiteral("条码“%1”不是有效的数字！").arg(t);
                return false;
            }
            if (r == s.rows && c == s.columns)
                break;
            bool ok = false;
            const qlonglong value = t.toLongLong(&ok);
            if (!ok) {
                *error = QStringLiteral("条码“%1”超出范围！").arg(t);
                return false;
            }
            if (s.increment && value == std::numeric_limits<qlonglong>::max()) {
                *error = QStringLiteral("条码“%1”加 1 超出范围！").arg(t);
                return false;
            }
            // The conversion drops leading zeros and the padding of the next pass restores them:
            // with 4 digits, 0099 gives 100, then 0100.
            number = QString::number(s.increment ? value + 1 : value);
        }
    }
    return true;
}

} // namespace barsheet
