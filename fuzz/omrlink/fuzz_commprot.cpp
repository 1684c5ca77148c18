// Fuzz target for the port settings file commprot.txt: its first line as the port search reads
// it. A number it accepts must come back from the line the search would write for it.
#include "omrlink/link.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nl = text.indexOf('\n');
    const QByteArray first = nl < 0 ? text : text.left(nl + 1);
    int n = 0;
    QString error;
    if (omr::portFileNumber(first, &n, &error)) {
        int again = -1;
        if (!omr::portFileNumber(QByteArray::number(n) + "\r\n", &again) || again != n)
            __builtin_trap();
    } else if (error.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
