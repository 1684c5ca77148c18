// Fuzz target for report layout files and their "base" chains. Input: layouts separated by the
// byte 0x1E, named f0, f1, ...; f0 is loaded. A layout may name another as its base, or one of the
// installed layouts, which are all there as a program folder holds them.
#include "report/layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>

namespace {

QMap<QString, QByteArray> installed()
{
    QMap<QString, QByteArray> layouts;
    const QDir dir(QStringLiteral(MARKHALL_SOURCE_DIR "/install/report"));
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            layouts.insert(QFileInfo(name).completeBaseName(), f.readAll());
    }
    return layouts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The installed layouts and this input's parts in one set; the parts leave it afterwards.
    static QMap<QString, QByteArray> layouts = installed();
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\x1e');
    QStringList names;
    for (qsizetype i = 0; i < parts.size() && i < 20; ++i) {
        names << QStringLiteral("f%1").arg(i);
        layouts.insert(names.back(), parts[i]);
    }
    report::Layout layout;
    QString error;
    if (report::loadLayoutFrom(layouts, QStringLiteral("f0"), &layout, &error)) {
        if (!layout.pageSize.isValid() || layout.newspaper < 1 || layout.newspaper > 6)
            __builtin_trap();
    } else if (error.isEmpty()) {
        __builtin_trap();
    }
    for (const QString &name : names)
        layouts.remove(name);
    return 0;
}
