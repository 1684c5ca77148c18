// Runs one name import of a CSV source into a program folder, replacing the library, so that a
// test can kill it at any moment. Prints "importing" just before the rows are written and the
// time the import took (ms) when it is done.
#include "fixtures.h"
#include "registry/nameimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    fixtures::RecordingPrompter prompter;
    registry::NameImport import(QString::fromLocal8Bit(argv[1]), prompter, true);
    if (!import.load(QString::fromLocal8Bit(argv[2]), registry::SourceKind::Csv))
        return 3;
    for (int target = 0; target < 3; ++target)
        import.mapping().mapDirect(prompter, {target}, target);
    std::printf("importing\n");
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    if (!import.importRows())
        return 4;
    std::printf("%lld\n", static_cast<long long>(timer.elapsed()));
    return 0;
}
