#include "omrimage/cardimage.h"

#include <ZXing/ReadBarcode.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>

namespace omrimage {

namespace {

constexpr double kA4WidthMm = 210.0;
// Above the empty level of its box, a mark from kLow to kLow + kBand of full ink is doubtful: an
// erasure leaves about 0.15, the lightest pencil we still count as a mark 0.40.
constexpr double kLow = 0.20;
constexpr double kBand = 0.09;
// Boxes below this darkness are looked at for a pen line across them (a filled box is darker);
// the share of a box left beside the line that still tells its darkness.
constexpr double kLineCandidate = 0.65;
constexpr double kLineRest = 0.15;

struct Blob {
    double x, y; // centre, full-resolution pixels
    double w, h;
};

struct Track {
    std::vector<Blob> marks; // sorted along the track
    double slope = 0;        // x = slope * y + intercept
    double intercept = 0;
};

int percentile(const cv::Mat &img, double q)
{
    int hist[256] = {};
    for (int y = 0; y < img.rows; ++y) {
        const uchar *p = img.ptr<uchar>(y);
        for (int x = 0; x < img.cols; ++x)
            ++hist[p[x]];
    }
    const long total = long(img.rows) * img.cols;
    const long want = long(q * double(total));
    long seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += hist[v];
        if (seen > want)
            return v;
    }
    return 255;
}

double meanIn(const cv::Mat &img, double cx, double cy, double hw, double hh)
{
    const int x0 = std::max(0, int(std::lround(cx - hw))), x1 = std::min(img.cols - 1, int(std::lround(cx + hw)));
    const int y0 = std::max(0, int(std::lround(cy - hh))), y1 = std::min(img.rows - 1, int(std::lround(cy + hh)));
    if (x1 < x0 || y1 < y0)
        return 255;
    long sum = 0;
    for (int y = y0; y <= y1; ++y) {
        const uchar *p = img.ptr<uchar>(y);
        for (int x = x0; x <= x1; ++x)
            sum += p[x];
    }
    return double(sum) / double((x1 - x0 + 1) * (y1 - y0 + 1));
}

// Columns of blobs that line up within a few degrees of the page's vertical.
std::vector<Track> findColumns(const std::vector<Blob> &blobs, double tolerance, int minCount)
{
    std::vector<Track> out;
    std::vector<bool> used(blobs.size(), false);
    for (;;) {
        int bestCount = 0;
        double bestSlope = 0, bestX = 0;
        for (double deg = -4.0; deg <= 4.0001; deg += 0.25) {
            const double t = std::tan(deg * M_PI / 180.0);
            for (size_t i = 0; i < blobs.size(); ++i) {
                if (used[i])
                    continue;
                const double xi = blobs[i].x - t * blobs[i].y;
                int n = 0;
                for (size_t j = 0; j < blobs.size(); ++j)
                    if (!used[j] && std::abs(blobs[j].x - t * blobs[j].y - xi) < tolerance)
                        ++n;
                if (n > bestCount) {
                    bestCount = n;
                    bestSlope = t;
                    bestX = xi;
                }
            }
        }
        if (bestCount < minCount)
            break;
        Track tr;
        for (size_t j = 0; j < blobs.size(); ++j)
            if (!used[j] && std::abs(blobs[j].x - bestSlope * blobs[j].y - bestX) < tolerance) {
                used[j] = true;
                tr.marks.push_back(blobs[j]);
            }
        std::sort(tr.marks.begin(), tr.marks.end(), [](const Blob &a, const Blob &b) { return a.y < b.y; });
        out.push_back(std::move(tr));
    }
    return out;
}

void fitLine(Track &t)
{
    double sy = 0, sx = 0, syy = 0, sxy = 0;
    const double n = double(t.marks.size());
    for (const Blob &b : t.marks) {
        sy += b.y;
        sx += b.x;
        syy += b.y * b.y;
        sxy += b.x * b.y;
    }
    const double den = n * syy - sy * sy;
    t.slope = den != 0 ? (n * sxy - sx * sy) / den : 0;
    t.intercept = (sx - t.slope * sy) / n;
}

// Darkness-weighted centre of a timing mark in the full image.
void refine(const cv::Mat &img, Blob &b, int paper)
{
    const int x0 = std::max(0, int(b.x - b.w)), x1 = std::min(img.cols - 1, int(b.x + b.w));
    const int y0 = std::max(0, int(b.y - b.h)), y1 = std::min(img.rows - 1, int(b.y + b.h));
    double s = 0, sx = 0, sy = 0;
    for (int y = y0; y <= y1; ++y) {
        const uchar *p = img.ptr<uchar>(y);
        for (int x = x0; x <= x1; ++x) {
            const double d = std::max(0, paper - 20 - int(p[x]));
            s += d;
            sx += d * x;
            sy += d * y;
        }
    }
    if (s > 0) {
        b.x = sx / s;
        b.y = sy / s;
    }
}

struct Attempt {
    bool found = false;
    QString error;
    bool turn = false; // the track lies on the other side: the page is upside down
    Track track;
};

Attempt locateOnce(const CardFormat &format, const cv::Mat &gray, int paper, int ink, bool thinStrokesOff)
{
    Attempt a;
    const Geometry &g = format.geometry;
    const int factor = std::max(1, gray.cols / 420);
    cv::Mat small;
    cv::resize(gray, small, cv::Size(gray.cols / factor, gray.rows / factor), 0, 0, cv::INTER_AREA);
    cv::Mat bin;
    cv::threshold(small, bin, (paper + ink) / 2.0, 255, cv::THRESH_BINARY_INV);
    // A pen line touching a timing mark would make the two one blob: thin strokes go first.
    if (thinStrokesOff)
        cv::morphologyEx(bin, bin, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(bin, labels, stats, centroids, 8, CV_32S);
    // The page width is taken for an A4 width only to bound the sizes; the track's own spacing
    // gives the scale afterwards.
    const double pxmm = double(gray.cols) / kA4WidthMm / factor;
    std::vector<Blob> blobs;
    for (int i = 1; i < n; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        const double tw = g.trackWidth * pxmm, th = g.trackHeight * pxmm;
        if (w < 0.35 * tw || w > 1.6 * tw + 2 || h < 0.35 * th || h > 1.9 * th + 2)
            continue;
        if (double(area) < 0.55 * w * h || double(w) < 1.5 * h)
            continue;
        blobs.push_back({centroids.at<double>(i, 0) * factor, centroids.at<double>(i, 1) * factor, double(w * factor),
                         double(h * factor)});
    }
    const int rows = format.rows;
    const std::vector<Track> columns =
        findColumns(blobs, 0.6 * g.trackWidth * pxmm * factor, std::max(3, int(rows * 0.6)));
    if (columns.empty()) {
        a.error = QStringLiteral("找不到同步框，不是本格式的答题卡");
        return a;
    }
    int full = 0;
    for (const Track &t : columns)
        full += int(t.marks.size()) >= rows - std::max(2, rows / 8); // a mark or two may be hidden
    if (full >= 2 || int(columns.front().marks.size()) >= 2 * rows - 2) {
        a.error = QStringLiteral("一页上有两张答题卡");
        return a;
    }
    a.track = columns.front();
    // Timing marks are all alike: a word of print that happens to line up with them is not.
    {
        std::vector<double> ws, hs;
        for (const Blob &b : a.track.marks) {
            ws.push_back(b.w);
            hs.push_back(b.h);
        }
        std::nth_element(ws.begin(), ws.begin() + long(ws.size() / 2), ws.end());
        std::nth_element(hs.begin(), hs.begin() + long(hs.size() / 2), hs.end());
        const double mw = ws[ws.size() / 2], mh = hs[hs.size() / 2];
        std::erase_if(a.track.marks, [&](const Blob &b) {
            return std::abs(b.w - mw) > 0.25 * mw + factor || std::abs(b.h - mh) > 0.35 * mh + factor;
        });
    }
    fitLine(a.track);
    const double midX = a.track.slope * gray.rows / 2.0 + a.track.intercept;
    const bool onLeft = midX < gray.cols / 2.0;
    if (onLeft != (g.trackSide == 'L')) {
        a.turn = true;
        return a;
    }
    const int count = int(a.track.marks.size());
    if (count != rows) {
        const double margin = 1.5 * g.rowPitch * pxmm * factor;
        const bool atEdge = a.track.marks.front().y < margin || a.track.marks.back().y > gray.rows - margin;
        a.error = atEdge || count < rows ? QStringLiteral("答题卡不完整（边缘被裁切或折角），同步框 %1 个，本格式应为 %2 个")
                                               .arg(count)
                                               .arg(rows)
                                         : QStringLiteral("同步框数为 %1，本格式应为 %2").arg(count).arg(rows);
        return a;
    }
    a.found = true;
    return a;
}

// Without thin strokes first; as printed when that finds no track (small marks of two cards on
// one page do not survive the opening).
Attempt locate(const CardFormat &format, const cv::Mat &gray, int paper, int ink)
{
    Attempt a = locateOnce(format, gray, paper, ink, true);
    if (a.found || a.turn)
        return a;
    Attempt b = locateOnce(format, gray, paper, ink, false);
    return b.found || b.turn || b.error.contains(QStringLiteral("两张")) ? b : a;
}

QByteArray readBarcode(const cv::Mat &gray, double top, double bottom)
{
    const int y0 = std::clamp(int(top), 0, gray.rows - 1), y1 = std::clamp(int(bottom), y0 + 1, gray.rows);
    const cv::Mat band = gray.rowRange(y0, y1);
    ZXing::ImageView view(band.data, band.cols, band.rows, ZXing::ImageFormat::Lum, int(band.step));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Code128);
    hints.setTryRotate(false);
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    if (!r.isValid())
        return {};
    const std::wstring text = r.text();
    QByteArray digits;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return {};
        digits.append(char(c));
    }
    return digits;
}

