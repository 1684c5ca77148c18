// The whole road for a large year: the name import, 20,000 cards read from the unpaced
// simulator through readerio, scoring, the subjective import, ranking and one print-out of each
// report family to PDF. Each step's time is reported as a counter (milliseconds).
#include "reader/readerclient.h"
#include "road/road.h"
#include "simreader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

// Runs a demonstration exam of the given size through the whole road, each pass in a fresh copy of
// the program folder. The clock stands still while the folder is copied, the simulated reader is
// started and the client and road are built; it runs for road.run, then stops while the step times
// are copied into counters. The simulator has to be ready before the run, since the cards come
// from it.
void wholeRoad(benchmark::State &state)
{
    const int pupils = int(state.range(0));
    // One class to 500 pupils would be a guess; what the code fixes is the ratio: 20,000 pupils
    // give 40 as the second argument.
    const road::DemoExam exam = road::makeDemoExam(pupils, pupils / 500, 2027);
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::ScratchDir dir;
        const QString program = dir.file("markdesk");
        testsupport::copyTree(QStringLiteral(MARKHALL_DIST), program);
        // Clears these tables from the copied folder, so the run does not start on data that came
        // with it.
        for (const char *t : {"cj.dbf", "csk.dbf", "da.dbf", "daf.dbf", "xmk.dbf"})
            QFile::remove(QDir(program).filePath(QStringLiteral("data/") + t));
        testsupport::SimulatedReader sim(program, exam.deck(), {QStringLiteral("--feed-ms"), QStringLiteral("0")});
        if (!sim.ready()) {
            state.SkipWithError("readersim did not start");
            return;
        }
        road::RoadOptions options;
        options.programDir = program;
        options.outDir = dir.file("out");
        options.sourceDir = dir.file("sources");
        options.xlsxNames = false;
        reader::LibraryReaderClient client(program);
        road::Road road(exam, options);
        state.ResumeTiming();
        if (!road.run(client)) {
            state.SkipWithError(road.error().toStdString().c_str());
            return;
        }
        state.PauseTiming();
        // Each step becomes a counter under its own name with "_ms" added.
        for (const road::RoadStep &step : road.steps())
            state.counters[step.name.toStdString() + "_ms"] = double(step.ms);
        state.counters["candidates"] = road.summary().candidates;
        state.counters["pdf_files"] = double(QDir(options.outDir).entryList({QStringLiteral("*.pdf")}).size());
        state.ResumeTiming();
    }
}
BENCHMARK(wholeRoad)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is built, so this must come first;
    // no display is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
