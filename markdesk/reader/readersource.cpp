/*
 * Forwards each reader call to whichever client current() picks, the mark reader or a
 * ScanReaderClient built here. Choosing images opens them at once and switches over only on
 * success. The asker is stored apart from the scan client, so it can be set before or after the
 * images are chosen.
 */
#include "reader/readersource.h"

#include "reader/scanreaderclient.h"
#include "ui/prompter.h"

#include <QFileInfo>

namespace reader {

// Both references are kept, so the reader and the prompter must outlive this object.
ReaderSource::ReaderSource(ReaderClient &markReader, ui::Prompter &prompter)
    : m_markReader(markReader), m_prompter(prompter)
{
}

ReaderSource::~ReaderSource() = default;

QStringList ReaderSource::kindCaptions()
{
    return {QStringLiteral("阅读机"), QStringLiteral("扫描图像")};
}

QString ReaderSource::scanPath() const
{
    return m_scan ? m_scan->source() : QString();
}

void ReaderSource::useMarkReader()
{
    m_kind = Kind::MarkReader;
}

bool ReaderSource::useScannedImages(const QString &path)
{
    QString source = path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    // /a/run/01.PNG becomes /a/run, while /a/run.pdf and a folder stay as given.
    if (info.isFile() && suffix != QLatin1String("pdf") && suffix != QLatin1String("tif") &&
        suffix != QLatin1String("tiff"))
        source = info.absolutePath();
    auto scan = std::make_unique<ScanReaderClient>(source, m_prompter);
    // ready() opens the pages; testing it before m_scan is replaced leaves the earlier source and
    // kind in use on failure.
    if (!scan->ready()) {
        m_prompter.message(QStringLiteral("扫描图像无法读取：%1").arg(scan->errorString()), ui::kStop,
                           QStringLiteral("错误"));
        return false;
    }
    // Every choice builds a new client, which knows nothing of an asker set earlier.
    scan->setAsker(m_asker);
    m_scan = std::move(scan);
    m_kind = Kind::ScannedImages;
    return true;
}

bool ReaderSource::chooseScannedImages()
{
    const QString file = m_prompter.openFile(QStringLiteral("选择扫描图像（图像文件代表它所在的整个文件夹）"),
                                             QStringLiteral("扫描图像 (*.pdf *.tif *.tiff *.png *.jpg *.jpeg *.bmp)"));
    if (file.isEmpty())
        return false;
    return useScannedImages(file);
}

void ReaderSource::setAsker(ScanReaderClient::Asker asker)
{
    m_asker = std::move(asker);
    // The client holds its own copy of the asker, so an existing one must be updated too.
    if (m_scan)
        m_scan->setAsker(m_asker);
}

QString ReaderSource::description() const
{
    if (m_kind == Kind::MarkReader || !m_scan)
        return QStringLiteral("阅读机");
    // The folder's or file's own name: the whole path rarely fits beside the buttons.
    return QStringLiteral("扫描图像：%1").arg(QFileInfo(m_scan->source()).fileName());
}

ReaderClient &ReaderSource::current() const
{
    if (m_kind == Kind::ScannedImages && m_scan)
        return *m_scan;
    return m_markReader;
}

bool ReaderSource::ready()
{
    return current().ready();
}

bool ReaderSource::send(const QByteArray &line)
{
    return current().send(line);
}

bool ReaderSource::get(QByteArray &buffer)
{
    return current().get(buffer);
}

QByteArray ReaderSource::version()
{
    return current().version();
}

QString ReaderSource::errorString() const
{
    return current().errorString();
}

} // namespace reader
