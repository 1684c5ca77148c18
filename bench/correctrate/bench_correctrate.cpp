// Correct-answer rates of a large subject: 20,000 cards of 200 questions (papers A and B, 40
// classes). The counting alone over answer strings in memory; the whole-year statistics from
// cj on disk to ZDLTJ; the by-class statistics of every class to ZDLTJ1 with nothing printed.
// Beside each, a plain reference doing the same counting: arrays over the same strings, and over
// cj's records read straight from the file (whole year, and into 40 classes by their code).
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "reports/correctrate.h"
#include "reports/correctratescreen.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>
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

long maxRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// The plain count: the group of each code looked up in a table per question kind, bumped in an
// array of questions x groups.
struct PlainCount {
    std::vector<std::array<int, reports::kAnswerGroups>> counts;
    std::vector<const signed char *> groups;
    std::array<std::array<signed char, 256>, 2> tables{};
    int cards[2] = {0, 0};

    explicit PlainCount(const QList<reports::KeyQuestion> &key) : counts(size_t(key.size()))
    {
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 256; ++c)
                tables[k][c] = static_cast<signed char>(reports::answerGroupOf(char(c), k ? 'M' : 'S'));
        for (const reports::KeyQuestion &q : key)
            groups.push_back(tables[q.sm == 'M'].data());
    }
    void add(const char *da, size_t size)
    {
        if (size < 4 || (da[0] != 'A' && da[0] != 'B'))
            return;
        const int paper = da[0] == 'B';
        ++cards[paper];
        const int n = std::min<int>(kQuestions, int(size) - 4);
        const size_t base = size_t(paper * kQuestions);
        for (int q = 0; q < n; ++q) {
            const int g = groups[base + q][static_cast<unsigned char>(da[4 + q])];
            if (g >= 0)
                ++counts[base + q][g];
        }
    }
};

// cj's records straight from the file: the offsets of bjdm and da from the field list, then
// each record not deleted handed to take(bjdm, da, size).
template <typename Take>
bool readCjPlainly(const QString &path, Take take)
{
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return false;
    std::string bytes;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    const auto u16 = [&](size_t at) { return size_t(uchar(bytes[at])) | size_t(uchar(bytes[at + 1])) << 8; };
    const size_t records = u16(4) | u16(6) << 16, header = u16(8), length = u16(10);
    size_t offset = 1, daAt = 0, daLen = 0, bjAt = 0, bjLen = 0;
    for (size_t at = 32; at + 32 <= header && bytes[at] != '\r'; at += 32) {
        const size_t len = uchar(bytes[at + 16]);
        if (std::strncmp(&bytes[at], "DA", 11) == 0 || std::strncmp(&bytes[at], "da", 11) == 0)
            daAt = offset, daLen = len;
        if (std::strncmp(&bytes[at], "BJDM", 11) == 0 || std::strncmp(&bytes[at], "bjdm", 11) == 0)
            bjAt = offset, bjLen = len;
        offset += len;
    }
    for (size_t r = 0; r < records; ++r) {
        const char *rec = bytes.data() + header + r * length;
        if (rec[0] == '*')
            continue;
        size_t size = daLen;
        while (size > 0 && rec[daAt + size - 1] == ' ')
            --size;
        take(rec + bjAt, bjLen, rec + daAt, size);
    }
    return daLen > 0;
}

void referenceInMemory(benchmark::State &state)
{
    const QList<reports::KeyQuestion> key = benchKey();
    const QList<QByteArray> cards = benchCards();
    for (auto _ : state) {
        PlainCount count(key);
        for (const QByteArray &c : cards)
            count.add(c.constData(), size_t(c.size()));
        benchmark::DoNotOptimize(count.counts.data());
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(referenceInMemory)->Unit(benchmark::kMillisecond)->Repetitions(3);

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
BENCHMARK(countInMemory)->Unit(benchmark::kMillisecond)->Repetitions(3);

QString folderPath();

void referenceFromDisk(benchmark::State &state)
{
    const QString cj = folderPath() + QStringLiteral("/data/cj.dbf");
    const QList<reports::KeyQuestion> key = benchKey();
    for (auto _ : state) {
        PlainCount count(key);
        readCjPlainly(cj, [&](const char *, size_t, const char *da, size_t size) { count.add(da, size); });
        benchmark::DoNotOptimize(count.counts.data());
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(referenceFromDisk)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void referenceByClass(benchmark::State &state)
{
    const QString cj = folderPath() + QStringLiteral("/data/cj.dbf");
    const QList<reports::KeyQuestion> key = benchKey();
    for (auto _ : state) {
        std::map<std::string, PlainCount> classes;
        readCjPlainly(cj, [&](const char *bjdm, size_t bjLen, const char *da, size_t size) {
            std::string code(bjdm, bjLen);
            while (!code.empty() && code.back() == ' ')
                code.pop_back();
            auto it = classes.find(code);
            if (it == classes.end())
                it = classes.emplace(code, PlainCount(key)).first;
            it->second.add(da, size);
        });
        benchmark::DoNotOptimize(classes.size());
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(referenceByClass)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

QString folderPath()
{
    static Folder folder;
    return folder.dir.path();
}

void wholeYearFromDisk(benchmark::State &state)
{
    SilentPrompter prompter;
    for (auto _ : state) {
        reports::CorrectRateScreen screen(folderPath(), prompter);
        screen.open();
        benchmark::DoNotOptimize(screen.buildStatistics());
    }
    state.SetItemsProcessed(state.iterations() * kCards);
    state.counters["max_rss_MB"] = double(maxRssMb());
}
BENCHMARK(wholeYearFromDisk)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void byClassFromDisk(benchmark::State &state)
{
    SilentPrompter prompter;
    for (auto _ : state) {
        reports::CorrectRateScreen screen(folderPath(), prompter);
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
    state.counters["max_rss_MB"] = double(maxRssMb());
}
BENCHMARK(byClassFromDisk)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
