// Item analysis of a large subject, 20,000 candidates of 200 questions, with every figure of the
// report (p, D, band, point-biserial, alpha without each question, the distractor table by
// group with each option's correlation, the paper's figures and the histogram), beside a plain
// C++ reference computing the same statistics from the same answers: in memory, and from a
// scored cj on disk. `bench_items --peak DIR` runs one load and analysis of DIR alone and prints
// its peak resident memory, which the from-disk benchmark reports as a counter; `--make DIR`
// leaves such a folder in DIR.
#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "items/itemanalysis.h"

#include <benchmark/benchmark.h>

#include "../peakmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr int kQuestions = 200;
constexpr int kCandidates = 20000;

// The answers as the reference takes them: by question, scores in tenths, marks as option bits.
struct Plain {
    // n has to be set along with the vectors, since each index is j * n + i: with 20,000
    // candidates, candidate 5 on question 3 (both from 0) is at 60,005.
    int n = 0, k = kQuestions;
    std::vector<int16_t> score; // k * n, question-major
    std::vector<uint16_t> mark;
    std::vector<int> full;       // tenths
    // Read by inputOf alone; reference() does not use it, so referenceFromDisk leaves it empty.
    std::vector<uint16_t> key;
};

// The seed is fixed, so the in-memory benchmarks and the folder on disk get the same answers for
// the same number of candidates. The draws go candidate by candidate although storage is by
// question; swapping the loops would change the data.
Plain randomPlain(int candidates)
{
    QRandomGenerator rng(7);
    Plain p;
    p.n = candidates;
    p.score.assign(size_t(kQuestions) * candidates, 0);
    p.mark.assign(size_t(kQuestions) * candidates, 0);
    for (int j = 0; j < kQuestions; ++j) {
        p.full.push_back(20);
        p.key.push_back(uint16_t(1u << (j % 4)));
    }
    for (int i = 0; i < candidates; ++i) {
        const double ability = rng.generateDouble();
        for (int j = 0; j < kQuestions; ++j) {
            // The chance of knowing the answer runs from 0.25 to 0.95 with ability. The others
            // pick evenly from no mark and A to D, so a guess can still hit the key: at ability
            // 0.5 that makes 0.6 + 0.4 / 5 = 0.68 right. This is why the score below compares the
            // letter and does not use right.
            const bool right = rng.generateDouble() < 0.25 + 0.7 * ability;
            const int letter = right ? j % 4 : int(rng.bounded(5)) - 1; // -1: no mark
            const size_t at = size_t(j) * candidates + i;
            p.mark[at] = letter < 0 ? 0 : uint16_t(1u << letter);
            p.score[at] = letter == j % 4 ? 20 : 0;
        }
    }
    return p;
}

items::ItemInput inputOf(const Plain &p)
{
    items::ItemInput in;
    in.paper = "AB";
    in.reserve(p.k, p.n);
    for (int j = 0; j < p.k; ++j) {
        // Full scores are handed over in points (20 tenths become 2.0), while the scores below
        // stay in tenths.
        in.fullScore.append(p.full[j] / 10.0);
        // Expects exactly one bit per key: 4 has two trailing zeros and gives C.
        in.key.append(QByteArray(1, char('A' + std::countr_zero(p.key[j]))));
        in.options.append("ABCD");
        in.scores[j].assign(p.score.begin() + qsizetype(j) * p.n, p.score.begin() + qsizetype(j + 1) * p.n);
        in.marks[j].assign(p.mark.begin() + qsizetype(j) * p.n, p.mark.begin() + qsizetype(j + 1) * p.n);
    }
    return in;
}

// The reference: the same statistics in plain loops over plain arrays.
struct RefItem {
    double p = 0, d = 0, rpb = 0, alphaDel = 0;
    int counts[5][3] = {}; // A-D and no mark, by group
    double optionRpb[5] = {};
};
struct RefPaper {
    double mean = 0, sd = 0, median = 0, lowest = 0, highest = 0, alpha = 0, sem = 0, meanP = 0, meanD = 0;
    std::vector<int> histogram;
    std::vector<RefItem> items;
};

