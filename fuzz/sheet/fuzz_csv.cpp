// Fuzz target: the CSV parser on any bytes.
#include <cstddef>
#include <cstdint>
#include <sheet/sheet.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<sheet::TextRow> rows =
        sheet::parseCsv(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    qsizetype bytes = 0;
    for (const sheet::TextRow &r : rows)
        for (const QByteArray &f : r)
            bytes += f.size();
    // The fields never hold more than the input (a UTF-8 input may shrink when made GBK).
    if (bytes > qsizetype(size))
        __builtin_trap();
    return 0;
}
