// Pagination and painting of a layout over rows and values, on any paged device (PDF, printer).
#pragma once

#include "report/layout.h"
#include "report/report.h"

#include <QMap>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;

namespace report {

// The fields of the current table and the named values a layout uses: columns, conditions,
// groups and every placeholder. arrays gives the highest element used of an array value;
// monoValues are the values printed as monospaced blocks.
struct Inputs {
    QStringList fields, values, monoValues;
    QMap<QString, int> arrays;
};
Inputs usedInputs(const Layout &layout);

// Checks that every field and value the layout uses is there; false with a message otherwise.
bool checkInputs(const Layout &layout, const RowSource &table, const Values &values, QString *error);

// Sets the device's page to the layout's paper and orientation, with no device margins (the
// layout places everything itself).
void preparePage(const Layout &layout, QPagedPaintDevice *device);

// Lays the document out on device without painting: false with a message when it cannot be
// laid out (no room for a row). pages receives the page count.
bool measureDocument(const Layout &layout, const RowSource &table, const Values &values,
                     QPagedPaintDevice *device, int *pages, QString *error);

// Paints copies times the whole document on device, with painter when it is given (active on
// device), else with a painter begun here once the layout has succeeded. pages receives the page
// count of one copy.
bool paintDocument(const Layout &layout, const RowSource &table, const Values &values,
                   QPagedPaintDevice *device, QPainter *painter, int copies, int *pages, QString *error);

// Finds and loads the layout of a name and checks that the table and values hold what it uses:
// false with a message for the person otherwise, and without a QGuiApplication.
bool loadChecked(const QString &layoutName, const RowSource &table, const Values &values, Layout *layout,
                 QString *error);

// Writes copies of the document to a PDF file at path; a file that cannot be written, or a layout
// that fails, leaves no file behind.
bool writePdfFile(const QString &path, const Layout &layout, const RowSource &table, const Values &values,
                  int copies, int *pages, QString *error);

// The next free "0001-name.pdf" in dir: one above the highest number already there.
QString numberedPdfPath(const QString &dir, const QString &name);

// Expands "{name}", "{name[2]}", "{name:1}" (one decimal), "{page}" and "{pages}" in a text.
// Unknown names are listed in missing (when given) and expand to nothing.
QString expandTemplate(const QString &text, const Values &values, int page, int pages,
                       QStringList *missing = nullptr);

} // namespace report
