// The report engine: named layout files in report/ rendered over a table of rows and a set of
// named values, to the print preview, straight to the default printer, or to a PDF file.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QWidget;

namespace report {

// The rows a layout prints. Cells come as display text (memo text keeps its carriage returns);
// numeric formatting is the layout's business.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    // Index of a field, names compared without regard to case; -1 when the table lacks it.
    virtual int columnIndex(const QString &name) const = 0;
    virtual QString text(int row, int column) const = 0;
};

// Rows held in memory: for tests, and for callers that build a small table on the fly.
class MemoryRows : public RowSource {
public:
    explicit MemoryRows(QStringList columns = {}) : m_columns(std::move(columns)) {}
    void append(QStringList row) { m_rows.append(std::move(row)); }
    int rowCount() const override { return int(m_rows.size()); }
    int columnIndex(const QString &name) const override;
    QString text(int row, int column) const override;

private:
    QStringList m_columns;
    QList<QStringList> m_rows;
};

// Named values handed to a layout (title, counts, rates ...). Keys are compared without regard
// to case; a QVariantList value is an array, referred to as name[1], name[2] ... in a layout.
using Values = QVariantMap;

enum class Target { Preview, Print, Pdf };

struct Output {
    Target target = Target::Preview;
    QString pdfPath;           // Target::Pdf only
    QWidget *parent = nullptr; // owner of the preview dialog

    static Output preview(QWidget *parent = nullptr) { return {Target::Preview, {}, parent}; }
    static Output print() { return {Target::Print, {}, nullptr}; }
    static Output pdf(const QString &path) { return {Target::Pdf, path, nullptr}; }
};

struct Result {
    bool ok = false;
    QString error;     // a message for the person when !ok
    int pages = 0;     // pages of one copy
    QStringList files; // PDF files written (Target::Pdf, or PRINT_TO_PDF_DIR)
    explicit operator bool() const { return ok; }
};

// Renders a layout. Preview opens the preview dialog once per copy (the person may print from
// it); Print sends the output to the default printer with no dialog, once per copy; Pdf writes
// one file holding every copy in a row. With PRINT_TO_PDF_DIR set, each preview and each print
// becomes a numbered PDF file in that folder instead. A missing layout, a malformed layout, a
// field the table lacks, a value that was not given or a failing device gives !ok. Needs a
// QGuiApplication (a QApplication for the preview); without one it returns !ok.
// Defined in report_widgets (Qt PrintSupport and Widgets); logic hands its reports to a Sink
// (report/sink.h) instead.
Result run(const QString &layoutName, const RowSource &table, const Values &values, const Output &output,
           int copies = 1);

// Writes a layout to a PDF file at path, every copy in a row, on Qt Gui alone: as run with
// Output::pdf(path), less the preview and the printer.
Result writePdf(const QString &layoutName, const RowSource &table, const Values &values, const QString &path,
                int copies = 1);

// Folder of the layout files; by default "report" beside the program.
void setLayoutDir(const QString &dir);
QString layoutDir();

// Path of the layout file for a name ("b5lxmk", "report\\A4lxmk"), found without regard to case;
// empty when there is none.
QString findLayout(const QString &layoutName);

} // namespace report
