// xlsconv: turns the spreadsheet that markdesk hands over into an Excel 5.0/95 workbook.
#include "converter.h"
#include "ui/qtprompter.h"
#include "ui/translations.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

// The one message of the program, as a Windows message box of the given style would show it.
void showMessage(const QString &text, const QString &title, int style)
{
    // Without a screen nobody could close the box, and markdesk waits for us: say it instead.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return;
    }
    ui::makeMessageBox(text, style, title)->exec();
}

int timeoutMs()
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("XLSCONV_TIMEOUT_MS", &ok);
    return ok && v > 0 ? v : 120000;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_UNIX
    // A windowless program must not fail for want of a display.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    ui::prepareApplication(app);
    const xlsconv::Paths paths =
        xlsconv::choosePaths(app.arguments().mid(1), QCoreApplication::applicationDirPath());
    xlsconv::Converter converter(showMessage, timeoutMs());
    switch (converter.run(paths)) {
    case xlsconv::Result::Converted:
        return 0;
    case xlsconv::Result::NoApplication:
        return 2;
    case xlsconv::Result::Failed:
        break;
    }
    std::fprintf(stderr, "xlsconv: %s\n", qPrintable(converter.error()));
    return 1;
}
