// Item analysis of a large subject: the statistics alone, and reading a scored cj from disk
// with them, for 20,000 candidates of 200 questions.
#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "reports/itemanalysis.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

constexpr int kQuestions = 200;

reports::ItemInput randomInput(int candidates)
{
    QRandomGenerator rng(7);
    reports::ItemInput in;
    in.paper = "AB";
    in.questions = kQuestions;
    for (int j = 0; j < kQuestions; ++j) {
        in.fullScore.append(2);
        in.key.append(QByteArray(1, char('A' + j % 4)));
        in.options.append("ABCD");
    }
    QList<double> s(kQuestions);
    QList<uint16_t> m(kQuestions);
    QList<uint8_t> u(kQuestions, 0);
    for (int i = 0; i < candidates; ++i) {
        const double ability = rng.generateDouble();
        for (int j = 0; j < kQuestions; ++j) {
            const bool right = rng.generateDouble() < 0.25 + 0.7 * ability;
            const int letter = right ? j % 4 : int(rng.bounded(4));
            m[j] = uint16_t(1u << letter);
            s[j] = letter == j % 4 ? 2 : 0;
        }
        in.addCandidate(s, m, u);
    }
    return in;
}

void analyse(benchmark::State &state)
{
    const reports::ItemInput in = randomInput(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(reports::analyseItems(in));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(analyse)->Arg(20000)->Unit(benchmark::kMillisecond);

// A program folder with csk, da and a scored cj of the given size, made once.
struct Folder {
    QTemporaryDir dir;
    explicit Folder(int candidates)
    {
        QDir().mkpath(dir.filePath("data"));
        const QString data = dir.filePath("data/");
        auto csk = examdata::openOrCreateCsk(data + "csk.dbf");
        csk->setNumber(1, "kgts", textcodec::Fixed::fromInt(kQuestions));
        csk->setNumber(1, "dax", textcodec::Fixed::fromInt(1));
        csk->setNumber(1, "kws", textcodec::Fixed::fromInt(8));
        auto da = dbf::Table::create(data + "da.dbf", examdata::daFields());
        for (int r = 0; r < 2 * kQuestions; ++r) {
            const int rec = da->append();
            da->setNumber(rec, "th", textcodec::Fixed::fromInt(r % kQuestions + 1));
            da->setText(rec, "da", QByteArray(1, char('A' + r % 4)));
            da->setNumber(rec, "df", textcodec::Fixed::fromInt(2));
            da->setText(rec, "sm", "S");
        }
        QList<dbf::Field> fields = examdata::cjFields(kQuestions, 1);
        for (int j = 1; j <= kQuestions; ++j)
            fields.append(examdata::cjQuestionField(j));
        auto cj = dbf::Table::create(data + "cj.dbf", fields);
        const reports::ItemInput in = randomInput(candidates);
        const int t1 = cj->fieldIndex("T1");
        for (int i = 0; i < candidates; ++i) {
            const int rec = cj->append();
            QByteArray answers;
            for (int j = 0; j < kQuestions; ++j) {
                const uint16_t m = in.choices[qsizetype(i) * kQuestions + j];
                answers.append(char('A' + (m == 1 ? 0 : m == 2 ? 1 : m == 4 ? 2 : 3)));
                cj->setNumber(rec, t1 + j, textcodec::Fixed::fromInt(qint64(in.scores[qsizetype(i) * kQuestions + j]), 1));
            }
            cj->setText(rec, "kh", QByteArray::number(20270000 + i));
            cj->setText(rec, "da", examdata::cjAnswers('A', answers));
        }
    }
};

void loadAndAnalyse(benchmark::State &state)
{
    static Folder folder(int(state.range(0)));
    for (auto _ : state) {
        const reports::ItemLoad load = reports::loadItems(folder.dir.path());
        for (const reports::ItemInput &pass : load.passes)
            benchmark::DoNotOptimize(reports::analyseItems(pass));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(loadAndAnalyse)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
