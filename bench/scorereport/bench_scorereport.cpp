// Opening the Single-Subject Score Report screen (working copy, names, class and year ranks,
// section ranks) over a scored subject of 5,000 to 40,000 candidates. Beside it, a plain C++
// reference doing the same work on the same files: cj and xmk read whole, cards without a mark
// left out, names joined by exam number (first wins), the five rankings by stable sorts (class,
// year, three sections), and dkcj written in one write with every field of cj and pxx, without
// a sync as the screen does not sync.
#include "data/tables.h"
#include "dbf/table.h"
#include "reports/scorereport/scorereport.h"
#include "ui/prompter.h"

#include <benchmark/benchmark.h>

#include "../peakmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Compares the opening of the score report screen with a hand-written reference over the same
// generated dBASE files. Folder writes the tables, and both sides then work on its directory. The
// reference loads cj and xmk whole, finds fields through Layout, and does its joins and rankings
// on views and indexes into those buffers, which therefore have to live until the output is built.
// Memory is measured apart from time: main, when started with --peak, opens the screen once and
// exits before the benchmark library is set up.
constexpr int kQuestions = 40;
constexpr int kSections = 3;

// Any message stops the benchmark: opening must succeed quietly.
class SilentPrompter : public ui::Prompter {
public:
    ui::Answer message(const QString &text, int, const QString &) override
    {
        // The text goes to stderr before the abort, so the cause of the stop can be read.
        std::fprintf(stderr, "unexpected message: %s\n", text.toUtf8().constData());
        std::abort();
    }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString enterExamNumber(const QString &) override { return {}; }
};

