// Binding readerio with QLibrary.
#include "rdrprobe/readerlibrary.h"

#include <QCoreApplication>
#include <QDir>

namespace rdrprobe {

QtReaderLibrary::QtReaderLibrary() : QtReaderLibrary(QStringList{QCoreApplication::applicationDirPath()}) {}

QtReaderLibrary::QtReaderLibrary(QStringList folders) : m_folders(std::move(folders)) {}

bool QtReaderLibrary::load()
{
    const QString name = QStringLiteral("readerio");
    QStringList candidates;
    for (const QString &folder : m_folders)
        candidates << QDir(folder).filePath(name);
    candidates << name;
    for (const QString &candidate : candidates) {
        m_library.setFileName(candidate);
        if (m_library.load())
            return true;
    }
    return false;
}

OmrFunction QtReaderLibrary::resolve(const char *name)
{
    using Raw = int32_t (*)(char *);
    if (const auto f = reinterpret_cast<Raw>(m_library.resolve(name)))
        return f;
    return {};
}

void QtReaderLibrary::unload()
{
    if (m_library.isLoaded())
        m_library.unload();
}

} // namespace rdrprobe