// A stray pen line darkens each box it crosses a little, enough to make an empty box doubtful.
// What tells it from a mark is its shape: thin, straight, leaving the box on two sides and going
// on through the paper between the boxes, which a mark inside its box never does. Such a box is
// judged by the part of it the line leaves.
class LineProbe {
public:
    struct Line {
        double x0 = 0, y0 = 0; // a point of the line near the box's centre
        double tx = 1, ty = 0; // direction
        double below = 0, above = 0; // the stroke's extent either side, pixels
        double score = 0;
    };

    LineProbe(const cv::Mat &gray, int paper, double contrast, double pxmm, double ux, double uy, double markW,
              double markH, std::vector<QPointF> boxes)
        : m_gray(gray), m_paper(paper), m_contrast(contrast), m_pxmm(pxmm), m_ux(ux), m_uy(uy), m_vx(uy), m_vy(-ux),
          m_halfW(markW * pxmm / 2), m_halfH(markH * pxmm / 2), m_boxes(std::move(boxes))
    {
    }

    // The line through the box at c, if there is one.
    std::optional<Line> find(QPointF c, double sampleHalfW, double sampleHalfH) const
    {
        // Where the ring just outside the box's frame is dark: a line crosses it twice.
        const double grow = 0.4 * m_pxmm;
        const double a = m_halfW + grow, b = m_halfH + grow;
        const double perimeter = 4 * (a + b);
        const int steps = std::max(16, int(perimeter / 0.7));
        std::vector<bool> dark(static_cast<size_t>(steps));
        std::vector<QPointF> at(static_cast<size_t>(steps));
        for (int i = 0; i < steps; ++i) {
            double s = perimeter * i / steps, p = 0, q = 0; // p along v (channels), q along u (rows)
            if (s < 2 * a)
                p = -a + s, q = -b;
            else if ((s -= 2 * a) < 2 * b)
                p = a, q = -b + s;
            else if ((s -= 2 * b) < 2 * a)
                p = a - s, q = b;
            else
                p = -a, q = b - (s - 2 * a);
            at[size_t(i)] = QPointF(c.x() + p * m_vx + q * m_ux, c.y() + p * m_vy + q * m_uy);
            dark[size_t(i)] = darkAt(at[size_t(i)].x(), at[size_t(i)].y()) >= kStroke;
        }
        // Dark arcs of the ring, by their middles (the ring closes on itself).
        int start = 0;
        while (start < steps && dark[size_t(start)])
            ++start;
        if (start == steps)
            return std::nullopt; // dark all round: a mark, not a line
        std::vector<QPointF> arcs;
        for (int k = 0; k < steps; ++k) {
            const int i = (start + k) % steps;
            if (!dark[size_t(i)] || dark[size_t((i + steps - 1) % steps)])
                continue;
            int len = 0;
            while (len < steps && dark[size_t((i + len) % steps)])
                ++len;
            // A pen line crosses the ring in a stroke's width, not along a side.
            if (len * perimeter / steps > 2.5 * m_pxmm)
                continue;
            arcs.push_back(at[size_t((i + len / 2) % steps)]);
        }
        if (arcs.empty() || arcs.size() > 6)
            return std::nullopt;
        const double reach = std::hypot(sampleHalfW, sampleHalfH);
        std::optional<Line> best;
        auto tryLine = [&](double theta, double offset) {
            Line l;
            l.tx = std::cos(theta);
            l.ty = std::sin(theta);
            l.x0 = c.x() - offset * l.ty;
            l.y0 = c.y() + offset * l.tx;
            if (std::abs(offset) <= reach && follow(c, l) && (!best || l.score > best->score))
                best = l;
        };
        // Signed distance of the line through p at angle theta from the centre.
        auto offsetOf = [&](QPointF p, double theta) { return (p.x() - c.x()) * -std::sin(theta) + (p.y() - c.y()) * std::cos(theta); };
        // Through two crossings of the ring, and near it.
        for (size_t i = 0; i < arcs.size(); ++i)
            for (size_t j = i + 1; j < arcs.size(); ++j) {
                const double theta = std::atan2(arcs[j].y() - arcs[i].y(), arcs[j].x() - arcs[i].x());
                const double off = offsetOf(arcs[i], theta);
                if (std::abs(off) > reach + 2)
                    continue;
                for (double dt = -2.0; dt <= 2.001; dt += 0.5)
                    for (double dd = -1.5; dd <= 1.501; dd += 0.5)
                        tryLine(theta + dt * M_PI / 180.0, off + dd);
            }
        // A line that ends in the box crosses the ring once: through that crossing, towards
        // the sampled part.
        if (!best)
            for (const QPointF &a : arcs) {
                const double theta0 = std::atan2(c.y() - a.y(), c.x() - a.x());
                const double spread = std::atan2(reach, std::hypot(c.x() - a.x(), c.y() - a.y()));
                for (double dt = -spread; dt <= spread + 1e-9; dt += M_PI / 360.0)
                    for (double dd = -1.0; dd <= 1.001; dd += 0.5)
                        tryLine(theta0 + dt, offsetOf(a, theta0 + dt) + dd);
            }
        if (best)
            measureWidth(c, *best);
        return best;
    }

