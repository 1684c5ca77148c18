// Table engine speed on a score table of 100,000 cards: appending (every value written through
// to the file), scanning, and the compaction that follows a delete.
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kCards = 100000;
constexpr int kQuestions = 60;

// The static is built on the first call, and its directory is deleted when the process ends. All
// benchmarks here share the one cj.dbf inside it: BM_AppendCards writes it and the others open
// what it left, so it has to stay registered first.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString cjPath()
{
    return scratch().filePath("cj.dbf");
}

void fill(dbf::Table &t, int cards)
{
    // The answers and the name are encoded once and reused for each card, so the loop spends its
    // time on the table and not on building strings.
    const QByteArray answers = examdata::cjAnswers('A', QByteArray(kQuestions, 'B'));
    const QByteArray name = textcodec::toGbk(QStringLiteral("张小明"));
    for (int i = 0; i < cards; ++i) {
        const int r = t.append();
        t.setText(r, 0, QByteArray::number(20260000 + i));
        t.setText(r, 1, QByteArray::number(i % 40));
        t.setText(r, 2, name);
        t.setNumber(r, 3, textcodec::Fixed::fromRaw(i % 1000, 1));
        t.setNumber(r, 4, textcodec::Fixed::fromRaw(i % 500, 1));
        // Holds the raw sum of the two fields before it: for i = 1234 they get 234 and 234, and
        // this one 468.
        t.setNumber(r, 5, textcodec::Fixed::fromRaw(i % 1000 + i % 500, 1));
        t.setText(r, 8, answers);
    }
}

void BM_AppendCards(benchmark::State &state)
{
    for (auto _ : state) {
        auto t = dbf::Table::create(cjPath(), examdata::cjFields(kQuestions, 4));
        fill(*t, kCards);
        benchmark::DoNotOptimize(t->recordCount());
    }
    // kIsRate divides the count by the measured time, so the total over the iterations goes in:
    // two runs of 100,000 cards count as 200,000 records.
    state.counters["records/s"] =
        benchmark::Counter(double(kCards) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["file_MB"] = double(QFileInfo(cjPath()).size()) / 1e6;
}
BENCHMARK(BM_AppendCards)->Unit(benchmark::kMillisecond)->Iterations(2);

// The reference of the scans: the file read into memory and nothing more.
void BM_ReadFileIntoMemory(benchmark::State &state)
{
    for (auto _ : state) {
        QFile f(cjPath());
        if (!f.open(QIODevice::ReadOnly)) {
            // SkipWithError does not leave the loop by itself; the return has to follow it.
            state.SkipWithError("no cj.dbf");
            return;
        }
        const QByteArray bytes = f.readAll();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["records/s"] =
        benchmark::Counter(double(kCards) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadFileIntoMemory)->Unit(benchmark::kMillisecond);

// Open and scan as a reader of text does it now: a view into the table's one buffer per value.
void BM_OpenAndScanViews(benchmark::State &state)
{
    for (auto _ : state) {
        // Opening is inside the timed loop, so each iteration pays for it as well as for the scan.
        auto t = dbf::Table::open(cjPath());
        const int zcj = t->fieldIndex("zcj");
        int64_t sum = 0;
        qsizetype chars = 0;
        // Record numbers start at 1 and run up to recordCount() inclusive.
        for (int r = 1; r <= t->recordCount(); ++r) {
            sum += t->number(r, zcj).value_or(textcodec::Fixed{}).raw;
            chars += t->textView(r, 0).size();
        }
        benchmark::DoNotOptimize(sum + chars);
    }
    state.counters["records/s"] =
        benchmark::Counter(double(kCards) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenAndScanViews)->Unit(benchmark::kMillisecond);

// The same scan with a copied text per value.
void BM_OpenAndScan(benchmark::State &state)
{
    for (auto _ : state) {
        auto t = dbf::Table::open(cjPath());
        const int zcj = t->fieldIndex("zcj");
        int64_t sum = 0;
        qsizetype chars = 0;
        for (int r = 1; r <= t->recordCount(); ++r) {
            sum += t->number(r, zcj).value_or(textcodec::Fixed{}).raw;
            // Apart from this call the loop has to stay the same as in BM_OpenAndScanViews, or the
            // difference between the two no longer shows the cost of the copies.
            chars += t->text(r, 0).size();
        }
        benchmark::DoNotOptimize(sum + chars);
    }
    state.counters["records/s"] =
        benchmark::Counter(double(kCards) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenAndScan)->Unit(benchmark::kMillisecond);

void BM_SortByScore(benchmark::State &state)
{
    // Opened once outside the loop, so the opening is not part of the sort's time.
    auto t = dbf::Table::open(cjPath());
    for (auto _ : state)
        benchmark::DoNotOptimize(t->sortedBy({{"bjdm", false}, {"zcj", true}}));
}
BENCHMARK(BM_SortByScore)->Unit(benchmark::kMillisecond);

void BM_DeleteAndCompact(benchmark::State &state)
{
    auto t = dbf::Table::open(cjPath());
    for (auto _ : state) {
        // Takes record 50,000 of 100,000, which leaves half the table behind the gap. The file
        // changes for good here, so this benchmark belongs after those that read it.
        t->remove(t->recordCount() / 2);
        state.PauseTiming();
        t->append(); // keep the table at 100,000 records
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteAndCompact)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
