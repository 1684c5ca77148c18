// report::run: a layout to the print preview, straight to the default printer, or to a PDF file;
// with PRINT_TO_PDF_DIR set, previews and prints become numbered PDF files instead.
#include "report/report.h"

#include "report/layout.h"
#include "report/render.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace report {

namespace {

bool printOnce(QPrinter *printer, const Layout &layout, const RowSource &table, const Values &values,
               int *pages, QString *error)
{
    printer->setFullPage(true);
    printer->setDocName(layout.name);
    preparePage(layout, printer);
    // The job starts only once the layout has succeeded, so a failure sends nothing.
    const bool ok = paintDocument(layout, table, values, printer, nullptr, 1, pages, error);
    return ok;
}

} // namespace

Result run(const QString &layoutName, const RowSource &table, const Values &values, const Output &output,
           int copies)
{
    Result r;
    copies = std::max(copies, 1);
    Layout layout;
    if (!loadChecked(layoutName, table, values, &layout, &r.error))
        return r;

    const QString pdfDir = qEnvironmentVariable("PRINT_TO_PDF_DIR");
    if (output.target == Target::Pdf) {
        if (!writePdfFile(output.pdfPath, layout, table, values, copies, &r.pages, &r.error))
            return r;
        r.files << output.pdfPath;
        r.ok = true;
        return r;
    }
    if (!pdfDir.isEmpty()) {
        if (!QDir().mkpath(pdfDir)) {
            r.error = QStringLiteral("无法建立文件夹 %1").arg(pdfDir);
            return r;
        }
        for (int c = 0; c < copies; ++c) {
            const QString file = numberedPdfPath(pdfDir, layout.name);
            if (!writePdfFile(file, layout, table, values, 1, &r.pages, &r.error))
                return r;
            r.files << file;
        }
        r.ok = true;
        return r;
    }

    if (output.target == Target::Print) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            r.error = QStringLiteral("没有默认打印机");
            return r;
        }
        for (int c = 0; c < copies; ++c) {
            QPrinter printer(info, QPrinter::HighResolution);
            if (!printOnce(&printer, layout, table, values, &r.pages, &r.error))
                return r;
        }
        r.ok = true;
        return r;
    }

    // The preview dialog needs a widget application; say so instead of letting Qt abort.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        r.error = QStringLiteral("打印预览需要窗口程序（QApplication）");
        return r;
    }
    for (int c = 0; c < copies; ++c) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setDocName(layout.name);
        preparePage(layout, &printer);
        // A layout that cannot be laid out is a message, not a preview of an error page.
        if (!measureDocument(layout, table, values, &printer, &r.pages, &r.error))
            return r;
        QPrintPreviewDialog dialog(&printer, output.parent);
        dialog.setWindowTitle(QStringLiteral("打印预览 - %1").arg(layout.name));
        QString paintError;
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *p) {
            QPainter painter(p);
            if (!paintDocument(layout, table, values, p, &painter, 1, &r.pages, &paintError))
                painter.drawText(QPointF(100, 100), paintError);
        });
        dialog.exec();
        if (!paintError.isEmpty()) {
            r.error = paintError;
            return r;
        }
    }
    r.ok = true;
    return r;
}

} // namespace report
