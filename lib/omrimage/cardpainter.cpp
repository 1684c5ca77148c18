/*
 * Lays out an answer card in millimetres and paints it, marks included, through whatever QPainter
 * it is given. The small geometry helpers turn a row and channel into a box on the page, and text
 * and bars are placed from those boxes or at fixed spots. paintCard does all the drawing;
 * renderCard and writeBlankCardsPdf only prepare a device and scale its painter to one unit per
 * millimetre first. marksOfRaw goes the other way about, turning a string of read characters into
 * the ink that paintCard fills in.
 */
#include "omrimage/cardpainter.h"

#include "omrlink/omrtables.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace omrimage {

namespace {

// Boxes and their characters: light enough to tell from a mark.
const QColor kPrint(150, 150, 150);
const QColor kPrintChar(185, 185, 185);

// Channels count from 1, outward from the track. The distance is taken from the track's edge of
// the page and mirrored when trackSide is not 'L': with trackX 5, offset 10 and pitch 5, channel 3
// lies at 25 mm, or at 185 mm on a mirrored card.
double channelX(const Geometry &g, int channel)
{
    const double x = g.trackX + g.offset + (channel - 1) * g.pitch;
    return g.trackSide == 'L' ? x : kPageWidthMm - x;
}

double trackX(const Geometry &g)
{
    return g.trackSide == 'L' ? g.trackX : kPageWidthMm - g.trackX;
}

// Row 1 sits at firstRowY; row 0 is valid too and falls one pitch above it, where paintCard puts
// the format flags.
double rowY(const Geometry &g, int row)
{
    return g.firstRowY + (row - 1) * g.rowPitch;
}

QRectF box(const Geometry &g, int row, int channel)
{
    return QRectF(channelX(g, channel) - g.markWidth / 2, rowY(g, row) - g.markHeight / 2, g.markWidth, g.markHeight);
}

// Font pixel sizes are whole numbers, too coarse in millimetres, so the text is drawn in tenths:
// 2.4 mm becomes size 24 under a 0.1 scale, and the rectangle grows tenfold to match. The save and
// restore keep the caller's scale, font and pen.
void text(QPainter &p, const QRectF &r, const QString &s, double sizeMm, int flags = Qt::AlignCenter,
          const QColor &colour = Qt::black)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(std::max(1, int(sizeMm * 10)));
    p.save();
    p.scale(0.1, 0.1);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRectF(r.x() * 10, r.y() * 10, r.width() * 10, r.height() * 10), flags, s);
    p.restore();
}

void barcode(QPainter &p, const QByteArray &digits, const QRectF &area)
{
    // Code set C packs digits in pairs, so an odd count gets a leading zero: 123 is encoded as
    // 0123, while the caption below still shows 123.
    QByteArray d = digits;
    if (d.size() % 2)
        d.prepend('0');
    const std::vector<int> symbols = omr::code128CSymbols(d.constData(), int(d.size()));
    int modules = 20; // quiet zones
    for (int v : symbols)
        for (uint8_t w : omr::code128Widths(v))
            modules += w;
    // A module is at most 0.42 mm wide and shrinks when the symbol would not fit: 200 modules in
    // an 80 mm area give 0.4 mm. The whole is centred, and x starts ten modules in, past the left
    // quiet zone.
    const double m = std::min(0.42, area.width() / modules);
    double x = area.x() + (area.width() - modules * m) / 2 + 10 * m;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int v : symbols) {
        // Each symbol starts with a bar, and its widths then alternate between bar and space.
        bool bar = true;
        for (uint8_t w : omr::code128Widths(v)) {
            if (bar)
                p.drawRect(QRectF(x, area.y(), w * m, area.height() - 3));
            x += w * m;
            bar = !bar;
        }
    }
    text(p, QRectF(area.x(), area.bottom() - 3, area.width(), 3), QString::fromLatin1(digits), 2.4);
}

} // namespace

