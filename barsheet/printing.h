// Printing a barcode page on the default printer, or into a PDF when PRINT_TO_PDF_DIR is set.
#pragma once

#include "barsheet/sheet.h"

#include <QString>

class QPainter;

namespace barsheet {

struct PrintResult {
    bool ok = false;
    QString message; // for the person, when !ok
    QString pdfPath; // the file written, when printing to PDF
};

// Reads the fields, then the bar table, then prints one page. Field and table errors come before
// the document begins; a number error ends the document with what was drawn so far.
PrintResult printSheet(const SheetFields &fields, const QString &barTablePath);

// The bar table beside the program when the current folder has none.
QString findBarTable();

// The first "<stem>-NNN.pdf" in the folder that does not exist yet.
QString nextPdfPath(const QString &dir, const QString &stem);

// A canvas over a painter that is already active on the device.
class PainterCanvas : public Canvas {
public:
    explicit PainterCanvas(QPainter &painter) : m_painter(painter) {}
    void fillBlack(const QRect &rect) override;
    void whiteBackedText(const QPoint &topLeft, const QString &text) override;

private:
    QPainter &m_painter;
};

} // namespace barsheet
