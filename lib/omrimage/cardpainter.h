// The blank or filled card of a format drawn with a QPainter, in millimetres on an A4 page: the
// timing track, a box per mark with its character, the exam-number grid, the title, the format
// flag and a Code 128-C barcode when the format reads one. One routine serves the PDF of blank
// cards and the rendered cards of the tests.
#pragma once

#include "omrimage/cardformat.h"

#include <QByteArray>
#include <QString>
#include <vector>

class QPainter;
class QImage;

namespace omrimage {

constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;

struct InkMark {
    int row = 0, channel = 0;
    double ink = 0.9; // 1 = black; pencil is a little lighter
};

struct CardContent {
    int format = 0;
    QString title;
    QByteArray barcode; // digits; empty: none (a format that reads one shows its blank frame)
    std::vector<InkMark> marks;
};

// Draws the card with the painter's unit as one millimetre and the page's top left at 0, 0.
void paintCard(QPainter &painter, const CardFormat &format, const CardContent &content);
// The cells a card's raw characters (letter first, one a position) fill.
std::vector<InkMark> marksOfRaw(const CardFormat &format, const QByteArray &raw, double ink = 0.9);
// The card rendered at dpi as a greyscale image.
QImage renderCard(const CardFormat &format, const CardContent &content, int dpi);
// A PDF of one blank card per page for each format given (all formats when empty). False with
// *error when the file cannot be written.
bool writeBlankCardsPdf(const CardFormat &format, const QString &path, const QString &title,
                        const QList<int> &formats = {}, QString *error = nullptr);

} // namespace omrimage
