// Opening the Single-Subject Score Report screen (working copy, names, class and year ranks,
// section ranks) over a scored subject of 5,000 to 40,000 candidates.
#include "data/tables.h"
#include "dbf/table.h"
#include "reports/scorereport.h"
#include "ui/prompter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kQuestions = 40;
constexpr int kSections = 3;

// Any message stops the benchmark: opening must succeed quietly.
class SilentPrompter : public ui::Prompter {
public:
    ui::Answer message(const QString &text, int, const QString &) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", text.toUtf8().constData());
        std::abort();
    }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString enterExamNumber(const QString &) override { return {}; }
};

// csk, da (three sections), xmk and a scored cj of the given size, made once per size.
struct Folder {
    QTemporaryDir dir;
    explicit Folder(int candidates)
    {
        using textcodec::Fixed;
        QDir().mkpath(dir.filePath("data"));
        const QString data = dir.filePath("data/");
        auto csk = examdata::openOrCreateCsk(data + "csk.dbf");
        csk->setNumber(1, "kgts", Fixed::fromInt(kQuestions));
        csk->setNumber(1, "zfs", Fixed::fromInt(150));
        auto da = dbf::Table::create(data + "da.dbf", examdata::daFields());
        for (int r = 0; r < 2 * kQuestions; ++r) {
            const int rec = da->append();
            da->setNumber(rec, "th", Fixed::fromInt(r % kQuestions + 1));
            da->setNumber(rec, "bf", Fixed::fromInt(r % kSections + 1));
        }
        QRandomGenerator rng(11);
        auto cj = dbf::Table::create(data + "cj.dbf", examdata::cjFields(kQuestions, kSections));
        auto xmk = dbf::Table::create(data + "xmk.dbf", examdata::xmkFields());
        QList<dbf::Record> cards, names;
        const dbf::Record card = cj->blankRecord(), name = xmk->blankRecord();
        for (int i = 0; i < candidates; ++i) {
            const QByteArray kh = QByteArray::number(20260000 + i);
            const QByteArray cls = QByteArray::number(1 + i % 40);
            dbf::Record c = card;
            c.setText("kh", kh);
            c.setText("bjdm", cls);
            QByteArray answers = "A\xbe\xed ";
            for (int j = 0; j < kQuestions; ++j)
                answers += char('A' + rng.bounded(4));
            c.setText("da", answers);
            int total = 0;
            for (int k = 1; k <= kSections; ++k) {
                const int part = int(rng.bounded(50));
                total += part;
                c.setNumber("bf" + QByteArray::number(k), Fixed::fromInt(part));
            }
            c.setNumber("kgf", Fixed::fromInt(total));
            c.setNumber("zcj", Fixed::fromInt(total));
            cards.append(c);
            dbf::Record n = name;
            n.setText("kh", kh);
            n.setText("xm", "\xd5\xc5\xc8\xfd");
            n.setText("bjdm", cls);
            names.append(n);
        }
        cj->appendRecords(cards);
        xmk->appendRecords(names);
    }
};

void openScreen(benchmark::State &state)
{
    Folder folder(int(state.range(0)));
    SilentPrompter prompter;
    for (auto _ : state) {
        reports::ScoreReport screen(folder.dir.path(), prompter);
        benchmark::DoNotOptimize(screen.open());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(openScreen)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
