#include "omrimage/pages.h"
#include "omrimage/tiffpages.h"

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace omrimage {

namespace {

// Larger pages are no scan of a card; refusing them keeps a damaged header from costing memory.
std::atomic<qint64> maxPixels{12000LL * 12000LL};
constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;
// A PDF page is drawn a band of about a million pixels at a time: the renderer's own bitmap and
// the colour image it hands over are then a band's, not a page's (an A4 page at 200 dpi is 15 MB
// in colour, and both are held at once). Each band costs the page's drawing again, so the bands
// are not made smaller than that.
constexpr qint64 kBandPixels = 1'000'000;
constexpr int kQpdfReopenPages = 50;

// The image formats a scan comes in that Qt decodes (TIFF is libtiff's, below); other decoders
// Qt may have are not let near the input.
bool takenFormat(const QByteArray &format)
{
    return format == "png" || format == "jpeg" || format == "jpg" || format == "bmp";
}

QImage toGrey(QImage img)
{
    if (img.isNull())
        return {};
    return img.format() == QImage::Format_Grayscale8 ? img : img.convertToFormat(QImage::Format_Grayscale8);
}

// The image the reader is at, or a null image when its header is damaged, names a format that
// is no scan, or promises a page larger than any card.
QImage readImage(QImageReader &reader)
{
    if (!takenFormat(reader.format().toLower()))
        return {};
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return {};
    return toGrey(reader.read());
}

// One PDF page at dpi in grey, drawn band by band.
QImage renderPdfPage(Poppler::Page &page, int dpi)
{
    const QSizeF points = page.pageSizeF();
    // Points: an A3 page is 842 x 1191; much larger is no card.
    if (!(points.width() > 0 && points.height() > 0 && points.width() < 3000 && points.height() < 3000))
        return {};
    const int w = int(std::ceil(points.width() * dpi / 72.0)), h = int(std::ceil(points.height() * dpi / 72.0));
    if (w <= 0 || h <= 0 || qint64(w) * h > maxPixels)
        return {};
    QImage out(w, h, QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    const int bandRows = int(std::clamp<qint64>(kBandPixels / w, 64, h));
    for (int y = 0; y < h; y += bandRows) {
        const int rows = std::min(bandRows, h - y);
        const QImage band = toGrey(page.renderToImage(dpi, dpi, 0, y, w, rows));
        if (band.isNull() || band.width() < w || band.height() < rows)
            return {};
        for (int r = 0; r < rows; ++r)
            std::copy_n(band.constScanLine(r), w, out.scanLine(y + r));
    }
    return out;
}

// A page as a scanner writes it: its content only draws one image over the whole page. Such a
// page is taken straight from the file (the image decoded once, JPEG by Qt's reader) instead of
// being rendered, which at 200 dpi costs the drawing of the page once per band. Anything else,
// and anything this does not understand, is left to the renderer: an empty image means that.
class ContentOps : public QPDFObjectHandle::ParserCallbacks {
public:
    QTransform matrix;  // the current transformation when the image is drawn
    std::string image;  // its resource name
    bool plain = true;  // nothing drawn but the one image

    void handleObject(QPDFObjectHandle obj) override
    {
        if (!plain)
            return;
        if (!obj.isOperator()) {
            operands.push_back(obj);
            if (operands.size() > 6)
                stop();
            return;
        }
        const std::string op = obj.getOperatorValue();
        if (op == "q" && operands.empty() && depth < 4 && image.empty()) {
            saved[depth++] = matrix;
        } else if (op == "Q" && operands.empty() && depth > 0) {
            matrix = saved[--depth];
        } else if (op == "cm" && operands.size() == 6 && image.empty()) {
            double m[6];
            for (int i = 0; i < 6; ++i) {
                if (!operands[i].getValueAsNumber(m[i]) || !std::isfinite(m[i]))
                    return stop();
            }
            matrix = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]) * matrix;
        } else if (op == "Do" && operands.size() == 1 && operands[0].isName() && image.empty()) {
            image = operands[0].getName();
            drawnWith = matrix;
        } else {
            return stop();
        }
        operands.clear();
    }
    void handleEOF() override
    {
        if (!operands.empty())
            plain = false;
        matrix = drawnWith;
    }

private:
    std::vector<QPDFObjectHandle> operands;
    QTransform saved[4];
    QTransform drawnWith;
    int depth = 0;

    void stop()
    {
        plain = false;
        terminateParsing();
    }
};

// Decoded samples of 8-bit grey or RGB rows, or 1-bit grey, into a grey image as they come:
// the page's samples are never held whole beside it.
class GreyRows : public Pipeline {
public:
    GreyRows(QImage &out, int components, int bits)
        : Pipeline("grey rows", nullptr), out(out), components(components), bits(bits),
          rowBytes(bits == 1 ? (out.width() + 7) / 8 : qsizetype(out.width()) * components), row(rowBytes, '\0')
    {
    }
    void write(unsigned char const *data, size_t len) override
    {
        while (len > 0 && y < out.height()) {
            const qsizetype n = std::min<qsizetype>(qsizetype(len), rowBytes - filled);
            std::memcpy(row.data() + filled, data, size_t(n));
            filled += n;
            data += n;
            len -= size_t(n);
            if (filled == rowBytes) {
                putRow();
                filled = 0;
            }
        }
    }
    void finish() override {}
    bool complete() const { return y == out.height(); }

private:
    QImage &out;
    const int components, bits;
    const qsizetype rowBytes;
    QByteArray row;
    qsizetype filled = 0;
    int y = 0;

    void putRow()
    {
        uchar *dst = out.scanLine(y++);
        const auto *src = reinterpret_cast<const uchar *>(row.constData());
        const int w = out.width();
        if (bits == 1) {
            for (int x = 0; x < w; ++x)
                dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        } else if (components == 1) {
            std::memcpy(dst, src, size_t(w));
        } else {
            for (int x = 0; x < w; ++x, src += 3)
                dst[x] = uchar((src[0] * 11 + src[1] * 16 + src[2] * 5) / 32);
        }
    }
};

double number(QPDFObjectHandle obj, double otherwise)
{
    double v = otherwise;
    return obj.getValueAsNumber(v) && std::isfinite(v) ? v : otherwise;
}

// The samples' colours: 1 (grey) or 3 (RGB) components, 0 for anything else.
int components(QPDFObjectHandle cs)
{
    if (cs.isName())
        return cs.getName() == "/DeviceGray" ? 1 : cs.getName() == "/DeviceRGB" ? 3 : 0;
    if (cs.isArray() && cs.getArrayNItems() == 2 && cs.getArrayItem(0).isNameAndEquals("/ICCBased")) {
        QPDFObjectHandle icc = cs.getArrayItem(1);
        const int n = icc.isStream() ? int(number(icc.getDict().getKey("/N"), 0)) : 0;
        return n == 1 || n == 3 ? n : 0;
    }
    return 0;
}

// Filters qpdf decodes itself.
bool qpdfDecodes(QPDFObjectHandle filter)
{
    static const char *const known[] = {"/FlateDecode", "/LZWDecode", "/RunLengthDecode", "/ASCII85Decode",
                                        "/ASCIIHexDecode"};
    auto one = [](QPDFObjectHandle f) {
        return f.isName() && std::any_of(std::begin(known), std::end(known),
                                         [&](const char *k) { return f.getName() == k; });
    };
    if (filter.isNull() || one(filter))
        return true;
    if (!filter.isArray())
        return false;
    for (int i = 0; i < filter.getArrayNItems(); ++i) {
        if (!one(filter.getArrayItem(i)))
            return false;
    }
    return true;
}

// The image's samples in grey, as they are stored (top row first), or null: with *damaged set
// when the image is one this reads but its data is broken, left alone when the renderer should
// have the page.
QImage decodeXObject(QPDFObjectHandle image, bool *damaged)
{
    QPDFObjectHandle dict = image.getDict();
    const double w = number(dict.getKey("/Width"), 0), h = number(dict.getKey("/Height"), 0);
    if (!(w >= 1 && h >= 1 && w * h <= double(maxPixels)))
        return {};
    if ((dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) || dict.hasKey("/Mask") || dict.hasKey("/SMask") ||
        dict.hasKey("/Decode"))
        return {};
    const int comps = components(dict.getKey("/ColorSpace"));
    const int bits = int(number(dict.getKey("/BitsPerComponent"), 0));
    if (comps == 0)
        return {};
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1)
        filter = filter.getArrayItem(0);
    QImage out;
    if (filter.isNameAndEquals("/DCTDecode")) {
        // The JPEG as it is in the file: Qt's reader decodes it (an EXIF orientation is no
        // business of a PDF's, so none is applied).
        const std::shared_ptr<Buffer> raw = image.getRawStreamData();
        QBuffer buffer;
        buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char *>(raw->getBuffer()),
                                               qsizetype(raw->getSize())));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(false);
        out = readImage(reader);
    } else {
        if (!(bits == 8 || (bits == 1 && comps == 1)) || !qpdfDecodes(filter))
            return {};
        out = QImage(int(w), int(h), QImage::Format_Grayscale8);
        if (out.isNull())
            return {};
        GreyRows rows(out, comps, bits);
        // Flate, LZW, run length and the rest qpdf decodes; what it cannot (CCITT, JBIG2,
        // JPEG 2000) goes to the renderer.
        if (!image.pipeStreamData(&rows, 0, qpdf_dl_generalized, true) || !rows.complete())
            out = QImage();
    }
    if (out.width() != int(w) || out.height() != int(h)) {
        *damaged = true;
        return {};
    }
    return out;
}