    // The mean darkness of the sampled rectangle without the line's stroke, and the share of
    // the rectangle that is left.
    std::pair<double, double> without(const Line &l, QPointF c, double hw, double hh) const
    {
        const int x0 = std::max(0, int(std::lround(c.x() - hw))), x1 = std::min(m_gray.cols - 1, int(std::lround(c.x() + hw)));
        const int y0 = std::max(0, int(std::lround(c.y() - hh))), y1 = std::min(m_gray.rows - 1, int(std::lround(c.y() + hh)));
        long sum = 0, kept = 0, total = 0;
        for (int y = y0; y <= y1; ++y) {
            const uchar *p = m_gray.ptr<uchar>(y);
            for (int x = x0; x <= x1; ++x) {
                ++total;
                const double across = (x - l.x0) * -l.ty + (y - l.y0) * l.tx;
                if (across >= -l.below && across <= l.above)
                    continue;
                sum += p[x];
                ++kept;
            }
        }
        if (kept == 0)
            return {0, 0};
        const double mean = double(sum) / double(kept);
        return {std::clamp((m_paper - mean) / m_contrast, 0.0, 1.5), double(kept) / double(total)};
    }

private:
    static constexpr double kStroke = 0.30; // darkness of a pen stroke's core, at least
    static constexpr double kEdge = 0.15;   // where its edge is taken to be