// Works in tenths and turns the paper's figures into points at the end. It needs at least two
// candidates, three questions and some spread in the scores, because g, k - 2 and the variances
// are divisors.
RefPaper reference(const Plain &in)
{
    const int n = in.n, k = in.k;
    RefPaper out;
    std::vector<int> total(n, 0);
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < n; ++i)
            total[i] += in.score[size_t(j) * n + i];
    int maxTotal = 0;
    for (int j = 0; j < k; ++j)
        maxTotal += in.full[j];
    out.histogram.assign(10, 0);
    double st = 0, stt = 0;
    for (int i = 0; i < n; ++i) {
        st += total[i];
        stt += double(total[i]) * total[i];
        // Ten equal bands of the full total. With a maximum of 4,000 tenths, 1,234 falls in band
        // 3; a full score would give 10, and min keeps it in band 9.
        ++out.histogram[std::min(9, total[i] * 10 / maxTotal)];
    }
    const double mt = st / n, vt = stt / n - mt * mt;
    out.mean = mt / 10;
    out.sd = std::sqrt(vt) / 10;
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Being stable, the sort keeps tied candidates in their input order, so who falls into a group
    // at its edge is the same on each run.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return total[a] > total[b]; });
    out.highest = total[order[0]] / 10.0;
    out.lowest = total[order[n - 1]] / 10.0;
    out.median = (n % 2 ? total[order[n / 2]] : (total[order[n / 2 - 1]] + total[order[n / 2]]) / 2.0) / 10;
    // 27 % at each end: of 20,000 candidates 5,400 become group 1 (highest), 5,400 group 2
    // (lowest), and 9,200 stay in group 0.
    const int g = int(std::lround(0.27 * n));
    std::vector<unsigned char> grp(n, 0);
    for (int r = 0; r < g; ++r) {
        grp[order[r]] = 1;
        grp[order[n - 1 - r]] = 2;
    }
    out.items.resize(k);
    std::vector<double> var(k), restVar(k);
    double sumVar = 0;
    for (int j = 0; j < k; ++j) {
        const int16_t *x = &in.score[size_t(j) * n];
        const uint16_t *m = &in.mark[size_t(j) * n];
        double sx = 0, sxx = 0, sxt = 0, gs[3] = {0, 0, 0}, ot[5] = {}, ox[5] = {};
        RefItem &it = out.items[j];
        for (int i = 0; i < n; ++i) {
            const double v = x[i];
            sx += v;
            sxx += v * v;
            sxt += v * total[i];
            gs[grp[i]] += v;
            // The lowest set bit picks the option, so a double mark would count under its first
            // letter. Bits above D must not occur, as counts has five rows and the last is for no
            // mark.
            const int o = m[i] ? std::countr_zero(m[i]) : 4;
            ++it.counts[o][grp[i]];
            ot[o] += total[i];
            ox[o] += v;
        }
        const double mx = sx / n, vx = sxx / n - mx * mx, cxt = sxt / n - mx * mt;
        // Variance and mean of the rest score, the total without this question, derived from the
        // sums already taken: var(T - X) = var(T) - 2 cov(X, T) + var(X). No second pass over the
        // candidates is needed.
        const double vr = vt - 2 * cxt + vx, mr = mt - mx;
        var[j] = vx;
        restVar[j] = vr;
        sumVar += vx;
        it.p = mx / in.full[j];
        // Difference of the two groups' mean scores as a share of the full score: means of 18 and
        // 8 tenths out of 20 give 0.5.
        it.d = (gs[1] - gs[2]) / g / in.full[j];
        // Correlates the question with the rest score, not the total, so that its own points do
        // not raise the figure; cxt - vx is that covariance.
        it.rpb = (cxt - vx) / std::sqrt(vx * vr);
        for (int o = 0; o < 5; ++o) {
            const int c = it.counts[o][0] + it.counts[o][1] + it.counts[o][2];
            const double s = double(c) / n;
            // An option chosen by nobody or by everybody has no variance, and the division would
            // be by zero; its correlation stays 0.
            if (c > 0 && c < n)
                it.optionRpb[o] = ((ot[o] - ox[o]) / n - s * mr) / std::sqrt(s * (1 - s) * vr);
        }
        out.meanP += it.p / k;
        out.meanD += it.d / k;
    }
    out.alpha = double(k) / (k - 1) * (1 - sumVar / vt);
    out.sem = out.sd * std::sqrt(1 - out.alpha);
    // A loop of its own, because sumVar is complete only after the last question. Leaving out
    // question j takes its variance from the sum, puts the rest score's variance in place of the
    // total's and counts k - 1 questions.
    for (int j = 0; j < k; ++j)
        out.items[j].alphaDel = double(k - 1) / (k - 2) * (1 - (sumVar - var[j]) / restVar[j]);
    return out;
}

