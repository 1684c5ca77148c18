// Layout and drawing of a page of numbered Code 128-C barcodes, in printer pixels.
#pragma once

#include "barsheet/bartable.h"

#include <QRect>
#include <QString>

namespace barsheet {

// The window's fields as typed; counts come from spin boxes.
struct SheetFields {
    QString moduleWidth = QStringLiteral("0.42");
    QString moduleHeight = QStringLiteral("12");
    QString leftMargin = QStringLiteral("0");
    QString topOffset = QStringLiteral("0");
    int columns = 1;
    QString columnSpacing = QStringLiteral("10");
    int rows = 1;
    QString rowSpacing = QStringLiteral("10");
    int digits = 10;
    QString start = QStringLiteral("1234567890");
    bool increment = true;
};

// The fields as numbers; lengths in millimetres.
struct SheetSettings {
    double w = 0, h = 0, left = 0, top = 0, columnSpacing = 0, rowSpacing = 0;
    int columns = 1, rows = 1, digits = 10;
    QString start;
    bool increment = true;
};

// Converts the decimal fields; false with a message naming the first field that is no number.
bool parseFields(const SheetFields &fields, SheetSettings *settings, QString *error);

// Pixels per inch of the output device.
struct Resolution {
    int x = 300, y = 300;
};

// What the page is drawn on, in device pixels.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void fillBlack(const QRect &rect) = 0;
    // Text with a white background, its top-left corner at the point.
    virtual void whiteBackedText(const QPoint &topLeft, const QString &text) = 0;
};

// Draws every barcode of the page. The number text runs on from barcode to barcode. On a number
// that cannot be encoded or counted on, drawing stops there (no partial symbol is drawn), the
// barcodes drawn so far stay, and false comes back with a message.
bool drawSheet(const SheetSettings &settings, const BarTable &table, Resolution dpi, Canvas &canvas,
               QString *error);

// mm to device pixels, truncated, as every rectangle edge is converted.
int toPixels(int dpi, double mm);

} // namespace barsheet
