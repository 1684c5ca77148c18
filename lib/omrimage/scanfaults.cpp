/*
 * Makes synthetic scans of a filled card with chosen defects. Faults come in two stages: ink
 * faults edit the card's marks before drawing, and page faults act on the drawn picture. A caller
 * wanting both must run applyInkFaults on the content before scanCard, which ignores the mark
 * counts. In scanCard the geometry is painted first, then the grey pixels are blurred, made noisy
 * and JPEG-compressed in that order.
 */
#include "omrimage/scanfaults.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <set>

namespace omrimage {

// A value is drawn only when its coin toss succeeds, so the draws used per call vary, and
// reordering lines changes what a given generator state yields. blank, twoCards and strayAt keep
// their defaults.
ScanFaults mixedFaults(std::mt19937 &rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    auto range = [&](double a, double b) { return a + (b - a) * u(rng); };
    ScanFaults f;
    f.rotation = range(-3, 3);
    f.scale = range(0.97, 1.03);
    f.shiftX = range(-3, 3);
    f.shiftY = range(-3, 3);
    f.blur = u(rng) < 0.5 ? range(0.3, 1.5) : 0;
    f.noise = u(rng) < 0.5 ? range(2, 12) : 0;
    f.jpegQuality = u(rng) < 0.5 ? int(range(60, 95)) : 0;
    // The cast truncates: a draw of 5.9 gives 5 marks.
    f.lightMarks = u(rng) < 0.3 ? int(range(1, 6)) : 0;
    f.erasedMarks = u(rng) < 0.3 ? int(range(1, 4)) : 0;
    f.strayLine = u(rng) < 0.05;
    f.foldedCorner = u(rng) < 0.05;
    f.upsideDown = u(rng) < 0.1;
    return f;
}

void applyInkFaults(const CardFormat &format, CardContent &content, const ScanFaults &faults, uint32_t seed)
{
    std::mt19937 rng(seed);
    if (faults.lightMarks > 0 && !content.marks.empty()) {
        // Picks may repeat, so fewer distinct marks than asked can end up light.
        for (int i = 0; i < faults.lightMarks; ++i)
            content.marks[rng() % content.marks.size()].ink = kLightInk;
    }
    // The format must be defined before its number may index positions.
    if (faults.erasedMarks > 0 && format.isDefined(content.format)) {
        std::set<std::pair<int, int>> taken;
        for (const InkMark &m : content.marks)
            taken.insert({m.row, m.channel});
        std::vector<std::pair<int, int>> empty;
        for (const Position &p : format.positions[size_t(content.format)])
            for (const Cell &c : p.cells)
                if (c.row >= 1 && c.row <= format.rows && !taken.count({c.row, c.channel}))
                    empty.push_back({c.row, c.channel});
        // A full card leaves empty without cells; the test also prevents a modulo by zero.
        for (int i = 0; i < faults.erasedMarks && !empty.empty(); ++i) {
            const auto cell = empty[rng() % empty.size()];
            content.marks.push_back({cell.first, cell.second, kErasedInk});
        }
    }
}

QImage scanCard(const CardFormat &format, const CardContent &content, const ScanFaults &faults, int dpi, uint32_t seed)
{
    std::mt19937 rng(seed);
    const double pxmm = dpi / 25.4;
    const int w = int(kPageWidthMm * pxmm + 0.5), h = int(kPageHeightMm * pxmm + 0.5);
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(Qt::white);
    if (!faults.blank) {
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (faults.twoCards) {
            // Two cards side by side at half size.
            for (int i = 0; i < 2; ++i) {
                p.save();
                // A half-height card starting at h/4 leaves h/4 below, so both sit centred
                // vertically.
                p.translate(i * w / 2.0, h / 4.0);
                p.scale(pxmm / 2, pxmm / 2);
                paintCard(p, format, content);
                p.restore();
            }
        } else {
            // Painter calls act on points in reverse: millimetres become pixels, the page centre
            // moves to the origin, scale and rotation apply there, then the shift.
            p.translate(w / 2.0 + faults.shiftX * pxmm, h / 2.0 + faults.shiftY * pxmm);
            p.rotate(faults.rotation + (faults.upsideDown ? 180 : 0));
            p.scale(faults.scale, faults.scale);
            p.translate(-w / 2.0, -h / 2.0);
            p.scale(pxmm, pxmm);
            paintCard(p, format, content);
            // Drawn before the transform is reset, so the line is in card millimetres and turns
            // with the card.
            if (faults.strayLine && !faults.strayAt.isNull()) {
                p.setPen(QPen(QColor(40, 40, 60), 0.5, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(faults.strayAt);
            }
        }
        // From here coordinates are page pixels, so widths in millimetres need pxmm.
        p.resetTransform();
        if (faults.strayLine && faults.strayAt.isNull()) {
            std::uniform_real_distribution<double> ux(0.15 * w, 0.95 * w), uy(0.15 * h, 0.95 * h);
            p.setPen(QPen(QColor(40, 40, 60), 0.5 * pxmm, Qt::SolidLine, Qt::RoundCap));
            const QPointF a(ux(rng), uy(rng));
            p.drawLine(a, a + QPointF(std::uniform_real_distribution<double>(-60, 60)(rng) * pxmm,
                                      std::uniform_real_distribution<double>(-25, 25)(rng) * pxmm));
        }
        if (faults.foldedCorner) {
            // The top right corner folded under: paper's back (blank) with a shadow along the fold.
            const double s = std::uniform_real_distribution<double>(10, 25)(rng) * pxmm;
            QPolygonF tri;
            tri << QPointF(w - s, 0) << QPointF(w, 0) << QPointF(w, s);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(235, 235, 235));
            p.drawPolygon(tri);
            p.setPen(QPen(QColor(120, 120, 120), 0.4 * pxmm));
            p.drawLine(QPointF(w - s, 0), QPointF(w, s));
        }
    }
    QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    // m shares grey's memory, so the steps below write straight into the image. Rows may be
    // padded, hence the explicit stride.
    cv::Mat m(grey.height(), grey.width(), CV_8U, grey.bits(), size_t(grey.bytesPerLine()));
    if (faults.blur > 0)
        cv::GaussianBlur(m, m, cv::Size(0, 0), faults.blur);
    if (faults.noise > 0) {
        // Signed 16-bit sums hold values outside 0 to 255; converting back saturates, so 250 + 12
        // becomes 255.
        cv::Mat n(m.size(), CV_16S);
        cv::theRNG().state = seed * 2654435761u + 1;
        cv::randn(n, 0, faults.noise);
        cv::Mat s;
        m.convertTo(s, CV_16S);
        s += n;
        s.convertTo(m, CV_8U);
    }
    if (faults.jpegQuality > 0) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QImage back;
        // If either step fails, the uncompressed image stays. Success replaces grey, so m must not
        // be used afterwards.
        if (grey.save(&buf, "JPEG", faults.jpegQuality) && back.loadFromData(bytes, "JPEG"))
            grey = back.convertToFormat(QImage::Format_Grayscale8);
    }
    return grey;
}

} // namespace omrimage
