// cardrender: the cards of a readersim deck as a scanner would deliver them, drawn from the
// printed card of their format, with the scan faults asked for.
//
//   cardrender --deck FILE --format FILE (--out DIR | --pdf FILE | --tiff FILE) [options]
//
// Deck cards marked "double" become a page with two cards and "jam" cards a blank page, the scan
// faults that stand for them; every other card is drawn from its field data (or raw= text).
#include "omrimage/cardformat.h"
#include "omrimage/cardpainter.h"
#include "omrimage/scanfaults.h"
#include "simulator/deck.h"
#include "simulator/deckpages.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <random>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "cardrender: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless the caller chose: the tool draws, it shows nothing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Renders the cards of a reader deck as scanned images."));
    p.addHelpOption();
    const QList<QCommandLineOption> opts = {
        {QStringLiteral("deck"), QStringLiteral("Deck file."), QStringLiteral("FILE")},
        {QStringLiteral("format"), QStringLiteral("Format lines (text, one a line)."), QStringLiteral("FILE")},
        {QStringLiteral("out"), QStringLiteral("Folder for one image a card."), QStringLiteral("DIR")},
        {QStringLiteral("pdf"), QStringLiteral("One multi-page PDF."), QStringLiteral("FILE")},
        {QStringLiteral("tiff"), QStringLiteral("One multi-page TIFF."), QStringLiteral("FILE")},
        {QStringLiteral("title"), QStringLiteral("Title printed on the cards."), QStringLiteral("TEXT")},
        {QStringLiteral("dpi"), QStringLiteral("150, 200 or 300 (default 200)."), QStringLiteral("N"), QStringLiteral("200")},
        {QStringLiteral("rotate"), QStringLiteral("Rotation in degrees (-3..3)."), QStringLiteral("DEG")},
        {QStringLiteral("scale"), QStringLiteral("Scale in per cent (-3..3)."), QStringLiteral("PCT")},
        {QStringLiteral("shift"), QStringLiteral("Shift right and down in mm."), QStringLiteral("MM")},
        {QStringLiteral("blur"), QStringLiteral("Gaussian blur sigma in pixels."), QStringLiteral("S")},
        {QStringLiteral("noise"), QStringLiteral("Noise standard deviation in grey levels."), QStringLiteral("S")},
        {QStringLiteral("jpeg"), QStringLiteral("JPEG quality (60..100); images are written as JPEG."), QStringLiteral("Q")},
        {QStringLiteral("light"), QStringLiteral("Marks per card printed at 40 % ink."), QStringLiteral("N")},
        {QStringLiteral("erased"), QStringLiteral("Erased marks per card left at 15 % ink."), QStringLiteral("N")},
        {QStringLiteral("stray"), QStringLiteral("A stray pen line across each card.")},
        {QStringLiteral("fold"), QStringLiteral("A folded corner on each card.")},
        {QStringLiteral("upside-down"), QStringLiteral("Every page turned round.")},
        {QStringLiteral("blank-after"), QStringLiteral("A blank page after card N."), QStringLiteral("N")},
        {QStringLiteral("mixed"), QStringLiteral("Random faults per card from this seed."), QStringLiteral("SEED")},
    };
    p.addOptions(opts);
    p.process(app);
    if (!p.isSet(QStringLiteral("deck")) || !p.isSet(QStringLiteral("format")))
        return fail(QStringLiteral("--deck and --format are required"));
    const int outputs = int(p.isSet(QStringLiteral("out"))) + int(p.isSet(QStringLiteral("pdf"))) +
                        int(p.isSet(QStringLiteral("tiff")));
    if (outputs != 1)
        return fail(QStringLiteral("give exactly one of --out, --pdf, --tiff"));

    sim::Deck deck;
    QString err;
    if (!sim::loadDeck(p.value(QStringLiteral("deck")), deck, &err))
        return fail(err);
    QFile ff(p.value(QStringLiteral("format")));
    if (!ff.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open the format file"));
    const omrimage::CardFormat format = omrimage::compileFormat(omrimage::formatLinesOfText(ff.readAll()));
    if (format.formats().isEmpty())
        return fail(QStringLiteral("the format defines no card"));

    bool ok = true;
    auto number = [&](const char *name, double def, double lo, double hi) {
        if (!p.isSet(QString::fromLatin1(name)))
            return def;
        bool good = false;
        const double v = p.value(QString::fromLatin1(name)).toDouble(&good);
        if (!good || v < lo || v > hi) {
            std::fprintf(stderr, "cardrender: --%s must lie in %g..%g\n", name, lo, hi);
            ok = false;
        }
        return v;
    };
    const int dpi = int(number("dpi", 200, 72, 600));
    omrimage::ScanFaults base;
    base.rotation = number("rotate", 0, -10, 10);
    base.scale = 1.0 + number("scale", 0, -10, 10) / 100.0;
    base.shiftX = base.shiftY = number("shift", 0, -50, 50);
    base.blur = number("blur", 0, 0, 10);
    base.noise = number("noise", 0, 0, 60);
    base.jpegQuality = int(number("jpeg", 0, 1, 100));
    base.lightMarks = int(number("light", 0, 0, 1000));
    base.erasedMarks = int(number("erased", 0, 0, 1000));
    base.strayLine = p.isSet(QStringLiteral("stray"));
    base.foldedCorner = p.isSet(QStringLiteral("fold"));
    base.upsideDown = p.isSet(QStringLiteral("upside-down"));
    const int blankAfter = int(number("blank-after", 0, 0, 1e6));
    const bool mixed = p.isSet(QStringLiteral("mixed"));
    std::mt19937 rng(uint32_t(number("mixed", 1, 0, 4e9)));
    if (!ok)
        return 2;

    const QString outDir = p.value(QStringLiteral("out"));
    if (!outDir.isEmpty() && !QDir().mkpath(outDir))
        return fail(QStringLiteral("cannot make the folder"));
    std::unique_ptr<QPdfWriter> pdf;
    QPainter pdfPainter;
    if (p.isSet(QStringLiteral("pdf"))) {
        pdf = std::make_unique<QPdfWriter>(p.value(QStringLiteral("pdf")));
        pdf->setPageSize(QPageSize(QPageSize::A4));
        pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf->setResolution(dpi);
        if (!pdfPainter.begin(pdf.get()))
            return fail(QStringLiteral("cannot write the PDF"));
    }
    std::vector<cv::Mat> tiffPages;
    int page = 0;
    auto writePage = [&](const QImage &img) -> bool {
        ++page;
        if (pdf) {
            if (page > 1)
                pdf->newPage();
            pdfPainter.drawImage(QRectF(0, 0, pdf->width(), pdf->height()), img);
            return true;
        }
        if (p.isSet(QStringLiteral("tiff"))) {
            cv::Mat m(img.height(), img.width(), CV_8U, const_cast<uchar *>(img.constBits()), size_t(img.bytesPerLine()));
            tiffPages.push_back(m.clone());
            return true;
        }
        const QString name = QDir(outDir).filePath(QStringLiteral("card%1.%2").arg(page, 5, 10, QLatin1Char('0')).arg(
            base.jpegQuality > 0 ? QStringLiteral("jpg") : QStringLiteral("png")));
        return base.jpegQuality > 0 ? img.save(name, "JPEG", base.jpegQuality) : img.save(name, "PNG");
    };

    int n = 0;
    for (const sim::Card &card : deck.cards) {
        ++n;
        omrimage::ScanFaults faults = mixed ? omrimage::mixedFaults(rng) : base;
        if (!mixed)
            faults.jpegQuality = p.isSet(QStringLiteral("tiff")) || pdf ? base.jpegQuality : 0; // files: JPEG by save()
        if (!writePage(sim::scanDeckCard(format, card, faults, dpi, uint32_t(n), p.value(QStringLiteral("title")))))
            return fail(QStringLiteral("cannot write page %1").arg(page));
        if (n == blankAfter) {
            omrimage::ScanFaults b;
            b.blank = true;
            b.noise = 3;
            if (!writePage(omrimage::scanCard(format, {}, b, dpi, 1)))
                return fail(QStringLiteral("cannot write page %1").arg(page));
        }
    }
    if (pdf)
        pdfPainter.end();
    if (p.isSet(QStringLiteral("tiff")) && !cv::imwrite(p.value(QStringLiteral("tiff")).toStdString(), tiffPages))
        return fail(QStringLiteral("cannot write the TIFF"));
    std::printf("%d pages\n", page);
    return 0;
}
