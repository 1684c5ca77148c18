// Correct-answer rates of a large subject: 20,000 cards of 200 questions (papers A and B, 40
// classes). The counting alone over answer strings in memory; the whole-year statistics from
// cj on disk to ZDLTJ; the by-class statistics of every class to ZDLTJ1 with nothing printed.
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "reports/correctrate.h"
#include "reports/correctratescreen.h"
#include "ui/prompter.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kQuestions = 200;
constexpr int kCards = 20000;
const QByteArray kCodes = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.>";

// Answers nobody is asked about: exports declined, messages acknowledged.
class SilentPrompter : public ui::Prompter {
public:
    ui::Answer message(const QString &, int, const QString &) override { return ui::Answer::Ok; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString enterExamNumber(const QString &) override { return {}; }
};

QList<reports::KeyQuestion> benchKey()
{
    QList<reports::KeyQuestion> key;
    for (int r = 0; r < 2 * kQuestions; ++r) {
        const bool multiple = r % kQuestions >= 150;
        key.append({r % kQuestions + 1, multiple ? 'H' : char('A' + r % 4), multiple ? 'M' : 'S'});
    }
    return key;
}

QList<QByteArray> benchCards()
{
    QRandomGenerator rng(19);
    QList<QByteArray> cards;
    for (int i = 0; i < kCards; ++i) {
        QByteArray answers;
        for (int j = 0; j < kQuestions; ++j)
            answers.append(kCodes[int(rng.bounded(int(kCodes.size())))]);
        cards.append(examdata::cjAnswers(i % 3 ? 'A' : 'B', answers));
    }
    return cards;
}

// A program folder with csk, da and cj, made once.
struct Folder {
    QTemporaryDir dir;
    Folder()
    {
        QDir().mkpath(dir.filePath("data"));
        const QString data = dir.filePath("data/");
        auto csk = examdata::openOrCreateCsk(data + "csk.dbf");
        csk->setNumber(1, "kgts", textcodec::Fixed::fromInt(kQuestions));
        auto da = dbf::Table::create(data + "da.dbf", examdata::daFields());
        QList<dbf::Record> keyRows;
        for (const reports::KeyQuestion &q : benchKey()) {
            dbf::Record rec = da->blankRecord();
            rec.setNumber("th", textcodec::Fixed::fromInt(q.th));
            rec.setText("da", QByteArray(1, q.code));
            rec.setText("sm", QByteArray(1, q.sm));
            keyRows.append(rec);
        }
        da->appendRecords(keyRows);
        QList<dbf::Field> fields = examdata::cjFields(kQuestions, 1);
        for (int j = 1; j <= kQuestions; ++j)
            fields.append(examdata::cjQuestionField(j));
        auto cj = dbf::Table::create(data + "cj.dbf", fields);
        QList<dbf::Record> rows;
        int i = 0;
        for (const QByteArray &card : benchCards()) {
            dbf::Record rec = cj->blankRecord();
            rec.setText("kh", QByteArray::number(20270000 + i));
            rec.setText("bjdm", QByteArray::number(101 + i % 40));
            rec.setText("da", card);
            rows.append(rec);
            ++i;
        }
        cj->appendRecords(rows);
    }
};

void countInMemory(benchmark::State &state)
{
    const QList<reports::KeyQuestion> key = benchKey();
    const QList<QByteArray> cards = benchCards();
    for (auto _ : state) {
        reports::RateCounter counter(&key);
        for (const QByteArray &c : cards)
            counter.add(c);
        benchmark::DoNotOptimize(counter.finish(true));
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(countInMemory)->Unit(benchmark::kMillisecond);

void wholeYearFromDisk(benchmark::State &state)
{
    static Folder folder;
    SilentPrompter prompter;
    for (auto _ : state) {
        reports::CorrectRateScreen screen(folder.dir.path(), prompter);
        screen.open();
        benchmark::DoNotOptimize(screen.buildStatistics());
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(wholeYearFromDisk)->Unit(benchmark::kMillisecond)->Iterations(5);

void byClassFromDisk(benchmark::State &state)
{
    static Folder folder;
    SilentPrompter prompter;
    for (auto _ : state) {
        reports::CorrectRateScreen screen(folder.dir.path(), prompter);
        screen.open();
        screen.paper().setPosition(2);
        screen.setRunner([](const QString &, const report::RowSource &, const report::Values &, bool) {
            report::Result r;
            r.ok = true;
            return r;
        });
        screen.printByClass(false);
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(byClassFromDisk)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
