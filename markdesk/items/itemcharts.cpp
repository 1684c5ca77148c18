// The item-analysis charts, in device units of whatever the painter paints on; every size is
// taken from the area, so a chart reads alike on a 300-pixel widget and on a 1200-dpi page.
#include "items/itemcharts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace items {

namespace {

// Paints a histogram of total scores and a scatter of p against D into whatever rectangle the
// caller gives. Both painters start with frameIn, which derives the font size and margins from the
// area, draws the title and returns the plot rectangle. Small lambdas then map scores, counts, p
// and D to device coordinates, and all later drawing goes through them. Each painter saves the
// QPainter state on entry and restores it at the end, so paintCharts can run them one after the
// other on the same painter.
QString number(double v)
{
    // The tolerance hides floating-point residue: 39.9999999999 prints as "40", while 49.5 keeps
    // its one decimal and prints as "49.5".
    return std::fabs(v - std::round(v)) < 1e-9 ? QString::number(qint64(std::round(v))) : QString::number(v, 'f', 1);
}

// The size is set in pixels, not points, so the text follows the chart area and not the resolution
// of the device. It is rounded to at least 1 because QFont does not accept a pixel size of zero or
// less.
QFont chartFont(double pixels, bool bold = false)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setBold(bold);
    return f;
}

// A step of 1, 2 or 5 times a power of ten giving at most `most` steps up to top.
double niceStep(double top, int most)
{
    // Guards the logarithm below, which has no finite value for zero or a negative top.
    if (top <= 0)
        return 1;
    // With top 37 and most 5, raw is 7.4 and power is 1; the multiples 1, 2 and 5 fall short and
    // 10 is taken, giving four steps up to 40. The result is never below 1, since the axis counts
    // people and a fractional step would have no meaning.
    const double raw = top / most;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw - 1e-12)
            return std::max(1.0, m * power);
    return std::max(1.0, 10 * power);
}

// TextDontClip lets a label run past its box, so the boxes passed in serve to align the text and
// need not be wide enough for it.
void text(QPainter *p, const QRectF &box, int flags, const QString &s)
{
    p->drawText(box, flags | Qt::TextDontClip, s);
}

// The plot frame inside the area: room for the title above, the labels left and below.
struct Frame {
    QRectF plot;
    double font = 10; // pixels
};

// Besides computing the frame this draws the title, and it leaves the bold title font and a black
// pen set on the painter. Callers must therefore choose their own font before drawing labels.
Frame frameIn(const QRectF &area, const QString &title, QPainter *p)
{
    Frame f;
    // The tighter dimension decides: an area of 400 by 300 gives min(13.5, 12), so a 12-pixel
    // font. The lower bound of 1 keeps a tiny area from producing an unusable size.
    f.font = std::clamp(std::min(area.height() * 0.045, area.width() * 0.03), 1.0, 1e6);
    const QFontMetricsF fm(chartFont(f.font), p->device());
    // Left leaves room for a four-digit axis label plus the rotated axis name; right leaves room
    // for the longest band name of the scatter. The histogram uses the same margins, so the two
    // plots line up when stacked.
    const double left = fm.horizontalAdvance(QStringLiteral("0000")) + fm.height() * 1.6;
    const double top = fm.height() * 2.0;
    const double bottom = fm.height() * 2.8;
    const double right = fm.horizontalAdvance(QStringLiteral("需修改")) + fm.height() * 0.6;
    // Width and height are held at 1 or more, because the margins can exceed a very small area and
    // the mappings need a plot of positive size.
    f.plot = QRectF(area.left() + left, area.top() + top, std::max(1.0, area.width() - left - right),
                    std::max(1.0, area.height() - top - bottom));
    p->setFont(chartFont(f.font * 1.15, true));
    p->setPen(Qt::black);
    text(p, QRectF(area.left(), area.top(), area.width(), top), Qt::AlignHCenter | Qt::AlignVCenter, title);
    return f;
}

void dashedLine(QPainter *p, const QPointF &a, const QPointF &b, const QColor &color, double width)
{
    QPen pen(color, width, Qt::DashLine);
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    p->drawLine(a, b);
}

} // namespace

QString binLabel(const PaperResult &r, int b)
{
    // A one-point bin is named by its score alone, which here equals the bin index; wider bins
    // show both ends.
    if (r.bins.perPoint)
        return number(b);
    return number(r.bins.from(b)) + QStringLiteral("–") + number(r.bins.to(b));
}