    double darkAt(double x, double y) const
    {
        const int cx = int(std::lround(x)), cy = int(std::lround(y));
        if (cx < 1 || cy < 1 || cx >= m_gray.cols - 1 || cy >= m_gray.rows - 1)
            return 0;
        int sum = 0;
        for (int yy = cy - 1; yy <= cy + 1; ++yy) {
            const uchar *p = m_gray.ptr<uchar>(yy);
            sum += p[cx - 1] + p[cx] + p[cx + 1];
        }
        return (m_paper - sum / 9.0) / m_contrast;
    }

    // Inside a printed box grown by grow pixels; self: the box at c.
    bool inBox(double x, double y, QPointF c, double grow, bool *self) const
    {
        auto within = [&](QPointF b) {
            const double dx = x - b.x(), dy = y - b.y();
            return std::abs(dx * m_vx + dy * m_vy) <= m_halfW + grow && std::abs(dx * m_ux + dy * m_uy) <= m_halfH + grow;
        };
        *self = within(c);
        if (*self)
            return true;
        for (const QPointF &b : m_boxes)
            if (std::abs(b.x() - x) < 3 * m_halfW + grow && std::abs(b.y() - y) < 3 * m_halfW + grow && within(b))
                return true;
        return false;
    }

    // Walks the line out of the box both ways while it stays dark. A line goes on well past the
    // box on each side and crosses bare paper there, or, ending in the box, goes on all the
    // longer on its one side; the score is how far it goes.
    bool follow(QPointF c, Line &l) const
    {
        const double step = 0.5;
        const double maxLen = 8.0 * m_pxmm, maxGap = 0.3 * m_pxmm, grow = 0.25 * m_pxmm;
        double beyond[2] = {0, 0}, freeDark[2] = {0, 0};
        for (int k : {0, 1}) {
            const int side = k ? 1 : -1;
            double lastDark = 0, leftBox = -1;
            for (double t = 0; t <= maxLen; t += step) {
                const double x = l.x0 + side * t * l.tx, y = l.y0 + side * t * l.ty;
                bool self = false;
                const bool boxed = inBox(x, y, c, grow, &self);
                if (!self && leftBox < 0)
                    leftBox = t;
                if (darkAt(x, y) >= kStroke) {
                    lastDark = t;
                    if (!boxed)
                        freeDark[k] += step;
                } else if (t - lastDark > maxGap) {
                    break;
                }
            }
            beyond[k] = leftBox < 0 ? 0 : std::max(0.0, lastDark - leftBox);
        }
        auto crosses = [&](int k, double length, double bare) {
            return beyond[k] >= length * m_pxmm && freeDark[k] >= bare * m_pxmm;
        };
        const bool through = crosses(0, 1.5, 0.4) && crosses(1, 1.5, 0.4);
        const bool endsInBox = (crosses(0, 4.0, 1.5) && beyond[1] < 0.5 * m_pxmm) ||
                               (crosses(1, 4.0, 1.5) && beyond[0] < 0.5 * m_pxmm);
        l.score = beyond[0] + beyond[1] + freeDark[0] + freeDark[1];
        return through || endsInBox;
    }

