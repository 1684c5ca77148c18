// Where cards come from: the mark reader, or 扫描图像 (a folder of scanned images, a PDF or a
// multi-page TIFF). The reading screens talk to this one client; it passes every call on to the
// source chosen, so nothing after it knows which one it is.
#pragma once

#include "reader/readerclient.h"
#include "reader/scanreaderclient.h"

#include <QString>
#include <memory>

namespace reader {

class ReaderSource : public ReaderClient {
public:
    enum class Kind { MarkReader, ScannedImages };

    ReaderSource(ReaderClient &markReader, ui::Prompter &prompter);
    ~ReaderSource() override;

    Kind kind() const { return m_kind; }
    // The folder or file of the scanned images; empty for the mark reader.
    QString scanPath() const;
    // The captions of the choice, in the order of Kind.
    static QStringList kindCaptions();

    void useMarkReader();
    // A folder, or one image, PDF or TIFF file. A single PNG or JPEG stands for its whole folder,
    // since a scanner's run is a folder of such files. False with a message when there is nothing
    // to read there.
    bool useScannedImages(const QString &path);
    // "选择扫描图像…": asks for a file and takes it as useScannedImages does. False when cancelled
    // or refused.
    bool chooseScannedImages();
    // How a window asks about a doubtful mark (with the card shown); without one the prompter asks
    // in words.
    void setAsker(ScanReaderClient::Asker asker);
    // A text for the screen: what is read from.
    QString description() const;
    // The scan client while scanned images are chosen (for its counters).
    ScanReaderClient *scanClient() const { return m_scan.get(); }

    bool ready() override;
    bool send(const QByteArray &line) override;
    bool get(QByteArray &buffer) override;
    QByteArray version() override;
    QString errorString() const override;

private:
    ReaderClient &current() const;

    ReaderClient &m_markReader;
    ui::Prompter &m_prompter;
    Kind m_kind = Kind::MarkReader;
    std::unique_ptr<ScanReaderClient> m_scan;
    ScanReaderClient::Asker m_asker;
};

} // namespace reader
