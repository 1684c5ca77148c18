// bench_omrimage accuracy N SEED: N rendered cards with mixed faults read back, every mark checked
//   against what was drawn; prints the counts the image reader is held to.
// bench_omrimage pdf N [FILE]: the resident memory while N pages of a rendered PDF are read in turn;
//   bench_omrimage pdfread FILE the same for reading alone, in a fresh process.
// bench_omrimage [benchmark flags]: reading time per card at 150, 200 and 300 dpi.
#include "omrimage/cardimage.h"
#include "omrimage/cardpainter.h"
#include "omrimage/pages.h"
#include "omrimage/scanfaults.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <random>
#include <sys/resource.h>

using namespace omrimage;

namespace {

CardFormat fmt60()
{
    QFile f(QStringLiteral(MARKHALL_SOURCE_DIR "/install/gsk/fmt60.txt"));
    f.open(QIODevice::ReadOnly);
    return compileFormat(formatLinesOfText(f.readAll()));
}

QByteArray randomRaw(std::mt19937 &rng)
{
    QByteArray raw(1, rng() % 2 ? 'A' : 'B');
    for (int i = 0; i < 8; ++i)
        raw += char('0' + rng() % 10);
    raw += char('0' + rng() % 10);
    for (int i = 0; i < 3; ++i)
        raw += char('0' + rng() % 10);
    const char codes[] = "ABCDABCDABCDFGHIJKLMNOP.";
    for (int q = 0; q < 60; ++q)
        raw += codes[rng() % (sizeof codes - 1)];
    return raw;
}

long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int accuracy(int cards, uint32_t seed)
{
    const CardFormat f = fmt60();
    std::mt19937 rng(seed);
    long clearWrong = 0, decidedDoubtful = 0, examWrong = 0, cardsAsked = 0, marksAsked = 0, refused = 0;
    std::map<int, long> byDpi;
    for (int n = 0; n < cards; ++n) {
        const QByteArray raw = randomRaw(rng);
        const ScanFaults faults = mixedFaults(rng);
        const int dpi = std::array<int, 3>{150, 200, 300}[rng() % 3];
        CardContent content;
        content.format = raw[0] - 'A';
        content.marks = marksOfRaw(f, raw);
        applyInkFaults(f, content, faults, rng());
        const QImage img = scanCard(f, content, faults, dpi, rng());
        const PageReading r = readCard(f, img);
        if (!r.ok) {
            ++refused;
            if (qEnvironmentVariableIsSet("OMRIMAGE_DUMP"))
                img.save(QStringLiteral("%1/refused%2.png").arg(qEnvironmentVariable("OMRIMAGE_DUMP")).arg(n));
            std::printf("refused card %d (dpi %d rot %.1f blur %.1f noise %.1f jpeg %d stray %d fold %d turned %d): %s\n",
                        n, dpi, faults.rotation, faults.blur, faults.noise, faults.jpegQuality, int(faults.strayLine),
                        int(faults.foldedCorner), int(faults.upsideDown), qPrintable(r.error));
            continue;
        }
        ++byDpi[dpi];
        // What was drawn: a mark is clear at 40 % ink and above, an erasure (15 %) is no mark.
        std::map<std::pair<int, int>, double> ink;
        for (const InkMark &m : content.marks)
            ink[{m.row, m.channel}] = m.ink;
        std::vector<bool> answers;
        for (const MarkReading &m : r.marks) {
            const auto it = ink.find({m.row, m.channel});
            const bool marked = it != ink.end() && it->second >= kLightInk;
            if (m.state == MarkState::Doubtful) {
                if (qEnvironmentVariableIsSet("OMRIMAGE_DUMP"))
                    std::printf("asked card %d row %d channel %d darkness %.3f ink %.2f (dpi %d blur %.1f noise %.1f jpeg %d "
                                "stray %d fold %d)\n",
                                n, m.row, m.channel, m.darkness, it != ink.end() ? it->second : 0.0, dpi, faults.blur,
                                faults.noise, faults.jpegQuality, int(faults.strayLine), int(faults.foldedCorner));
                answers.push_back(marked); // the person answers what is on the card
                ++marksAsked;
            } else if ((m.state == MarkState::Marked) != marked) {
                ++clearWrong;
            }
        }
        cardsAsked += !answers.empty();
        const QByteArray got = r.raw(f, answers);
        if (got.left(9) != raw.left(9))
            ++examWrong;
        if (got != raw && answers.empty())
            ++decidedDoubtful;
    }
    std::printf("cards %d refused %ld clear-marks-wrong %ld cards-wrong-without-asking %ld exam-numbers-wrong %ld "
                "cards-asked %ld marks-asked %ld\n",
                cards, refused, clearWrong, decidedDoubtful, examWrong, cardsAsked, marksAsked);
    return clearWrong || examWrong || decidedDoubtful ? 1 : 0;
}

int pdfRead(const QString &path)
{
    const CardFormat f = fmt60();
    const long before = maxRssKb();
    PageSource src;
    src.open(path);
    Page page;
    int ok = 0, n = 0;
    while (src.next(page)) {
        ++n;
        ok += readCard(f, page.image).ok;
    }
    std::printf("pdf pages read %d ok %d; peak resident memory %ld KB (%ld KB before reading)\n", n, ok, maxRssKb(),
                before);
    return ok == n ? 0 : 1;
}

int pdfMemory(int pages, QString path)
{
    const CardFormat f = fmt60();
    QTemporaryDir dir;
    if (path.isEmpty())
        path = dir.filePath(QStringLiteral("run.pdf"));
    {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(200);
        QPainter p(&pdf);
        std::mt19937 rng(5);
        for (int i = 0; i < pages; ++i) {
            if (i)
                pdf.newPage();
            CardContent c;
            const QByteArray raw = randomRaw(rng);
            c.format = raw[0] - 'A';
            c.marks = marksOfRaw(f, raw);
            p.save();
            p.scale(200 / 25.4, 200 / 25.4);
            paintCard(p, f, c);
            p.restore();
        }
    }
    const long before = maxRssKb();
    PageSource src;
    src.open(path);
    Page page;
    int ok = 0, n = 0;
    while (src.next(page)) {
        ++n;
        ok += readCard(f, page.image).ok;
    }
    std::printf("pdf pages %d read %d ok %d; peak resident memory %ld KB (%ld KB before reading)\n", pages, n, ok,
                maxRssKb(), before);
    return ok == pages ? 0 : 1;
}

void BM_ReadCard(benchmark::State &state)
{
    const CardFormat f = fmt60();
    std::mt19937 rng(3);
    CardContent c;
    const QByteArray raw = randomRaw(rng);
    c.format = raw[0] - 'A';
    c.marks = marksOfRaw(f, raw);
    ScanFaults s;
    s.rotation = 1.5;
    s.noise = 5;
    const QImage img = scanCard(f, c, s, int(state.range(0)), 1);
    for (auto _ : state) {
        PageReading r = readCard(f, img);
        benchmark::DoNotOptimize(r.ok);
    }
}
BENCHMARK(BM_ReadCard)->Arg(150)->Arg(200)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_DecodeJpegPage(benchmark::State &state)
{
    const CardFormat f = fmt60();
    CardContent c;
    const QImage img = renderCard(f, c, 200);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    for (auto _ : state) {
        QImage d = decodeImage(bytes);
        benchmark::DoNotOptimize(d.width());
    }
}
BENCHMARK(BM_DecodeJpegPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "accuracy")
        return accuracy(atoi(argv[2]), argc >= 4 ? uint32_t(atol(argv[3])) : 1);
    // "pdf N FILE" keeps the PDF; "pdfread FILE" measures reading it in a fresh process.
    if (argc >= 3 && QByteArray(argv[1]) == "pdf")
        return pdfMemory(atoi(argv[2]), argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    if (argc >= 3 && QByteArray(argv[1]) == "pdfread")
        return pdfRead(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
