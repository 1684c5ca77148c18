// Lays rows out into pages (a row is never cut unless it is taller than a page, and then only
// between its lines) and paints them with QPainter in device units.
#include "report/render.h"

#include "report/drawing.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QRawFont>
#include <cmath>
#include <cstring>
#include <textcodec/textcodec.h>

namespace report {

namespace {

QVariant lookup(const Values &values, const QString &name)
{
    const auto it = values.constFind(name);
    if (it != values.constEnd())
        return it.value();
    for (auto i = values.constBegin(); i != values.constEnd(); ++i) {
        if (i.key().compare(name, Qt::CaseInsensitive) == 0)
            return i.value();
    }
    return {};
}

QString formatNumber(const QString &text, int decimals)
{
    if (decimals < 0)
        return text;
    const QByteArray bytes = text.toLatin1();
    const auto f = textcodec::Fixed::parse(bytes, decimals);
    return f ? QString::fromLatin1(f->toText()) : text;
}

QString valueText(const QVariant &v, int decimals)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return decimals >= 0
                   ? QString::fromLatin1(textcodec::Fixed::fromDouble(v.toDouble(), decimals).toText())
                   : QString::number(v.toDouble());
    default:
        return formatNumber(v.toString(), decimals);
    }
}

// {name}, {name[3]}, {name:2}; {=field} is a field of the first row of the page.
const QRegularExpression &placeholder()
{
    static const QRegularExpression re(
        QStringLiteral(R"(\{(=?)([A-Za-z_][A-Za-z0-9_]*)(?:\[(\d+)\])?(?::(\d))?\})"));
    return re;
}

// Expands a template; {=field} reads row of table (nothing when row is -1).
QString expandRow(const QString &text, const Values &values, int page, int pages, const RowSource *table,
                  int row, QStringList *missing)
{
    QString out;
    qsizetype last = 0;
    auto it = placeholder().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(2);
        const int decimals = m.captured(4).isEmpty() ? -1 : m.captured(4).toInt();
        if (!m.captured(1).isEmpty()) {
            const int column = table ? table->columnIndex(name) : -1;
            if (column < 0) {
                if (missing)
                    missing->append(m.captured(0));
            } else if (row >= 0) {
                out += formatNumber(table->text(row, column).trimmed(), decimals);
            }
            continue;
        }
        if (name.compare("page", Qt::CaseInsensitive) == 0) {
            out += QString::number(page);
            continue;
        }
        if (name.compare("pages", Qt::CaseInsensitive) == 0) {
            out += QString::number(pages);
            continue;
        }
        QVariant v = lookup(values, name);
        if (v.isValid() && !m.captured(3).isEmpty()) {
            const QVariantList list = v.toList();
            const int index = m.captured(3).toInt();
            v = index >= 1 && index <= list.size() ? list[index - 1] : QVariant();
        }
        if (!v.isValid()) {
            if (missing)
                missing->append(m.captured(0));
            continue;
        }
        out += valueText(v, decimals);
    }
    out += text.mid(last);
    return out;
}

