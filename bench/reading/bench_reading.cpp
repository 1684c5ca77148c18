// Scoring 16,000 cards of 200 questions with both exports, against copying the bytes the scoring
// writes; and a reading run through libreaderio.so and readersim paced at 115200 baud: host time
// and CPU time per card against the wire time of the card's bytes.
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "reader/cardreading.h"
#include "reader/readerclient.h"
#include "reader/scoring.h"
#include "ui/prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <random>

#ifdef WITH_READERSIM
#include "omrlink/omrtool.h"
#include "simulator/deck.h"
#include "simulator/readerdevice.h"
#endif

namespace {

using textcodec::Fixed;

// data/ with csk, a key of n questions per paper in sections of 50, daf with varied scores.
bool writeExam(const QString &dir, int n, int kws, const QByteArray &gswj)
{
    // The exam directory gets three tables under data/: csk with one record of settings, then da
    // and daf with 2 * n rows each. A table that cannot be created ends the setup with false.
    QDir(dir).mkpath(QStringLiteral("data"));
    auto csk = examdata::openOrCreateCsk(examdata::dataPath(dir, "csk.dbf"));
    if (!csk)
        return false;
    csk->setText(1, "gswj", gswj);
    csk->setNumber(1, "kgts", Fixed::fromInt(n));
    csk->setNumber(1, "zfs", Fixed::fromInt(1000, 1));
    csk->setNumber(1, "kgfs", Fixed::fromInt(800, 1));
    csk->setLogical(1, "zgf", false);
    // With kws 8, kmq becomes 9 and zgfq 10 with zws 3. That matches the card text of deckText:
    // eight digits, one '.' and the three digits 045, before the answers. Change one and the other
    // has to follow.
    csk->setNumber(1, "khq", Fixed::fromInt(1));
    csk->setNumber(1, "kws", Fixed::fromInt(kws));
    csk->setLogical(1, "zgff", true);
    csk->setNumber(1, "zgfq", Fixed::fromInt(kws + 2));
    csk->setNumber(1, "zws", Fixed::fromInt(3));
    csk->setLogical(1, "kmf", true);
    csk->setNumber(1, "kmq", Fixed::fromInt(kws + 1));
    auto da = dbf::Table::create(examdata::dataPath(dir, "da.dbf"), examdata::daFields());
    auto daf = dbf::Table::create(examdata::dataPath(dir, "daf.dbf"), examdata::dafFields());
    if (!da || !daf)
        return false;
    QList<dbf::Record> keys, scores;
    for (int r = 1; r <= 2 * n; ++r) {
        // Rows 1 to n belong to the first paper and n + 1 to 2 * n to the second, so th starts
        // again: with n = 200, row 201 has th 1.
        const int th = r <= n ? r : r - n;
        dbf::Record k = da->blankRecord();
        k.setNumber("th", Fixed::fromInt(th));
        // The letter follows the row, not th: row 1 gives B, row 4 gives A. As 200 and 60 both
        // divide by 4 and by 5, the second paper still repeats the letters and the M/S marks of
        // the first.
        k.setText("da", QByteArray(1, char('A' + r % 4)));
        // Integer division makes sections of 50: th 50 falls in section 1, th 51 in section 2, th
        // 200 in section 4.
        k.setNumber("bf", Fixed::fromInt(1 + (th - 1) / 50));
        k.setNumber("df", Fixed::fromInt(4, 1));
        k.setText("sm", r % 5 == 0 ? "M" : "S");
        keys << k;
        dbf::Record s = daf->blankRecord();
        s.setNumber("th", Fixed::fromInt(th));
        for (const dbf::Field &f : daf->fields()) {
            // The th column is numeric too, so it is left out by name; otherwise the question
            // number just set would be overwritten. The other values stay in raw 0 to 49: row 1
            // with a three-letter name gives (7 + 39) % 50 = 46.
            if (f.type == dbf::FieldType::Numeric && f.name.compare("th", Qt::CaseInsensitive) != 0)
                s.setNumber(f.name, Fixed::fromRaw((r * 7 + f.name.size() * 13) % 50, 1));
        }
        scores << s;
    }
    return da->appendRecords(keys) && daf->appendRecords(scores);
}

// Holds one exam directory and an unscored copy of its card table. prepare has to run once before
// reset, which puts that copy back so that every scoring starts from the same input.
struct ScoringRig {
    QTemporaryDir dir;
    QString pristine;
    int cards = 0;