void analyse(benchmark::State &state)
{
    // Built before the timed loop, so generating and converting the answers is not measured.
    const items::ItemInput in = inputOf(randomPlain(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(items::analyseItems(in));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(analyse)->Arg(kCandidates)->Unit(benchmark::kMillisecond);

void analyseReference(benchmark::State &state)
{
    const Plain in = randomPlain(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(reference(in));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(analyseReference)->Arg(kCandidates)->Unit(benchmark::kMillisecond);

// A program folder with csk, da and a scored cj of the given size, made once.
struct Folder {
    // Created even when a target is given, but then left empty. Files written under the target
    // therefore remain after this object is destroyed.
    QTemporaryDir dir;
    explicit Folder(int candidates, const QString &at = {})
    {
        const QString root = at.isEmpty() ? dir.path() : at;
        QDir().mkpath(root + "/data");
        const QString data = root + "/data/";
        auto csk = examdata::openOrCreateCsk(data + "csk.dbf");
        csk->setNumber(1, "kgts", textcodec::Fixed::fromInt(kQuestions));
        csk->setNumber(1, "dax", textcodec::Fixed::fromInt(1));
        csk->setNumber(1, "kws", textcodec::Fixed::fromInt(8));
        auto da = dbf::Table::create(data + "da.dbf", examdata::daFields());
        QList<dbf::Record> keyRows;
        // Two runs of the questions, 1 to 200 each. As 200 is a multiple of 4, both carry the same
        // letters: rows 5 and 205 are both question 6 with B. The letters have to follow the key
        // in randomPlain, which decided the scores.
        for (int r = 0; r < 2 * kQuestions; ++r) {
            dbf::Record rec = da->blankRecord();
            rec.setNumber("th", textcodec::Fixed::fromInt(r % kQuestions + 1));
            rec.setText("da", QByteArray(1, char('A' + r % 4)));
            rec.setNumber("df", textcodec::Fixed::fromInt(2));
            rec.setText("sm", "S");
            keyRows.append(rec);
        }
        da->appendRecords(keyRows);
        QList<dbf::Field> fields = examdata::cjFields(kQuestions, 1);
        // Appended in number order, so the loop below reaches question j as t1 + j after a single
        // look-up by name.
        for (int j = 1; j <= kQuestions; ++j)
            fields.append(examdata::cjQuestionField(j));
        auto cj = dbf::Table::create(data + "cj.dbf", fields);
        const Plain in = randomPlain(candidates);
        const int t1 = cj->fieldIndex("T1");
        QList<dbf::Record> rows;
        for (int i = 0; i < candidates; ++i) {
            dbf::Record rec = cj->blankRecord();
            QByteArray answers;
            for (int j = 0; j < kQuestions; ++j) {
                const size_t at = size_t(j) * candidates + i;
                const uint16_t m = in.mark[at];
                answers.append(m ? char('A' + std::countr_zero(m)) : '.');
                rec.setNumber(t1 + j, textcodec::Fixed::fromInt(in.score[at], 1));
            }
            rec.setText("kh", QByteArray::number(20270000 + i));
            rec.setText("da", examdata::cjAnswers('A', answers));
            rows.append(rec);
            // Writing in batches limits how many records are held in memory. The call after the
            // loop writes the remainder, which is empty for 20,000 candidates.
            if (rows.size() == 2000) {
                cj->appendRecords(rows);
                rows.clear();
            }
        }
        cj->appendRecords(rows);
    }
};

Folder &folder()
{
    static Folder f(kCandidates);
    return f;
}

void loadAndAnalyse(const QString &dir)
{
    const items::ItemLoad load = items::loadItems(dir);
    for (const items::ItemInput &pass : load.passes)
        benchmark::DoNotOptimize(items::analyseItems(pass));
}

void fromDisk(benchmark::State &state)
{
    const QString dir = folder().dir.path();
    for (auto _ : state)
        loadAndAnalyse(dir);
    state.SetItemsProcessed(state.iterations() * kCandidates);
    // Measured in a separate process, since this one has also built the folder and its answer
    // arrays, which would count towards its peak.
    state.counters["peak_MB"] = peakOfChild("--peak", dir);
}
BENCHMARK(fromDisk)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference from disk: the whole file read, the header's field offsets found, the score
// fields parsed and the answer codes turned into marks by plain byte loops, then the same
// statistics.
RefPaper referenceFromDisk(const QString &dir)
{
    const QByteArray path = QDir(dir).filePath("data/cj.dbf").toLocal8Bit();
    FILE *f = std::fopen(path.constData(), "rb");
    std::vector<char> bytes;
    if (f) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        // Cuts the buffer to what was really read.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    // Two bytes, low one first: 0x21 0x03 gives 0x0321, or 801.
    auto u16 = [&](size_t at) { return int(uint8_t(bytes[at])) | int(uint8_t(bytes[at + 1])) << 8; };
    uint32_t records = 0;
    std::memcpy(&records, bytes.data() + 4, 4);
    const int headerLength = u16(8), recordLength = u16(10);
    // Field offsets start at 1 because the first byte of a dbf record is its deletion flag.
    int daAt = -1, tAt[kQuestions] = {}, tWidth = 0, offset = 1;
    for (size_t d = 32; d + 32 <= size_t(headerLength) && bytes[d] != 0x0D; d += 32) {
        const char *name = bytes.data() + d;
        const int width = uint8_t(bytes[d + 16]);
        if (std::strcmp(name, "DA") == 0 || std::strcmp(name, "da") == 0)
            daAt = offset;
        if ((name[0] == 'T' || name[0] == 't') && name[1] >= '1' && name[1] <= '9') {
            const int j = std::atoi(name + 1);
            if (j >= 1 && j <= kQuestions) {
                tAt[j - 1] = offset;
                tWidth = width;
            }
        }
        // Has to run for fields of no interest too, or the offsets after them would be wrong.
        offset += width;
    }
    Plain in;
    in.n = int(records);
    in.score.assign(size_t(kQuestions) * records, 0);
    in.mark.assign(size_t(kQuestions) * records, 0);
    // The full scores are not in cj; this repeats the 20 tenths of randomPlain.
    in.full.assign(kQuestions, 20);
    for (uint32_t r = 0; r < records; ++r) {
        const char *rec = bytes.data() + headerLength + size_t(r) * recordLength;
        for (int j = 0; j < kQuestions; ++j) {
            int v = 0;
            // Joins the digits and skips blanks and the point, so "2.0" becomes 20. The result is
            // in tenths only if the field has one decimal.
            for (const char *c = rec + tAt[j]; c < rec + tAt[j] + tWidth; ++c)
                if (*c >= '0' && *c <= '9')
                    v = v * 10 + (*c - '0');
            in.score[size_t(j) * records + r] = int16_t(v);
            const char code = rec[daAt + 4 + j];
            // Any code outside A to D, such as the '.' written for an unmarked question, becomes
            // 0; C becomes bit value 4.
            in.mark[size_t(j) * records + r] = code >= 'A' && code <= 'D' ? uint16_t(1u << (code - 'A')) : 0;
        }
    }
    return reference(in);
}

void fromDiskReference(benchmark::State &state)
{
    const QString dir = folder().dir.path();
    for (auto _ : state)
        benchmark::DoNotOptimize(referenceFromDisk(dir));
    state.SetItemsProcessed(state.iterations() * kCandidates);
}
BENCHMARK(fromDiskReference)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) { // a folder to measure by hand
        Folder(kCandidates, QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
        loadAndAnalyse(QString::fromLocal8Bit(argv[2]));
        // The peak is a high-water mark, so reading it after the analysis still covers memory that
        // has been freed by then.
        std::printf("%ld\n", peakKb());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
