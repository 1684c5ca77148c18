// The print document around the page drawing.
#include "barsheet/printing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace barsheet {

namespace {

// Draws nothing; counts what would be drawn, to find an error before the document begins.
class CountingCanvas : public Canvas {
public:
    void fillBlack(const QRect &) override { ++drawn; }
    void whiteBackedText(const QPoint &, const QString &) override { ++drawn; }
    int drawn = 0;
};

} // namespace

void PainterCanvas::fillBlack(const QRect &rect)
{
    m_painter.fillRect(rect, Qt::black);
}

void PainterCanvas::whiteBackedText(const QPoint &topLeft, const QString &text)
{
    const QFontMetrics metrics(m_painter.font(), m_painter.device());
    const QRect box(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height()));
    m_painter.fillRect(box, Qt::white);
    m_painter.setPen(Qt::black);
    m_painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

QString findBarTable()
{
    const QString name = QStringLiteral("EAN128.txt");
    if (QFileInfo::exists(QDir::current().filePath(name)))
        return QDir::current().filePath(name);
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    return QFileInfo::exists(beside) ? beside : QDir::current().filePath(name);
}

QString nextPdfPath(const QString &dir, const QString &stem)
{
    const QDir folder(dir);
    for (int i = 1;; ++i) {
        const QString path =
            folder.filePath(QStringLiteral("%1-%2.pdf").arg(stem).arg(i, 3, 10, QLatin1Char('0')));
        if (!QFileInfo::exists(path))
            return path;
    }
}

PrintResult printSheet(const SheetFields &fields, const QString &barTablePath)
{
    PrintResult result;
    SheetSettings settings;
    if (!parseFields(fields, &settings, &result.message))
        return result;
    const BarTableResult table = loadBarTable(barTablePath);
    if (!table.ok) {
        result.message = table.error;
        return result;
    }

    QPrinter printer(QPrinter::HighResolution);
    // A number that fails before the first bar (a start "12a4") would end a document with a blank
    // page: refuse it before any document begins. A failure further on keeps what was drawn.
    {
        CountingCanvas dry;
        QString error;
        if (!drawSheet(settings, table.table, Resolution{printer.resolution(), printer.resolution()}, dry,
                       &error) &&
            dry.drawn == 0) {
            result.message = error;
            return result;
        }
    }
    const QString pdfDir = qEnvironmentVariable("PRINT_TO_PDF_DIR");
    if (!pdfDir.isEmpty()) {
        if (!QDir().mkpath(pdfDir)) {
            result.message = QStringLiteral("无法创建输出文件夹 %1！").arg(pdfDir);
            return result;
        }
        result.pdfPath = nextPdfPath(pdfDir, QStringLiteral("barsheet"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(result.pdfPath);
    }
    printer.setDocName(QStringLiteral("128-C 条码打印"));

    QPainter painter;
    if (!painter.begin(&printer)) {
        result.message = pdfDir.isEmpty() ? QStringLiteral("无法在默认打印机上开始打印！")
                                          : QStringLiteral("无法写入文件 %1！").arg(result.pdfPath);
        result.pdfPath.clear();
        return result;
    }
    PainterCanvas canvas(painter);
    const Resolution dpi{painter.device()->logicalDpiX(), painter.device()->logicalDpiY()};
    QString error;
    result.ok = drawSheet(settings, table.table, dpi, canvas, &error);
    // The document ends in every case, so what was drawn before an error still comes out.
    painter.end();
    if (!result.ok)
        result.message = error;
    return result;
}

} // namespace barsheet
