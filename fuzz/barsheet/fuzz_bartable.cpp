// Fuzz target for barsheet's bar table "EAN128.txt". A table it accepts holds every symbol the
// sheets draw, each of six widths 1 to 4 that fill 11 modules.
#include "barsheet/bartable.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    const barsheet::BarTableResult r = barsheet::parseBarTable(text);
    if (!r.ok) {
        if (r.error.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (r.table.widths.size() < barsheet::kSymbolsNeeded)
        __builtin_trap();
    for (qsizetype v = 0; v < barsheet::kSymbolsNeeded; ++v) {
        int modules = 0;
        for (int w : r.table.widths[v]) {
            if (w < 1 || w > 4)
                __builtin_trap();
            modules += w;
        }
        if (modules != 11)
            __builtin_trap();
    }
    return 0;
}