QFont makeFont(const FontStyle &style)
{
    QFont f(style.family);
    f.setPointSizeF(style.size);
    f.setBold(style.bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// Text split at carriage returns / line feeds; a final line break ends the last line instead
// of starting an empty one.
QStringList splitLines(const QString &text)
{
    static const QRegularExpression br(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(br);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<int> graphemeBreaks(const QString &text)
{
    QList<int> out;
    QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, text);
    for (int p = bf.toNextBoundary(); p > 0; p = bf.toNextBoundary())
        out.append(p);
    return out;
}

// Length of the longest prefix (ending on a character boundary) that is at most width wide.
int fittingPrefix(const QString &text, const QList<int> &breaks, const QFontMetricsF &fm, double width)
{
    int lo = 0, hi = int(breaks.size()); // breaks[0..lo) fit
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(text.left(breaks[mid - 1])) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo == 0 ? 0 : breaks[lo - 1];
}

const QString kEllipsis = QStringLiteral("\u2026");

// A line cut to width at a character boundary, its end marked with an ellipsis so that a cut
// text never passes for a whole one.
QString cutLine(const QString &line, const QFontMetricsF &fm, double width)
{
    const QList<int> breaks = graphemeBreaks(line);
    const int n = fittingPrefix(line, breaks, fm, width - fm.horizontalAdvance(kEllipsis));
    return line.left(n) + kEllipsis;
}

QStringList fitLine(const QString &line, const QFontMetricsF &fm, double width, Overflow overflow)
{
    if (fm.horizontalAdvance(line) <= width)
        return {line};
    if (overflow != Overflow::Wrap)
        return {cutLine(line, fm, width)};
    QStringList out;
    QString rest = line;
    while (!rest.isEmpty()) {
        if (fm.horizontalAdvance(rest) <= width) {
            out << rest;
            break;
        }
        const QList<int> breaks = graphemeBreaks(rest);
        int n = fittingPrefix(rest, breaks, fm, width);
        if (n == 0)
            n = breaks.isEmpty() ? int(rest.size()) : breaks.first(); // always progress
        // Latin words break at a blank when there is one in the line.
        const int blank = int(rest.left(n).lastIndexOf(' '));
        if (blank > 0 && n < rest.size() && rest.at(n) != ' ')
            n = blank;
        out << rest.left(n).trimmed();
        rest = rest.mid(n);
        while (rest.startsWith(' '))
            rest.remove(0, 1);
    }
    return out.isEmpty() ? QStringList{QString()} : out;
}

// A score, a rank, a count or a rate ("85.5", "10000", "-3", "12.50%"): cutting one prints
// another number, so such a cell is never cut.
bool isNumberText(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    int digits = 0, dots = 0;
    for (; i < n; ++i) {
        if (t[i].isDigit())
            ++digits;
        else if (t[i] == '.' && dots == 0)
            ++dots;
        else
            break;
    }
    if (i < n && t[i] == '%')
        ++i;
    return digits > 0 && i == n;
}

QStringList fitText(const QString &text, const QFontMetricsF &fm, double width, Overflow overflow)
{
    QStringList out;
    for (const QString &line : splitLines(text))
        out << fitLine(line, fm, width, overflow);
    return out;
}

// Segments of a box-drawing character: up, down, left, right; 1 light, 2 heavy, 3 double.
struct BoxArms {
    char up, down, left, right;
};

bool boxArms(char32_t c, BoxArms *arms)
{
    struct Entry {
        char32_t c;
        const char *udlr;
    };
    static const Entry table[] = {
        {0x2500, "0011"}, {0x2501, "0022"}, {0x2502, "1100"}, {0x2503, "2200"}, {0x250C, "0101"},
        {0x250F, "0202"}, {0x2510, "0110"}, {0x2513, "0220"}, {0x2514, "1001"}, {0x2517, "2002"},
        {0x2518, "1010"}, {0x251B, "2020"}, {0x251C, "1101"}, {0x2523, "2202"}, {0x2524, "1110"},
        {0x252B, "2220"}, {0x252C, "0111"}, {0x2533, "0222"}, {0x2534, "1011"}, {0x253B, "2022"},
        {0x253C, "1111"}, {0x254B, "2222"}, {0x2550, "0033"}, {0x2551, "3300"}, {0x2554, "0303"},
        {0x2557, "0330"}, {0x255A, "3003"}, {0x255D, "3030"}, {0x2560, "3303"}, {0x2563, "3330"},
        {0x2566, "0333"}, {0x2569, "3033"}, {0x256C, "3333"},
    };
    for (const Entry &e : table) {
        if (e.c == c) {
            *arms = {char(e.udlr[0] - '0'), char(e.udlr[1] - '0'), char(e.udlr[2] - '0'),
                     char(e.udlr[3] - '0')};
            return true;
        }
    }
    return false;
}

// Display columns of a character on the mono grid: its GBK width, as the grids are built.
int cellColumns(char32_t c)
{
    return std::clamp(textcodec::byteWidth(QString::fromUcs4(&c, 1)), 1, 2);
}

int monoColumns(const QString &line)
{
    int cols = 0;
    for (char32_t c : line.toUcs4())
        cols += cellColumns(c);
    return cols;
}

// Lines of text fitted to maxCols grid columns, cut or wrapped at character boundaries.
QStringList fitMono(const QString &text, int maxCols, Overflow overflow)
{
    QStringList out;
    for (const QString &line : splitLines(text)) {
        QString cur;
        int cols = 0;
        for (char32_t c : line.toUcs4()) {
            const int w = cellColumns(c);
            if (cols + w > maxCols) {
                if (overflow != Overflow::Wrap) {
                    // Marked as cut: the ellipsis takes two cells, as it takes two bytes.
                    QList<uint> kept = cur.toUcs4();
                    while (!kept.isEmpty() && cols + 2 > maxCols) {
                        cols -= cellColumns(kept.last());
                        kept.removeLast();
                    }
                    cur = QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
                    if (cols + 2 <= maxCols)
                        cur += kEllipsis;
                    break;
                }
                if (cols > 0) {
                    out << cur;
                    cur.clear();
                    cols = 0;
                }
            }
            cur += QString::fromUcs4(&c, 1);
            cols += w;
        }
        out << cur;
    }
    return out;
}

// Texts shaped once per font: a report prints the same scores, codes, headings and grid
// characters again and again, and shaping a text costs more than drawing its glyphs. Drawn text
// is queued while it stays in one font and goes out as one run: the PDF then holds one text
// object, with its graphics state, per stretch of a font instead of one per cell, the glyphs in
// the order they were drawn.
class ShapedTexts {
public:
    explicit ShapedTexts(QPaintDevice *device) : m_device(device) {}

    double advance(const QFont &font, const QString &text) { return get(font, text).advance; }

    // Queues text with its baseline starting at origin, to be drawn in the painter's pen.
    void draw(QPainter *p, const QFont &font, const QString &text, const QPointF &origin)
    {
        // Qt writes each glyph's place as the offset from the one before, in nine significant
        // digits. The glyphs of a text lie on 1/64 of a device unit, so a text starting on that
        // grid too, on the same baseline and not far on, keeps exact offsets and every column of
        // a table lines up exactly, as it does when each cell is a text of its own.
        const QPointF at(std::round(origin.x() * 64) / 64, origin.y());
        if (!m_positions.isEmpty() &&
            (at.y() != m_positions.last().y() || std::abs(at.x() - m_positions.last().x()) >= 500))
            flush(p);
        const Text &t = get(font, text);
        for (int r = t.firstRun; r < t.firstRun + t.runs; ++r) {
            const Run &run = m_runs[size_t(r)];
            if (run.font != m_queuedFont) {
                flush(p);
                m_queuedFont = run.font;
            }
            for (qsizetype g = run.first; g < run.first + run.count; ++g) {
                m_glyphs.append(m_glyphIds[size_t(g)]);
                m_positions.append(m_glyphAt[size_t(g)] + at);
            }
        }
    }

    // Draws what is queued.
    void flush(QPainter *p)
    {
        if (m_glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(m_rawFonts[size_t(m_queuedFont)]);
        run.setGlyphIndexes(m_glyphs);
        run.setPositions(m_positions);
        p->drawGlyphRun(QPointF(), run);
        m_glyphs.clear();
        m_positions.clear();
    }

private:
    // Glyphs of one font, kept in m_glyphIds and m_glyphAt (relative to the start of the
    // baseline): a text is one run or a few (a character from a fallback font).
    struct Run {
        int font = 0; // in m_rawFonts
        qsizetype first = 0;
        int count = 0;
    };
    struct Text {
        double advance = 0;
        int firstRun = 0; // in m_runs
        int runs = 0;
    };

    // Numbers: the characters of scores, ranks, counts and codes.
    static constexpr char kNumberChars[] = "0123456789.-+%";
    static constexpr int kNumberCount = sizeof(kNumberChars) - 1;

    struct FontTexts {
        QHash<QString, Text> texts;
        // Whether number texts are put together from the glyphs of their characters: true when
        // every pair of number characters shapes as the two alone side by side (no kerning,
        // no ligature, one glyph each of one font), so that the result is the shaper's.
        bool composes = false;
        int font = 0;
        quint32 glyph[kNumberCount] = {};
        double advance[kNumberCount] = {};
    };

    int rawFontIndex(const QRawFont &font)
    {
        for (size_t i = 0; i < m_rawFonts.size(); ++i) {
            if (m_rawFonts[i] == font)
                return int(i);
        }
        m_rawFonts.push_back(font);
        return int(m_rawFonts.size() - 1);
    }

    Text shape(const QFont &font, const QString &text)
    {
        Text t;
        t.firstRun = int(m_runs.size());
        QTextLayout layout(text, font, m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e9);
        layout.endLayout();
        if (!line.isValid())
            return t;
        t.advance = line.horizontalAdvance();
        const QPointF baseline(0, line.y() + line.ascent());
        for (const QGlyphRun &glyphRun : layout.glyphRuns()) {
            const QList<quint32> ids = glyphRun.glyphIndexes();
            const QList<QPointF> positions = glyphRun.positions();
            m_runs.push_back({rawFontIndex(glyphRun.rawFont()), qsizetype(m_glyphIds.size()), int(ids.size())});
            for (qsizetype i = 0; i < ids.size(); ++i) {
                m_glyphIds.push_back(ids[i]);
                m_glyphAt.push_back(positions[i] - baseline);
            }
            ++t.runs;
        }
        return t;
    }

    // The glyph and advance of each number character, when the font shapes them alone.
    void learnNumbers(const QFont &font, FontTexts *f)
    {
        const auto single = [&](const Text &t, quint32 *glyph) {
            if (t.runs != 1)
                return false;
            const Run &run = m_runs[size_t(t.firstRun)];
            if (run.count != 1 || m_glyphAt[size_t(run.first)] != QPointF())
                return false;
            *glyph = m_glyphIds[size_t(run.first)];
            f->font = run.font;
            return true;
        };
        for (int i = 0; i < kNumberCount; ++i) {
            const Text t = shape(font, QString(QLatin1Char(kNumberChars[i])));
            const int before = f->font;
            if (!single(t, &f->glyph[i]) || (i > 0 && f->font != before))
                return;
            f->advance[i] = t.advance;
        }
        for (int i = 0; i < kNumberCount; ++i) {
            for (int j = 0; j < kNumberCount; ++j) {
                const Text t = shape(font, QString(QLatin1Char(kNumberChars[i])) + QLatin1Char(kNumberChars[j]));
                if (t.runs != 1 || t.advance != f->advance[i] + f->advance[j])
                    return;
                const Run &run = m_runs[size_t(t.firstRun)];
                const size_t g = size_t(run.first);
                if (run.font != f->font || run.count != 2 || m_glyphIds[g] != f->glyph[i] ||
                    m_glyphIds[g + 1] != f->glyph[j] || m_glyphAt[g] != QPointF() ||
                    m_glyphAt[g + 1] != QPointF(f->advance[i], 0))
                    return;
            }
        }
        f->composes = true;
    }

    // The text put together from its characters' glyphs, or false when it has another character.
    bool compose(const FontTexts &f, const QString &text, Text *t)
    {
        int chars[64];
        if (text.size() > 64)
            return false;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const char16_t c = text[k].unicode();
            const char *at = c > 0 && c < 128 ? std::strchr(kNumberChars, char(c)) : nullptr;
            if (!at)
                return false;
            chars[k] = int(at - kNumberChars);
        }
        t->firstRun = int(m_runs.size());
        t->runs = 1;
        m_runs.push_back({f.font, qsizetype(m_glyphIds.size()), int(text.size())});
        double x = 0;
        for (qsizetype k = 0; k < text.size(); ++k) {
            m_glyphIds.push_back(f.glyph[chars[k]]);
            m_glyphAt.push_back(QPointF(x, 0));
            x += f.advance[chars[k]];
        }
        t->advance = x;
        return true;
    }

    const Text &get(const QFont &font, const QString &text)
    {
        auto fit = m_texts.find(font);
        if (fit == m_texts.end()) {
            fit = m_texts.insert(font, FontTexts());
            learnNumbers(font, &fit.value());
        }
        FontTexts &f = fit.value();
        const auto it = f.texts.constFind(text);
        if (it != f.texts.constEnd())
            return *it;
        Text t;
        if (text.isEmpty() || !f.composes || !compose(f, text, &t))
            t = shape(font, text);
        return *f.texts.insert(text, t);
    }

    QPaintDevice *m_device;
    QHash<QFont, FontTexts> m_texts;
    std::vector<QRawFont> m_rawFonts;
    std::vector<Run> m_runs;
    std::vector<quint32> m_glyphIds;
    std::vector<QPointF> m_glyphAt;
    int m_queuedFont = -1; // of the glyphs queued
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
};

// One line on the grid: each character centred in its cells, box-drawing characters drawn as
// lines that run to the cell edges so that neighbours join.
void paintMonoLine(QPainter *p, ShapedTexts &shaped, const QString &line, const QFont &f, const QFontMetricsF &fm,
                   double cw, double lh, double x0, double top, double pxPerMm)
{
    p->setFont(f);
    const double light = 0.2 * pxPerMm, heavy = 0.45 * pxPerMm, dbl = 0.35 * pxPerMm;
    int col = 0;
    for (char32_t c : line.toUcs4()) {
        const int w = cellColumns(c);
        const double x = x0 + col * cw;
        col += w;
        BoxArms arms;
        if (boxArms(c, &arms)) {
            const QPointF mid(x + w * cw / 2, top + lh / 2);
            const auto arm = [&](char kind, QPointF end, bool vertical) {
                if (!kind)
                    return;
                p->setPen(QPen(Qt::black, kind == 2 ? heavy : light, Qt::SolidLine, Qt::FlatCap));
                if (kind == 3) {
                    const QPointF off = vertical ? QPointF(dbl, 0) : QPointF(0, dbl);
                    p->drawLine(mid - off, end - off);
                    p->drawLine(mid + off, end + off);
                } else {
                    p->drawLine(mid, end);
                }
            };
            arm(arms.up, QPointF(mid.x(), top), true);
            arm(arms.down, QPointF(mid.x(), top + lh), true);
            arm(arms.left, QPointF(x, mid.y()), false);
            arm(arms.right, QPointF(x + w * cw, mid.y()), false);
            continue;
        }
        if (c == U' ')
            continue;
        const QString s = QString::fromUcs4(&c, 1);
        p->setPen(Qt::black);
        shaped.draw(p, f, s, QPointF(x + (w * cw - shaped.advance(f, s)) / 2, top + fm.ascent()));
    }
}

struct Piece {
    enum Kind { Row, Heading, Band };
    Kind kind = Row;
    int item = 0;  // row (for a band, the group's first row), or summary block
    int first = 0; // first line of it on this page
    int count = 0;
    double y = 0;
};

// A cell laid out: its lines, and the font size it needs when it had to shrink to fit.
struct Cell {
    QStringList lines;
    double size = 0; // points; 0 is the row font
    bool bold = false;
};

struct Page {
    bool title = false;
    int firstRow = -1;        // for {=field} in the title, header and footer
    int group = 0;            // the group of its rows, for page numbers counted per group
    QList<QList<Piece>> sets; // headings, group bands and rows per newspaper set
    QList<Piece> summary;
};

// Columns that share a heading above their own: consecutive columns with one spanHeading.
struct Span {
    int first = 0, last = 0;
    QStringList lines;
    bool full = false; // no column of it has a heading of its own: the span takes the full height
};

// The mono grid of one column: the layout's mono font, or a smaller one for wrapEvery.
struct MonoGrid {
    QFont font;
    QFontMetricsF fm;
    double cw;
};

class Document {
public:
    Document(const Layout &l, const RowSource &t, const Values &v, QPaintDevice *d)
        : m_l(l), m_t(t), m_v(v), m_dev(d), m_font(makeFont(l.font)), m_boldFont(boldOf(m_font)),
          m_headFont(makeFont(l.headingFont)), m_titleFont(makeFont(l.titleFont)), m_fm(m_font, d),
          m_boldFm(m_boldFont, d), m_headFm(m_headFont, d), m_titleFm(m_titleFont, d),
          m_monoFont(makeFont(l.monoFont)), m_monoFm(m_monoFont, d), m_bandFont(m_font), m_bandFm(m_fm),
          m_groupFont(makeFont(l.group.font)), m_groupFm(m_groupFont, d), m_shaped(d)
    {
        m_px = d->logicalDpiY() / 25.4;
        m_pageW = d->width();
        m_pageH = d->height();
        m_left = mm(l.margins.left());
        m_top = mm(l.margins.top());
        m_right = m_pageW - mm(l.margins.right());
        m_bottom = m_pageH - mm(l.margins.bottom());
        m_pad = mm(l.cellPadding);
        m_cw = m_monoFm.horizontalAdvance(QLatin1Char('0'));
        setLineHeight();
    }

    bool build(QString *error);
    void paint(QPainter *p, int page) const;
    int pageCount() const { return int(m_pages.size()); }

private:
    // Where pagination stands: the newspaper set being filled on the last page and the height
    // reached in it.
    struct Paging {
        int set = 0;
        double y = 0;
        bool setEmpty = true; // nothing in the set yet: its headings are still to come
        bool rowsInSet = false;
        int contRow = -1;     // the group whose continued band a fresh set starts with, -1 for none
        int groupNo = 0;
        int groupStart = 0;   // first row of the current group
    };

    // The steps of build, in order.
    void chooseColumns();
    void measureColumns();
    bool fitGrids(QString *error);
    bool fitCells(QString *error);
    void layOutGroupBands();
    bool paginate(Paging &pg, QString *error);
    bool placeSummary(Paging &pg, QString *error);
    void numberPages();

    bool startsGroup(int row) const;
    void newPage(Paging &pg, bool first);
    double pageTop() const;
    void add(Paging &pg, const Piece &pc);
    double freshHeads(const Paging &pg) const;
    void headingIfFresh(Paging &pg);
    void nextSet(Paging &pg);
    double nextTop(const Paging &pg) const;
    bool placeBand(Paging &pg, int row, QString *error);
    bool placeRow(Paging &pg, int row, QString *error);
    bool tooSmall(QString *error) const;

    static QFont boldOf(QFont f)
    {
        f.setBold(true);
        return f;
    }
    double mm(double v) const { return v * m_px; }
    void setLineHeight();
    double rowHeight(int lines) const { return lines * m_lh + 2 * m_pad; }
    double bandHeight(int row, bool continued = false) const
    {
        return (continued ? m_contLines : m_bandLines).value(row).size() * m_groupFm.lineSpacing() + 2 * m_pad;
    }
    double pieceBottom(const Piece &pc) const;
    double bodyTop(bool title) const;
    double footerHeight() const { return m_l.footer.isEmpty() ? 0 : m_bandFm.lineSpacing() * 1.5; }
    double bodyBottom() const { return m_bottom - footerHeight(); }
    // Text bands (header, summary) line up with the table; without columns they span the page.
    double bandWidth() const
    {
        return m_cols.isEmpty() ? m_right - m_left : m_l.newspaper * m_setW + (m_l.newspaper - 1) * m_gap;
    }
    QString cellText(int column, int row) const;
    void scaleTableFonts(double factor);
    void layOutHeadings();
    bool fitCell(int column, int row, Cell *cell, QString *error) const;
    double shrunkSize(const QStringList &lines, double width, bool bold) const;
    const QFont &sizedFont(double size, bool bold) const;
    QString columnName(int column) const;
    QStringList blockLines(const Block &b, int page = 0, int pages = 0, int row = -1) const;
    double blockLineHeight(const Block &b) const;
    QFont blockFont(const Block &b) const;
    void paintText(QPainter *p, const QString &text, const QFont &f, const QFontMetricsF &fm, double x,
                   double w, double y, Align a) const;
    void paintHeadingBox(QPainter *p, const QRectF &r, const QStringList &lines) const;
    void paintHeadings(QPainter *p, double x0, double y) const;
    void paintRow(QPainter *p, const Piece &pc, double x0) const;
    void paintMono(QPainter *p, const Block &b, const QStringList &lines, double y) const;
    void paintDrawing(QPainter *p, const Block &b, double y) const;
    int pageNumber(int page) const { return m_pageNo[page]; }
    int pageTotal(int page) const { return m_pageTotal[page]; }

    const Layout &m_l;
    const RowSource &m_t;
    const Values &m_v;
    QPaintDevice *m_dev;
    QFont m_font, m_boldFont, m_headFont, m_titleFont;
    QFontMetricsF m_fm, m_boldFm, m_headFm, m_titleFm;
    QFont m_monoFont;
    QFontMetricsF m_monoFm;
    QFont m_bandFont; // the layout's row font, for the footer when the table itself shrinks
    QFontMetricsF m_bandFm;
    QFont m_groupFont; // of the group bands
    QFontMetricsF m_groupFm;
    mutable QHash<int, QFont> m_sizedFonts; // by size in hundredths of a point, negative for bold
    mutable ShapedTexts m_shaped;
    double m_cw = 1; // one column of the mono grid
    double m_px = 1, m_pageW = 0, m_pageH = 0, m_left = 0, m_top = 0, m_right = 0, m_bottom = 0, m_pad = 0,
           m_lh = 0;
    QList<double> m_colW;
    QList<Column> m_cols; // the layout's columns less those left out as empty
    QList<int> m_colIndex;
    QList<int> m_blankIndex; // the field blankWhen tests, -1 for the cell itself
    int m_groupColumn = -1;
    std::vector<MonoGrid> m_grids;
    double m_setW = 0, m_gap = 0, m_tableLeft = 0;
    double m_headH = 0, m_spanH = 0;
    QList<QStringList> m_headLines;
    QList<int> m_spanOf; // column -> index in m_spans, -1 when it has a heading of its own
    QList<Span> m_spans;
    QList<QList<Cell>> m_cells; // row -> column
    QList<int> m_rowLines;
    QList<bool> m_rowBold;
    QHash<int, QStringList> m_bandLines; // group band lines by the group's first row
    QHash<int, QStringList> m_contLines; // the same for the bands of a continued group
    QList<QStringList> m_summaryLines;
    QList<Page> m_pages;
    QList<int> m_pageNo, m_pageTotal;
};

void Document::setLineHeight()
{
    m_lh = std::max(m_fm.lineSpacing(), m_boldFm.lineSpacing());
    if (std::any_of(m_l.columns.begin(), m_l.columns.end(), [](const Column &c) { return c.mono; }))
        m_lh = std::max(m_lh, m_monoFm.lineSpacing()); // one line height for the whole row
}

double Document::pieceBottom(const Piece &pc) const
{
    switch (pc.kind) {
    case Piece::Heading:
        return pc.y + m_headH;
    case Piece::Band:
        return pc.y + bandHeight(pc.item, pc.first > 0);
    case Piece::Row:
        break;
    }
    return pc.y + rowHeight(pc.count);
}

double Document::bodyTop(bool title) const
{
    double y = m_top;
    if (title && !m_l.title.isEmpty())
        y += m_titleFm.lineSpacing() * 1.4;
    for (const Block &b : m_l.header)
        y += blockLines(b).size() * blockLineHeight(b);
    if (!m_l.header.isEmpty())
        y += m_lh * 0.3;
    return y;
}

QString Document::cellText(int column, int row) const
{
    const Column &c = m_cols[column];
    QString raw;
    if (c.counter)
        raw = QString::number(row + 1);
    else if (c.field.isEmpty() && c.value.isEmpty())
        raw = expandRow(c.text, m_v, 0, 0, &m_t, row, nullptr);
    else if (!c.value.isEmpty())
        raw = valueText(lookup(m_v, c.value), -1);
    else
        raw = m_t.text(row, m_colIndex[column]);
    if (c.blankWhen.isSet() &&
        c.blankWhen.matches(m_blankIndex[column] >= 0 ? m_t.text(row, m_blankIndex[column]) : raw))
        return {};
    if (!c.value.isEmpty())
        return valueText(lookup(m_v, c.value), c.decimals);
    return formatNumber(raw, c.decimals);
}

void Document::scaleTableFonts(double factor)
{
    const auto scaled = [&](QFont *f, double size) {
        f->setPointSizeF(std::max(m_l.minFontSize, size * factor));
    };
    scaled(&m_font, m_l.font.size);
    scaled(&m_boldFont, m_l.font.size);
    scaled(&m_headFont, m_l.headingFont.size);
    scaled(&m_monoFont, m_l.monoFont.size);
    scaled(&m_groupFont, m_l.group.font.size);
    m_fm = QFontMetricsF(m_font, m_dev);
    m_boldFm = QFontMetricsF(m_boldFont, m_dev);
    m_headFm = QFontMetricsF(m_headFont, m_dev);
    m_monoFm = QFontMetricsF(m_monoFont, m_dev);
    m_groupFm = QFontMetricsF(m_groupFont, m_dev);
    m_cw = m_monoFm.horizontalAdvance(QLatin1Char('0'));
    setLineHeight();
}

const QFont &Document::sizedFont(double size, bool bold) const
{
    const int key = int(std::lround(size * 100)) * (bold ? -1 : 1);
    auto it = m_sizedFonts.find(key);
    if (it == m_sizedFonts.end()) {
        QFont f = bold ? m_boldFont : m_font;
        f.setPointSizeF(size);
        it = m_sizedFonts.insert(key, f);
    }
    return it.value();
}

// The largest size, not above the row font, in which every line fits width; 0 when even a
// tiny font would not do.
double Document::shrunkSize(const QStringList &lines, double width, bool bold) const
{
    const QFontMetricsF &rowFm = bold ? m_boldFm : m_fm;
    double widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, rowFm.horizontalAdvance(line));
    if (width <= 0 || widest <= 0)
        return 0;
    double size = std::floor(m_font.pointSizeF() * width / widest * 20) / 20;
    // Glyph advances do not scale exactly with the size; step down until it really fits.
    for (int step = 0; step < 12 && size >= 1; ++step) {
        const QFontMetricsF fm(sizedFont(size, bold), m_dev);
        const bool fits = std::all_of(lines.begin(), lines.end(),
                                      [&](const QString &l) { return fm.horizontalAdvance(l) <= width; });
        if (fits)
            return size;
        size = std::floor(size * 0.97 * 20) / 20;
    }
    return 0;
}

QString Document::columnName(int column) const
{
    const Column &c = m_cols[column];
    return !c.heading.trimmed().isEmpty()     ? c.heading.trimmed()
           : !c.spanHeading.trimmed().isEmpty() ? c.spanHeading.trimmed()
           : !c.field.isEmpty()                 ? c.field
           : !c.value.isEmpty()                 ? c.value
                                                : QString::number(column + 1);
}

bool Document::fitCell(int column, int row, Cell *cell, QString *error) const
{
    const Column &c = m_cols[column];
    const QString text = cellText(column, row);
    const double width = m_colW[column] - 2 * m_pad;
    cell->bold = c.bold || m_rowBold[row];
    if (c.mono) {
        const int cols = c.wrapEvery > 0 ? c.wrapEvery : int(width / m_grids[column].cw);
        cell->lines = fitMono(text, cols, c.wrapEvery > 0 ? Overflow::Wrap : c.overflow);
        return true;
    }
    const QFontMetricsF &fm = cell->bold ? m_boldFm : m_fm;
    const QFont &font = cell->bold ? m_boldFont : m_font;
    cell->lines = splitLines(text);
    bool numberTooWide = false, tooWide = false;
    for (const QString &line : cell->lines) {
        if (m_shaped.advance(font, line) <= width)
            continue;
        tooWide = true;
        numberTooWide = numberTooWide || isNumberText(line);
    }
    if (!tooWide)
        return true;
    // A number never wraps or cuts, a code only wraps where its column says so.
    const bool mustShrink = numberTooWide || (c.whole && c.overflow != Overflow::Wrap);
    if (mustShrink || c.overflow == Overflow::Shrink) {
        const double size = shrunkSize(cell->lines, width, cell->bold);
        if (size >= m_l.minFontSize) {
            cell->size = size;
            return true;
        }
        // Where the column wraps, a value too long for any legible size continues on the next
        // line: every character is still printed.
        if (mustShrink && c.overflow != Overflow::Wrap) {
            *error = QStringLiteral("报表 %1：“%2”列第 %3 行的“%4”在 %5 磅以上的字号中放不下，"
                                    "请加宽此列或改用更大的纸张")
                         .arg(m_l.name, columnName(column))
                         .arg(row + 1)
                         .arg(text.trimmed())
                         .arg(m_l.minFontSize);
            return false;
        }
    }
    QStringList out;
    for (const QString &line : cell->lines)
        out << fitLine(line, fm, width, c.overflow == Overflow::Wrap ? Overflow::Wrap : Overflow::Cut);
    cell->lines = out;
    return true;
}

QFont Document::blockFont(const Block &b) const
{
    QFont f = makeFont(b.font);
    if (b.mono.isEmpty() || !b.fit)
        return f;
    int maxCols = 0;
    for (const QString &line : blockLines(b))
        maxCols = std::max(maxCols, monoColumns(line));
    const double width = maxCols * QFontMetricsF(f, m_dev).horizontalAdvance(QLatin1Char('0'));
    if (width > m_right - m_left)
        f.setPointSizeF(std::max(1.0, b.font.size * (m_right - m_left) / width * 0.99));
    return f;
}

double Document::blockLineHeight(const Block &b) const
{
    // A drawing is one line as tall as it is, never taller than a page's body.
    if (!b.drawing.isEmpty())
        return std::min(mm(b.height), std::max(m_lh, bodyBottom() - bodyTop(m_l.titleEveryPage) - m_lh));
    return QFontMetricsF(blockFont(b), m_dev).lineSpacing();
}

QStringList Document::blockLines(const Block &b, int page, int pages, int row) const
{
    if (!b.drawing.isEmpty())
        return {QString()};
    if (!b.mono.isEmpty())
        return splitLines(valueText(lookup(m_v, b.mono), -1));
    const QFontMetricsF fm(makeFont(b.font), m_dev);
    return fitText(expandRow(b.text, m_v, page, pages, &m_t, row, nullptr), fm, bandWidth(), Overflow::Wrap);
}

// Headings in one or two tiers: a span heading over the headings of its columns, the columns
// outside any span taking both tiers.
void Document::layOutHeadings()
{
    const int n = int(m_cols.size());
    const int row0 = m_t.rowCount() ? 0 : -1;
    const double hl = m_headFm.lineSpacing();
    m_spanOf = QList<int>(n, -1);
    for (int i = 0; i < n; ++i) {
        const QString span = m_cols[i].spanHeading;
        if (span.isEmpty())
            continue;
        if (i > 0 && m_spanOf[i - 1] >= 0 && m_cols[i - 1].spanHeading == span) {
            m_spanOf[i] = m_spanOf[i - 1];
            m_spans.last().last = i;
        } else {
            m_spanOf[i] = int(m_spans.size());
            m_spans.append({i, i, {}, true});
        }
    }
    for (int i = 0; i < n; ++i) {
        m_headLines.append(fitText(expandRow(m_cols[i].heading, m_v, 0, 0, &m_t, row0, nullptr), m_headFm,
                                   m_colW[i] - 2 * m_pad, Overflow::Wrap));
        if (m_spanOf[i] >= 0 && !m_cols[i].heading.trimmed().isEmpty())
            m_spans[m_spanOf[i]].full = false;
    }
    int spanLines = 0, subLines = 0, fullLines = 0;
    for (Span &s : m_spans) {
        double w = 0;
        for (int i = s.first; i <= s.last; ++i)
            w += m_colW[i];
        s.lines = fitText(expandRow(m_cols[s.first].spanHeading, m_v, 0, 0, &m_t, row0, nullptr), m_headFm,
                          w - 2 * m_pad, Overflow::Wrap);
        if (s.full)
            fullLines = std::max(fullLines, int(s.lines.size()));
        else
            spanLines = std::max(spanLines, int(s.lines.size()));
    }
    for (int i = 0; i < n; ++i) {
        const int lines = int(m_headLines[i].size());
        if (m_spanOf[i] < 0)
            fullLines = std::max(fullLines, lines);
        else if (!m_spans[m_spanOf[i]].full)
            subLines = std::max(subLines, lines);
    }
    if (!m_l.headings || n == 0)
        return;
    m_spanH = spanLines > 0 ? spanLines * hl + 2 * m_pad : 0;
    const double tiers = m_spanH + (spanLines > 0 ? subLines * hl + 2 * m_pad : 0);
    m_headH = std::max(tiers, fullLines * hl + 2 * m_pad);
}

bool Document::build(QString *error)
{
    chooseColumns();
    measureColumns();
    if (!fitGrids(error))
        return false;
    layOutHeadings();
    if (!fitCells(error))
        return false;
    layOutGroupBands();
    Paging pg;
    if (!paginate(pg, error) || !placeSummary(pg, error))
        return false;
    numberPages();
    return true;
}

void Document::chooseColumns()
{
    m_cols = m_l.columns;
    for (const Column &c : m_cols) {
        m_colIndex.append(c.field.isEmpty() ? -1 : m_t.columnIndex(c.field));
        m_blankIndex.append(c.blankWhen.field.isEmpty() ? -1 : m_t.columnIndex(c.blankWhen.field));
    }
    const int boldColumn = m_l.boldWhen.field.isEmpty() ? -1 : m_t.columnIndex(m_l.boldWhen.field);
    for (int r = 0; r < m_t.rowCount(); ++r)
        m_rowBold.append(boldColumn >= 0 && m_l.boldWhen.matches(m_t.text(r, boldColumn)));
    // Columns that may be left out go when every cell is blank, and their heading too unless
    // the cells alone decide (section columns with fixed headings); the others share their room.
    for (int i = int(m_cols.size()) - 1; i >= 0; --i) {
        if (!m_cols[i].hideWhenEmpty)
            continue;
        bool empty = m_cols[i].hideByCells ||
                     expandRow(m_cols[i].heading, m_v, 0, 0, &m_t, m_t.rowCount() ? 0 : -1, nullptr).trimmed().isEmpty();
        for (int r = 0; empty && r < m_t.rowCount(); ++r)
            empty = cellText(i, r).trimmed().isEmpty();
        if (empty) {
            m_cols.removeAt(i);
            m_colIndex.removeAt(i);
            m_blankIndex.removeAt(i);
        }
    }
    m_groupColumn = m_l.group.field.isEmpty() ? -1 : m_t.columnIndex(m_l.group.field);
}

// Column widths: fixed ones as given, the rest share what is left; all shrink together when the
// set would not fit its share of the page.
void Document::measureColumns()
{
    m_gap = m_l.newspaper > 1 ? mm(m_l.newspaperGap) : 0;
    const double avail = (m_right - m_left - (m_l.newspaper - 1) * m_gap) / m_l.newspaper;
    double fixed = 0;
    int autos = 0;
    for (const Column &c : m_cols) {
        fixed += mm(c.width);
        autos += c.width <= 0;
    }
    const double autoW = autos ? std::max((avail - fixed) / autos, mm(10)) : 0;
    double total = 0;
    for (const Column &c : m_cols) {
        m_colW.append(c.width > 0 ? mm(c.width) : autoW);
        total += m_colW.last();
    }
    if (total > avail && total > 0) {
        const double factor = avail / total;
        for (double &w : m_colW)
            w *= factor;
        total = avail;
        // Narrower columns take a smaller font with them, so the table keeps its proportions.
        scaleTableFonts(factor);
    }
    m_setW = total;
    // A table narrower than the paper sits in the middle, under the title.
    m_tableLeft =
        m_cols.isEmpty()
            ? m_left
            : m_left +
                  std::max(0.0, (m_right - m_left - m_l.newspaper * total - (m_l.newspaper - 1) * m_gap) / 2);
}

// A mono column that breaks every N cells takes a font in which N cells fill its width.
bool Document::fitGrids(QString *error)
{
    for (int i = 0; i < m_cols.size(); ++i) {
        MonoGrid g{m_monoFont, m_monoFm, m_cw};
        const double width = m_colW[i] - 2 * m_pad;
        if (m_cols[i].wrapEvery > 0 && m_cols[i].wrapEvery * g.cw > width) {
            double size = m_monoFont.pointSizeF() * width / (m_cols[i].wrapEvery * g.cw);
            for (int step = 0; step < 12; ++step) {
                g.font.setPointSizeF(std::floor(size * 20) / 20);
                g.fm = QFontMetricsF(g.font, m_dev);
                g.cw = g.fm.horizontalAdvance(QLatin1Char('0'));
                if (m_cols[i].wrapEvery * g.cw <= width)
                    break;
                size *= 0.97;
            }
            if (g.font.pointSizeF() < m_l.minFontSize || m_cols[i].wrapEvery * g.cw > width) {
                *error = QStringLiteral("报表 %1：“%2”列放不下每行 %3 个字符（%4 磅以上），请加宽此列")
                             .arg(m_l.name, columnName(i))
                             .arg(m_cols[i].wrapEvery)
                             .arg(m_l.minFontSize);
                return false;
            }
        }
        m_grids.push_back(g);
    }
    return true;
}

bool Document::fitCells(QString *error)
{
    const int rows = m_t.rowCount(), n = int(m_cols.size());
    m_cells.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QList<Cell> cells(n);
        int lines = 1;
        for (int i = 0; i < n; ++i) {
            if (!fitCell(i, r, &cells[i], error))
                return false;
            lines = std::max(lines, int(cells[i].lines.size()));
        }
        m_cells.append(cells);
        m_rowLines.append(lines);
    }
    return true;
}

bool Document::startsGroup(int row) const
{
    return m_groupColumn >= 0 &&
           (row == 0 || m_t.text(row, m_groupColumn).trimmed() != m_t.text(row - 1, m_groupColumn).trimmed());
}

void Document::layOutGroupBands()
{
    for (int r = 0; r < m_t.rowCount(); ++r) {
        if (!startsGroup(r))
            continue;
        const auto lines = [&](const QString &text) {
            return fitText(expandRow(text, m_v, 0, 0, &m_t, r, nullptr), m_groupFm, m_setW - 2 * m_pad,
                           Overflow::Wrap);
        };
        if (!m_l.group.header.isEmpty())
            m_bandLines.insert(r, lines(m_l.group.header));
        if (!m_l.group.continued.isEmpty())
            m_contLines.insert(r, lines(m_l.group.continued));
    }
}

void Document::newPage(Paging &pg, bool first)
{
    Page p;
    p.title = first || m_l.titleEveryPage;
    p.group = pg.groupNo;
    p.sets.resize(m_l.newspaper);
    m_pages.append(p);
    pg.set = 0;
    pg.y = pageTop();
    pg.setEmpty = true;
    pg.rowsInSet = false;
}

bool Document::tooSmall(QString *error) const
{
    *error = QStringLiteral("报表 %1：纸张上放不下一行").arg(m_l.name);
    return false;
}

double Document::pageTop() const
{
    return bodyTop(m_pages.last().title);
}

void Document::add(Paging &pg, const Piece &pc)
{
    Page &page = m_pages.last();
    if (page.firstRow < 0 && pc.kind != Piece::Heading)
        page.firstRow = pc.item;
    page.sets[pg.set].append(pc);
    pg.setEmpty = false;
}

// The space a fresh set needs above its rows: the continued band and the headings.
double Document::freshHeads(const Paging &pg) const
{
    return (pg.contRow >= 0 ? bandHeight(pg.contRow, true) : 0) + m_headH;
}

void Document::headingIfFresh(Paging &pg)
{
    if (pg.setEmpty && pg.contRow >= 0) {
        add(pg, {Piece::Band, pg.contRow, 1, 0, pg.y});
        pg.y += bandHeight(pg.contRow, true);
        pg.setEmpty = true; // the headings still follow
    }
    if (pg.setEmpty && m_headH > 0) {
        add(pg, {Piece::Heading, 0, 0, 0, pg.y});
        pg.y += m_headH;
    }
}

void Document::nextSet(Paging &pg)
{
    if (pg.set + 1 == m_l.newspaper) {
        newPage(pg, false);
        return;
    }
    ++pg.set;
    pg.y = pageTop();
    pg.setEmpty = true;
    pg.rowsInSet = false;
}

// Top of the rows of the next set, headings included.
double Document::nextTop(const Paging &pg) const
{
    return (pg.set + 1 < m_l.newspaper ? pageTop() : bodyTop(m_l.titleEveryPage)) + freshHeads(pg);
}

// A group band stays with its first row (with the whole row where a fresh set holds it).
bool Document::placeBand(Paging &pg, int r, QString *error)
{
    const double bandH = bandHeight(r);
    const double firstRow =
        rowHeight(nextTop(pg) + bandH + rowHeight(m_rowLines[r]) <= bodyBottom() ? m_rowLines[r] : 1);
    const auto need = [&](bool fresh) {
        return bandH + ((fresh || m_l.group.repeatHeadings) ? m_headH : 0) + firstRow;
    };
    if (!pg.setEmpty && pg.y + need(false) > bodyBottom())
        nextSet(pg);
    if (pg.y + need(pg.setEmpty) > bodyBottom())
        return tooSmall(error);
    const bool fresh = pg.setEmpty;
    add(pg, {Piece::Band, r, 0, 0, pg.y});
    pg.y += bandH;
    if ((fresh || m_l.group.repeatHeadings) && m_headH > 0) {
        add(pg, {Piece::Heading, 0, 0, 0, pg.y});
        pg.y += m_headH;
    }
    return true;
}

// A row goes whole into the set, or whole into the next one, or, taller than a whole page,
// split between its lines.
bool Document::placeRow(Paging &pg, int r, QString *error)
{
    int first = 0;
    const int lines = m_rowLines[r];
    while (first < lines) {
        pg.contRow = (r != pg.groupStart || first > 0) && m_contLines.contains(pg.groupStart) ? pg.groupStart : -1;
        const int rest = lines - first;
        const double heads = pg.setEmpty ? freshHeads(pg) : 0;
        if (pg.y + heads + rowHeight(rest) <= bodyBottom()) {
            headingIfFresh(pg);
            add(pg, {Piece::Row, r, first, rest, pg.y});
            pg.y += rowHeight(rest);
            pg.rowsInSet = true;
            break;
        }
        if (pg.rowsInSet && nextTop(pg) + rowHeight(rest) <= bodyBottom()) {
            nextSet(pg);
            continue;
        }
        const int fit = int(std::floor((bodyBottom() - pg.y - heads - 2 * m_pad) / m_lh));
        if (fit < 1) {
            if (!pg.rowsInSet)
                return tooSmall(error);
            nextSet(pg);
            continue;
        }
        headingIfFresh(pg);
        add(pg, {Piece::Row, r, first, fit, pg.y});
        first += fit;
        nextSet(pg);
    }
    return true;
}

bool Document::paginate(Paging &pg, QString *error)
{
    newPage(pg, true);
    const int rows = m_t.rowCount();
    for (int r = 0; r < rows; ++r) {
        const bool starts = startsGroup(r);
        if (starts)
            pg.groupStart = r;
        pg.contRow = -1;
        if (starts && r > 0) {
            ++pg.groupNo;
            if (m_l.group.newPage)
                newPage(pg, true); // a fresh page that carries the title like the first one
        }
        if (m_bandLines.contains(r) && !placeBand(pg, r, error))
            return false;
        if (!placeRow(pg, r, error))
            return false;
    }
    if (rows == 0)
        headingIfFresh(pg); // an empty table still shows what it would hold
    return true;
}

// The summary runs across the full width below the last rows, on further pages when it must.
bool Document::placeSummary(Paging &pg, QString *error)
{
    double summaryY = pageTop();
    for (const auto &s : m_pages.last().sets) {
        if (!s.isEmpty())
            summaryY = std::max(summaryY, pieceBottom(s.last()));
    }
    double y = summaryY + (m_l.summary.isEmpty() ? 0 : m_lh * 0.5);
    for (int b = 0; b < m_l.summary.size(); ++b) {
        const QStringList lines = blockLines(m_l.summary[b], 0, 0, m_t.rowCount() > 0 ? 0 : -1);
        m_summaryLines.append(lines);
        const double lh = blockLineHeight(m_l.summary[b]);
        int first = 0;
        while (first < lines.size()) {
            const int rest = int(lines.size()) - first;
            const double freshTop = bodyTop(m_l.titleEveryPage);
            if (y + rest * lh <= bodyBottom()) {
                m_pages.last().summary.append({Piece::Row, b, first, rest, y});
                y += rest * lh;
                break;
            }
            if (y > freshTop && freshTop + rest * lh <= bodyBottom()) {
                newPage(pg, false);
                y = freshTop;
                continue;
            }
            const int fit = int(std::floor((bodyBottom() - y) / lh));
            if (fit < 1) {
                if (y <= freshTop)
                    return tooSmall(error);
                newPage(pg, false);
                y = freshTop;
                continue;
            }
            m_pages.last().summary.append({Piece::Row, b, first, fit, y});
            first += fit;
            newPage(pg, false);
            y = freshTop;
        }
    }
    return true;
}

// Page numbers: through the document, or from 1 in each group.
void Document::numberPages()
{
    const int pages = int(m_pages.size());
    for (int i = 0; i < pages; ++i) {
        if (!m_l.group.pagesPerGroup) {
            m_pageNo.append(i + 1);
            m_pageTotal.append(pages);
            continue;
        }
        const bool first = i == 0 || m_pages[i - 1].group != m_pages[i].group;
        m_pageNo.append(first ? 1 : m_pageNo.last() + 1);
        m_pageTotal.append(0);
    }
    for (int i = pages - 1; i >= 0; --i) {
        if (m_pageTotal[i] == 0)
            m_pageTotal[i] = i + 1 < pages && m_pages[i + 1].group == m_pages[i].group ? m_pageTotal[i + 1]
                                                                                   : m_pageNo[i];
    }
}

void Document::paintText(QPainter *p, const QString &text, const QFont &f, const QFontMetricsF &fm, double x,
                         double w, double y, Align a) const
{
    double tx = x;
    if (a != Align::Left) {
        const double tw = m_shaped.advance(f, text);
        tx = a == Align::Right ? x + w - tw : x + (w - tw) / 2;
    }
    m_shaped.draw(p, f, text, QPointF(tx, y + fm.ascent()));
}

void Document::paintDrawing(QPainter *p, const Block &b, double y) const
{
    const QVariant v = lookup(m_v, b.drawing);
    if (!v.canConvert<Drawing>())
        return;
    const Drawing draw = v.value<Drawing>();
    if (!draw)
        return;
    m_shaped.flush(p); // the text before it stays under it
    p->save();
    draw(p, QRectF(m_tableLeft, y, bandWidth(), blockLineHeight(b)));
    p->restore();
}

void Document::paintMono(QPainter *p, const Block &b, const QStringList &lines, double y) const
{
    const QFont f = blockFont(b);
    const QFontMetricsF fm(f, m_dev);
    const double cw = fm.horizontalAdvance(QLatin1Char('0'));
    const double lh = fm.lineSpacing();
    int maxCols = 0;
    for (const QString &line : lines)
        maxCols = std::max(maxCols, monoColumns(line));
    double x0 = m_tableLeft;
    if (b.align == Align::Center)
        x0 = m_tableLeft + (bandWidth() - maxCols * cw) / 2;
    else if (b.align == Align::Right)
        x0 = m_tableLeft + bandWidth() - maxCols * cw;
    x0 = std::max(m_left, std::min(x0, m_right - maxCols * cw)); // a wide grid uses the whole page
    for (int i = 0; i < lines.size(); ++i)
        paintMonoLine(p, m_shaped, lines[i], f, fm, cw, lh, x0, y + i * lh, m_px);
}

// A heading cell: its border and its lines, centred both ways.
void Document::paintHeadingBox(QPainter *p, const QRectF &r, const QStringList &lines) const
{
    if (m_l.gridLines) {
        p->setPen(QPen(Qt::black, mm(0.2)));
        p->drawRect(r);
    }
    p->setPen(Qt::black);
    const double lh = m_headFm.lineSpacing();
    const double top = r.top() + std::max(m_pad, (r.height() - lines.size() * lh) / 2);
    for (int k = 0; k < lines.size(); ++k)
        paintText(p, lines[k], m_headFont, m_headFm, r.left() + m_pad, r.width() - 2 * m_pad, top + k * lh,
                  Align::Center);
}

void Document::paintHeadings(QPainter *p, double x0, double y) const
{
    double x = x0;
    for (int i = 0; i < m_cols.size(); ++i) {
        const int s = m_spanOf[i];
        if (s < 0) {
            paintHeadingBox(p, QRectF(x, y, m_colW[i], m_headH), m_headLines[i]);
        } else {
            const Span &span = m_spans[s];
            if (span.first == i) {
                double w = 0;
                for (int k = span.first; k <= span.last; ++k)
                    w += m_colW[k];
                paintHeadingBox(p, QRectF(x, y, w, span.full ? m_headH : m_spanH), span.lines);
            }
            if (!span.full)
                paintHeadingBox(p, QRectF(x, y + m_spanH, m_colW[i], m_headH - m_spanH), m_headLines[i]);
        }
        x += m_colW[i];
    }
}

void Document::paintRow(QPainter *p, const Piece &pc, double x0) const
{
    const double h = rowHeight(pc.count);
    if (m_l.gridLines) {
        // The row's borders in one path, so the pen changes once a row rather than twice a cell.
        QList<QRectF> boxes;
        double x = x0;
        for (int i = 0; i < m_cols.size(); ++i) {
            boxes.append(QRectF(x, pc.y, m_colW[i], h));
            x += m_colW[i];
        }
        p->setPen(QPen(Qt::black, mm(0.2)));
        p->drawRects(boxes);
    }
    p->setPen(Qt::black);
    double x = x0;
    for (int i = 0; i < m_cols.size(); ++i) {
        const Cell &cell = m_cells[pc.item][i];
        const QStringList &lines = cell.lines;
        const Column &c = m_cols[i];
        // The key cell starts again on the continued part of a row split over pages.
        const int from = c.key ? 0 : pc.first;
        const QFont &rowFont = cell.bold ? m_boldFont : m_font;
        const QFontMetricsF &rowFm = cell.bold ? m_boldFm : m_fm;
        for (int k = 0; k < pc.count; ++k) {
            const int li = from + k;
            if (li >= lines.size() || lines[li].isEmpty())
                continue;
            const double ly = pc.y + m_pad + k * m_lh;
            if (c.mono) {
                const MonoGrid &g = m_grids[i];
                const double spare = m_colW[i] - 2 * m_pad - monoColumns(lines[li]) * g.cw;
                const double lx = x + m_pad +
                                  (c.align == Align::Right    ? spare
                                   : c.align == Align::Center ? spare / 2
                                                              : 0);
                paintMonoLine(p, m_shaped, lines[li], g.font, g.fm, g.cw, m_lh, lx, ly, m_px);
            } else if (cell.size > 0) {
                // On the baseline of the row, in the smaller font it needs.
                const QFont &f = sizedFont(cell.size, cell.bold);
                const QFontMetricsF fm(f, m_dev);
                paintText(p, lines[li], f, fm, x + m_pad, m_colW[i] - 2 * m_pad, ly + rowFm.ascent() - fm.ascent(),
                          c.align);
            } else {
                paintText(p, lines[li], rowFont, rowFm, x + m_pad, m_colW[i] - 2 * m_pad, ly, c.align);
            }
        }
        x += m_colW[i];
    }
}

void Document::paint(QPainter *p, int pageNo) const
{
    const Page &page = m_pages[pageNo];
    const int number = pageNumber(pageNo), pages = pageTotal(pageNo);
    // A page that holds only the summary takes its {=field} values from the last row.
    const int row = page.firstRow >= 0 ? page.firstRow : m_t.rowCount() - 1;
    p->setPen(Qt::black);
    double y = m_top;
    if (page.title && !m_l.title.isEmpty()) {
        paintText(p, expandRow(m_l.title, m_v, number, pages, &m_t, row, nullptr), m_titleFont, m_titleFm, m_left,
                  m_right - m_left, y, m_l.titleAlign);
        y += m_titleFm.lineSpacing() * 1.4;
    }
    for (const Block &b : m_l.header) {
        const QStringList lines = blockLines(b, number, pages, row);
        const double lh = blockLineHeight(b);
        if (!b.drawing.isEmpty()) {
            paintDrawing(p, b, y);
        } else if (!b.mono.isEmpty()) {
            paintMono(p, b, lines, y);
        } else {
            const QFont f = makeFont(b.font);
            const QFontMetricsF fm(f, m_dev);
            for (int i = 0; i < lines.size(); ++i)
                paintText(p, lines[i], f, fm, m_tableLeft, bandWidth(), y + i * lh, b.align);
        }
        y += lines.size() * lh;
    }

    for (int s = 0; s < page.sets.size(); ++s) {
        const double sx = m_tableLeft + s * (m_setW + m_gap);
        for (const Piece &pc : page.sets[s]) {
            switch (pc.kind) {
            case Piece::Heading:
                paintHeadings(p, sx, pc.y);
                break;
            case Piece::Band: {
                const QStringList &lines = (pc.first > 0 ? m_contLines : m_bandLines)[pc.item];
                p->setPen(Qt::black);
                for (int k = 0; k < lines.size(); ++k)
                    paintText(p, lines[k], m_groupFont, m_groupFm, sx + m_pad, m_setW - 2 * m_pad,
                              pc.y + m_pad + k * m_groupFm.lineSpacing(), m_l.group.align);
                break;
            }
            case Piece::Row:
                paintRow(p, pc, sx);
                break;
            }
        }
    }

    p->setPen(Qt::black);
    for (const Piece &pc : page.summary) {
        const Block &b = m_l.summary[pc.item];
        const QStringList lines = m_summaryLines[pc.item].mid(pc.first, pc.count);
        if (!b.drawing.isEmpty()) {
            paintDrawing(p, b, pc.y);
            continue;
        }
        if (!b.mono.isEmpty()) {
            paintMono(p, b, lines, pc.y);
            continue;
        }
        const QFont f = makeFont(b.font);
        const QFontMetricsF fm(f, m_dev);
        for (int i = 0; i < lines.size(); ++i)
            paintText(p, lines[i], f, fm, m_tableLeft, bandWidth(), pc.y + i * fm.lineSpacing(), b.align);
    }

    if (!m_l.footer.isEmpty())
        paintText(p, expandRow(m_l.footer, m_v, number, pages, &m_t, row, nullptr), m_bandFont, m_bandFm, m_left,
                  m_right - m_left, m_bottom - m_bandFm.lineSpacing(), m_l.footerAlign);
    p->setPen(Qt::black);
    m_shaped.flush(p);
}

} // namespace