// csk, da (three sections), xmk and a scored cj of the given size, made once per size.
struct Folder {
    // The directory is deleted with the Folder, so a Folder has to outlive the screens and
    // reference runs that use its path.
    QTemporaryDir dir;
    explicit Folder(int candidates, int questions = kQuestions)
    {
        using textcodec::Fixed;
        QDir().mkpath(dir.filePath("data"));
        const QString data = dir.filePath("data/");
        auto csk = examdata::openOrCreateCsk(data + "csk.dbf");
        csk->setNumber(1, "kgts", Fixed::fromInt(questions));
        csk->setNumber(1, "zfs", Fixed::fromInt(150));
        auto da = dbf::Table::create(data + "da.dbf", examdata::daFields());
        // Two rows for each question: with 40 questions th runs 1 to 40 twice, while bf cycles 1,
        // 2, 3 over all 80 rows. Row index 41 gets th 2 and bf 3.
        for (int r = 0; r < 2 * questions; ++r) {
            const int rec = da->append();
            da->setNumber(rec, "th", Fixed::fromInt(r % questions + 1));
            da->setNumber(rec, "bf", Fixed::fromInt(r % kSections + 1));
        }
        // A fixed seed gives the same cards in every run, so timings can be compared.
        QRandomGenerator rng(11);
        auto cj = dbf::Table::create(data + "cj.dbf", examdata::cjFields(questions, kSections));
        QList<dbf::Record> cards, names;
        auto xmk = dbf::Table::create(data + "xmk.dbf", examdata::xmkFields());
        const dbf::Record card = cj->blankRecord(), name = xmk->blankRecord();
        for (int i = 0; i < candidates; ++i) {
            // Numbers rise by one from 20260000 and are distinct, so each card has exactly one
            // entry in xmk.
            const QByteArray kh = QByteArray::number(20260000 + i);
            const QByteArray cls = QByteArray::number(1 + i % 40);
            dbf::Record c = card;
            c.setText("kh", kh);
            c.setText("bjdm", cls);
            // Four bytes stand before the answers; the reference skips the same four when it looks
            // for marks.
            QByteArray answers = "A\xbe\xed ";
            for (int j = 0; j < questions; ++j)
                answers += char('A' + rng.bounded(4));
            c.setText("da", answers);
            int total = 0;
            for (int k = 1; k <= kSections; ++k) {
                // Each part is 0 to 49, so three sections total at most 147, below the 150 set as
                // zfs.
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
        // Records are gathered first and appended in one call for each table.
        cj->appendRecords(cards);
        xmk->appendRecords(names);
    }
};

// Returns the file's bytes, or an empty vector if it cannot be opened. A short read also clears
// the vector, so no caller parses half a file.
std::vector<char> readWhole(const QString &path)
{
    std::vector<char> bytes;
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        bytes.clear();
    std::fclose(f);
    return bytes;
}

// A dBASE file's layout: each field's offset and width by name.
struct Layout {
    // Taken from the file header: the number of records, the bytes before the first record, and
    // the bytes of one record including its deletion mark.
    size_t records = 0, header = 0, length = 0;
    struct Column {
        std::string name;
        size_t at, width;
    };
    std::vector<Column> columns;
    explicit Layout(const std::vector<char> &b)
    {
        // Header numbers are stored low byte first. The bytes 0x20 0x4E give 0x4E20, which is
        // 20,000; the uchar casts keep bytes above 127 from turning negative.
        const auto u16 = [&](size_t at) { return size_t(uchar(b[at])) | size_t(uchar(b[at + 1])) << 8; };
        records = u16(4) | u16(6) << 16, header = u16(8), length = u16(10);
        // Byte 0 of each record is the deletion mark, so the first field starts at 1.
        size_t offset = 1;
        // Field descriptors are 32 bytes each, follow the 32-byte file header and end at a
        // carriage return.
        for (size_t at = 32; at + 32 <= header && b[at] != '\r'; at += 32) {
            // A name fills up to 11 bytes and is padded with zeros, so it need not end in one.
            std::string name(&b[at], strnlen(&b[at], 11));
            for (char &c : name)
                c = char(std::tolower(uchar(c)));
            columns.push_back({name, offset, size_t(uchar(b[at + 16]))});
            offset += uchar(b[at + 16]);
        }
    }
    // The name must be in lower case and belong to a field of the file, as the search result is
    // dereferenced directly. The reference stays good as long as the Layout does.
    const Column &operator[](std::string_view name) const
    {
        return *std::find_if(columns.begin(), columns.end(), [&](const Column &c) { return c.name == name; });
    }
};

// Strips spaces from both ends without copying. The view points into the caller's buffer, and a
// field of spaces gives an empty view.
std::string_view trimmed(const char *p, size_t n)
{
    while (n > 0 && p[0] == ' ')
        ++p, --n;
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return {p, n};
}

// A number field in hundredths of a unit; blank is 0.
int64_t hundredths(const char *p, size_t n)
{
    const std::string_view t = trimmed(p, n);
    int64_t v = 0, frac = 0;
    // Stays -1 until a decimal point is met, then counts the decimals taken. Only two are kept:
    // 1.239 gives 123.
    int fracDigits = -1;
    bool neg = false;
    for (char c : t) {
        if (c == '-')
            neg = true;
        else if (c == '.')
            fracDigits = 0;
        else if (fracDigits < 0)
            v = v * 10 + (c - '0');
        else if (fracDigits < 2)
            frac = frac * 10 + (c - '0'), ++fracDigits;
    }
    // Fills up missing decimals. "12.5" has frac 5 after one digit, becomes 50 and yields 1250;
    // "7" yields 700.
    for (int d = std::max(fracDigits, 0); d < 2; ++d)
        frac *= 10;
    return neg ? -(v * 100 + frac) : v * 100 + frac;
}

// Writes the value right-aligned over exactly `width` bytes, with no terminator, as a dBASE field
// needs. A value too long keeps its last digits: 12345 in a width of 4 becomes 2345. The width has
// to stay below 16 to fit the buffer.
void putNumber(char *at, size_t width, int value)
{
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%*d", int(width), value);
    std::memcpy(at, digits + (size_t(n) > width ? size_t(n) - width : 0), width);
}

// Competition ranks of the members of idx (one group), highest value first.
void rank(const std::vector<int64_t> &values, std::vector<int> &idx, std::vector<int> &ranks)
{
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return values[a] > values[b]; });
    // Equal values share a rank and the next one skips: 90, 90, 85 give 1, 1, 3. Results are
    // stored by the member's own index, not by its place in the sorted order, so several groups
    // can fill one `ranks` vector.
    for (size_t i = 0, r = 1; i < idx.size(); ++i) {
        if (i > 0 && values[idx[i]] != values[idx[i - 1]])
            r = i + 1;
        ranks[idx[i]] = int(r);
    }
}

