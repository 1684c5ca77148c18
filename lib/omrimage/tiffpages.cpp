#include "omrimage/tiffpages.h"

#include <QBuffer>
#include <QFile>
#include <QTransform>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace omrimage {

namespace {

// What a page may allocate in one block: the page as colour samples, within bounds that keep a
// page of the smallest limit readable and the largest from taking the machine.
tmsize_t allocationLimit(qint64 maxPixels)
{
    return tmsize_t(std::clamp<qint64>(maxPixels * 4, 16LL << 20, 1LL << 30));
}

// libtiff reads through the device: a file or the bytes of a test.
tmsize_t readProc(thandle_t h, void *buf, tmsize_t size)
{
    return tmsize_t(static_cast<QIODevice *>(h)->read(static_cast<char *>(buf), qint64(size)));
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t seekProc(thandle_t h, toff_t off, int whence)
{
    auto *dev = static_cast<QIODevice *>(h);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = dev->pos();
    else if (whence == SEEK_END)
        base = dev->size();
    const qint64 to = base + qint64(off);
    if (off > toff_t(INT64_MAX) || to < 0 || !dev->seek(to))
        return toff_t(-1);
    return toff_t(to);
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t h)
{
    return toff_t(static_cast<QIODevice *>(h)->size());
}

int mapProc(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, void *, toff_t) {}

// A damaged page is named by the page source; libtiff's own words would only reach the terminal.
int quiet(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// The stored rows turned as the orientation tag says (the tag's values are those of EXIF).
QImage oriented(QImage img, int orientation)
{
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
        return img.mirrored(true, false);
    case ORIENTATION_BOTRIGHT:
        return img.mirrored(true, true);
    case ORIENTATION_BOTLEFT:
        return img.mirrored(false, true);
    case ORIENTATION_LEFTTOP: // rows stored as columns
        return img.mirrored(true, false).transformed(QTransform().rotate(270));
    case ORIENTATION_RIGHTTOP:
        return img.transformed(QTransform().rotate(90));
    case ORIENTATION_RIGHTBOT:
        return img.mirrored(true, false).transformed(QTransform().rotate(90));
    case ORIENTATION_LEFTBOT:
        return img.transformed(QTransform().rotate(270));
    default:
        return img;
    }
}

// Grey or bilevel samples, one to a pixel, in strips: what nearly every scanner writes, read row
// by row without a colour copy of the page.
QImage readGreyRows(TIFF *tif, int w, int h, int bits, bool whiteIsZero)
{
    const tmsize_t scan = TIFFScanlineSize(tif);
    const tmsize_t needed = bits == 8 ? w : (w + 7) / 8;
    if (scan < needed)
        return {};
    std::vector<uint8_t> row(static_cast<size_t>(scan));
    QImage out(w, h, QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, row.data(), uint32_t(y), 0) < 0)
            return {};
        uchar *line = out.scanLine(y);
        if (bits == 8) {
            for (int x = 0; x < w; ++x)
                line[x] = whiteIsZero ? uchar(255 - row[size_t(x)]) : row[size_t(x)];
        } else {
            for (int x = 0; x < w; ++x) {
                const bool one = row[size_t(x / 8)] & (0x80 >> (x % 8));
                line[x] = one != whiteIsZero ? 255 : 0;
            }
        }
    }
    return out;
}

// Anything else libtiff can turn into colour (RGB, palette, YCbCr, tiles, other depths), in
// bands so the colour copy is a band's.
QImage readColourBands(TIFF *tif, int w, int h)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        return {};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif, 0, message))
        return {};
    // The rows as stored; the orientation is applied afterwards, as for grey pages.
    img.req_orientation = img.orientation;
    QImage out(w, h, QImage::Format_Grayscale8);
    const int band = int(std::clamp<qint64>((16LL << 20) / w, 1, h));
    std::vector<uint32_t> raster(size_t(w) * size_t(band));
    bool ok = !out.isNull();
    for (int y = 0; ok && y < h; y += band) {
        const int rows = std::min(band, h - y);
        img.row_offset = y;
        img.col_offset = 0;
        ok = TIFFRGBAImageGet(&img, raster.data(), uint32_t(w), uint32_t(rows)) == 1;
        for (int r = 0; ok && r < rows; ++r) {
            uchar *line = out.scanLine(y + r);
            const uint32_t *src = raster.data() + size_t(r) * size_t(w);
            for (int x = 0; x < w; ++x)
                line[x] = uchar(qGray(int(TIFFGetR(src[x])), int(TIFFGetG(src[x])), int(TIFFGetB(src[x]))));
        }
    }
    TIFFRGBAImageEnd(&img);
    return ok ? out : QImage();
}

} // namespace

struct TiffPages::Impl {
    std::unique_ptr<QIODevice> device;
    TIFF *tif = nullptr;
    int pages = 0;
    qint64 maxPixels = 0;

    void open(qint64 limit)
    {
        maxPixels = limit;
        if (!device->open(QIODevice::ReadOnly))
            return;
        TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, allocationLimit(limit));
        TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
        // "m": read through the device, never mapped.
        tif = TIFFClientOpenExt("page", "rm", device.get(), readProc, writeProc, seekProc, closeProc, sizeProc,
                                mapProc, unmapProc, opts);
        TIFFOpenOptionsFree(opts);
        if (tif)
            pages = int(std::min<tdir_t>(TIFFNumberOfDirectories(tif), 100000));
    }
};

TiffPages::TiffPages(const QString &path, qint64 maxPixels) : d(std::make_unique<Impl>())
{
    d->device = std::make_unique<QFile>(path);
    d->open(maxPixels);
}

TiffPages::TiffPages(const QByteArray &bytes, qint64 maxPixels) : d(std::make_unique<Impl>())
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    d->device = std::move(buffer);
    d->open(maxPixels);
}

TiffPages::~TiffPages()
{
    if (d->tif)
        TIFFClose(d->tif);
}

int TiffPages::pageCount() const
{
    return d->pages;
}

QImage TiffPages::page(int n)
{
    TIFF *tif = d->tif;
    if (!tif || n < 0 || n >= d->pages || !TIFFSetDirectory(tif, tdir_t(n)))
        return {};
    uint32_t w = 0, h = 0;
    uint16_t spp = 1, bits = 1, photometric = 0xffff, orientation = ORIENTATION_TOPLEFT;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return {};
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // Grey, colour, colour with alpha, CMYK: no scan has more samples to a pixel.
    if (w < 1 || h < 1 || qint64(w) * qint64(h) > d->maxPixels || spp < 1 || spp > 4)
        return {};
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    QImage img = grey && spp == 1 && (bits == 8 || bits == 1) && !TIFFIsTiled(tif)
                     ? readGreyRows(tif, int(w), int(h), bits, photometric == PHOTOMETRIC_MINISWHITE)
                     : readColourBands(tif, int(w), int(h));
    if (img.isNull())
        return {};
    img = oriented(img, orientation);
    return img.format() == QImage::Format_Grayscale8 ? img : img.convertToFormat(QImage::Format_Grayscale8);
}

bool TiffPages::looksLikeTiff(const QByteArray &head)
{
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
           head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4));
}

} // namespace omrimage
