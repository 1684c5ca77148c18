// Fuzz target: reading the first worksheet of any bytes saved as an .xls file (FreeXL reads
// files only), and the text view over it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <sheet/sheet.h>

// FreeXL leaks small blocks on its opens (a failed one above all); those alone are let pass,
// by the library's name, so that a leak of our own still fails the run.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfreexl.so\n";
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