std::vector<InkMark> marksOfRaw(const CardFormat &format, const QByteArray &raw, double ink)
{
    std::vector<InkMark> out;
    // The letter gives the format index, 'A' being 0; empty input becomes -1, to be turned away by
    // isDefined.
    const int f = raw.isEmpty() ? -1 : raw[0] - 'A';
    if (!format.isDefined(f))
        return out;
    const auto &positions = format.positions[size_t(f)];
    // Position k takes character k + 1, since the letter comes first. A short string leaves the
    // later positions unmarked, and surplus characters are ignored.
    for (size_t k = 0; k < positions.size() && int(k) + 1 < raw.size(); ++k)
        for (int j : marksOfRaw(format, f, positions[k], raw[qsizetype(k + 1)])) {
            const Cell &c = positions[k].cells[size_t(j)];
            if (c.row >= 1 && c.row <= format.rows && c.channel >= 1 && c.channel <= format.channels)
                out.push_back({c.row, c.channel, ink});
        }
    return out;
}

void paintCard(QPainter &p, const CardFormat &format, const CardContent &content)
{
    const Geometry &g = format.geometry;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const int f = content.format;
    const QString title = content.title.isEmpty() ? format.title : content.title;
    text(p, QRectF(10, 10, 190, 9), title.isEmpty() ? QStringLiteral("答题卡") : title, 6.5);
    text(p, QRectF(30, 20, 100, 5),
         QStringLiteral("卷型 %1    用 2B 铅笔将方框涂满涂黑，修改时用橡皮擦净").arg(QChar(char16_t('A' + f))), 3.2,
         Qt::AlignLeft | Qt::AlignVCenter);

    // Timing track: one mark per row along the edge.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int r = 1; r <= format.rows; ++r)
        p.drawRect(QRectF(trackX(g) - g.trackWidth / 2, rowY(g, r) - g.trackHeight / 2, g.trackWidth, g.trackHeight));

    // Format flags on the row before the first: this format's is printed solid.
    for (int other : format.formats()) {
        // A format without a flag channel inside the grid gets no flag.
        const int ch = format.flagChannel[size_t(other)];
        if (ch < 1 || ch > format.channels)
            continue;
        const QRectF b = box(g, 0, ch);
        p.setPen(QPen(kPrint, 0.2));
        p.setBrush(other == f ? QBrush(Qt::black) : Qt::NoBrush);
        p.drawRect(b);
        if (other != f)
            text(p, b, QString(QChar(char16_t('A' + other))), 2.2, Qt::AlignCenter, kPrint);
    }

    // Without a defined format there are no positions to draw, so the card ends with title, track
    // and flags. This exit needs its own restore to balance the save above.
    if (!format.isDefined(f)) {
        p.restore();
        return;
    }
    const auto &positions = format.positions[size_t(f)];
    // The first field is the exam number: its grid gets a frame and a caption.
    if (!positions.empty()) {
        QRectF grid;
        for (const Position &pos : positions) {
            if (pos.line != 0)
                break;
            for (const Cell &c : pos.cells)
                if (c.row >= 1 && c.row <= format.rows)
                    grid = grid.isNull() ? box(g, c.row, c.channel) : grid.united(box(g, c.row, c.channel));
        }
        if (!grid.isNull()) {
            p.setPen(QPen(Qt::black, 0.3));
            p.setBrush(Qt::NoBrush);
            p.drawRect(grid.adjusted(-1, -1, 1, 1));
            text(p, QRectF(grid.x() - 1, grid.y() - 2 * g.rowPitch + 1, grid.width() + 2, 4), QStringLiteral("考号"), 3.0);
        }
    }
    int question = 0;
    for (const Position &pos : positions) {
        // Only positions with a codeSet whose first cell lies on a printed row are numbered, so
        // the others leave no gap in the count.
        if (pos.codeSet && !pos.cells.empty() && pos.cells.front().row >= 1 && pos.cells.front().row <= format.rows) {
            ++question;
            const Cell &c0 = pos.cells.front();
            const QRectF b = box(g, c0.row, c0.channel);
            const double w = 7;
            // The number goes on the side of the box that faces the track.
            const QRectF label = g.trackSide == 'L' ? QRectF(b.x() - w - 0.6, b.y() - 0.5, w, b.height() + 1)
                                                    : QRectF(b.right() + 0.6, b.y() - 0.5, w, b.height() + 1);
            text(p, label, QString::number(question), 2.6, Qt::AlignRight | Qt::AlignVCenter);
        }
        for (const Cell &c : pos.cells) {
            if (c.row < 1 || c.row > format.rows || c.channel < 1 || c.channel > format.channels)
                continue;
            const QRectF b = box(g, c.row, c.channel);
            p.setPen(QPen(kPrint, 0.2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(b);
            // Through uchar, so that a byte above 127 is not sign-extended where char is signed.
            text(p, b, QString(QChar(char16_t(uchar(c.mark)))), 2.0, Qt::AlignCenter, kPrintChar);
        }
    }
    if (format.readsBarcode[size_t(f)]) {
        const QRectF area(120, 24, 80, 16);
        if (!content.barcode.isEmpty())
            barcode(p, content.barcode, area);
        else {
            p.setPen(QPen(kPrint, 0.2, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(area);
            text(p, area, QStringLiteral("条形码粘贴处"), 3.0, Qt::AlignCenter, kPrint);
        }
    }
    // Marks: a filled box, a little inside its frame as a pencil leaves it.
    p.setPen(Qt::NoPen);
    // Painted last, so the ink covers the box outlines and characters. The default ink of 0.9
    // gives grey level 25; the clamp holds values outside 0 to 1 at white or black.
    for (const InkMark &m : content.marks) {
        const int v = std::clamp(int(255 * (1.0 - m.ink)), 0, 255);
        p.setBrush(QColor(v, v, v));
        const QRectF b = box(g, m.row, m.channel);
        p.drawRoundedRect(b.adjusted(0.15, 0.15, -0.15, -0.15), 0.4, 0.4);
    }
    p.restore();
}

QImage renderCard(const CardFormat &format, const CardContent &content, int dpi)
{
    const double pxmm = dpi / 25.4;
    // Rounded to the nearest pixel: 200 dpi gives 1654 x 2339.
    QImage img(int(kPageWidthMm * pxmm + 0.5), int(kPageHeightMm * pxmm + 0.5), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is converted.
        QPainter p(&img);
        p.scale(pxmm, pxmm);
        paintCard(p, format, content);
    }
    return img.convertToFormat(QImage::Format_Grayscale8);
}

bool writeBlankCardsPdf(const CardFormat &format, const QString &path, const QString &title,
                        const QList<int> &formats, QString *error)
{
    const QList<int> which = formats.isEmpty() ? format.formats() : formats;
    if (which.isEmpty()) {
        if (error)
            *error = QStringLiteral("格式中没有定义卷型");
        return false;
    }
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Must agree with the 600 in pxmm below, or the card would not come out at true size; the zero
    // margins put the origin at the paper's corner.
    pdf.setResolution(600);
    pdf.setTitle(title);
    QPainter p;
    if (!p.begin(&pdf)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    const double pxmm = 600 / 25.4;
    for (int i = 0; i < which.size(); ++i) {
        // begin has already opened the first page.
        if (i > 0)
            pdf.newPage();
        // Saved and restored around each page, or the scale would multiply from one card to the
        // next.
        p.save();
        p.scale(pxmm, pxmm);
        CardContent c;
        c.format = which[i];
        c.title = title;
        paintCard(p, format, c);
        p.restore();
    }
    // Finishes the PDF before the check that the file exists.
    p.end();
    if (!QFile::exists(path)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return true;
}

} // namespace omrimage