// Returns false when either table reads as empty or the output cannot be written in full.
bool referenceOpen(const QString &dir, int questions, int sections)
{
    const std::vector<char> cj = readWhole(dir + QStringLiteral("/data/cj.dbf"));
    const std::vector<char> xmk = readWhole(dir + QStringLiteral("/data/xmk.dbf"));
    if (cj.empty() || xmk.empty())
        return false;
    const Layout lc(cj), lx(xmk);
    // Points at the deletion mark of record r, the place from which Column::at is counted.
    const auto record = [&](size_t r) { return cj.data() + lc.header + r * lc.length; };

    std::vector<int> kept;
    kept.reserve(lc.records);
    const Layout::Column &da = lc["da"];
    for (size_t r = 0; r < lc.records; ++r) {
        const char *a = record(r) + da.at + 4;
        const size_t n = std::min<size_t>(size_t(questions), da.width - 4);
        // Drops a card whose answers are all dots; "..B." stays. Answers made of spaces are not
        // dots, so such a card stays too, and the second test keeps a card when there are no
        // answer bytes to look at.
        if (!std::all_of(a, a + n, [](char c) { return c == '.'; }) || trimmed(a, n).empty())
            kept.push_back(int(r));
    }

    // Keys and values are views into xmk, so no text is copied and xmk must outlive the map.
    std::unordered_map<std::string_view, std::string_view> names;
    names.reserve(lx.records);
    const Layout::Column &xkh = lx["kh"], &xxm = lx["xm"];
    for (size_t r = 0; r < lx.records; ++r) {
        const char *rec = xmk.data() + lx.header + r * lx.length;
        std::string_view name(rec + xxm.at, xxm.width);
        // Only trailing spaces are cut from the name.
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        // emplace leaves an existing entry alone, which is how the first of several equal exam
        // numbers wins.
        names.emplace(trimmed(rec + xkh.at, xkh.width), name);
    }

    const size_t n = kept.size();
    const Layout::Column &kh = lc["kh"], &bj = lc["bjdm"], &zcj = lc["zcj"];
    // From here on candidates are indexed by their position in `kept`; kept[i] leads back to the
    // record in cj.
    std::vector<int64_t> totals(n);
    std::vector<std::string_view> classes(n);
    for (size_t i = 0; i < n; ++i) {
        totals[i] = hundredths(record(kept[i]) + zcj.at, zcj.width);
        classes[i] = trimmed(record(kept[i]) + bj.at, bj.width);
    }
    // Class ranks: the members of each class, then ranked within it.
    std::vector<int> classRanks(n), yearRanks(n);
    {
        std::unordered_map<std::string_view, std::vector<int>> members;
        for (size_t i = 0; i < n; ++i)
            members[classes[i]].push_back(int(i));
        // Each candidate is in one class, so the groups write to separate places in classRanks.
        for (auto &[code, idx] : members)
            rank(totals, idx, classRanks);
    }
    std::vector<int> idx(n);
    std::iota(idx.begin(), idx.end(), 0);
    rank(totals, idx, yearRanks);
    std::vector<std::vector<int>> sectionRanks(static_cast<size_t>(sections), std::vector<int>(n));
    for (int k = 0; k < sections; ++k) {
        const Layout::Column &bf = lc["bf" + std::to_string(k + 1)];
        std::vector<int64_t> values(n);
        for (size_t i = 0; i < n; ++i)
            values[i] = hundredths(record(kept[i]) + bf.at, bf.width);
        // The previous ranking left idx sorted, so it is put back in file order before the next
        // one.
        std::iota(idx.begin(), idx.end(), 0);
        rank(values, idx, sectionRanks[size_t(k)]);
    }

    // dkcj: cj's header with pxx C(50) added, then every kept record with its name, ranks and pxx.
    const size_t length = lc.length + 50, header = lc.header + 32;
    // One buffer for header, records and the closing end-of-file byte, filled with spaces as dBASE
    // text fields are.
    std::vector<char> out(header + n * length + 1, ' ');
    // Leaves out the last header byte, the terminator, because the new field's descriptor starts
    // in its place.
    std::memcpy(out.data(), cj.data(), lc.header - 1);
    const uint32_t count = uint32_t(n);
    // The copied count still includes the dropped cards. Copying the integer's bytes gives the
    // file's order on a little-endian machine.
    std::memcpy(out.data() + 4, &count, 4);
    out[8] = char(header & 0xFF), out[9] = char(header >> 8);
    out[10] = char(length & 0xFF), out[11] = char(length >> 8);
    char *pxx = out.data() + lc.header - 1;
    std::memset(pxx, 0, 32);
    std::memcpy(pxx, "pxx", 3);
    pxx[11] = 'C';
    const uint32_t pxxAt = uint32_t(lc.length);
    // The new field starts where the old record ended; lc.length already counts the deletion mark.
    std::memcpy(pxx + 12, &pxxAt, 4);
    pxx[16] = 50;
    // The 32 bytes of pxx end just before this byte, which closes the field list again.
    out[header - 1] = '\r';
    const Layout::Column &xm = lc["xm"], &bjmc = lc["bjmc"], &njmc = lc["njmc"];
    std::vector<const Layout::Column *> mc;
    for (int k = 0; k < sections; ++k)
        mc.push_back(&lc["mc" + std::to_string(k + 1)]);
    for (size_t i = 0; i < n; ++i) {
        char *rec = out.data() + header + i * length;
        // The whole record is copied first, so fields not overwritten below keep their values from
        // cj.
        std::memcpy(rec, record(kept[i]), lc.length);
        const std::string_view number = trimmed(record(kept[i]) + kh.at, kh.width);
        // Blanked before the name goes in, so neither a missing name nor a short one leaves old
        // text behind.
        std::memset(rec + xm.at, ' ', xm.width);
        if (auto it = names.find(number); it != names.end())
            std::memcpy(rec + xm.at, it->second.data(), std::min(xm.width, it->second.size()));
        putNumber(rec + bjmc.at, bjmc.width, classRanks[i]);
        putNumber(rec + njmc.at, njmc.width, yearRanks[i]);
        for (int k = 0; k < sections; ++k)
            putNumber(rec + mc[size_t(k)]->at, mc[size_t(k)]->width, sectionRanks[size_t(k)][i]);
        // pxx: the class code zero-filled to 30, the exam number to 20.
        char *key = rec + lc.length;
        // Both parts are right-aligned over the zeros: class 7 and number 20260005 give 29 zeros,
        // 7, 12 zeros, 20260005. Equal widths make a plain text comparison order by class first,
        // then by number.
        std::memset(key, '0', 50);
        const size_t c = std::min<size_t>(30, classes[i].size()), e = std::min<size_t>(20, number.size());
        std::memcpy(key + 30 - c, classes[i].data(), c);
        std::memcpy(key + 50 - e, number.data(), e);
    }
    // The end-of-file mark of a dBASE file.
    out.back() = 0x1A;
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/dkcj_reference.dbf"));
    std::FILE *f = std::fopen(path.constData(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose stands first so that the file is closed even after a short write; its own result
    // counts because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

void referenceOpen(benchmark::State &state)
{
    // Built once before the loop, so making the tables is not timed.
    Folder folder(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(referenceOpen(folder.dir.path(), kQuestions, kSections));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Shows each of the three repetitions as well as their aggregates.
BENCHMARK(referenceOpen)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

void openScreen(benchmark::State &state)
{
    Folder folder(int(state.range(0)));
    SilentPrompter prompter;
    for (auto _ : state) {
        // A new screen in each pass, so its construction and destruction are part of the time.
        reports::ScoreReport screen(folder.dir.path(), prompter);
        benchmark::DoNotOptimize(screen.open());
    }
    // Gives Complexity() the candidate count against which it fits the growth of the time.
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(openScreen)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
// The same function under another name, repeated to show how far the larger sizes vary.
BENCHMARK(openScreen)->Name("openScreenRepeated")->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Repetitions(3);




// Peak memory of opening the screen at 20,000 candidates of 200 questions (cj about 22 MB),
// measured in a child process that does only that.
void peakAt20000x200(benchmark::State &state)
{
    Folder folder(20000, 200);
    for (auto _ : state)
        state.counters["peak_MB"] = peakOfChild("--peak", folder.dir.path());
}
BENCHMARK(peakAt20000x200)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// `--peak DIR` opens the screen on a program folder alone and prints its peak resident memory
// in kB.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Handled before the benchmark library sees the arguments, so the child runs no benchmarks.
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
        SilentPrompter prompter;
        reports::ScoreReport screen(QString::fromLocal8Bit(argv[2]), prompter);
        if (!screen.open())
            return 1;
        // Printed while the screen is still open. The number is all this branch writes to stdout
        // itself; prompter messages go to stderr.
        std::printf("%ld\n", peakKb());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
