// bench_omrimage accuracy N SEED [THREADS]: N rendered cards with mixed faults read back, every mark
//   checked against what was drawn; prints the counts the image reader is held to (the same cards
//   whatever the number of threads; OMRIMAGE_DUMP=DIR keeps the refused and the asked pages).
// bench_omrimage pdf N [FILE [scans|drawnscans]]: writes a PDF of N cards (drawn; with "scans" as a
//   scanner writes one, each page a 200 dpi JPEG image and nothing else; with "drawnscans" the
//   same scans drawn onto the pages by Qt's PDF writer), then reads it in a fresh process:
//   bench_omrimage pdfread FILE, the peak resident memory of reading and how much of it is the
//   libraries' files.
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
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <thread>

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

// One card of the accuracy run, drawn from the run's generator in card order so that a run
// spread over threads reads the same cards as one thread would.
struct CardSpec {
    QByteArray raw;
    ScanFaults faults;
    int dpi = 200;
    uint32_t inkSeed = 0, scanSeed = 0;
};

struct Tally {
    long clearWrong = 0, decidedDoubtful = 0, examWrong = 0, cardsAsked = 0, marksAsked = 0, refused = 0;
    long strayCards = 0, strayAsked = 0, linesExplained = 0;
    double readCpuMs = 0;
    long readCount = 0;
    void add(const Tally &o)
    {
        clearWrong += o.clearWrong;
        decidedDoubtful += o.decidedDoubtful;
        examWrong += o.examWrong;
        cardsAsked += o.cardsAsked;
        marksAsked += o.marksAsked;
        refused += o.refused;
        strayCards += o.strayCards;
        strayAsked += o.strayAsked;
        linesExplained += o.linesExplained;
        readCpuMs += o.readCpuMs;
        readCount += o.readCount;
    }
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void checkCard(const CardFormat &f, int n, const CardSpec &spec, Tally &t, std::mutex &out)
{
    const QByteArray &raw = spec.raw;
    const ScanFaults &faults = spec.faults;
    CardContent content;
    content.format = raw[0] - 'A';
    content.marks = marksOfRaw(f, raw);
    applyInkFaults(f, content, faults, spec.inkSeed);
    const QImage img = scanCard(f, content, faults, spec.dpi, spec.scanSeed);
    const double t0 = threadCpuMs();
    const PageReading r = readCard(f, img);
    t.readCpuMs += threadCpuMs() - t0;
    ++t.readCount;
    const bool dump = qEnvironmentVariableIsSet("OMRIMAGE_DUMP");
    t.strayCards += faults.strayLine;
    if (!r.ok) {
        ++t.refused;
        if (dump)
            img.save(QStringLiteral("%1/refused%2.png").arg(qEnvironmentVariable("OMRIMAGE_DUMP")).arg(n));
        const std::lock_guard<std::mutex> lock(out);
        std::printf("refused card %d (dpi %d rot %.1f blur %.1f noise %.1f jpeg %d stray %d fold %d turned %d): %s\n", n,
                    spec.dpi, faults.rotation, faults.blur, faults.noise, faults.jpegQuality, int(faults.strayLine),
                    int(faults.foldedCorner), int(faults.upsideDown), qPrintable(r.error));
        return;
    }
    // What was drawn: a mark is clear at 40 % ink and above, an erasure (15 %) is no mark.
    std::map<std::pair<int, int>, double> ink;
    for (const InkMark &m : content.marks)
        ink[{m.row, m.channel}] = m.ink;
    std::vector<bool> answers;
    for (const MarkReading &m : r.marks) {
        const auto it = ink.find({m.row, m.channel});
        const bool marked = it != ink.end() && it->second >= kLightInk;
        t.linesExplained += m.crossedByLine;
        if (m.state == MarkState::Doubtful) {
            if (dump) {
                const std::lock_guard<std::mutex> lock(out);
                std::printf("asked card %d row %d channel %d darkness %.3f ink %.2f line %d (dpi %d blur %.1f noise %.1f "
                            "jpeg %d stray %d fold %d)\n",
                            n, m.row, m.channel, m.darkness, it != ink.end() ? it->second : 0.0, int(m.crossedByLine),
                            spec.dpi, faults.blur, faults.noise, faults.jpegQuality, int(faults.strayLine),
                            int(faults.foldedCorner));
            }
            if (dump) {
                const int d = int(12 * r.pixelsPerMm);
                r.upright.copy(int(m.centre.x()) - d, int(m.centre.y()) - d, 2 * d, 2 * d)
                    .scaled(480, 480)
                    .save(QStringLiteral("%1/mark%2-%3-%4.png")
                              .arg(qEnvironmentVariable("OMRIMAGE_DUMP"))
                              .arg(n)
                              .arg(m.row)
                              .arg(m.channel));
            }
            answers.push_back(marked); // the person answers what is on the card
            ++t.marksAsked;
        } else if ((m.state == MarkState::Marked) != marked) {
            ++t.clearWrong;
            const std::lock_guard<std::mutex> lock(out);
            std::printf("wrong card %d row %d channel %d darkness %.3f ink %.2f line %d (dpi %d stray %d)\n", n, m.row,
                        m.channel, m.darkness, it != ink.end() ? it->second : 0.0, int(m.crossedByLine), spec.dpi,
                        int(faults.strayLine));
        }
    }
    if (dump && !answers.empty())
        img.save(QStringLiteral("%1/asked%2.png").arg(qEnvironmentVariable("OMRIMAGE_DUMP")).arg(n));
    t.cardsAsked += !answers.empty();
    t.strayAsked += !answers.empty() && faults.strayLine;
    const QByteArray got = r.raw(f, answers);
    if (got.left(9) != raw.left(9))
        ++t.examWrong;
    if (got != raw && answers.empty())
        ++t.decidedDoubtful;
}

int accuracy(int cards, uint32_t seed, int threads)
{
    const CardFormat f = fmt60();
    std::mt19937 rng(seed);
    std::vector<CardSpec> specs(size_t(std::max(0, cards)));
    for (CardSpec &s : specs) {
        s.raw = randomRaw(rng);
        s.faults = mixedFaults(rng);
        s.dpi = std::array<int, 3>{150, 200, 300}[rng() % 3];
        s.inkSeed = rng();
        s.scanSeed = rng();
    }
    // OMRIMAGE_CARDS=n,n,...: only those cards of the run, to look at them again.
    std::vector<int> only;
    for (const QByteArray &n : qgetenv("OMRIMAGE_CARDS").split(','))
        if (!n.isEmpty())
            only.push_back(n.toInt());
    std::atomic<int> nextCard{0};
    std::mutex out;
    std::vector<Tally> tallies(size_t(std::max(1, threads)));
    std::vector<std::thread> workers;
    for (Tally &t : tallies)
        workers.emplace_back([&] {
            if (!only.empty()) {
                for (int i; (i = nextCard++) < int(only.size());)
                    if (only[size_t(i)] >= 0 && only[size_t(i)] < cards)
                        checkCard(f, only[size_t(i)], specs[size_t(only[size_t(i)])], t, out);
                return;
            }
            for (int n; (n = nextCard++) < cards;)
                checkCard(f, n, specs[size_t(n)], t, out);
        });
    for (std::thread &w : workers)
        w.join();
    Tally all;
    for (const Tally &t : tallies)
        all.add(t);
    std::printf("cards %d refused %ld clear-marks-wrong %ld cards-wrong-without-asking %ld exam-numbers-wrong %ld "
                "cards-asked %ld (%.2f %%) marks-asked %ld\n",
                cards, all.refused, all.clearWrong, all.decidedDoubtful, all.examWrong, all.cardsAsked,
                cards > 0 ? 100.0 * double(all.cardsAsked) / cards : 0.0, all.marksAsked);
    std::printf("stray-line cards %ld, of them asked %ld; boxes a line crossed, judged without it %ld; "
                "reading %.2f ms of one core per card (mixed dpi)\n",
                all.strayCards, all.strayAsked, all.linesExplained, all.readCount ? all.readCpuMs / all.readCount : 0.0);
    return all.clearWrong || all.examWrong || all.decidedDoubtful ? 1 : 0;
}

// Fields of /proc/self/status in kB: VmHWM (the peak resident set), VmRSS, RssAnon (heap and
// other private memory), RssFile (the libraries' code and data mapped from their files).
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

int pdfRead(const QString &path)
{
    const CardFormat f = fmt60();
    const long before = statusKb("VmHWM:"), fileBefore = statusKb("RssFile:"), anonBefore = statusKb("RssAnon:");
    PageSource src;
    src.open(path);
    Page page;
    int ok = 0, n = 0;
    long anonPeak = 0;
    double renderMs = 0, readMs = 0;
    for (;;) {
        const double t0 = threadCpuMs();
        if (!src.next(page))
            break;
        const double t1 = threadCpuMs();
        ++n;
        ok += readCard(f, page.image).ok;
        readMs += threadCpuMs() - t1;
        renderMs += t1 - t0;
        anonPeak = std::max(anonPeak, statusKb("RssAnon:"));
    }
    std::printf("pdf pages read %d ok %d; peak resident memory (VmHWM) %ld KB, %ld KB before the first page "
                "(file-backed %ld KB, anonymous %ld KB); at the end file-backed %ld KB, anonymous %ld KB, the most "
                "anonymous between pages %ld KB; per page %.1f ms of one core to render, %.1f ms to read\n",
                n, ok, statusKb("VmHWM:"), before, fileBefore, anonBefore, statusKb("RssFile:"), statusKb("RssAnon:"),
                anonPeak, n ? renderMs / n : 0.0, n ? readMs / n : 0.0);
    return ok == n && n > 0 ? 0 : 1;
}

// A scanned card at 200 dpi as a scanner stores it: slightly turned, a little noise.
QImage scanOfCard(const CardFormat &f, std::mt19937 &rng, int i)
{
    CardContent c;
    const QByteArray raw = randomRaw(rng);
    c.format = raw[0] - 'A';
    c.marks = marksOfRaw(f, raw);
    ScanFaults s;
    s.rotation = std::uniform_real_distribution<double>(-1.5, 1.5)(rng);
    s.noise = 4;
    return scanCard(f, c, s, 200, uint32_t(i + 1));
}

// A PDF as a scanner writes it, one object at a time: each page a grey JPEG (DCTDecode) filling
// an A4 page, the page's content only drawing it.
bool writeScannerPdf(const QString &path, int pages)
{
    const CardFormat f = fmt60();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QList<qint64> offsets;
    auto object = [&](const QByteArray &body, const QByteArray &stream = {}) {
        offsets << out.pos();
        out.write(QByteArray::number(offsets.size()) + " 0 obj\n" + body);
        if (!stream.isNull())
            out.write("\nstream\n" + stream + "\nendstream");
        out.write("\nendobj\n");
    };
    out.write("%PDF-1.4\n");
    object("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + 3 * i) + " 0 R ";
    object("<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>");
    std::mt19937 rng(5);
    const QByteArray content = "q 595.276 0 0 841.89 0 0 cm /Im0 Do Q";
    for (int i = 0; i < pages; ++i) {
        const QImage img = scanOfCard(f, rng, i);
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPEG", 85);
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Resources << /XObject << /Im0 " +
               QByteArray::number(5 + 3 * i) + " 0 R >> >> /Contents " + QByteArray::number(4 + 3 * i) + " 0 R >>");
        object("<< /Length " + QByteArray::number(content.size()) + " >>", content);
        object("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(img.width()) + " /Height " +
                   QByteArray::number(img.height()) +
                   " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                   QByteArray::number(jpeg.size()) + " >>",
               jpeg);
    }
    const qint64 xref = out.pos();
    out.write("xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (qint64 o : offsets)
        out.write(QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n");
    out.write("trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
              QByteArray::number(xref) + "\n%%EOF\n");
    return out.error() == QFile::NoError;
}

// Writes a PDF of N cards, drawn (the printed card's vectors), as a scanner writes one ("scans")
// or with the scans drawn by Qt's PDF writer ("drawnscans"), then reads it in a fresh process.
int pdfMemory(int pages, QString path, const QByteArray &kind)
{
    const CardFormat f = fmt60();
    QTemporaryDir dir;
    if (path.isEmpty())
        path = dir.filePath(QStringLiteral("run.pdf"));
    const bool scans = kind == "drawnscans";
    if (kind == "scans") {
        if (!writeScannerPdf(path, pages))
            return 1;
    } else {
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
            if (scans) {
                p.drawImage(QRectF(0, 0, pdf.width(), pdf.height()), scanOfCard(f, rng, i));
                continue;
            }
            p.save();
            p.scale(200 / 25.4, 200 / 25.4);
            paintCard(p, f, c);
            p.restore();
        }
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("pdfread"), path});
    child.waitForFinished(-1);
    return child.exitCode();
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
        return accuracy(atoi(argv[2]), argc >= 4 ? uint32_t(atol(argv[3])) : 1, argc >= 5 ? atoi(argv[4]) : 1);
    // "pdf N FILE" keeps the PDF; "pdfread FILE" measures reading it in a fresh process.
    if (argc >= 3 && QByteArray(argv[1]) == "pdf")
        return pdfMemory(atoi(argv[2]), argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString(),
                         argc >= 5 ? QByteArray(argv[4]) : QByteArray());
    if (argc >= 3 && QByteArray(argv[1]) == "pdfread")
        return pdfRead(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