    bool prepare(int n, int questions)
    {
        cards = n;
        if (!writeExam(dir.path(), questions, 8, "fmt.dbf"))
            return false;
        const QString cj = examdata::dataPath(dir.path(), "cj.dbf");
        // Rounds the section count up: 200 questions give 4, 60 would give 2.
        auto t = dbf::Table::create(cj, examdata::cjFields(questions, (questions + 49) / 50));
        if (!t)
            return false;
        // The fixed seed gives the same answers in every run, so timings can be compared between
        // runs.
        std::mt19937 rng(7);
        // A to D stand twice among the twelve characters, so about two thirds of the answers are
        // plain single letters and the rest are the other four codes.
        const QByteArray codes = "ABCD.ABCD>FT";
        QList<dbf::Record> recs;
        for (int i = 0; i < n; ++i) {
            dbf::Record r = t->blankRecord();
            r.setText("kh", QByteArray::number(20230000 + i));
            QByteArray answers;
            for (int j = 0; j < questions; ++j)
                answers += codes[int(rng() % codes.size())];
            // Every third card, starting with the first, is paper B; the others are paper A.
            r.setText("da", examdata::cjAnswers(i % 3 ? 'A' : 'B', answers));
            r.setNumber("zgf", Fixed::fromInt(i % 20, 1));
            recs << r;
        }
        if (!t->appendRecords(recs))
            return false;
        // The table object is let go before its file is copied, so that the copy is not taken from
        // a table still open here.
        t.reset();
        pristine = dir.filePath("pristine.dbf");
        return QFile::copy(cj, pristine);
    }