// Page n's one image, turned as the page shows it, or null when the page has to be rendered.
QImage scannedImage(QPDF &pdf, int n, bool *damaged)
{
    const std::vector<QPDFObjectHandle> &pages = pdf.getAllPages();
    if (n < 0 || size_t(n) >= pages.size())
        return {};
    QPDFPageObjectHelper page(pages[size_t(n)]);
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    if (annots.isArray() && annots.getArrayNItems() > 0)
        return {};
    QPDFObjectHandle box = page.getCropBox(false, false);
    if (!box.isRectangle())
        box = page.getMediaBox(false);
    if (!box.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    const QRectF crop = QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury)).normalized();
    if (!(crop.width() > 0 && crop.height() > 0))
        return {};
    // A scanner's content is a line or two: a page with more is drawn, and not parsed here.
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray() && contents.getArrayNItems() == 1)
        contents = contents.getArrayItem(0);
    if (!contents.isStream() || number(contents.getDict().getKey("/Length"), 1e9) > 512)
        return {};
    ContentOps ops;
    page.parseContents(&ops);
    if (!ops.plain || ops.image.empty())
        return {};
    QPDFObjectHandle image = page.getImages()[ops.image];
    if (!image.isStream())
        return {};
    // The image's unit square must fall on the page's box exactly, its sides along the box's.
    const QTransform &m = ops.matrix;
    const bool upright = std::abs(m.m12()) < 1e-6 && std::abs(m.m21()) < 1e-6;
    const bool across = std::abs(m.m11()) < 1e-6 && std::abs(m.m22()) < 1e-6;
    const QRectF placed = m.mapRect(QRectF(0, 0, 1, 1));
    const double slack = 0.5; // points
    if (!(upright || across) || std::abs(placed.left() - crop.left()) > slack ||
        std::abs(placed.right() - crop.right()) > slack || std::abs(placed.top() - crop.top()) > slack ||
        std::abs(placed.bottom() - crop.bottom()) > slack)
        return {};
    const int rotate = ((int(number(page.getAttribute("/Rotate", false), 0)) % 360) + 360) % 360;
    if (rotate % 90 != 0)
        return {};
    QImage img = decodeXObject(image, damaged);
    if (img.isNull())
        return {};
    // Samples (top row first) to the unit square, to the page, to the page's pixels (y down),
    // turned clockwise by /Rotate: only the signs of that map matter, the image keeps its
    // own resolution.
    const QTransform toUnit(1, 0, 0, -1, 0, 1);
    const QTransform toPixels(1, 0, 0, -1, 0, 0);
    const QTransform t = toUnit * m * toPixels * QTransform().rotate(rotate);
    auto sign = [](double v) { return v > 1e-9 ? 1.0 : v < -1e-9 ? -1.0 : 0.0; };
    const QTransform turn(sign(t.m11()), sign(t.m12()), sign(t.m21()), sign(t.m22()), 0, 0);
    if (turn.isIdentity())
        return img;
    return toGrey(img.transformed(turn));
}

