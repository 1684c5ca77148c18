// calbench: the reader's calibration and test tool.
#include "tool/omr_window.h"
#include "tool/serial_reader.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("calbench"));

    // The support contacts are deployment settings, kept beside the program.
    const QStringList contacts = omr::supportContacts(
        QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("support.ini")));

    omr::BoxMessenger messenger;
    omrtool::SerialReader reader;
    reader.link().setReporter([&messenger](const QString &text) { messenger.message(text); });
    reader.link().setIdleHook([] { QCoreApplication::processEvents(); });

    omr::Bench bench(reader, messenger, QDir::current());
    bench.setAboutTexts(QStringLiteral("V") + QStringLiteral(CALBENCH_VERSION), contacts);
    bench.setEventPump([] { QCoreApplication::processEvents(); });
    omr::BenchWindow window(bench);
    bench.start();
    window.show();
    return app.exec();
}