    void reset()
    {
        const QString cj = examdata::dataPath(dir.path(), "cj.dbf");
        // QFile::copy does not overwrite an existing file, so without the removal the scored table
        // would stay in place.
        QFile::remove(cj);
        QFile::copy(pristine, cj);
    }
};

ScoringRig &scoringRig()
{
    // Function-local statics are built on the first call only, so both benchmarks share one set of
    // 16,000 cards and pay for making it once, outside their timed loops.
    static ScoringRig rig;
    static const bool ready = rig.prepare(16000, 200);
    (void)ready;
    return rig;
}

void BM_Score16000CardsOf200Questions(benchmark::State &state)
{
    ScoringRig &rig = scoringRig();
    for (auto _ : state) {
        // Restoring the unscored table is kept out of the measured time.
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
        const reader::ScoringResult r = reader::scoreCardTables(rig.dir.path());
        if (r.outcome != reader::ScoringOutcome::Scored) {
            state.SkipWithError(r.message.toUtf8().constData());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rig.cards);
}
BENCHMARK(BM_Score16000CardsOf200Questions)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bytes the scoring reads and writes, copied as files: the table read and written once and
// both exports written, each copy put in place as the scoring puts its files: written beside,
// synced to the disk and renamed over the old one (QSaveFile), so that both pay the same
// durability.
void BM_CopyTheSameBytes(benchmark::State &state)
{
    ScoringRig &rig = scoringRig();
    // One scoring before the loop leaves the table and both exports on disk, so the sizes summed
    // below are those of real output.
    rig.reset();
    reader::scoreCardTables(rig.dir.path());
    const QStringList files = {examdata::dataPath(rig.dir.path(), "cj.dbf"),
                               examdata::dataPath(rig.dir.path(), reader::scoresExportName()),
                               examdata::dataPath(rig.dir.path(), reader::answersExportName())};
    qint64 bytes = 0;
    for (const QString &f : files)
        bytes += QFileInfo(f).size();
    for (auto _ : state) {
        for (const QString &f : files) {
            QFile in(f);
            // The copies get names of their own, so the sources stay as they are and each
            // iteration copies the same bytes.
            QSaveFile out(f + QStringLiteral(".copy"));
            // QSaveFile puts the file in place only in commit(), so its result counts as much as
            // that of the write.
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
                out.write(in.readAll()) != in.size() || !out.commit()) {
                state.SkipWithError("copy failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_CopyTheSameBytes)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef WITH_READERSIM

// Answers every question with No and every file or number request with an empty string, so that a
// reading run never waits for a person.
class NoPrompter : public ui::Prompter {
public:
    ui::Answer message(const QString &, int, const QString &) override { return ui::Answer::No; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString enterExamNumber(const QString &) override { return {}; }
};

QByteArray deckText(int cards, int feedMs = 0)
{
    std::mt19937 rng(1);
    QByteArray deck = "feed-ms " + QByteArray::number(feedMs) + "\n";
    // The index runs from 0 to 4, so the string's terminating zero is never picked.
    const char answers[] = "ABCD.";
    for (int i = 0; i < cards; ++i) {
        QByteArray f = QByteArray::number(20230000 + i) + ".045";
        for (int q = 0; q < 60; ++q)
            f.append(answers[rng() % 5]);
        deck += "A " + f + "\n";
    }
    return deck;
}

QList<QByteArray> formatLines(const QString &path)
{
    QList<QByteArray> out;
    auto t = dbf::Table::open(path);
    // Records count from 1. The test of t is in the loop condition, so a table that cannot be
    // opened gives an empty list.
    for (int r = 1; t && r <= t->recordCount(); ++r)
        out << textcodec::trimmed(t->raw(r, 0));
    return out;
}

// Bytes each way for one card of the reading loop with the 60-question format, counted on the
// in-memory link against the reader model.
std::pair<int, int> wireBytesPerCard(const QList<QByteArray> &format)
{
    sim::ReaderDevice dev;
    sim::Deck d;
    QString error;
    sim::parseDeck(deckText(4), d, &error);
    sim::applyDeck(d, dev);
    int toHost = 0;
    omr::MemoryPort *port = nullptr;
    omr::Link link([&](int) {
        auto p = std::make_unique<omr::MemoryPort>();
        // The link takes ownership of the port; this plain pointer is kept to read the written
        // bytes and is valid only while the link holds the port.
        port = p.get();
        p->onWrite = [&](omr::MemoryPort &pp, const QByteArray &b) {
            dev.receive(b);
            const QByteArray out = dev.takeOutput();
            // Counting happens inside the write, so the reader's answer to the last command is
            // included although no GetReply follows it.
            toHost += int(out.size());
            pp.deliver(out);
        };
        return p;
    });
    link.setBudgetUnitMicros(1);
    link.OpenPort(1);
    omr::OmrTool tool(link);
    // As libreaderio.so asks: what the card's format holds, not the whole request.
    tool.setAskOnlyWhatTheFormatHolds(true);
    QByteArray reply;
    for (const QByteArray &l : format) {
        tool.SendCommandLine(l);
        tool.GetReply(reply);
    }
    // Both counts start again here, so sending the format, done once per run, is not charged to
    // the card.
    port->clearWritten();
    toHost = 0;
    tool.SendCommandLine("/ ");
    tool.GetReply(reply);
    tool.SendCommandLine(reader::dataRequest(250));
    tool.GetReply(reply);
    tool.SendCommandLine("-/");
    return {int(port->written.size()), toHost};
}

void BM_PacedReadingRun(benchmark::State &state)
{
    const int cards = int(state.range(0));
    const int feedMs = int(state.range(1));
    for (auto _ : state) {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("gsk"));
        QFile::copy(QStringLiteral(MARKHALL_DIST "/gsk/fmt60.dbf"),
                    examdata::gskPath(dir.path(), "fmt60.dbf"));
        writeExam(dir.path(), 60, 8, "fmt60.dbf");
        QFile deck(dir.filePath("deck.txt"));
        deck.open(QIODevice::WriteOnly);
        deck.write(deckText(cards, feedMs));
        deck.close();
        QFile port(dir.filePath("commprot.txt"));
        port.open(QIODevice::WriteOnly);
        // The same port number as the simulator is given on its command line below.
        port.write("1");
        port.close();
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // Set before the simulator starts, because a child process inherits the environment as it
        // is at that moment.
        qputenv("READER_PORT_DIR", dir.path().toLocal8Bit());
        QProcess sim;
        sim.start(QStringLiteral(MARKHALL_BINARY_DIR "/bin/readersim"),
                  {"--port", "1", "--deck", deck.fileName(), "--pace"});
        QByteArray out;
        // Output is gathered across reads, so a "ready " that arrives in two pieces is still
        // found. Ten seconds without output end the loop as well, which is why the text is tested
        // again afterwards.
        while (sim.waitForReadyRead(10000) && !(out += sim.readAllStandardOutput()).contains("ready "))
            ;
        if (!out.contains("ready ")) {
            state.SkipWithError("readersim did not start");
            QDir::setCurrent(old);
            break;
        }
        NoPrompter prompter;
        reader::LibraryReaderClient client(QStringLiteral(MARKHALL_DIST));
        reader::CardReading screen(dir.path(), prompter, client);
        screen.open();
        QElapsedTimer wall;
        qint64 lastNs = 0;
        std::clock_t cpuFirst = 0, cpuLast = 0;
        int seen = 0;
        // The tick does nothing until the card count changes. The first card starts both clocks,
        // so start-up and the first card's own reading are left out of the figures.
        screen.setTick([&] {
            if (screen.cardsThisRun() == seen)
                return;
            seen = screen.cardsThisRun();
            if (seen == 1) {
                wall.start();
                cpuFirst = std::clock();
            } else {
                lastNs = wall.nsecsElapsed();
                cpuLast = std::clock();
            }
        });
        screen.readCards();
        sim.terminate();
        sim.waitForFinished(5000);
        QDir::setCurrent(old);
        // A short run is rejected before the division below, which relies on the last time stamp
        // belonging to the last card.
        if (seen != cards) {
            state.SkipWithError("not every card was read");
            break;
        }
        const auto [up, down] = wireBytesPerCard(formatLines(QStringLiteral(MARKHALL_DIST "/gsk/fmt60.dbf")));
        const double wireMs = (up + down) * 11.0 * 1000.0 / 115200.0;
        // The clock runs from the first card to the last, so 60 cards span 59 intervals.
        const double hostMs = lastNs / 1e6 / (cards - 1);
        // std::clock counts the CPU time of this process with all its threads; the simulator is a
        // separate process and adds nothing.
        const double cpuMs = double(cpuLast - cpuFirst) * 1000.0 / CLOCKS_PER_SEC;
        state.counters["wire_ms_per_card"] = wireMs;
        state.counters["host_ms_per_card"] = hostMs;
        // Against the time the reader itself needs: the card's bytes on the wire plus its feed.
        state.counters["host_over_wire"] = hostMs / (wireMs + feedMs);
        state.counters["cpu_percent"] = 100.0 * cpuMs / (lastNs / 1e6);
    }
}
// Without a feed time the run is the wire alone; 150 ms is about what a reader needs to feed a card.
BENCHMARK(BM_PacedReadingRun)
    ->Args({60, 0})
    ->Args({60, 150})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#endif

} // namespace

int main(int argc, char **argv)
{
    // The application object exists before any benchmark runs and outlives them all, since they
    // use Qt classes.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