    // Where the stroke lies across its line and how far it spreads, measured on the bare paper
    // it crosses: the line is moved onto the stroke's middle.
    void measureWidth(QPointF c, Line &l) const
    {
        std::vector<double> middle, half;
        // Well clear of the boxes: a filled box's blur would widen the stroke.
        const double grow = 0.6 * m_pxmm;
        for (int side : {-1, 1})
            for (double t = 0; t <= 8.0 * m_pxmm; t += 1.0) {
                const double x = l.x0 + side * t * l.tx, y = l.y0 + side * t * l.ty;
                bool self = false;
                if (inBox(x, y, c, grow, &self) || darkAt(x, y) < kStroke)
                    continue;
                double e[2] = {0, 0};
                for (int dir : {0, 1}) {
                    const double sign = dir ? 1 : -1;
                    while (e[dir] < 1.5 * m_pxmm && darkAt(x - sign * e[dir] * l.ty, y + sign * e[dir] * l.tx) >= kEdge)
                        e[dir] += 0.5;
                }
                if (e[0] >= 1.5 * m_pxmm || e[1] >= 1.5 * m_pxmm)
                    continue; // ran into other print
                middle.push_back((e[1] - e[0]) / 2);
                half.push_back((e[1] + e[0]) / 2);
            }
        if (middle.empty()) {
            l.below = l.above = 0.5 * m_pxmm;
            return;
        }
        std::sort(middle.begin(), middle.end());
        std::sort(half.begin(), half.end());
        const double shift = middle[middle.size() / 2];
        l.x0 -= shift * l.ty;
        l.y0 += shift * l.tx;
        // The 3 x 3 mean the edges were found with widens the stroke by a pixel a side, which
        // keeps the faint rim of its blur out of what is judged.
        l.below = l.above = half[half.size() / 2] + 1.0;
    }

