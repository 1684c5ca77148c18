// Fuzz target for calbench's "support.ini": the settings file as the About page reads it.
#include "tool/support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList contacts = omr::supportContactsFromText(text);
    if (contacts.size() != 6)
        __builtin_trap();
    return 0;
}
