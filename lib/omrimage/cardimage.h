// Reading one page image as a mark reader reads a card: the timing track gives the rows, the
// format's geometry the channels; every mark of the format is sampled and decided marked, empty or
// doubtful against the page's own paper and ink. No widget, no file.
#pragma once

#include "omrimage/cardformat.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>
#include <vector>

namespace omrimage {

enum class MarkState { Empty, Marked, Doubtful };

struct MarkReading {
    int position = 0; // index into the format's positions
    int mark = 0;     // index into the position's cells
    int row = 0, channel = 0;
    double darkness = 0; // 0 paper .. 1 the track's ink
    MarkState state = MarkState::Empty;
    QPointF centre; // in the page as read (turned upright)
    double radius = 0;
    // A thin straight stroke (a stray pen line) runs through the box and on through the paper
    // beside it: darkness is then of the box without the stroke.
    bool crossedByLine = false;
};

struct PageReading {
    bool ok = false;
    QString error; // why the page is not a card of this format, in Chinese
    int format = -1;
    std::vector<MarkReading> marks; // every mark of the format's positions
    QByteArray barcode;             // digits, empty when none was read
    bool barcodeRead = false;
    bool turned = false; // the page was upside down
    double angleDegrees = 0;
    double pixelsPerMm = 0;
    QImage upright; // the page as read, for showing a doubtful mark

    // Indexes into marks of the doubtful ones.
    std::vector<int> doubtful() const;
    // The raw characters the reader would send (format letter first); decided[i] answers the
    // i-th doubtful mark (true = marked). Without answers, doubtful marks count as empty.
    QByteArray raw(const CardFormat &format, const std::vector<bool> &decided = {}) const;
};

PageReading readCard(const CardFormat &format, const QImage &image);

} // namespace omrimage
