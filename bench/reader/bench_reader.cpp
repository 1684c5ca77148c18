// Cards per second through libreaderio.so and readersim on a pty, without pacing and at
// 115200 baud, against the time the card's bytes need on the wire; and the decoders alone.
#include "omrlink/omrtm.h"
#include "omrlink/omrtool.h"
#include "simulator/deck.h"
#include "simulator/readerdevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

double processCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

using Entry = int32_t (*)(char *);

QByteArray deckText(int cards)
{
    std::mt19937 rng(1);
    QByteArray deck = "feed-ms 0\n";
    const char answers[] = "ABCD.";
    for (int i = 0; i < cards; ++i) {
        QByteArray f = QByteArray::number(10000000 + i);
        f += "1234";
        for (int q = 0; q < 60; ++q)
            f.append(answers[rng() % 5]);
        deck += "A " + f + "\n";
    }
    return deck;
}

const QByteArray kRequest = "001" + QByteArray(250, ' ') + "/";

// One write of the host and the number of bytes the reader sends in answer to it.
struct Step {
    QByteArray out;
    int in = 0;
};

// The byte exchange of one card of the marking sequence as readerio does it, recorded on the
// in-memory link.
std::vector<Step> cardSteps()
{
    sim::ReaderDevice dev;
    sim::Deck d;
    QString error;
    sim::parseDeck(deckText(4), d, &error);
    sim::applyDeck(d, dev);
    std::vector<Step> steps;
    bool recording = false;
    omr::Link link([&](int) {
        auto p = std::make_unique<omr::MemoryPort>();
        p->onWrite = [&](omr::MemoryPort &pp, const QByteArray &b) {
            dev.receive(b);
            const QByteArray out = dev.takeOutput();
            if (recording)
                steps.push_back({b, int(out.size())});
            pp.deliver(out);
        };
        return p;
    });
    link.setBudgetUnitMicros(1);
    link.OpenPort(1);
    omr::OmrTool tool(link);
    tool.setAskOnlyWhatTheFormatHolds(true);
    tool.LoadFormatLibrary(QStringLiteral(MARKHALL_DIST "/def.fom"));
    recording = true;
    QByteArray reply;
    tool.SendCommandLine("/ ");
    tool.GetReply(reply);
    tool.SendCommandLine(kRequest);
    tool.GetReply(reply);
    tool.SendCommandLine("-/");
    return steps;
}

// Bytes each way for one card.
std::pair<int, int> wireBytesPerCard()
{
    int up = 0, down = 0;
    for (const Step &s : cardSteps()) {
        up += int(s.out.size());
        down += s.in;
    }
    return {up, down};
}

struct Rig {
    QTemporaryDir dir;
    QProcess sim;
    QLibrary lib;
    Entry send = nullptr, get = nullptr, ver = nullptr;
    QString oldDir;

    bool start(bool pace, int cards)
    {
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        qputenv("READER_PORT_DIR", dir.path().toLocal8Bit());
        QFile deck(dir.filePath("deck.txt"));
        if (!deck.open(QIODevice::WriteOnly))
            return false;
        deck.write(deckText(cards));
        deck.close();
        QStringList args{"--port", "1", "--deck", deck.fileName()};
        if (pace)
            args << "--pace";
        sim.start(QStringLiteral(MARKHALL_BINARY_DIR "/bin/readersim"), args);
        if (!sim.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains("ready "))
            if (!sim.waitForReadyRead(10000))
                return false;
            else
                out += sim.readAllStandardOutput();
        lib.setFileName(QStringLiteral(MARKHALL_DIST "/libreaderio.so"));
        if (!lib.load())
            return false;
        send = reinterpret_cast<Entry>(lib.resolve("OmrS"));
        get = reinterpret_cast<Entry>(lib.resolve("OmrG"));
        ver = reinterpret_cast<Entry>(lib.resolve("OmrVer"));
        if (!send || !get || !ver)
            return false;
        QByteArray v(30, ' ');
        ver(v.data());
        QByteArray s = "S " + QByteArray(MARKHALL_DIST "/def.fom");
        return send(s.data()) == 0;
    }

    // One card of the marking sequence; false when no card was read.
    bool card()
    {
        QByteArray start = "/ ";
        send(start.data());
        get(start.data());
        if (start.left(2) != "OK")
            return false;
        QByteArray req = kRequest;
        send(req.data());
        get(req.data());
        QByteArray end = "-/";
        send(end.data());
        return req.startsWith('A');
    }

