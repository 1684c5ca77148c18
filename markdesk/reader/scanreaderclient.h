// 扫描图像: a reader made of scanned pages. It answers the command lines card reading sends (the
// format lines, "/ " for the status, the data request, "-/") as the mark reader would, so every
// card becomes the same card data string. Pages that are no card of the format are reported by
// file and page and skipped; a doubtful mark is asked about, never guessed.
#pragma once

#include "reader/readerclient.h"

#include "omrimage/cardformat.h"
#include "omrimage/cardimage.h"
#include "omrimage/pages.h"

#include <QImage>
#include <functional>
#include <memory>
#include <optional>

namespace reader {

class ScanReaderClient : public ReaderClient {
public:
    // Asks whether a doubtful mark is marked: true / false, nullopt to stop reading. card shows
    // the page with the mark circled; where names the file, the page and the mark.
    using Asker = std::function<std::optional<bool>(const QImage &card, const QString &where)>;

    // source: a folder of images or one image or PDF file.
    ScanReaderClient(QString source, ui::Prompter &prompter);

    // Without an asker, the prompter asks in words (Yes: marked, No: not, Cancel: stop).
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    QString source() const { return m_source; }
    // Pages read so far, pages refused, marks asked about.
    int pagesRead() const { return m_pagesRead; }
    int pagesRefused() const { return m_refused; }
    int marksAsked() const { return m_asked; }

    bool ready() override;
    bool send(const QByteArray &line) override;
    bool get(QByteArray &buffer) override;
    QByteArray version() override { return "1.00 scan"; }
    QString errorString() const override { return m_error; }

private:
    QByteArray nextCard();

    QString m_source;
    ui::Prompter &m_prompter;
    Asker m_asker;
    QList<QByteArray> m_formatLines;
    bool m_compiled = false;
    omrimage::CardFormat m_format;
    std::unique_ptr<omrimage::PageSource> m_pages;
    QString m_error;
    QByteArray m_last;    // last command line
    QByteArray m_raw;     // raw characters of the current card
    bool m_stopped = false;
    std::optional<omrimage::Page> m_pending;
    int m_pagesRead = 0, m_refused = 0, m_asked = 0;
};

// The page with a circle round the mark, for the question.
QImage circledMark(const omrimage::PageReading &page, const omrimage::MarkReading &mark);

} // namespace reader