// scannedImage, with whatever qpdf throws at a damaged file taken as "render it instead".
QImage scannedImageOrNull(QPDF *pdf, int n, bool *damaged)
{
    *damaged = false;
    if (!pdf)
        return {};
    try {
        return scannedImage(*pdf, n, damaged);
    } catch (const std::exception &) {
        return {};
    }
}

int pageCount(QPDF &pdf)
{
    try {
        return int(std::min<size_t>(pdf.getAllPages().size(), 100000));
    } catch (const std::exception &) {
        return 0;
    }
}

std::unique_ptr<QPDF> openQpdf(const QString &path, const QByteArray *bytes)
{
    try {
        auto pdf = std::make_unique<QPDF>();
        pdf->setSuppressWarnings(true);
        if (bytes)
            pdf->processMemoryFile("page", bytes->constData(), size_t(bytes->size()));
        else
            pdf->processFile(QFile::encodeName(path).constData());
        return pdf;
    } catch (const std::exception &) {
        return nullptr;
    }
}

bool isPdfName(const QString &name)
{
    return name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

bool isTiffName(const QString &name)
{
    return name.endsWith(QStringLiteral(".tif"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".tiff"), Qt::CaseInsensitive);
}

// Runs of digits compare by their value, the rest character by character.
bool naturalLess(const QString &a, const QString &b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int i2 = i, j2 = j;
            while (i2 < a.size() && a[i2].isDigit())
                ++i2;
            while (j2 < b.size() && b[j2].isDigit())
                ++j2;
            QString x = a.mid(i, i2 - i), y = b.mid(j, j2 - j);
            while (x.size() > 1 && x.startsWith(QLatin1Char('0')))
                x.remove(0, 1);
            while (y.size() > 1 && y.startsWith(QLatin1Char('0')))
                y.remove(0, 1);
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            i = i2;
            j = j2;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b;
}

} // namespace

