// Fuzz target: reading the first worksheet of any bytes saved as an .xls file (FreeXL reads
// files only), and the text view over it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <sheet/sheet.h>

// FreeXL leaks on failed opens; what we hunt are reads and writes past buffers.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path =
        QDir::tempPath() + QStringLiteral("/fuzz_sheet_%1.xls").arg(QCoreApplication::applicationPid());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    f.close();
    const sheet::ReadResult r = sheet::readFirstSheet(path);
    if (!r.ok && r.error.isEmpty())
        __builtin_trap();
    for (const sheet::TextRow &row : r.rows)
        if (row.size() > r.columns)
            __builtin_trap();
    return 0;
}
