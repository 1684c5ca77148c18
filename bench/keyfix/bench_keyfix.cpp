// The preview of a revised key over a subject of 20,000 candidates and 200 questions (cj, da and
// daf on disk), beside a plain rescoring pass that reads the same cj and adds up every card's
// score from the same look-up, and beside the scoring of 判分 itself (cj rewritten). Each runs
// five times; the min and median are reported.
#include "answerkey/answerkey.h"
#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/scorelookup.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "items/keyfix.h"
#include "reader/scoring.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int kQuestions = 200;
constexpr int kCandidates = 20000;

// A program folder with csk, da, daf and a scored cj of 20,000 cards in 40 classes.
struct Folder {
    QTemporaryDir dir;
    Folder()
    {
        const QString root = dir.path();
        QDir().mkpath(root + "/data");
        auto csk = examdata::openOrCreateCsk(examdata::dataPath(root, "csk.dbf"));
        csk->setNumber(1, "kgts", textcodec::Fixed::fromInt(kQuestions));
        csk->setNumber(1, "dax", textcodec::Fixed::fromInt(1));
        csk->setNumber(1, "kws", textcodec::Fixed::fromInt(8));
        csk.reset();
        auto da = dbf::Table::create(examdata::dataPath(root, "da.dbf"), examdata::daFields());
        QList<dbf::Record> keyRows;
        for (int r = 0; r < 2 * kQuestions; ++r) {
            dbf::Record rec = da->blankRecord();
            const char code = char('A' + r % 4);
            rec.setNumber("th", textcodec::Fixed::fromInt(r % kQuestions + 1));
            rec.setNumber("bf", textcodec::Fixed::fromInt(1));
            rec.setText("da", QByteArray(1, code));
            rec.setText("daa", examdata::daaPattern(code, 'S'));
            rec.setNumber("df", textcodec::Fixed::fromInt(2));
            rec.setText("sm", "S");
            keyRows.append(rec);
        }
        da->appendRecords(keyRows);
        da.reset();
        answerkey::rebuildDetailedScores(root);

        auto cj = dbf::Table::create(examdata::dataPath(root, "cj.dbf"), examdata::cjFields(kQuestions, 1));
        QRandomGenerator rng(11);
        QList<dbf::Record> rows;
        for (int i = 0; i < kCandidates; ++i) {
            dbf::Record rec = cj->blankRecord();
            const double ability = rng.generateDouble();
            QByteArray answers;
            for (int j = 0; j < kQuestions; ++j) {
                const bool right = rng.generateDouble() < 0.25 + 0.7 * ability;
                const int letter = right ? j % 4 : int(rng.bounded(5)) - 1;
                answers.append(letter < 0 ? '.' : char('A' + letter));
            }
            rec.setText("kh", QByteArray::number(20270000 + i));
            rec.setText("bjdm", QByteArray::number(1 + i % 40));
            rec.setText("da", examdata::cjAnswers('A', answers));
            rec.setNumber("zgf", textcodec::Fixed::fromInt(int(rng.bounded(50))));
            rows.append(rec);
            if (rows.size() == 2000) {
                cj->appendRecords(rows);
                rows.clear();
            }
        }
        cj->appendRecords(rows);
        cj.reset();
        reader::scoreCardTables(root);
    }
};

double smallest(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

Folder &folder()
{
    static Folder f;
    return f;
}

void preview(benchmark::State &state)
{
    const QString dir = folder().dir.path();
    const items::KeyFix fix{items::FixKind::Change, 1, "AB", "B"};
    int changed = 0;
    for (auto _ : state) {
        items::FixPreview p;
        const answerkey::Result r = items::previewFix(dir, fix, &p);
        if (!r.ok())
            state.SkipWithError(r.message.toStdString().c_str());
        changed = p.year.changed;
        benchmark::DoNotOptimize(p);
    }
    state.counters["changed"] = changed;
}
BENCHMARK(preview)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", smallest);

// The least a rescoring must do: read every card's answers and subjective score and add up the
// look-ups, over the same tables.
void plainRescoring(benchmark::State &state)
{
    const QString dir = folder().dir.path();
    for (auto _ : state) {
        auto da = dbf::Table::open(examdata::dataPath(dir, "da.dbf"));
        auto daf = dbf::Table::open(examdata::dataPath(dir, "daf.dbf"));
        auto cj = dbf::Table::open(examdata::dataPath(dir, "cj.dbf"));
        const examdata::ScoreLookup lookup(*da, *daf);
        const int daF = cj->fieldIndex("da"), zgfF = cj->fieldIndex("zgf");
        std::vector<int64_t> totals(size_t(cj->recordCount()));
        for (int r = 1; r <= cj->recordCount(); ++r) {
            const QByteArrayView answers = cj->textView(r, daF);
            const bool paperA = !answers.isEmpty() && answers[0] == 'A';
            int64_t kgf = 0;
            for (int j = 1; j <= kQuestions; ++j)
                kgf += lookup.tenths(paperA, j, examdata::cjAnswerCode(answers, j));
            totals[size_t(r - 1)] =
                kgf + cj->number(r, zgfF).value_or(textcodec::Fixed::fromInt(0, 1)).rescaled(1).raw;
        }
        benchmark::DoNotOptimize(totals);
    }
}
BENCHMARK(plainRescoring)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", smallest);

// 判分 itself, as applying a change runs it: cj rewritten as a whole (no exports past 16,383 cards).
void scoring(benchmark::State &state)
{
    const QString dir = folder().dir.path();
    for (auto _ : state)
        benchmark::DoNotOptimize(reader::scoreCardTables(dir));
}
BENCHMARK(scoring)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", smallest);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