void setMaxPagePixels(qint64 pixels)
{
    maxPixels = std::max<qint64>(1, pixels);
}

QImage decodeImage(const QByteArray &bytes, QString *error)
{
    QImage out;
    if (bytes.startsWith("%PDF")) {
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
        if (doc && !doc->isLocked() && doc->numPages() > 0) {
            bool damaged = false;
            out = scannedImageOrNull(openQpdf({}, &bytes).get(), 0, &damaged);
            if (out.isNull() && !damaged) {
                if (std::unique_ptr<Poppler::Page> page = doc->page(0))
                    out = renderPdfPage(*page, 100);
            }
        }
    } else if (TiffPages::looksLikeTiff(bytes)) {
        out = TiffPages(bytes, maxPixels).page(0);
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        out = readImage(reader);
    }
    if (out.isNull() && error)
        *error = QStringLiteral("图像已损坏或格式不认识");
    return out;
}

struct PageSource::Impl {
    QString folder;
    QStringList files;
    int fileIndex = -1;
    int pageInFile = 0;
    int pagesInFile = 0;
    std::unique_ptr<Poppler::Document> pdf;
    std::unique_ptr<QPDF> qpdf; // the same file, for pages that are one scanned image
    bool isPdf = false;

    bool loadRenderer(const QString &path)
    {
        pdf = Poppler::Document::load(path);
        if (!pdf || pdf->isLocked()) {
            pdf.reset();
            return false;
        }
        pdf->setRenderHint(Poppler::Document::Antialiasing, true);
        return true;
    }
    std::unique_ptr<TiffPages> tiff;
    int dpi = 200;

    bool openFile(int i, QString *error)
    {
        isPdf = false;
        pdf.reset();
        qpdf.reset();
        tiff.reset();
        pageInFile = 0;
        pagesInFile = 0;
        const QString path = QDir(folder).filePath(files[i]);
        if (QFileInfo(path).size() > kMaxFileBytes) {
            *error = QStringLiteral("文件太大");
            return false;
        }
        if (isPdfName(files[i])) {
            isPdf = true;
            // qpdf counts the pages; the renderer is only loaded for a page that needs it (a
            // scanner's PDF never does). A file qpdf cannot make out goes to the renderer now.
            qpdf = openQpdf(path, nullptr);
            pagesInFile = qpdf ? pageCount(*qpdf) : 0;
            if (pagesInFile <= 0) {
                qpdf.reset();
                if (!loadRenderer(path)) {
                    *error = QStringLiteral("PDF 文件已损坏或加了密码");
                    return false;
                }
                pagesInFile = pdf->numPages();
            }
        } else if (isTiffName(files[i])) {
            tiff = std::make_unique<TiffPages>(path, maxPixels);
            pagesInFile = tiff->pageCount();
        } else {
            pagesInFile = 1;
        }
        if (pagesInFile <= 0) {
            *error = QStringLiteral("图像已损坏或格式不认识");
            return false;
        }
        return true;
    }

