// Pixel checks of the off-screen drawing at the coordinates the pages rely on.
#include "tool/omrtool_draw.h"

#include <gtest/gtest.h>

using namespace omrtool;

namespace {

QColor at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Pixels of the given colour inside a rectangle.
int countColour(const QImage &image, QRect r, QColor colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

int countNot(const QImage &image, QRect r, QColor colour)
{
    return r.width() * r.height() - countColour(image, r, colour);
}

} // namespace

TEST(CalibrationChart, LevelPairDrawsBarBetweenItsRows)
{
    CalibrationLevels levels;
    const int i = 6; // sensor 5
    levels.single[i] = 51;
    levels.noPaper[i] = 204;
    levels.single[1] = 51; // D in blue
    levels.noPaper[1] = 204;
    QImage image;
    drawCalibrationChart(image, levels);
    ASSERT_EQ(image.size(), QSize(628, 145));
    const int x = 26 + 15 * i;
    for (int col = x; col < x + 13; ++col) {
        EXPECT_EQ(at(image, col, 46), QColor(Qt::green)) << col;
        EXPECT_EQ(at(image, col, 87), QColor(Qt::green)) << col;
        EXPECT_NE(at(image, col, 45), QColor(Qt::green)) << col;
        EXPECT_NE(at(image, col, 88), QColor(Qt::green)) << col;
    }
    EXPECT_NE(at(image, x + 13, 60), QColor(Qt::green));
    EXPECT_EQ(at(image, 26 + 15 + 5, 60), QColor(Qt::blue));
    EXPECT_EQ(at(image, 26 + 15 + 5, 46), QColor(Qt::blue));
    EXPECT_NE(at(image, 26 + 15 + 5, 88), QColor(Qt::blue));
    // The D levels are written in blue at (39, 112) and (39, 127).
    EXPECT_GT(countColour(image, QRect(39, 112, 30, 14), QColor(Qt::blue)), 0);
    EXPECT_GT(countColour(image, QRect(39, 127, 30, 14), QColor(Qt::blue)), 0);
}

TEST(CalibrationChart, AllZeroLevelsDrawFortyEmptyFrames)
{
    QImage image;
    drawCalibrationChart(image, CalibrationLevels{});
    EXPECT_EQ(countColour(image, image.rect(), QColor(Qt::green)), 0);
    // Blue only in the two D level numbers.
    EXPECT_EQ(countColour(image, image.rect(), QColor(Qt::blue)),
              countColour(image, QRect(39, 112, 40, 30), QColor(Qt::blue)));
    for (int i = 0; i < 40; ++i) {
        const int x1 = 26 + 15 * i, x2 = x1 + 12;
        EXPECT_EQ(at(image, x1, 60), QColor(Qt::black)) << i;
        EXPECT_EQ(at(image, x2, 60), QColor(Qt::black)) << i;
        EXPECT_EQ(at(image, x1 + 5, 32), QColor(Qt::black)) << i;
        EXPECT_EQ(at(image, x1 + 5, 101), QColor(Qt::black)) << i;
        EXPECT_EQ(countNot(image, QRect(x1 + 1, 33, 11, 68), kButtonFace), 0) << i;
        // The vertical label of each index lies above its frame.
        EXPECT_GT(countNot(image, QRect(28 + 15 * i, 5, 12, 26), kButtonFace), 0) << i;
    }
    // Scale texts on the left of the first frame.
    EXPECT_GT(countNot(image, QRect(1, 32, 24, 12), kButtonFace), 0);
    EXPECT_GT(countNot(image, QRect(1, 89, 24, 12), kButtonFace), 0);
}

TEST(Snapshots, ValuesUnderRedHeaders)
{
    std::deque<Snapshot> history(2);
    history[1][39] = 7;
    QImage image;
    drawSnapshots(image, history);
    ASSERT_EQ(image.size(), QSize(1000, 317));
    EXPECT_GT(countColour(image, QRect(10, 0, 20, 13), QColor(Qt::red)), 0);  // "1"
    EXPECT_GT(countColour(image, QRect(960, 0, 20, 13), QColor(Qt::red)), 0); // "D"
    EXPECT_GT(countColour(image, QRect(985, 0, 15, 13), QColor(Qt::red)), 0); // "S"
    EXPECT_GT(countColour(image, QRect(985, 28, 15, 13), QColor(Qt::black)), 0);
    EXPECT_EQ(countColour(image, QRect(0, 41, 1000, 276), QColor(Qt::black)), 0); // no third row
}

TEST(GreyGrid, ScrollBarsStartAtTheirSetUpPositions)
{
    GreyTable table;
    table.rows.resize(50);
    GreyView view;
    setUpGreyView(view, table);
    EXPECT_EQ(view.vPage, 20);
    EXPECT_EQ(view.vPos, 4); // 23 - 20 + 1
    EXPECT_EQ(view.hPage, 40);
    EXPECT_EQ(view.hPos, 0);
    EXPECT_EQ(view.hRange, 50);
    view.channels = 38;
    setUpGreyView(view, table);
    EXPECT_EQ(view.vPos, 19);
}

TEST(GreyGrid, CellGreyFollowsTheValue)
{
    // One row: the horizontal position is pulled back to 1 - 40 + 1, so row 1 sits in column 38.
    GreyTable table;
    table.rows.push_back({});
    table.rows[0].fill(5);
    table.rows[0][0] = 17;  // channel 1
    table.rows[0][1] = 0;   // channel 2
    table.rows[0][23] = 17; // channel 24: beyond the 23 channels shown
    GreyView view;
    setUpGreyView(view, table);
    QImage grid, cols, rows;
    drawGreyGrid(grid, cols, rows, table, view);
    EXPECT_EQ(view.hPos, -38);
    const int x = 15 * 38;
    // Channel c is on line C - vPos - c + 1 = 20 - c.
    EXPECT_EQ(at(grid, x + 3, 15 * 19 + 5), QColor(0, 0, 0));
    EXPECT_EQ(at(grid, x + 6, 15 * 19 + 10), QColor(0, 0, 0));
    EXPECT_EQ(at(grid, x + 7, 15 * 19 + 5), QColor(Qt::white)); // cell is 7 x 11
    EXPECT_EQ(at(grid, x + 3, 15 * 18 + 5), QColor(255, 255, 255));
    EXPECT_EQ(at(grid, x + 3, 15 * 17 + 5), QColor(180, 180, 180));
    EXPECT_EQ(at(grid, x + 3, 15 * 0 + 5), QColor(180, 180, 180)); // channel 20
    EXPECT_EQ(countNot(grid, QRect(0, 0, x, grid.height()), Qt::white), 0);
    EXPECT_EQ(countColour(grid, grid.rect(), QColor(0, 0, 0)), 7 * 11);
    // Headers in red: row header for channel 20 at line 0; the one column header "1" above row 1.
    EXPECT_GT(countColour(rows, QRect(0, 0, 18, 14), QColor(Qt::red)), 0);
    EXPECT_GT(countColour(cols, QRect(x, 0, 15, 20), QColor(Qt::red)), 0);
    EXPECT_EQ(countColour(cols, QRect(0, 0, x, 20), QColor(Qt::red)), 0);
}

TEST(GreyGrid, ValueModeWritesNumbersAndScrollingIsPulledBack)
{
    GreyTable table;
    for (int r = 0; r < 60; ++r) {
        table.rows.push_back({});
        table.rows.back().fill(r % 18);
    }
    GreyView view;
    setUpGreyView(view, table);
    view.showValues = true;
    view.hPos = 100;
    view.vPos = 100;
    QImage grid, cols, rows;
    drawGreyGrid(grid, cols, rows, table, view);
    EXPECT_EQ(view.hPos, 60 - 40 + 1);
    EXPECT_EQ(view.vPos, 4);
    // Column 0 shows row 60 - 0 - 21 = 39, value 39 % 18 = 3 written as text (black pixels).
    EXPECT_GT(countColour(grid, QRect(0, 0, 15, 15), QColor(Qt::black)), 0);
    EXPECT_EQ(countColour(grid, grid.rect(), QColor(180, 180, 180)), 0);
}

TEST(Curves, SamplesRunRightToLeftAboveTheirBaselines)
{
    Curves c;
    c.sync = {1, 1, 1, 10, 20, 30};
    c.channel = {1, 1, 1, 40, 50, 60};
    c.c = 0;
    c.d = 100;
    c.marks = {{0, 1}};
    QImage image;
    drawCurves(image, c);
    EXPECT_EQ(image.width(), kCurveDrawnWidth);
    // Sample M - 1 - x + 10 at x: x = 10 shows sample 5, x = 12 sample 3.
    EXPECT_EQ(at(image, 10, 180 - 30), QColor(Qt::blue));
    EXPECT_EQ(at(image, 12, 180 - 10), QColor(Qt::blue));
    EXPECT_EQ(at(image, 10, 320 - 60), QColor(Qt::blue));
    EXPECT_EQ(at(image, 12, 320 - 40), QColor(Qt::blue));
    // The mark from sample 0 to 1 is a pulse between x = 10 + 6 - 1 - 1 = 14 and 15 at level d.
    EXPECT_EQ(at(image, 14, 180 - 100), QColor(Qt::black));
    EXPECT_EQ(at(image, 14, 180 - 50), QColor(Qt::black));
    EXPECT_EQ(at(image, 15, 180 - 50), QColor(Qt::black));
    EXPECT_NE(at(image, 13, 180 - 50), QColor(Qt::black));
    EXPECT_EQ(at(image, 12, 180), QColor(Qt::black)); // joined by the low level
}

TEST(About, TitleAndSupportBlock)
{
    QImage image;
    drawAbout(image, QStringLiteral("V1.0"),
              {QStringLiteral("电话：1"), QStringLiteral("w"), QStringLiteral("m"), QStringLiteral("电话：2"),
               QStringLiteral("w2"), QStringLiteral("m2")});
    ASSERT_EQ(image.size(), QSize(3000, 377));
    EXPECT_GT(countColour(image, QRect(10, 50, 300, 34), QColor(Qt::black)), 50);
    EXPECT_GT(countColour(image, QRect(10, 160, 100, 20), QColor(Qt::black)), 10);
    for (int y : {200, 240, 280})
        EXPECT_GT(countColour(image, QRect(10, y, 100, 20), QColor(Qt::black)), 0) << y;
    EXPECT_EQ(countColour(image, QRect(0, 0, 3000, 45), QColor(Qt::black)), 0);
}

TEST(Diagnostic, BandsAtTheirPlaces)
{
    Curves c;
    c.a = 150;
    c.b = 60;
    c.sync = {100, 100, 100};
    c.channel = {40, 40, 40};
    DiagTables t;
    t.haveDecision = true;
    t.decision = {100, 200, 300, 400};
    t.rowProfiles.push_back({});
    t.rowProfiles[0].fill(250); // beyond the box: kept at its top
    t.rowFigures.push_back({});
    t.rowFigures[0].fill(19);
    t.rowFigures[0][0] = 20;
    QImage image;
    drawDiagnostic(image, c, t);
    ASSERT_EQ(image.size(), QSize(2000, 2000));
    // Curves at half height over their baselines 75 and 150.
    EXPECT_EQ(at(image, 10, 75 - 50), QColor(Qt::blue));
    EXPECT_EQ(at(image, 10, 150 - 20), QColor(Qt::blue));
    // Decision strokes at 10 + word, from (a - (a - b) / 3) / 2 = 60 down to b / 2 = 30 over 225.
    for (int x : {110, 210, 310, 410}) {
        EXPECT_EQ(at(image, x, 165), QColor(Qt::red)) << x;
        EXPECT_EQ(at(image, x, 195), QColor(Qt::red)) << x;
        EXPECT_NE(at(image, x, 162), QColor(Qt::red)) << x;
        EXPECT_NE(at(image, x, 198), QColor(Qt::red)) << x;
    }
    // The profile box at (10, 240), 22 x 66, its values clamped inside.
    EXPECT_EQ(at(image, 10, 240), QColor(Qt::black));
    EXPECT_EQ(at(image, 31, 305), QColor(Qt::black));
    EXPECT_EQ(countColour(image, QRect(11, 241, 20, 64), QColor(Qt::blue)), 20);
    // Figures above 19 in black, the others in red.
    EXPECT_GT(countColour(image, QRect(320, 315, 24, 14), QColor(Qt::black)), 0);
    EXPECT_EQ(countColour(image, QRect(320, 315, 24, 14), QColor(Qt::red)), 0);
    EXPECT_GT(countColour(image, QRect(345, 315, 24, 14), QColor(Qt::red)), 0);
    EXPECT_EQ(countColour(image, QRect(345, 315, 24, 14), QColor(Qt::black)), 0);
}
