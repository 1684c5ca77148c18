// report::run: finds and loads a layout, checks its inputs, and sends it to the chosen output.
#include "report/report.h"

#include "report/layout.h"
#include "report/render.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace report {

namespace {

QString g_layoutDir;

bool writePdf(const QString &path, const Layout &layout, const RowSource &table, const Values &values,
              int copies, int *pages, QString *error)
{
    {
        // QPdfWriter does not report a file it cannot create; find out first.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, probe.errorString());
            return false;
        }
    }
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("markdesk"));
    writer.setTitle(layout.name);
    preparePage(layout, &writer);
    const bool ok = paintDocument(layout, table, values, &writer, nullptr, copies, pages, error);
    if (!ok) {
        QFile::remove(path);
        return false;
    }
    if (QFileInfo(path).size() == 0) {
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return ok;
}

// The next free "0001-name.pdf" in dir: one above the highest number already there.
QString numberedPath(const QString &dir, const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+)-"));
    int highest = 0;
    for (const QString &f : QDir(dir).entryList({"*.pdf"}, QDir::Files)) {
        const auto m = re.match(f);
        if (m.hasMatch())
            highest = std::max(highest, m.captured(1).toInt());
    }
    return QDir(dir).filePath(
        QStringLiteral("%1-%2.pdf").arg(highest + 1, 4, 10, QLatin1Char('0')).arg(name));
}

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

int MemoryRows::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString MemoryRows::text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows[row].size())
        return {};
    return m_rows[row][column];
}

void setLayoutDir(const QString &dir)
{
    g_layoutDir = dir;
}

QString layoutDir()
{
    if (!g_layoutDir.isEmpty())
        return g_layoutDir;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("report"));
}

QString findLayout(const QString &layoutName)
{
    return findLayoutIn(layoutDir(), layoutName);
}

Result run(const QString &layoutName, const RowSource &table, const Values &values, const Output &output,
           int copies)
{
    Result r;
    copies = std::max(copies, 1);
    // Fonts need a GUI application object, the preview dialog a widget one; say so instead of
    // letting Qt abort.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        r.error = QStringLiteral("报表输出需要图形界面程序（QGuiApplication）");
        return r;
    }
    const QString path = findLayout(layoutName);
    if (path.isEmpty()) {
        r.error = QStringLiteral("找不到报表格式文件 report/%1")
                      .arg(layoutName.section(QRegularExpression("[/\\\\]"), -1));
        return r;
    }
    Layout layout;
    if (!loadLayout(path, &layout, &r.error) || !checkInputs(layout, table, values, &r.error))
        return r;

    const QString pdfDir = qEnvironmentVariable("PRINT_TO_PDF_DIR");
    if (output.target == Target::Pdf) {
        if (!writePdf(output.pdfPath, layout, table, values, copies, &r.pages, &r.error))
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
            const QString file = numberedPath(pdfDir, layout.name);
            if (!writePdf(file, layout, table, values, 1, &r.pages, &r.error))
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
