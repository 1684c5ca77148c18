// Fuzz target: the zip walk of .xlsx and .ods workbooks over any bytes, holding every part and
// holding a chosen few; the choice changes what is held, never what is checked.
#include <cstddef>
#include <cstdint>
#include <sheet/zip.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> keep = {"mimetype", "content.xml"};
    sheet::ZipArchive all, some;
    QString allError, someError;
    const bool ok = all.open(bytes, &allError);
    if (ok != allError.isEmpty() || some.open(bytes, &someError, keep) != ok || someError != allError)
        __builtin_trap();
    for (const QByteArray &name : all.names()) {
        if (all.contains(name) && !ok)
            __builtin_trap();
        if (some.contains(name) && (!keep.contains(name) || some.part(name) != all.part(name)))
            __builtin_trap();
    }
    return 0;
}
