// Correct-answer rates of a large subject: 20,000 cards of 200 questions (papers A and B, 40
// classes). The counting alone over answer strings in memory; the whole-year statistics from
// cj on disk to ZDLTJ; the by-class statistics of every class to ZDLTJ1 with nothing printed.
// Beside each, a plain reference doing the same counting: arrays over the same strings, and over
// cj's records read straight from the file (whole year, and into 40 classes by their code, then
// ZDLTJ1 written with every class's rows as the count writes it).
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "reports/correctrates/correctrate.h"
#include "reports/correctrates/correctratescreen.h"
#include "ui/prompter.h"

#include "../peakmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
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

// The rate text as ZDLTJ stores it: tenths of a per cent, halves upward, right-aligned in 5.
void putRate(char *at, int count, int cards)
{
    const long long tenths = (count * 2000LL + cards) / (cards * 2LL);
    char text[32];
    std::snprintf(text, sizeof text, "%3lld.%lld", tenths / 10, tenths % 10);
    std::memcpy(at, text, 5);
}

// ZDLTJ1 as the count writes it, from the counts of each class in the order of its code: the
// header of its fields, then per class the rows of paper A and of paper B (a paper without
// cards has none), each with the class, question, key, correct rate and every group's count
// and rate; written in one go.
bool writeZdltj1(const QString &path, const std::map<std::string, PlainCount> &classes,
                 const QList<reports::KeyQuestion> &key)
{
    const QList<dbf::Field> fields = reports::zdltj1Fields();
    size_t length = 1;
    for (const dbf::Field &f : fields)
        length += size_t(f.width);
    std::vector<QByteArray> letters;
    std::vector<int> keyGroup;
    for (const reports::KeyQuestion &q : key) {
        letters.push_back(reports::keyLetters(q.code, q.sm));
        keyGroup.push_back(int(reports::answerGroups().indexOf(letters.back())));
    }
    size_t rows = 0;
    for (const auto &[code, count] : classes)
        rows += size_t((count.cards[0] > 0) + (count.cards[1] > 0)) * kQuestions;
    const size_t header = 32 + 32 * size_t(fields.size()) + 1;
    std::vector<char> out(header + rows * length + 1, ' ');
    std::memset(out.data(), 0, header);
    out[0] = 0x03;
    const uint32_t n = uint32_t(rows);
    std::memcpy(&out[4], &n, 4);
    out[8] = char(header & 0xFF), out[9] = char(header >> 8);
    out[10] = char(length & 0xFF), out[11] = char(length >> 8);
    out[29] = char(0x7A);
    size_t offset = 1;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        char *d = &out[32 + 32 * size_t(i)];
        std::memcpy(d, fields[i].name.constData(), size_t(fields[i].name.size()));
        d[11] = 'C';
        const uint32_t at = uint32_t(offset);
        std::memcpy(d + 12, &at, 4);
        d[16] = char(fields[i].width);
        offset += size_t(fields[i].width);
    }
    out[header - 1] = '\r';
    char *rec = &out[header];
    for (const auto &[code, count] : classes) {
        for (int paper = 0; paper < 2; ++paper) {
            const int cards = count.cards[paper];
            if (cards == 0)
                continue;
            for (int q = 0; q < kQuestions; ++q, rec += length) {
                const size_t r = size_t(paper * kQuestions + q);
                std::memcpy(rec + 1, code.data(), std::min<size_t>(30, code.size()));
                char th[8];
                std::memcpy(rec + 31, th, size_t(std::snprintf(th, sizeof th, "%d", key[qsizetype(r)].th)));
                std::memcpy(rec + 35, letters[r].constData(), size_t(std::min<qsizetype>(5, letters[r].size())));
                const bool keyed = letters[r] != ".";
                if (keyed && !letters[r].isEmpty())
                    putRate(rec + 40, keyGroup[r] >= 0 ? count.counts[r][size_t(keyGroup[r])] : 0, cards);
                for (int g = 0; g < reports::kAnswerGroups; ++g) {
                    const int c = count.counts[r][size_t(g)];
                    if (c <= 0)
                        continue;
                    char text[16];
                    std::memcpy(rec + 45 + 10 * g, text, size_t(std::snprintf(text, sizeof text, "%d", c)));
                    if (keyed)
                        putRate(rec + 50 + 10 * g, c, cards);
                }
            }
        }
    }
    out.back() = 0x1A;
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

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
        writeZdltj1(folderPath() + QStringLiteral("/ZDLTJ1_reference.dbf"), classes, key);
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

void wholeYear(const QString &dir)
{
    SilentPrompter prompter;
    reports::CorrectRateScreen screen(dir, prompter);
    screen.open();
    benchmark::DoNotOptimize(screen.buildStatistics());
}

void byClass(const QString &dir)
{
    SilentPrompter prompter;
    reports::CorrectRateScreen screen(dir, prompter);
    screen.open();
    screen.paper().setPosition(2);
    screen.setRunner([](const QString &, const report::RowSource &, const report::Values &, bool) {
        report::Result r;
        r.ok = true;
        return r;
    });
    screen.printByClass(false);
}

void wholeYearFromDisk(benchmark::State &state)
{
    for (auto _ : state)
        wholeYear(folderPath());
    state.SetItemsProcessed(state.iterations() * kCards);
    state.counters["peak_MB"] = peakOfChild("--peak-year", folderPath());
}
BENCHMARK(wholeYearFromDisk)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void byClassFromDisk(benchmark::State &state)
{
    for (auto _ : state)
        byClass(folderPath());
    state.SetItemsProcessed(state.iterations() * kCards);
    // The reference wrote the same records (the header's date aside).
    QFile job(folderPath() + QStringLiteral("/ZDLTJ1.dbf")), ref(folderPath() + QStringLiteral("/ZDLTJ1_reference.dbf"));
    if (job.open(QIODevice::ReadOnly) && ref.open(QIODevice::ReadOnly))
        state.counters["same_records_as_reference"] = job.readAll().mid(4) == ref.readAll().mid(4);
    state.counters["peak_MB"] = peakOfChild("--peak-class", folderPath());
}
BENCHMARK(byClassFromDisk)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

// `--peak-year DIR` and `--peak-class DIR` run one job on a program folder alone and print its
// peak resident memory in kB, which the from-disk benchmarks report as peak_MB (apart from the
// benchmark's own cards in memory).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && (std::strcmp(argv[1], "--peak-year") == 0 || std::strcmp(argv[1], "--peak-class") == 0)) {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        if (std::strcmp(argv[1], "--peak-year") == 0)
            wholeYear(dir);
        else
            byClass(dir);
        std::printf("%ld\n", peakKb());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
