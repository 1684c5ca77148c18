// Damaged scans: any bytes as an image, a PDF or a multi-page TIFF, then read as a card. The
// reader may refuse a page but must say why, and must never crash.
#include "omrimage/cardimage.h"
#include "omrimage/pages.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

const omrimage::CardFormat &format()
{
    static const omrimage::CardFormat f = omrimage::compileFormat(omrimage::formatLinesOfText(
        "B\nL 90 38 30\nD 01 0123456789\nD 02 ABCD\nT A 040 01\n+ 1 .\nF 001 02 D S 01 08 R\n"
        "F 012 02 R M 02 15 D\nT B 040 02\n+ 1 .\nF 001 02 D S 01 08 R\nF 012 02 R M 02 15 D\n"));
    return f;
}

void check(const omrimage::PageReading &r)
{
    if (!r.ok && r.error.isEmpty())
        std::abort();
    if (r.ok && r.raw(format()).isEmpty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_omrimage";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The seeds are pages of at most half a million pixels; a mutated header or page box
        // promising far more would spend each run allocating and clearing it, not parsing.
        omrimage::setMaxPagePixels(600'000);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const bool paged = bytes.startsWith("%PDF") || bytes.startsWith("II*") || bytes.startsWith("MM");
    // A file with pages goes through the page source below instead.
    if (!paged) {
        const QImage img = omrimage::decodeImage(bytes, &error);
        if (img.isNull()) {
            if (error.isEmpty())
                std::abort();
        } else {
            check(omrimage::readCard(format(), img));
        }
    }
    // Files with pages: every page through the page source as a scan run reads them.
    if (paged) {
        static QTemporaryDir dir;
        const QString path = dir.filePath(bytes.startsWith("%PDF") ? QStringLiteral("run.pdf") : QStringLiteral("run.tif"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(bytes);
            f.close();
            omrimage::PageSource src;
            src.setPdfDpi(36); // small pages keep the replay quick; the parsing is what is tried
            if (src.open(path)) {
                omrimage::Page page;
                for (int n = 0; n < 8 && src.next(page); ++n) {
                    if (page.image.isNull()) {
                        if (page.error.isEmpty())
                            std::abort();
                        continue;
                    }
                    check(omrimage::readCard(format(), page.image));
                }
            }
        }
    }
    return 0;
}
