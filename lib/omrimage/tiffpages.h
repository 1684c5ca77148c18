// The pages of a TIFF file, read with libtiff itself: a damaged directory (a count of samples in
// the tens of thousands, a strip of gigabytes) is refused by the library's own allocation limit
// before anything is allocated, instead of by checks in front of a reader that knows more.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>

namespace omrimage {

class TiffPages {
public:
    // A file, or bytes in memory. pageCount() is 0 when it is no TIFF libtiff can open.
    TiffPages(const QString &path, qint64 maxPixels);
    TiffPages(const QByteArray &bytes, qint64 maxPixels);
    ~TiffPages();
    TiffPages(const TiffPages &) = delete;
    TiffPages &operator=(const TiffPages &) = delete;

    int pageCount() const;
    // Page n in grey, turned as its orientation tag says; null when it is damaged, larger than
    // maxPixels or of a kind no scan is.
    QImage page(int n);

    static bool looksLikeTiff(const QByteArray &head);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace omrimage
