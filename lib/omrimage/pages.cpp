#include "omrimage/pages.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace omrimage {

namespace {

// Larger pages are no scan of a card; refusing them keeps a damaged header from costing memory.
constexpr qint64 kMaxPixels = 12000LL * 12000LL;
constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;
// A PDF page is drawn a band of about a million pixels at a time: the renderer's own bitmap and
// the colour image it hands over are then a band's, not a page's (an A4 page at 200 dpi is 15 MB
// in colour, and both are held at once). Each band costs the page's drawing again, so the bands
// are not made smaller than that.
constexpr qint64 kBandPixels = 1'000'000;

// The image formats a scan comes in; other decoders Qt may have are not let near the input.
bool takenFormat(const QByteArray &format)
{
    return format == "png" || format == "jpeg" || format == "jpg" || format == "tiff" || format == "tif" ||
           format == "bmp";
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
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels)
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
    if (w <= 0 || h <= 0)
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

QImage decodeImage(const QByteArray &bytes, QString *error)
{
    QImage out;
    if (bytes.startsWith("%PDF")) {
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
        if (doc && !doc->isLocked() && doc->numPages() > 0) {
            if (std::unique_ptr<Poppler::Page> page = doc->page(0))
                out = renderPdfPage(*page, 100);
        }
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
    std::unique_ptr<QImageReader> tiff; // the pages of a TIFF, one after another
    int dpi = 200;

    bool openFile(int i, QString *error)
    {
        pdf.reset();
        tiff.reset();
        pageInFile = 0;
        pagesInFile = 0;
        const QString path = QDir(folder).filePath(files[i]);
        if (QFileInfo(path).size() > kMaxFileBytes) {
            *error = QStringLiteral("文件太大");
            return false;
        }
        if (isPdfName(files[i])) {
            pdf = Poppler::Document::load(path);
            if (!pdf || pdf->isLocked()) {
                pdf.reset();
                *error = QStringLiteral("PDF 文件已损坏或加了密码");
                return false;
            }
            pdf->setRenderHint(Poppler::Document::Antialiasing, true);
            pagesInFile = pdf->numPages();
        } else if (isTiffName(files[i])) {
            if (!QImageReader::supportedImageFormats().contains("tiff")) {
                *error = QStringLiteral("读 TIFF 图像需要 Qt 的图像格式插件（qt6-image-formats-plugins），请先安装");
                return false;
            }
            tiff = std::make_unique<QImageReader>(path);
            tiff->setAutoTransform(true);
            pagesInFile = tiff->canRead() && takenFormat(tiff->format().toLower()) ? std::max(1, tiff->imageCount()) : 0;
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
        if (pdf) {
            if (std::unique_ptr<Poppler::Page> p = pdf->page(n))
                out.image = renderPdfPage(*p, dpi);
        } else if (tiff) {
            if (n == 0 || tiff->jumpToImage(n))
                out.image = readImage(*tiff);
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
    *d = Impl{};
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
