// report::writePdf and the layout folder: finds and loads a layout, checks its inputs and writes
// it to a PDF file, on Qt Gui alone. The preview and the printer are report_widgets's (print.cpp).
#include "report/report.h"

#include "report/layout.h"
#include "report/render.h"
#include "report/sink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QRegularExpression>

namespace report {

namespace {

// Empty means unset, and layoutDir() then falls back to its default. No lock guards it, so set it
// before other threads look up layouts.
QString g_layoutDir;

} // namespace

// The next free "0001-name.pdf" in dir: one above the highest number already there.
QString numberedPdfPath(const QString &dir, const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+)-"));
    int highest = 0;
    for (const QString &f : QDir(dir).entryList({"*.pdf"}, QDir::Files)) {
        const auto m = re.match(f);
        // A name without leading digits and a hyphen is passed over. A digit run too long for an
        // int converts to 0 and so never raises the maximum.
        if (m.hasMatch())
            highest = std::max(highest, m.captured(1).toInt());
    }
    // Four digits is a minimum width: 7 gives "0008-", 9999 gives "10000-". Gaps are not refilled,
    // and nothing reserves the name until a file is written under it.
    return QDir(dir).filePath(
        QStringLiteral("%1-%2.pdf").arg(highest + 1, 4, 10, QLatin1Char('0')).arg(name));
}

bool writePdfFile(const QString &path, const Layout &layout, const RowSource &table, const Values &values,
                  int copies, int *pages, QString *error)
{
    {
        // QPdfWriter does not report a file it cannot create; find out first.
        QFile probe(path);
        // Opening creates the file or empties an existing one; the enclosing scope closes it again
        // before the writer opens the same path.
        if (!probe.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, probe.errorString());
            return false;
        }
    }
    QPdfWriter writer(path);
    // Must be set before painting, as it fixes the device units: 600 to the inch.
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("markdesk"));
    writer.setTitle(layout.name);
    preparePage(layout, &writer);
    const bool ok = paintDocument(layout, table, values, &writer, nullptr, copies, pages, error);
    if (!ok) {
        // The probe above has already created the file, so a failed layout would otherwise leave
        // it behind.
        QFile::remove(path);
        return false;
    }
    // A missing file also has size 0, so this catches both cases.
    if (QFileInfo(path).size() == 0) {
        *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return ok;
}

int MemoryRows::columnIndex(const QString &name) const
{
    // Only the requested name is trimmed, not the stored columns; of duplicate columns the first
    // wins.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString MemoryRows::text(int row, int column) const
{
    // The column is checked against this row's own length, so a short row reads as empty in its
    // missing cells, as does the -1 of columnIndex().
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

bool loadChecked(const QString &layoutName, const RowSource &table, const Values &values, Layout *layout,
                 QString *error)
{
    // Fonts need a GUI application object; say so instead of letting Qt abort.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        *error = QStringLiteral("报表输出需要图形界面程序（QGuiApplication）");
        return false;
    }
    const QString path = findLayout(layoutName);
    // The message keeps only the part after the last slash of either kind: "report\A4lxmk" is
    // named as report/A4lxmk.
    if (path.isEmpty()) {
        *error = QStringLiteral("找不到报表格式文件 report/%1")
                     .arg(layoutName.section(QRegularExpression("[/\\\\]"), -1));
        return false;
    }
    // The order matters: checkInputs() reads the layout that loadLayout() has just filled.
    return loadLayout(path, layout, error) && checkInputs(*layout, table, values, error);
}

Result FolderSink::send(const QString &layoutName, const RowSource &rows, const Values &values, Target,
                        int copies)
{
    Result r;
    Layout layout;
    if (!loadChecked(layoutName, rows, values, &layout, &r.error))
        return r;
    // Done after the layout check, so a bad layout creates no folder; an existing folder counts as
    // success.
    if (!QDir().mkpath(m_dir)) {
        r.error = QStringLiteral("无法建立文件夹 %1").arg(m_dir);
        return r;
    }
    for (int c = 0; c < std::max(copies, 1); ++c) {
        // Looked up afresh for each copy, because the file just written raises the highest number:
        // after 0003, two copies become 0004 and 0005. If a later copy fails, files still lists
        // the earlier ones.
        const QString file = numberedPdfPath(m_dir, layout.name);
        if (!writePdfFile(file, layout, rows, values, 1, &r.pages, &r.error))
            return r;
        r.files << file;
    }
    r.ok = true;
    return r;
}

Result writePdf(const QString &layoutName, const RowSource &table, const Values &values, const QString &path,
                int copies)
{
    Result r;
    Layout layout;
    // The checks run first, so a bad layout or missing input leaves an existing file at path
    // untouched.
    if (!loadChecked(layoutName, table, values, &layout, &r.error) ||
        !writePdfFile(path, layout, table, values, std::max(copies, 1), &r.pages, &r.error))
        return r;
    r.files << path;
    r.ok = true;
    return r;
}

} // namespace report
