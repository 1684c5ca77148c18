// Fuzz target for calbench's "support.ini": the settings file as the About page reads it. The
// settings reader takes files only, so each input goes to a file of its own in a private folder
// (a name once read is cached by the reader).
#include "tool/support.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static quint64 serial = 0;
    if (!dir.isValid())
        __builtin_trap();
    const QString path = dir.filePath(QStringLiteral("support%1.ini").arg(++serial));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            __builtin_trap();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QStringList contacts = omr::supportContacts(path);
    QFile::remove(path);
    if (contacts.size() != 6)
        __builtin_trap();
    return 0;
}
