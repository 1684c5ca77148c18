// The reader client library "readerio", bound by name at run time.
#pragma once

#include <QLibrary>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace rdrprobe {

// Every entry point takes a caller-owned, zero-terminated text buffer.
using OmrFunction = std::function<int32_t(char *)>;

class ReaderLibrary {
public:
    virtual ~ReaderLibrary() = default;
    // False when the library cannot be loaded.
    virtual bool load() = 0;
    // An empty function when the library has no such entry point.
    virtual OmrFunction resolve(const char *name) = 0;
    virtual void unload() = 0;
};

// QLibrary over "readerio": the given folders first (by default the program folder), then the
// system's library path.
class QtReaderLibrary : public ReaderLibrary {
public:
    QtReaderLibrary();
    explicit QtReaderLibrary(QStringList folders);
    bool load() override;
    OmrFunction resolve(const char *name) override;
    void unload() override;

private:
    QStringList m_folders;
    QLibrary m_library;
};

} // namespace rdrprobe