    bool page(int n, Page &out)
    {
        const QString path = QDir(folder).filePath(files[fileIndex]);
        out.image = QImage();
        if (isPdf) {
            // qpdf keeps every object it has parsed; opened again now and then, it holds only
            // those of the pages since (a 500-page scan run kept 3 MB of them).
            if (qpdf && n > 0 && n % kQpdfReopenPages == 0)
                qpdf = openQpdf(path, nullptr);
            bool damaged = false;
            out.image = scannedImageOrNull(qpdf.get(), n, &damaged);
            // A file whose first page is drawn is no scanner's: qpdf's copy of its objects goes.
            if (out.image.isNull() && !damaged && n == 0)
                qpdf.reset();
            if (out.image.isNull() && !damaged && (pdf || loadRenderer(path)) && n < pdf->numPages()) {
                if (std::unique_ptr<Poppler::Page> p = pdf->page(n))
                    out.image = renderPdfPage(*p, dpi);
            }
            if (out.image.isNull()) {
                out.error = damaged ? QStringLiteral("PDF 第 %1 页的扫描图像已损坏").arg(n + 1)
                                    : QStringLiteral("PDF 第 %1 页已损坏，画不出来").arg(n + 1);
                return true;
            }
        } else if (tiff) {
            out.image = tiff->page(n);
        } else {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                out.image = decodeImage(f.readAll());
        }
        if (out.image.isNull())
            out.error = QStringLiteral("图像已损坏或格式不认识");
        return true;
    }
};

PageSource::PageSource() : d(std::make_unique<Impl>()) {}
PageSource::~PageSource() = default;

void PageSource::setPdfDpi(int dpi)
{
    d->dpi = std::clamp(dpi, 36, 600);
}

bool PageSource::isImageName(const QString &name)
{
    static const QStringList ext = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                    QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".pdf"),
                                    QStringLiteral(".bmp")};
    return std::any_of(ext.begin(), ext.end(), [&](const QString &e) { return name.endsWith(e, Qt::CaseInsensitive); });
}

bool PageSource::open(const QString &path, QString *error)
{
#ifdef __GLIBC__
    // Every page allocates and frees buffers of megabytes (the page, the renderer's band).
    // glibc's sliding threshold puts such blocks on the heap once one has been freed, where
    // they fragment it and stay, about 5 MB over a long run; fixed at 1 MB, they are mapped
    // and given back each page.
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
#endif
    const int dpi = d->dpi; // set before opening
    *d = Impl{};
    d->dpi = dpi;
    const QFileInfo info(path);
    if (info.isDir()) {
        d->folder = info.absoluteFilePath();
        QStringList names = QDir(path).entryList(QDir::Files, QDir::NoSort);
        names.erase(std::remove_if(names.begin(), names.end(), [](const QString &n) { return !isImageName(n); }),
                    names.end());
        // Name order as a person reads it: "卡10" after "卡9".
        std::sort(names.begin(), names.end(), naturalLess);
        d->files = names;
    } else if (info.isFile()) {
        d->folder = info.absolutePath();
        d->files = {info.fileName()};
    }
    if (d->files.isEmpty()) {
        if (error)
            *error = info.exists() ? QStringLiteral("文件夹“%1”中没有图像文件").arg(path)
                                   : QStringLiteral("找不到“%1”").arg(path);
        return false;
    }
    return true;
}

QStringList PageSource::files() const
{
    return d->files;
}

bool PageSource::next(Page &page)
{
    page = Page{};
    for (;;) {
        if (d->fileIndex >= 0 && d->pageInFile < d->pagesInFile) {
            page.file = d->files[d->fileIndex];
            page.number = d->pageInFile + 1;
            d->page(d->pageInFile++, page);
            return true;
        }
        if (d->fileIndex + 1 >= d->files.size())
            return false;
        ++d->fileIndex;
        QString err;
        if (!d->openFile(d->fileIndex, &err)) {
            page.file = d->files[d->fileIndex];
            page.number = 1;
            page.error = err;
            return true;
        }
    }
}

} // namespace omrimage
