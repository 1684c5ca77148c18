// Off-screen drawing of the calibration chart, the sampling views and the About page.
#include "tool/omrtool_draw.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace omrtool {
namespace {

// Point sizes are turned into pixels at 96 dpi, rounded as the window system does (8 points are
// 11 pixels), so the geometry does not depend on the screen.
QFont fontOfPoints(int points)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // Adding 36, half of the divisor 72, before the integer division rounds to the nearest pixel:
    // 25 points give 2436 / 72 = 33.
    font.setPixelSize((points * 96 + 36) / 72);
    // Plain pixels in the given colours, as the reader's service staff know the charts.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Text with its top-left corner at (x, y), as the drawing coordinates give it.
void textAt(QPainter &p, int x, int y, const QString &text)
{
    // The box only anchors the text at its corner. TextDontClip lets longer text run past it, so
    // its size is no limit.
    const QRect box(x, y, 4000, 400);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// Fills the half-open rectangle [x1, x2) x [y1, y2).
void fill(QPainter &p, int x1, int y1, int x2, int y2, const QColor &color)
{
    // Empty or reversed ranges draw nothing, as when a channel's two calibration levels fall on
    // the same pixel row.
    if (x2 > x1 && y2 > y1)
        p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), color);
}

// An outlined rectangle covering [x1, x2) x [y1, y2): black pen, brush inside.
void frame(QPainter &p, int x1, int y1, int x2, int y2, const QColor &brush)
{
    fill(p, x1, y1, x2, y2, brush);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws drawRect one pixel wider and higher than its QRect, hence the extra -
    // 1. For x1 = 26 and x2 = 39 the outline covers columns 26 to 38. The pen stays black
    // afterwards, so callers must set their own before drawing text.
    p.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

} // namespace

QImage blankImage(QSize size, QColor fill)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// An image of the right size is painted over in place and another is replaced. The replacement has
// to come before the QPainter opens, because the painter works on the image it was given.
void drawCalibrationChart(QImage &image, const CalibrationLevels &levels)
{
    constexpr int labelX = 28, labelY = 5, barX = 26, barTop = 32, barWidth = 13, barHeight = 70, pitch = 15;
    constexpr int fontSize = 8;
    if (image.size() != kChartSize)
        image = blankImage(kChartSize);
    image.fill(kButtonFace);
    QPainter p(&image);
    p.setFont(fontOfPoints(fontSize));
    p.setPen(Qt::black);
    for (int i = 0; i < 40; ++i) {
        QString label = i == 0   ? QStringLiteral(" S")
                        : i == 1 ? QStringLiteral(" D")
                                 : QStringLiteral("%1").arg(i - 1, 2);
        // The two characters of a label stand one below the other, at y 5 and 18, because a bar is
        // too narrow for them side by side. Padding to two places puts the single digits on the
        // lower line, next to the bar.
        for (int c = 0; c < label.size(); ++c)
            textAt(p, labelX + pitch * i, labelY + c * (fontSize + 5), label.mid(c, 1));
        const int x1 = barX + pitch * i, x2 = x1 + barWidth;
        frame(p, x1, barTop, x2, barTop + barHeight, kButtonFace);
        // Level 0 maps to the top of the frame (dark) and 255 to the bottom (bright). A
        // single-sheet level of 100 gives 32 + 27 = 59 and a no-paper level of 200 gives 32 + 54 =
        // 86, so the bar fills rows 59 to 85. Either level may be the larger, which is why the
        // fill sorts them. Levels are not clamped here, so the scale only holds for 0 to 255.
        const int y1 = barTop + levels.single[i] * barHeight / 255;
        const int y2 = barTop + levels.noPaper[i] * barHeight / 255;
        fill(p, x1, std::min(y1, y2), x2, std::max(y1, y2), i == 1 ? QColor(Qt::blue) : QColor(Qt::green));
    }
    p.setPen(Qt::black);
    textAt(p, 1, barTop, QStringLiteral("暗黑"));
    textAt(p, 1, barTop + barHeight - fontSize - 5, QStringLiteral("亮白"));
    textAt(p, 6, 112, QStringLiteral("单页："));
    textAt(p, 6, 127, QStringLiteral("无纸："));
    p.setPen(Qt::blue);
    textAt(p, 39, 112, QString::number(levels.single[1]));
    textAt(p, 39, 127, QString::number(levels.noPaper[1]));
}