    const cv::Mat &m_gray;
    int m_paper;
    double m_contrast, m_pxmm;
    double m_ux, m_uy, m_vx, m_vy;
    double m_halfW, m_halfH;
    std::vector<QPointF> m_boxes;
};

} // namespace

std::vector<int> PageReading::doubtful() const
{
    std::vector<int> out;
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i].state == MarkState::Doubtful)
            out.push_back(int(i));
    return out;
}

QByteArray PageReading::raw(const CardFormat &f, const std::vector<bool> &decided) const
{
    if (!ok || !f.isDefined(format))
        return {};
    const auto &positions = f.positions[size_t(format)];
    std::vector<std::vector<int>> on(positions.size());
    size_t asked = 0;
    for (const MarkReading &m : marks) {
        bool set = m.state == MarkState::Marked;
        if (m.state == MarkState::Doubtful) {
            set = asked < decided.size() && decided[asked];
            ++asked;
        }
        if (set && m.position >= 0 && size_t(m.position) < on.size())
            on[size_t(m.position)].push_back(m.mark);
    }
    QByteArray out(1, char('A' + format));
    for (size_t k = 0; k < positions.size(); ++k)
        out.append(rawCharOf(f, format, positions[k], on[k]));
    return out;
}

PageReading readCard(const CardFormat &format, const QImage &image)
{
    PageReading r;
    if (image.isNull() || image.width() < 200 || image.height() < 200) {
        r.error = QStringLiteral("图像太小或无法读取");
        return r;
    }
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // Only read: the page's own pixels, without the copy a writable QImage::bits() would make.
    cv::Mat gray(grey.height(), grey.width(), CV_8U, const_cast<uchar *>(grey.constBits()), size_t(grey.bytesPerLine()));

    cv::Mat sub;
    cv::resize(gray, sub, cv::Size(std::max(1, gray.cols / 4), std::max(1, gray.rows / 4)), 0, 0, cv::INTER_NEAREST);
    const int paper = percentile(sub, 0.90);
    const int inkGuess = percentile(sub, 0.002);
    if (paper - inkGuess < 60) {
        r.error = QStringLiteral("空白页");
        return r;
    }

    Attempt a = locate(format, gray, paper, inkGuess);
    if (a.turn) {
        grey = grey.transformed(QTransform().rotate(180));
        gray = cv::Mat(grey.height(), grey.width(), CV_8U, grey.bits(), size_t(grey.bytesPerLine()));
        r.turned = true;
        a = locate(format, gray, paper, inkGuess);
        if (a.turn) {
            r.error = QStringLiteral("同步框的位置不对，无法转正");
            return r;
        }
    }
    if (!a.found) {
        r.error = a.error;
        return r;
    }
    const Geometry &g = format.geometry;
    Track &t = a.track;
    for (Blob &b : t.marks)
        refine(gray, b, paper);
    fitLine(t);
    // Rows stay where their own timing mark is (a feed or a scan may stretch unevenly); the
    // track's direction and spacing give the axis across and the scale.
    const double dy = t.marks.back().y - t.marks.front().y;
    const double dx = t.marks.back().x - t.marks.front().x;
    const double len = std::hypot(dx, dy);
    const int rows = format.rows;
    const double pxmm = len / ((rows - 1) * g.rowPitch);
    if (!(pxmm > 1.0)) {
        r.error = QStringLiteral("同步框间距不对，不是本格式的答题卡");
        return r;
    }
    // A card much smaller than the page: two cards side by side, or a reduced copy.
    if (pxmm < 0.8 * gray.cols / kA4WidthMm) {
        const Attempt b = locateOnce(format, gray, paper, inkGuess, false);
        r.error = b.error.contains(QStringLiteral("两张")) ? b.error
                                                            : QStringLiteral("答题卡比页面小得多（缩小复印或扫描？）");
        return r;
    }
    const double ux = dx / len, uy = dy / len;
    const double side = g.trackSide == 'L' ? 1.0 : -1.0;
    const double vx = side * uy, vy = -side * ux;
    r.angleDegrees = std::atan2(-dx, dy) * 180.0 / M_PI;
    r.pixelsPerMm = pxmm;
    auto rowPoint = [&](int row, double &x, double &y) {
        if (row >= 1 && row <= rows) {
            const Blob &b = t.marks[size_t(row - 1)];
            // Across the track, the fitted line is steadier than one mark's centre.
            const double along = (b.x - t.marks.front().x) * ux + (b.y - t.marks.front().y) * uy;
            x = t.marks.front().x + along * ux;
            y = t.marks.front().y + along * uy;
        } else {
            const double along = (row - 1) * g.rowPitch * pxmm;
            x = t.marks.front().x + along * ux;
            y = t.marks.front().y + along * uy;
        }
    };
    auto cellCentre = [&](int row, int channel) {
        double x = 0, y = 0;
        rowPoint(row, x, y);
        const double across = (g.offset + (channel - 1) * g.pitch) * pxmm;
        return QPointF(x + vx * across, y + vy * across);
    };

    // The track's own ink: what a full mark looks like on this scan.
    std::vector<double> inks;
    for (const Blob &b : t.marks)
        inks.push_back(meanIn(gray, b.x, b.y, 0.3 * g.trackWidth * pxmm, 0.25 * g.trackHeight * pxmm));
    std::nth_element(inks.begin(), inks.begin() + long(inks.size() / 2), inks.end());
    const double ink = inks[inks.size() / 2];
    const double contrast = std::max(30.0, paper - ink);

    const double hw = 0.28 * g.markWidth * pxmm, hh = 0.26 * g.markHeight * pxmm;
    const double innerW = (g.markWidth / 2 - 0.45) * pxmm, innerH = (g.markHeight / 2 - 0.45) * pxmm;
    auto darknessAt = [&](QPointF c) { return std::clamp((paper - meanIn(gray, c.x(), c.y(), hw, hh)) / contrast, 0.0, 1.5); };
    auto inside = [&](QPointF c) {
        return c.x() - hw >= 0 && c.y() - hh >= 0 && c.x() + hw < gray.cols && c.y() + hh < gray.rows;
    };

    // Which format: the flag its "T" line gives, on the row before the first.
    const QList<int> formats = format.formats();
    if (formats.isEmpty()) {
        r.error = QStringLiteral("格式没有定义任何字段");
        return r;
    }
    QList<int> flagged;
    bool flagsDiffer = false;
    for (int f : formats) {
        const int ch = format.flagChannel[size_t(f)];
        if (ch >= 1 && ch <= format.channels) {
            flagsDiffer = flagsDiffer || ch != format.flagChannel[size_t(formats.front())];
            if (darknessAt(cellCentre(0, ch)) > 0.5)
                flagged.append(f);
        }
    }
    if (formats.size() == 1 || !flagsDiffer)
        r.format = formats.front();
    else if (flagged.size() == 1)
        r.format = flagged.front();
    else {
        r.error = flagged.isEmpty() ? QStringLiteral("找不到格式标记，不是本格式的答题卡")
                                    : QStringLiteral("格式标记不止一个");
        return r;
    }

    const auto &positions = format.positions[size_t(r.format)];
    std::vector<double> all;
    for (size_t k = 0; k < positions.size(); ++k) {
        const Position &p = positions[k];
        for (size_t j = 0; j < p.cells.size(); ++j) {
            const Cell &c = p.cells[j];
            // The reader sees no mark outside its rows and channels.
            if (c.row < 1 || c.row > rows || c.channel < 1 || c.channel > format.channels)
                continue;
            MarkReading m;
            m.position = int(k);
            m.mark = int(j);
            m.row = c.row;
            m.channel = c.channel;
            m.centre = cellCentre(c.row, c.channel);
            m.radius = 0.7 * g.markWidth * pxmm;
            if (!inside(m.centre)) {
                r.error = QStringLiteral("答题卡不完整（边缘被裁切）");
                return r;
            }
            m.darkness = darknessAt(m.centre);
            all.push_back(m.darkness);
            r.marks.push_back(m);
        }
    }
    // The page's own empty level, for each printed character apart (a box's character shows
    // through the scan): most marks of a card are not filled in. The thresholds sit above that
    // level and above its spread, so a grey scan or a noisy one moves them with it.
    std::array<std::vector<double>, 256> byChar;
    for (const MarkReading &m : r.marks)
        byChar[uchar(positions[size_t(m.position)].cells[size_t(m.mark)].mark)].push_back(m.darkness);
    auto levelOf = [](std::vector<double> s, double &base, double &spread) {
        std::sort(s.begin(), s.end());
        base = s[s.size() * 3 / 10];
        std::vector<double> dev;
        for (size_t i = 0; i <= s.size() / 2; ++i)
            dev.push_back(std::abs(s[i] - base));
        std::sort(dev.begin(), dev.end());
        spread = 1.4826 * dev[dev.size() / 2];
    };
    double allBase = 0, allSpread = 0;
    if (!all.empty())
        levelOf(all, allBase, allSpread);
    std::array<double, 256> base{}, spread{};
    for (int ch = 0; ch < 256; ++ch) {
        base[size_t(ch)] = allBase;
        spread[size_t(ch)] = allSpread;
        if (byChar[size_t(ch)].size() >= 6)
            levelOf(byChar[size_t(ch)], base[size_t(ch)], spread[size_t(ch)]);
    }
    std::optional<LineProbe> probe;
    for (MarkReading &m : r.marks) {
        const uchar ch = uchar(positions[size_t(m.position)].cells[size_t(m.mark)].mark);
        const double low = base[ch] + std::max(kLow, 6 * spread[ch]);
        const double high = low + kBand;
        auto decide = [&](double d) { return d >= high ? MarkState::Marked : d < low ? MarkState::Empty : MarkState::Doubtful; };
        m.state = decide(m.darkness);
        // A box that is neither empty nor plainly filled may be no more than a pen line across it.
        if (m.state == MarkState::Empty || m.darkness >= kLineCandidate)
            continue;
        if (!probe) {
            std::vector<QPointF> boxes;
            for (const MarkReading &o : r.marks)
                boxes.push_back(o.centre);
            for (int f : formats)
                if (const int ch = format.flagChannel[size_t(f)]; ch >= 1 && ch <= format.channels)
                    boxes.push_back(cellCentre(0, ch));
            probe.emplace(gray, paper, contrast, pxmm, ux, uy, g.markWidth, g.markHeight, std::move(boxes));
        }
        const std::optional<LineProbe::Line> line = probe->find(m.centre, hw, hh);
        if (!line)
            continue;
        // Judged on the whole inside of the box, clear of its frame: the line takes much of the
        // smaller sampled part.
        const auto [rest, share] = probe->without(*line, m.centre, std::max(hw, innerW), std::max(hh, innerH));
        m.crossedByLine = true;
        // Too little of the box beside the line to judge: asked.
        if (share < kLineRest) {
            m.state = MarkState::Doubtful;
            continue;
        }
        m.darkness = rest;
        m.state = decide(rest);
    }

    if (format.readsBarcode[size_t(r.format)]) {
        double x = 0, y = 0;
        rowPoint(0, x, y);
        r.barcode = readBarcode(gray, 0, y - 0.6 * g.rowPitch * pxmm);
        r.barcodeRead = !r.barcode.isEmpty();
    }
    r.upright = grey;
    r.ok = true;
    return r;
}

} // namespace omrimage