void paintHistogram(QPainter *p, const QRectF &area, const PaperResult &r)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    const Frame f = frameIn(area, QStringLiteral("总分分布（人数）"), p);
    const QRectF &plot = f.plot;
    const double line = std::max(1.0, f.font / 12);
    // At least one bin is assumed so that the bar width below never divides by zero. With an empty
    // histogram, value(b) further down yields 0 and just the axes and lines appear.
    const int bins = std::max(1, int(r.histogram.size()));
    const int most = r.histogram.isEmpty() ? 0 : *std::max_element(r.histogram.begin(), r.histogram.end());
    const double step = niceStep(std::max(1, most), 5);
    // The axis ends on a whole step at or above the tallest bar: a maximum of 37 with step 10
    // gives 40. Treating a maximum of 0 as 1 keeps top positive, which yOf relies on when it
    // divides.
    const double top = std::max(step, std::ceil(std::max(1, most) / step) * step);
    const double bw = plot.width() / bins;
    auto yOf = [&](double count) { return plot.bottom() - count / top * plot.height(); };
    // Where a score stands on the axis: bins of one point are centred on their score.
    auto xOf = [&](double score) {
        if (r.bins.perPoint)
            return plot.left() + (score + 0.5) * bw;
        // With wider bins the score is measured in bin widths from the left edge: at width 10 a
        // score of 45 lands 4.5 bars in, the middle of the fifth bar. A width of zero puts the
        // mark at the left edge instead of dividing by it.
        return plot.left() + (r.bins.width > 0 ? score / r.bins.width : 0) * bw;
    };

    p->setFont(chartFont(f.font));
    const QFontMetricsF fm(p->font(), p->device());
    p->setPen(QPen(QColor(200, 200, 200), line));
    // The small tolerance keeps the topmost line if adding up the steps overshoots slightly.
    for (double v = 0; v <= top + 1e-9; v += step) {
        p->drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
        p->setPen(Qt::black);
        text(p, QRectF(area.left(), yOf(v) - fm.height() / 2, plot.left() - area.left() - fm.height() * 0.3, fm.height()),
             Qt::AlignRight | Qt::AlignVCenter, number(v));
        // The label switched the pen to black, so grey is put back for the next grid line.
        p->setPen(QPen(QColor(200, 200, 200), line));
    }

    const QColor fill(110, 150, 200);
    for (int b = 0; b < bins; ++b) {
        const int count = r.histogram.value(b);
        // The bar takes 84% of its slot with 8% free on either side, so neighbouring bars stay
        // apart.
        const QRectF bar(plot.left() + b * bw + bw * 0.08, yOf(count), bw * 0.84, plot.bottom() - yOf(count));
        p->setPen(QPen(fill.darker(150), line));
        p->setBrush(fill);
        // Empty bins are skipped; otherwise the outline of a rectangle of zero height would show
        // as a line on the axis.
        if (count > 0)
            p->drawRect(bar);
        p->setPen(Qt::black);
        p->setBrush(Qt::NoBrush);
        // The count is printed only when it is at most slightly wider than the slot, so that
        // numbers over adjacent bars do not run together. The text box reaches one slot further on
        // each side to keep the number centred over its bar.
        if (count > 0 && fm.horizontalAdvance(QString::number(count)) < bw * 1.1)
            text(p, QRectF(bar.left() - bw, bar.top() - fm.height(), bar.width() + 2 * bw, fm.height()),
                 Qt::AlignHCenter | Qt::AlignBottom, QString::number(count));
    }

    // Labels under the bars, as many as have room.
    p->setPen(Qt::black);
    const QStringList labels = [&] {
        QStringList out;
        // Wide bins are labelled with their lower bound alone, because these labels stand at the
        // bar edges and the next label gives the upper bound.
        for (int b = 0; b < bins; ++b)
            out << (r.bins.perPoint ? binLabel(r, b) : number(r.bins.from(b)));
        return out;
    }();
    double widest = 0;
    for (const QString &l : labels)
        widest = std::max(widest, fm.horizontalAdvance(l));
    // With the widest label 24 pixels, a line height of 15 and bars of 10, (24 + 6) / 10 gives 3,
    // so every third label is drawn.
    const int every = std::max(1, int(std::ceil((widest + fm.height() * 0.4) / bw)));
    for (int b = 0; b < bins; b += every) {
        const double x = r.bins.perPoint ? plot.left() + (b + 0.5) * bw : plot.left() + b * bw;
        text(p, QRectF(x - bw * every, plot.bottom() + fm.height() * 0.15, 2 * bw * every, fm.height()),
             Qt::AlignHCenter | Qt::AlignTop, labels[b]);
    }
    // The loop labels left edges only, so the right end of the axis gets the maximum total
    // separately.
    if (!r.bins.perPoint)
        text(p, QRectF(plot.right() - bw, plot.bottom() + fm.height() * 0.15, 2 * bw, fm.height()),
             Qt::AlignHCenter | Qt::AlignTop, number(r.maxTotal));
    p->setPen(QPen(Qt::black, line));
    p->drawLine(plot.bottomLeft(), plot.bottomRight());
    p->drawLine(plot.bottomLeft(), plot.topLeft());

    // The mean and the pass line, each named at its foot.
    const double below = plot.bottom() + fm.height() * 1.35;
    const QString meanText = QStringLiteral("平均分 %1").arg(QString::number(r.mean, 'f', 1));
    const QString passText = QStringLiteral("及格线 %1").arg(number(r.passLine));
    const double xm = xOf(r.mean), xp = xOf(r.passLine);
    dashedLine(p, QPointF(xm, plot.top()), QPointF(xm, plot.bottom()), QColor(20, 120, 40), line * 2);
    dashedLine(p, QPointF(xp, plot.top()), QPointF(xp, plot.bottom()), QColor(200, 40, 30), line * 2);
    p->setPen(QColor(20, 120, 40));
    const double meanW = fm.horizontalAdvance(meanText), passW = fm.horizontalAdvance(passText);
    // The two names never overlap: the one further left goes left of its line.
    const bool meanLeft = xm < xp;
    const double meanX = meanLeft ? xm - meanW - fm.height() * 0.2 : xm + fm.height() * 0.2;
    const double passX = meanLeft ? xp + fm.height() * 0.2 : xp - passW - fm.height() * 0.2;
    text(p, QRectF(std::max(area.left(), meanX), below, meanW, fm.height()), Qt::AlignLeft, meanText);
    p->setPen(QColor(200, 40, 30));
    text(p, QRectF(std::clamp(passX, area.left(), area.right() - passW), below, passW, fm.height()), Qt::AlignLeft,
         passText);
    p->restore();
}

