// calbench: the reader's calibration and test tool.
#include "tool/omr_window.h"
#include "tool/serial_reader.h"

#include <QApplication>
#include <QDir>
#include <QSettings>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("calbench"));

    // The support contacts are deployment settings, kept beside the program.
    QSettings settings(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("support.ini")),
                       QSettings::IniFormat);
    QStringList contacts;
    for (int set = 1; set <= 2; ++set) {
        settings.beginGroup(QStringLiteral("support%1").arg(set));
        contacts << settings.value(QStringLiteral("phone"), QStringLiteral("电话：000-00000000")).toString()
                 << settings.value(QStringLiteral("web"), QStringLiteral("www.example.com")).toString()
                 << settings.value(QStringLiteral("mail"), QStringLiteral("support@example.com")).toString();
        settings.endGroup();
    }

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