QString expandTemplate(const QString &text, const Values &values, int page, int pages, QStringList *missing)
{
    return expandRow(text, values, page, pages, nullptr, -1, missing);
}

Inputs usedInputs(const Layout &layout)
{
    Inputs in;
    const auto field = [&](const QString &name) {
        if (!name.isEmpty() && !in.fields.contains(name, Qt::CaseInsensitive))
            in.fields << name;
    };
    const auto value = [&](const QString &name) {
        if (!name.isEmpty() && !in.values.contains(name, Qt::CaseInsensitive))
            in.values << name;
    };
    const auto scan = [&](const QString &text) {
        for (auto it = placeholder().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString name = m.captured(2);
            if (!m.captured(1).isEmpty()) {
                field(name);
                continue;
            }
            if (name.compare("page", Qt::CaseInsensitive) == 0 || name.compare("pages", Qt::CaseInsensitive) == 0)
                continue;
            value(name);
            if (!m.captured(3).isEmpty())
                in.arrays[name] = std::max(in.arrays.value(name), m.captured(3).toInt());
        }
    };
    field(layout.group.field);
    scan(layout.group.header);
    field(layout.boldWhen.field);
    for (const Column &c : layout.columns) {
        field(c.field);
        value(c.value);
        field(c.blankWhen.field);
        if (c.field.isEmpty() && c.value.isEmpty() && !c.counter)
            scan(c.text);
        scan(c.heading);
        scan(c.spanHeading);
    }
    scan(layout.title);
    scan(layout.footer);
    for (const QList<Block> *band : {&layout.header, &layout.summary}) {
        for (const Block &b : *band) {
            if (!b.mono.isEmpty() && !in.monoValues.contains(b.mono, Qt::CaseInsensitive))
                in.monoValues << b.mono;
            value(b.drawing);
            scan(b.text);
        }
    }
    return in;
}

