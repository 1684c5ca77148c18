// Fuzz target: reading the first worksheet of any bytes as an .xls file, straight from memory,
// and the text view over it.
#include <cstddef>
#include <cstdint>
#include <sheet/sheet.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const sheet::ReadResult r = sheet::readFirstSheetFromBytes(bytes, QStringLiteral("fuzz.xls"));
    if (!r.ok && (r.error.isEmpty() || !r.rows.isEmpty()))
        __builtin_trap();
    // Rows end at their last non-empty cell, the sheet at its last non-empty row.
    for (const sheet::TextRow &row : r.rows)
        if (row.size() > r.columns || (!row.isEmpty() && row.last().isEmpty()))
            __builtin_trap();
    if (!r.rows.isEmpty() && r.rows.last().isEmpty())
        __builtin_trap();
    return 0;
}