    ~Rig()
    {
        if (lib.isLoaded())
            lib.unload();
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
        if (!oldDir.isEmpty())
            QDir::setCurrent(oldDir);
    }
};

struct RunFigures {
    double wall = 0;
    double cpu = 0;
};

void reportAgainstWire(benchmark::State &state, const RunFigures &run)
{
    state.SetItemsProcessed(state.iterations());
    const auto [up, down] = wireBytesPerCard();
    state.counters["bytes_to_reader"] = up;
    state.counters["bytes_to_host"] = down;
    // The reference: 11 bit times a byte at 115200 baud; the echo rule keeps the two directions
    // in turn, so the card needs the sum of both on the wire.
    const double wireMs = (up + down) * 11.0 * 1000.0 / 115200.0;
    state.counters["wire_ms_per_card"] = wireMs;
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["wall_per_wire"] = run.wall * 1000.0 / n / wireMs;
    // Host CPU (every thread of this process) as a share of wall time.
    state.counters["cpu_pct_of_wall"] = run.wall > 0 ? 100.0 * run.cpu / run.wall : 0.0;
}

void cardsThroughReaderio(benchmark::State &state, bool pace)
{
    Rig rig;
    const int cards = int(state.max_iterations) + 10;
    if (!rig.start(pace, cards)) {
        state.SkipWithError("readersim or libreaderio.so not available");
        return;
    }
    RunFigures run;
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = processCpuSeconds();
    for (auto _ : state)
        if (!rig.card()) {
            state.SkipWithError("card not read");
            break;
        }
    run.cpu = processCpuSeconds() - cpu0;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    reportAgainstWire(state, run);
}

// The same bytes as readerio exchanges for a card, written and awaited by a bare loop of
// write, poll and read over the same pseudo-terminal and simulator: what the line and the
// operating system cost without any of our code in between. spin: reads in a busy loop instead
// of waiting in poll, the fastest any client can see an answer, at the price of a whole core.
void bareExchangePaced(benchmark::State &state, bool spin)
{
    Rig rig;
    const int cards = int(state.max_iterations) + 10;
    if (!rig.start(true, cards)) {
        state.SkipWithError("readersim or libreaderio.so not available");
        return;
    }
    // Unloading the library frees the port; the reader keeps the format it was sent.
    rig.lib.unload();
    const std::vector<Step> steps = cardSteps();
    const QByteArray device = QDir(rig.dir.path()).filePath(QStringLiteral("COM1")).toLocal8Bit();
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0) {
        state.SkipWithError("cannot open the simulator's port");
        return;
    }
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    RunFigures run;
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        for (const Step &s : steps) {
            if (::write(fd, s.out.constData(), size_t(s.out.size())) != s.out.size()) {
                state.SkipWithError("write failed");
                break;
            }
            char buf[256];
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (int got = 0; got < s.in;) {
                pollfd p{fd, POLLIN, 0};
                if ((!spin && ::poll(&p, 1, 2000) <= 0) || std::chrono::steady_clock::now() > giveUp) {
                    state.SkipWithError("the simulator did not answer");
                    break;
                }
                const ssize_t r = ::read(fd, buf, sizeof buf);
                got += r > 0 ? int(r) : 0;
            }
        }
    }
    run.cpu = processCpuSeconds() - cpu0;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    ::close(fd);
    reportAgainstWire(state, run);
}

void BM_BareExchangePaced115200(benchmark::State &state)
{
    bareExchangePaced(state, false);
}
BENCHMARK(BM_BareExchangePaced115200)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareExchangeSpinningPaced115200(benchmark::State &state)
{
    bareExchangePaced(state, true);
}
BENCHMARK(BM_BareExchangeSpinningPaced115200)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CardsUnpaced(benchmark::State &state)
{
    cardsThroughReaderio(state, false);
}
BENCHMARK(BM_CardsUnpaced)->Iterations(400)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CardsPaced115200(benchmark::State &state)
{
    cardsThroughReaderio(state, true);
}
BENCHMARK(BM_CardsPaced115200)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DecodeCurve(benchmark::State &state)
{
    sim::PrintedBarcode printed;
    printed.digits = "20270001123456";
    printed.noise = 2.0;
    const sim::BarcodeCurve c = sim::renderBarcode(printed);
    omr::CurveHeader h{c.flag, c.direction, c.P, c.Q, c.R, c.S, c.symbolCount};
    std::vector<int> samples;
    for (uint8_t v : c.samples)
        samples.push_back(2 * v);
    for (auto _ : state)
        benchmark::DoNotOptimize(omr::decodeCurve(h, samples));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeCurve);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
