// Widget tests run offscreen unless a display is chosen (screenshots under xvfb-run set one);
// set before the test main creates its application, test discovery included.
#include <QByteArray>
#include <QtGlobal>

namespace {
const bool kOffscreen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    return true;
}();
} // namespace
