// The pages of a scan run: a folder of images (PNG, JPEG, TIFF with one or many pages, PDF) in
// name order, or one such file, page after page. Only the page being read is held in memory.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>

namespace omrimage {

struct Page {
    QString file; // the file's name, without its folder
    int number = 1; // page in the file, from 1
    QImage image;   // null when the page could not be decoded
    QString error;  // why, in Chinese
};

class PageSource {
public:
    PageSource();
    ~PageSource();
    PageSource(const PageSource &) = delete;
    PageSource &operator=(const PageSource &) = delete;

    // A folder or one file. False with *error when there is nothing to read.
    bool open(const QString &path, QString *error = nullptr);
    // The next page; false after the last. A page that cannot be decoded still comes, with its
    // error set, so the run can report it and go on.
    bool next(Page &page);
    QStringList files() const;
    // Dots per inch PDF pages are rendered at (default 200). A page that is only a scanned image
    // comes as that image, at its own resolution.
    void setPdfDpi(int dpi);

    // Image files this source takes, by name.
    static bool isImageName(const QString &name);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One image in memory (any format the image reader takes), for tests and fuzzing. A null image
// with *error when it cannot be decoded.
QImage decodeImage(const QByteArray &bytes, QString *error = nullptr);

// The most pixels a page may have (default 12,000 squared); a larger one is refused as damaged.
// Fuzzing lowers it: a mutated header promising a huge page costs only the decoder's time.
void setMaxPagePixels(qint64 pixels);

} // namespace omrimage
