// rdrprobe: shows readerio's version and reads cards through it in a loop.
#include "rdrprobe/probewindow.h"

#include "ui/translations.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ui::prepareApplication(app);
    // The format library "def.fom" lies beside the program, and the library looks for it here.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    rdrprobe::QtReaderLibrary library;
    rdrprobe::ProbeWindow window(library);
    window.show();
    return app.exec();
}
