// Widgets tests run offscreen even when the runner (test discovery at build time) sets no platform.
#include <QByteArray>
#include <QtGlobal>

namespace {
const bool offscreen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    return true;
}();
} // namespace
