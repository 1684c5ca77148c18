// Off-screen drawing of the tool's charts and sampling views. Everything is drawn into QImages at
// fixed pixel coordinates (y downwards), so tests can check pixels and the pages only show them.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <vector>

namespace omrtool {

// The window-system face colour every chart is painted on.
inline const QColor kButtonFace(240, 240, 240);

// Index 0 the sync channel S, 1 the double-sheet circuit D, 2..39 the photo-sensors 1..38.
struct CalibrationLevels {
    std::array<int, 40> single{};
    std::array<int, 40> noPaper{};
};

// Channels 1..38 in columns 0..37, D in 38, S in 39.
using Snapshot = std::array<int, 40>;

struct GreyTable {
    std::vector<std::array<int, 38>> rows; // row r holds one value per channel 1..38
};

struct Curves {
    int a = 0, b = 0, c = 0, d = 0;
    std::vector<std::pair<int, int>> marks; // start and end sample of each sync mark
    std::vector<int> sync, channel;         // M samples each
};

// Tables of the reader's diagnostic queries 3 to 7, as far as they arrived.
struct DiagTables {
    std::vector<std::array<int, 16>> lockSamples; // query 3, one row per sync mark but the last
    std::array<int, 4> decision{};                // query 4
    bool haveDecision = false;
    std::vector<std::array<int, 20>> rowProfiles; // query 5
    std::vector<std::array<int, 18>> groupTables; // query 6, 12 x 3 rows
    std::vector<std::array<int, 18>> rowTables;   // query 6, R + 2 rows
    std::vector<std::array<int, 12>> rowFigures;  // query 7
};

// Scroll state of the grey grid; positions may be negative when the table is smaller than a page.
struct GreyView {
    int channels = 23;
    bool showValues = false;
    int hPos = 0, hRange = 0, hPage = 0;
    int vPos = 0, vRange = 0, vPage = 0;
};

inline constexpr QSize kChartSize{628, 145};
inline constexpr QSize kSnapshotSize{1000, 317};
inline constexpr int kSnapshotScrollWidth = 1020;
inline constexpr QSize kGreyGridSize{608, 314};
inline constexpr QSize kGreyColHeaderSize{609, 20};
inline constexpr QSize kGreyRowHeaderSize{18, 301};
inline constexpr QSize kCurveSize{3000, 333};
inline constexpr int kCurveDrawnWidth = 5000;
inline constexpr QSize kAboutSize{3000, 377};
inline constexpr QSize kDiagSize{2000, 2000};
inline constexpr int kGreyPitch = 15;
inline constexpr int kHistoryRows = 20;

QImage blankImage(QSize size, QColor fill = Qt::white);

// The calibration chart: labels, frames, level bars (D blue, others green), scale texts, D levels.
void drawCalibrationChart(QImage &image, const CalibrationLevels &levels);

// The channel snapshot history, oldest row first, with the red channel headers.
void drawSnapshots(QImage &image, const std::deque<Snapshot> &history);

// Scroll bar set-up after a new grey table: ranges, pages and start positions.
void setUpGreyView(GreyView &view, const GreyTable &table, QSize gridSize = kGreyGridSize);
// Pulls the positions back into range (as every redraw does) and draws grid and headers.
void drawGreyGrid(QImage &grid, QImage &colHeader, QImage &rowHeader, const GreyTable &table, GreyView &view);
// Grey of a cell: 255 - 15 * value, low 8 bits.
int greyOf(int value);

// Sync curve (baseline 180) and channel curve (baseline 320) with their mark pulses.
void drawCurves(QImage &image, const Curves &curves);

// The About page: title with version, support heading and two sets of three contact lines.
void drawAbout(QImage &image, const QString &version, const QStringList &contactLines);

// The engineering display of the curves and the diagnostic tables.
void drawDiagnostic(QImage &image, const Curves &curves, const DiagTables &tables);

} // namespace omrtool
