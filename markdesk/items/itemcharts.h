// The charts of item analysis, painted by one routine on the screen and in the report (vector
// on a PDF or printer): the histogram of totals and the scatter of difficulty against
// discrimination.
#pragma once

#include "items/itemanalysis.h"

#include <QRectF>

class QPainter;

namespace items {

// Bars of equal width for the bins of the totals, the mean and the pass line marked.
void paintHistogram(QPainter *painter, const QRectF &area, const PaperResult &result);

// One labelled point per question (p across, D up) over the shaded discrimination bands.
void paintScatter(QPainter *painter, const QRectF &area, const PaperResult &result);

// Both, side by side when the area is wide, else one above the other.
void paintCharts(QPainter *painter, const QRectF &area, const PaperResult &result);

// The label of bin b of the histogram ("40", "40–49.5", the last "140–150").
QString binLabel(const PaperResult &result, int b);

} // namespace items