void paintScatter(QPainter *p, const QRectF &area, const PaperResult &r)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    const Frame f = frameIn(area, QStringLiteral("难度p与区分度D"), p);
    const QRectF &plot = f.plot;
    const double line = std::max(1.0, f.font / 12);
    // The D axis reaches down to -0.2 at least, and further in tenths when an item needs it: a D
    // of -0.34 lowers it to -0.4. Items without a D have no say.
    double lowD = -0.2;
    for (const ItemResult &item : r.items)
        if (item.d)
            lowD = std::min(lowD, std::floor(*item.d * 10) / 10);
    const double highD = 1.0;
    // p is clamped to the axis; D is not, because lowD has already been lowered to fit the
    // smallest value.
    auto xOf = [&](double pv) { return plot.left() + std::clamp(pv, 0.0, 1.0) * plot.width(); };
    auto yOf = [&](double d) { return plot.bottom() - (d - lowD) / (highD - lowD) * plot.height(); };

    struct Band {
        double from, to;
        QColor color;
        const char16_t *name;
    };
    // The bands join without gaps from lowD to highD, so together they shade the whole plot. The
    // lowest one starts at lowD and stretches with the axis.
    const Band bands[] = {{0.40, highD, QColor(214, 238, 214), u"很好"},
                          {0.30, 0.40, QColor(232, 244, 210), u"良好"},
                          {0.20, 0.30, QColor(252, 240, 200), u"尚可"},
                          {lowD, 0.20, QColor(250, 218, 214), u"需修改"}};
    p->setFont(chartFont(f.font));
    const QFontMetricsF fm(p->font(), p->device());
    for (const Band &b : bands) {
        // Device y grows downwards, so the upper bound of the band gives the top corner of the
        // box.
        const QRectF box(QPointF(plot.left(), yOf(b.to)), QPointF(plot.right(), yOf(b.from)));
        p->fillRect(box, b.color);
        p->setPen(QColor(90, 90, 90));
        text(p, QRectF(plot.right() + fm.height() * 0.3, box.top(), area.right() - plot.right(), box.height()),
             Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf16(b.name));
    }
    // Grid and axis labels.
    p->setPen(QPen(QColor(170, 170, 170), line, Qt::DotLine));
    for (int t = 0; t <= 5; ++t)
        p->drawLine(QPointF(xOf(t / 5.0), plot.top()), QPointF(xOf(t / 5.0), plot.bottom()));
    // Lines stand at multiples of 0.2 inside the axis: a lowD of -0.3 gives ceil(-1.5) / 5, so the
    // first is at -0.2 and not on the edge. The label loop below must start and step the same way.
    for (double d = std::ceil(lowD * 5) / 5; d <= highD + 1e-9; d += 0.2)
        p->drawLine(QPointF(plot.left(), yOf(d)), QPointF(plot.right(), yOf(d)));
    p->setPen(Qt::black);
    for (int t = 0; t <= 5; ++t)
        text(p, QRectF(xOf(t / 5.0) - fm.height() * 2, plot.bottom() + fm.height() * 0.15, fm.height() * 4, fm.height()),
             Qt::AlignHCenter | Qt::AlignTop, QString::number(t / 5.0, 'f', 1));
    // Repeated addition of 0.2 can leave a tiny value near zero, which would print as "-0.0"; it
    // is replaced by a plain 0.
    for (double d = std::ceil(lowD * 5) / 5; d <= highD + 1e-9; d += 0.2)
        text(p, QRectF(area.left(), yOf(d) - fm.height() / 2, plot.left() - area.left() - fm.height() * 0.3, fm.height()),
             Qt::AlignRight | Qt::AlignVCenter, QString::number(std::fabs(d) < 1e-9 ? 0.0 : d, 'f', 1));
    text(p, QRectF(plot.left(), plot.bottom() + fm.height() * 1.3, plot.width(), fm.height()), Qt::AlignHCenter,
         QStringLiteral("难度 p（得分率）"));
    // The origin moves to the middle of the left margin and the axes turn a quarter, so the box
    // below runs along the plot's height and is centred on it. The inner save and restore confine
    // the rotation to this one label.
    p->save();
    p->translate(area.left() + fm.height() * 0.1, plot.center().y());
    p->rotate(-90);
    text(p, QRectF(-plot.height() / 2, 0, plot.height(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
         QStringLiteral("区分度 D"));
    p->restore();
    p->setPen(QPen(Qt::black, line));
    // Without clearing the brush, drawRect could fill the plot and cover the bands and grid.
    p->setBrush(Qt::NoBrush);
    p->drawRect(plot);

    // The points, flagged ones in red, each with its question number.
    const double radius = std::max(1.0, f.font * 0.28);
    p->setFont(chartFont(f.font * 0.85));
    const QFontMetricsF small(p->font(), p->device());
    QStringList undefinedD;
    for (const ItemResult &item : r.items) {
        // An item without a D has no height on the chart, so its number is gathered for the note
        // drawn at the top of the plot.
        if (!item.d) {
            undefinedD << QString::number(item.question);
            continue;
        }
        const QPointF at(xOf(item.p), yOf(*item.d));
        const QColor c = item.flagged ? QColor(200, 30, 30) : QColor(30, 60, 140);
        p->setPen(QPen(c, line));
        p->setBrush(c);
        p->drawEllipse(at, radius, radius);
        const QString label = QString::number(item.question);
        const double w = small.horizontalAdvance(label);
        // Labels keep inside the plot: on the left of a point near the right edge.
        const double lx = at.x() + radius + w > plot.right() ? at.x() - radius - w : at.x() + radius;
        p->drawText(QPointF(lx, at.y() - radius * 0.6), label);
    }
    if (!undefinedD.isEmpty()) {
        p->setPen(Qt::black);
        p->setFont(chartFont(f.font * 0.85));
        text(p, QRectF(plot.left() + radius, plot.top() + radius, plot.width() - 2 * radius, small.height()),
             Qt::AlignLeft | Qt::AlignTop, QStringLiteral("全对或全错、无区分度：第%1题").arg(undefinedD.join(QLatin1Char(','))));
    }
    p->restore();
}

void paintCharts(QPainter *p, const QRectF &area, const PaperResult &r)
{
    // An area of 1600 by 1000 just counts as wide: the gap is 48 and each chart gets 776 across.
    // Anything narrower is stacked, with the gap taken from the height.
    if (area.width() >= 1.6 * area.height()) {
        const double gap = area.width() * 0.03;
        const double w = (area.width() - gap) / 2;
        paintHistogram(p, QRectF(area.left(), area.top(), w, area.height()), r);
        paintScatter(p, QRectF(area.left() + w + gap, area.top(), w, area.height()), r);
        return;
    }
    const double gap = area.height() * 0.03;
    const double h = (area.height() - gap) / 2;
    paintHistogram(p, QRectF(area.left(), area.top(), area.width(), h), r);
    paintScatter(p, QRectF(area.left(), area.top() + h + gap, area.width(), h), r);
}

} // namespace items