// Every row in the history is drawn, 13 pixels apart below the header line, so the caller has to
// keep the deque short. With 20 rows the last one starts at y = 262 of 317.
void drawSnapshots(QImage &image, const std::deque<Snapshot> &history)
{
    if (image.size() != kSnapshotSize)
        image = blankImage(kSnapshotSize);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(fontOfPoints(8));
    p.setPen(Qt::black);
    for (size_t r = 0; r < history.size(); ++r)
        for (int i = 0; i < 40; ++i)
            textAt(p, 25 * i + 10, 13 * int(r) + 15, QString::number(history[r][i]));
    p.setPen(Qt::red);
    for (int i = 0; i < 38; ++i)
        textAt(p, 25 * i + 10, 0, QString::number(i + 1));
    // These two headings follow the Snapshot order, D in index 38 (x = 25 * 38 + 10 = 960) and S
    // in 39. CalibrationLevels holds the same two channels at the front and in the opposite order.
    textAt(p, 960, 0, QStringLiteral("D"));
    textAt(p, 985, 0, QStringLiteral("S"));
}

int greyOf(int value)
{
    // The mask keeps the result a valid colour component but wraps: 0 gives 255 (white), 17 gives
    // 0 (black), and 18 gives -15, which becomes 241.
    return (255 - 15 * value) & 0xFF;
}

// Must run before drawGreyGrid for a new table, since the page sizes set here bound its loops. The
// default grid gives 608 / 15 = 40 columns and 314 / 15 = 20 lines. With 23 channels vPos starts
// at 4, its largest value, which shows channels 20 down to 1.
void setUpGreyView(GreyView &view, const GreyTable &table, QSize gridSize)
{
    view.hRange = int(table.rows.size());
    view.hPage = gridSize.width() / kGreyPitch;
    view.hPos = 0;
    view.vRange = view.channels;
    view.vPage = gridSize.height() / kGreyPitch;
    view.vPos = view.channels - view.vPage + 1;
}

void drawGreyGrid(QImage &grid, QImage &colHeader, QImage &rowHeader, const GreyTable &table, GreyView &view)
{
    // Only the upper end is limited, and the result is written back to the view. With 10 rows and
    // a page of 40 the limit is -29, which moves the whole table to columns 29 to 38 of the grid.
    view.hPos = std::min(view.hPos, view.hRange - view.hPage + 1);
    view.vPos = std::min(view.vPos, view.vRange - view.vPage + 1);
    if (grid.isNull())
        grid = blankImage(kGreyGridSize);
    if (colHeader.isNull())
        colHeader = blankImage(kGreyColHeaderSize, kButtonFace);
    if (rowHeader.isNull())
        rowHeader = blankImage(kGreyRowHeaderSize, kButtonFace);
    grid.fill(Qt::white);
    const int rows = int(table.rows.size());
    const int channels = view.channels;
    QPainter p(&grid);
    p.setFont(fontOfPoints(8));
    p.setPen(Qt::black);
    for (int i = 0; i < view.hPage; ++i) {
        // Rows run backwards, the last one leftmost at hPos 0. Positions outside the table are
        // skipped, which a negative hPos or the end of the scroll range produces.
        const int row = rows - i - view.hPos; // counted from 1
        if (row < 1 || row > rows)
            continue;
        for (int j = 0; j < view.vPage; ++j) {
            const int channel = channels - view.vPos - j + 1;
            // The test against 38 protects the array access, because a table row has 38 values
            // whatever view.channels says.
            if (channel < 1 || channel > channels || channel > 38)
                continue;
            const int value = table.rows[row - 1][channel - 1];
            const int x = kGreyPitch * i, y = kGreyPitch * j;
            if (view.showValues) {
                textAt(p, x, y, QString::number(value));
            } else {
                const int g = greyOf(value);
                // The patch is smaller than the 15-pixel pitch, so white gaps separate
                // neighbouring cells.
                fill(p, x, y, x + 7, y + 11, QColor(g, g, g));
            }
        }
    }
    p.end();

    colHeader.fill(kButtonFace);
    rowHeader.fill(kButtonFace);
    QPainter ch(&colHeader);
    ch.setFont(fontOfPoints(8));
    ch.setPen(Qt::red);
    for (int i = 0; i < view.hPage; ++i) {
        // Labels count in the opposite direction to the rows: label n stands over table row rows +
        // 1 - n, so with 100 rows label 1 is over row 100.
        const int n = i + view.hPos + 1;
        if (n >= 1 && n <= rows)
            textAt(ch, kGreyPitch * i, 0, QString::number(n));
    }
    ch.end();
    QPainter rh(&rowHeader);
    rh.setFont(fontOfPoints(8));
    rh.setPen(Qt::red);
    for (int j = 0; j < view.vPage; ++j) {
        // Uses the same formula as the channel in the grid loop, so both must change together or
        // the labels no longer match their lines.
        const int n = channels - j - view.vPos + 1;
        if (n >= 1 && n <= channels)
            textAt(rh, 0, kGreyPitch * j, QString::number(n));
    }
}

