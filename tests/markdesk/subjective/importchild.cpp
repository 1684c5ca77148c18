// Runs one subjective score import of a worksheet into a program folder's score table, so that a
// test can kill it at any moment. Prints "importing" just before the rows are matched and written
// and the time the import took (ms) when it is done.
#include "fixtures.h"
#include "subjective/subjectiveimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    fixtures::RecordingPrompter prompter;
    subjective::SubjectiveImport import(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                        QString::fromLocal8Bit(argv[3]), prompter);
    if (!import.load())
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
