// barsheet: prints pages of numbered Code 128-C barcodes.
#include "barsheet/barsheetwindow.h"

#include "ui/translations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ui::prepareApplication(app);
    barsheet::BarSheetWindow window;
    window.show();
    return app.exec();
}