namespace {

// One curve at y = baseline - value * scale, sample M - 1 - (x - 10) at x, then the mark pulses.
void drawCurve(QPainter &p, const std::vector<int> &samples, const std::vector<std::pair<int, int>> &marks,
               int baseline, int levelA, int levelB, int divisor, bool numbered)
{
    const int m = int(samples.size());
    QPolygon line;
    // The curve is mirrored: with 100 samples, x = 10 shows sample 99 and x = 109 shows sample 0.
    // The divisor shrinks the height only, never the x axis.
    for (int x = 10; x < 10 + m; ++x)
        line << QPoint(x, baseline - samples[m - 1 - x + 10] / divisor);
    p.setPen(Qt::blue);
    p.drawPolyline(line);

    // Since y grows downwards, the smaller level gives the lower line on screen. The two levels
    // may therefore come in either order.
    const int low = baseline - std::min(levelA, levelB) / divisor;
    const int high = baseline - std::max(levelA, levelB) / divisor;
    struct Pulse {
        int left, right, number;
    };
    std::vector<Pulse> pulses;
    const int count = int(marks.size());
    for (int k = 0; k < count; ++k) {
        // Marks are mirrored like the samples, which swaps start and end. With 100 samples, mark
        // (20, 30) gives x 89 and 79, stored as left 79 and right 89.
        int x1 = 10 + m - marks[k].first - 1, x2 = 10 + m - marks[k].second - 1;
        pulses.push_back({std::min(x1, x2), std::max(x1, x2), count - k}); // mark k + 1 numbered K - k
    }
    // The pulses form one continuous line, so they must run from left to right. Each carries its
    // number along, so sorting does not renumber it.
    std::sort(pulses.begin(), pulses.end(), [](const Pulse &a, const Pulse &b) { return a.left < b.left; });
    QPolygon pulseLine;
    pulseLine << QPoint(10, low);
    for (const Pulse &pu : pulses)
        pulseLine << QPoint(pu.left, low) << QPoint(pu.left, high) << QPoint(pu.right, high)
                  << QPoint(pu.right, low);
    // With no samples 10 + m - 1 would be 9, left of the starting point; the maximum keeps the
    // line from running backwards.
    pulseLine << QPoint(std::max(10, 10 + m - 1), low);
    p.setPen(Qt::black);
    p.drawPolyline(pulseLine);
    if (numbered) {
        for (const Pulse &pu : pulses)
            textAt(p, pu.left + 1, high + 5, QString::number(pu.number));
    }
}

} // namespace

void drawCurves(QImage &image, const Curves &curves)
{
    // A new image is made on each call. At 5000 pixels wide, with the curve starting at x = 10, it
    // has room for 4990 samples.
    image = blankImage(QSize(kCurveDrawnWidth, kCurveSize.height()));
    QPainter p(&image);
    p.setFont(fontOfPoints(8));
    p.setPen(Qt::black);
    textAt(p, 10, 50, QStringLiteral("同步信号："));
    drawCurve(p, curves.sync, curves.marks, 180, curves.c, curves.d, 1, true);
    p.setPen(Qt::black);
    textAt(p, 10, 190, QStringLiteral("通道曲线："));
    drawCurve(p, curves.channel, curves.marks, 320, curves.a, curves.b, 1, false);
}

void drawAbout(QImage &image, const QString &version, const QStringList &contactLines)
{
    if (image.size() != kAboutSize)
        image = blankImage(kAboutSize);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    // Text is drawn on an opaque background, so the second set of lines covers the first.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setFont(fontOfPoints(25));
    textAt(p, 10, 50, QStringLiteral("OMR 标定测试程序 ") + version);
    p.setFont(fontOfPoints(15));
    textAt(p, 10, 160, QStringLiteral("技术支持："));
    for (int set = 0; set < 2; ++set)
        for (int k = 0; k < 3; ++k) {
            // Both sets use the same three lines at y 200, 240 and 280: index 4 is set 1, k 1, and
            // lands on 240. A short list just leaves out its missing entries.
            const int index = set * 3 + k;
            if (index < contactLines.size())
                textAt(p, 10, 200 + 40 * k, contactLines[index]);
        }
}

