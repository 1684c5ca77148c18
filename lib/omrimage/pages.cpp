#include "omrimage/pages.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>

namespace omrimage {

namespace {

// Larger pages are no scan of a card; refusing them keeps a damaged header from costing memory.
constexpr qint64 kMaxPixels = 12000LL * 12000LL;
constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;

QImage toImage(const cv::Mat &m)
{
    cv::Mat grey;
    if (m.channels() == 1)
        grey = m;
    else if (m.channels() == 3 || m.channels() == 4) {
        std::vector<cv::Mat> planes;
        cv::split(m, planes);
        // Luma from B, G, R without pulling in more of OpenCV than decoding needs.
        grey.create(m.rows, m.cols, CV_8U);
        for (int y = 0; y < m.rows; ++y) {
            const uchar *b = planes[0].ptr<uchar>(y), *g = planes[1].ptr<uchar>(y), *r = planes[2].ptr<uchar>(y);
            uchar *o = grey.ptr<uchar>(y);
            for (int x = 0; x < m.cols; ++x)
                o[x] = uchar((29 * b[x] + 150 * g[x] + 77 * r[x]) >> 8);
        }
    } else
        return {};
    if (grey.depth() != CV_8U) {
        cv::Mat eight;
        grey.convertTo(eight, CV_8U, grey.depth() == CV_16U ? 1.0 / 257 : 1.0);
        grey = eight;
    }
    QImage img(grey.cols, grey.rows, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.rows; ++y)
        std::copy_n(grey.ptr<uchar>(y), grey.cols, img.scanLine(y));
    return img;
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
    try {
        if (bytes.startsWith("%PDF")) {
            std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
            if (doc && !doc->isLocked() && doc->numPages() > 0) {
                std::unique_ptr<Poppler::Page> page = doc->page(0);
                const QSizeF size = page ? page->pageSizeF() : QSizeF();
                if (page && size.width() > 0 && size.height() > 0 && size.width() * size.height() < 2000.0 * 2000.0)
                    out = page->renderToImage(100, 100).convertToFormat(QImage::Format_Grayscale8);
            }
        } else {
            const cv::Mat raw(1, int(bytes.size()), CV_8U, const_cast<char *>(bytes.constData()));
            const cv::Mat m = cv::imdecode(raw, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
            if (!m.empty() && qint64(m.rows) * m.cols <= kMaxPixels)
                out = toImage(m);
        }
    } catch (const cv::Exception &) {
        out = QImage();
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
    int dpi = 200;

    bool openFile(int i, QString *error)
    {
        pdf.reset();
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
            pagesInFile = pdf->numPages();
        } else if (isTiffName(files[i])) {
            try {
                pagesInFile = int(cv::imcount(path.toStdString(), cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR));
            } catch (const cv::Exception &) {
                pagesInFile = 0;
            }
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
        try {
            if (pdf) {
                std::unique_ptr<Poppler::Page> p = pdf->page(n);
                const QSizeF size = p ? p->pageSizeF() : QSizeF();
                // Points: an A3 page is 842 x 1191; much larger is no card.
                if (p && size.width() > 0 && size.height() > 0 && size.width() < 3000 && size.height() < 3000) {
                    pdf->setRenderHint(Poppler::Document::Antialiasing, true);
                    out.image = p->renderToImage(dpi, dpi).convertToFormat(QImage::Format_Grayscale8);
                }
            } else if (isTiffName(files[fileIndex])) {
                std::vector<cv::Mat> mats;
                if (cv::imreadmulti(path.toStdString(), mats, n, 1, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR) &&
                    !mats.empty() && qint64(mats[0].rows) * mats[0].cols <= kMaxPixels)
                    out.image = toImage(mats[0]);
            } else {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly))
                    out.image = decodeImage(f.readAll());
            }
        } catch (const cv::Exception &) {
            out.image = QImage();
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
