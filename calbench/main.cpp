// calbench: the reader's calibration and test tool.
#include "tool/omr_window.h"
#include "tool/serial_reader.h"

#include "ui/singleinstance.h"
#include "ui/translations.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("calbench"));
    ui::prepareApplication(app);

    // One calbench per program file: another start, from markdesk's machine test or by hand,
    // brings this one forward instead of opening the port a second time.
    const QString self = QCoreApplication::applicationFilePath();
    if (ui::raiseRunning(self) != 0)
        return 0;
    ui::SingleInstance instance(self);
    if (!instance.listen()) {
        ui::raiseRunning(self);
        return 0;
    }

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
    instance.setWindow(&window);
    bench.start();
    window.show();
    return app.exec();
}