bool checkInputs(const Layout &layout, const RowSource &table, const Values &values, QString *error)
{
    const Inputs in = usedInputs(layout);
    QStringList fields, missing;
    for (const QString &f : in.fields) {
        if (table.columnIndex(f) < 0)
            fields << f;
    }
    for (const QString &v : in.values + in.monoValues) {
        const QVariant value = lookup(values, v);
        if (!value.isValid())
            missing << v;
        else if (in.arrays.contains(v) && value.toList().size() < in.arrays.value(v))
            missing << QStringLiteral("%1[%2]").arg(v).arg(in.arrays.value(v));
    }
    if (!fields.isEmpty()) {
        *error = QStringLiteral("报表 %1 所用的字段 %2 在当前表中不存在").arg(layout.name, fields.join("、"));
        return false;
    }
    if (!missing.isEmpty()) {
        *error = QStringLiteral("报表 %1 所用的变量 %2 没有给出").arg(layout.name, missing.join("、"));
        return false;
    }
    return true;
}

void preparePage(const Layout &layout, QPagedPaintDevice *device)
{
    device->setPageLayout(QPageLayout(layout.pageSize, layout.orientation, QMarginsF(0, 0, 0, 0)));
}

bool measureDocument(const Layout &layout, const RowSource &table, const Values &values,
                     QPagedPaintDevice *device, int *pages, QString *error)
{
    Document doc(layout, table, values, device);
    if (!doc.build(error))
        return false;
    if (pages)
        *pages = doc.pageCount();
    return true;
}

bool paintDocument(const Layout &layout, const RowSource &table, const Values &values,
                   QPagedPaintDevice *device, QPainter *painter, int copies, int *pages, QString *error)
{
    Document doc(layout, table, values, device);
    if (!doc.build(error))
        return false;
    if (pages)
        *pages = doc.pageCount();
    // Without a painter the output starts only now, after the layout succeeded, so a failed
    // layout leaves no print job or file behind.
    QPainter own;
    if (!painter) {
        if (!own.begin(device)) {
            *error = QStringLiteral("报表 %1：无法开始输出").arg(layout.name);
            return false;
        }
        painter = &own;
    }
    for (int c = 0; c < copies; ++c) {
        for (int p = 0; p < doc.pageCount(); ++p) {
            if (c > 0 || p > 0) {
                if (!device->newPage()) {
                    *error = QStringLiteral("报表 %1：无法开始新的一页").arg(layout.name);
                    return false;
                }
            }
            doc.paint(painter, p);
        }
    }
    return true;
}

} // namespace report