void drawDiagnostic(QImage &image, const Curves &curves, const DiagTables &t)
{
    image = blankImage(kDiagSize);
    QPainter p(&image);
    p.setFont(fontOfPoints(8));
    p.setPen(Qt::black);
    textAt(p, 10, 10, QStringLiteral("同步信号："));
    // Divisor 2 halves the heights, so a value of 120 reaches y = 75 - 60 = 15 and three traces
    // fit at baselines 75, 150 and 225.
    drawCurve(p, curves.sync, curves.marks, 75, curves.c, curves.d, 2, true);
    p.setPen(Qt::black);
    textAt(p, 10, 85, QStringLiteral("通道曲线："));
    drawCurve(p, curves.channel, curves.marks, 150, curves.a, curves.b, 2, false);

    p.setPen(Qt::black);
    textAt(p, 10, 160, QStringLiteral("锁频信号："));
    QPolygon lock;
    // x runs on across the rows, joining them into a single trace with 16 points for each row.
    int x = 10;
    for (const auto &row : t.lockSamples)
        for (int v : row)
            lock << QPoint(x++, 225 - v / 2);
    p.setPen(Qt::blue);
    if (!lock.isEmpty())
        p.drawPolyline(lock);
    if (t.haveDecision) {
        // Each decision word is a position along the lock-frequency samples; the strokes span the
        // channel's mark levels, from a third of the way below a down to b.
        p.setPen(Qt::red);
        const int a = curves.a, b = curves.b;
        for (int k = 0; k < 4; ++k) {
            // The remainder bounds the position: a word of 2150 is drawn at 10 + 150 = 160. With a
            // = 200 and b = 80 the stroke goes from y 145 to 185.
            const int sx = 10 + t.decision[k] % 2000;
            p.drawLine(sx, 225 - (a - (a - b) / 3) / 2, sx, 225 - b / 2);
        }
    }

    // Small boxes with a polyline of values inside, as the profile and table bands show them.
    // Values are kept inside the frame, so a high one cannot run into the next band.
    auto box = [&p](int bx, int by, int w, int h, const auto &values, double scale) {
        frame(p, bx, by, bx + w, by + h, Qt::white);
        // The first and last values sit just inside the side borders, and the maximum of 1 avoids
        // dividing by zero for a single value. In a box 66 high at scale 0.5, a value of 100 is
        // drawn 50 pixels above the bottom inner row.
        QPolygon poly;
        for (int k = 0; k < int(values.size()); ++k)
            poly << QPoint(bx + 1 + k * (w - 3) / std::max<int>(1, int(values.size()) - 1),
                           by + h - 2 - std::clamp(int(values[k] * scale), 0, h - 3));
        p.setPen(Qt::blue);
        p.drawPolyline(poly);
    };
    for (int r = 0; r < int(t.rowProfiles.size()); ++r)
        box(10 + 24 * r, 240, 22, 66, t.rowProfiles[r], 0.5);
    for (int k = 0; k < int(t.groupTables.size()); ++k) {
        // Three consecutive tables share a column: k = 7 is group 2, g 1, at x 58 and y 355.
        // Twelve groups end at x = 294, left of the figures that start at 320.
        const int group = k / 3, g = k % 3;
        box(10 + 24 * group, 315 + 40 * g, 20, 36, t.groupTables[k], 34.0 / 64.0);
    }
    for (int r = 0; r < int(t.rowTables.size()); ++r)
        box(10 + 24 * r, 445, 20, 36, t.rowTables[r], 34.0 / 64.0);
    for (int r = 0; r < int(t.rowFigures.size()); ++r)
        for (int col = 0; col < 12; ++col) {
            const int v = t.rowFigures[r][col];
            // Figures up to 19 are red, and 20 is the first black one.
            p.setPen(v > 19 ? QColor(Qt::black) : QColor(Qt::red));
            textAt(p, 320 + 25 * col, 315 + 15 * r, QString::number(v));
        }
}

} // namespace omrtool
