// Where logic hands a finished report: the layout's name, its rows and values, whether the person
// asked for the preview or the printer, and the copies. The Qt side's sink (report/printsink.h)
// shows the preview or prints; a test records what was sent without making a PDF.
#pragma once

#include "report/report.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace report {

class Sink {
public:
    virtual ~Sink() = default;
    // target is Preview or Print. rows are read during the call only.
    virtual Result send(const QString &layout, const RowSource &rows, const Values &values,
                        Target target = Target::Preview, int copies = 1) = 0;
};

// Keeps what it is sent and answers with result (a success of one page unless told otherwise):
// a test checks the layout name, the values and the rows without making a PDF.
class RecordingSink : public Sink {
public:
    struct Sent {
        QString layout;
        Values values;
        Target target = Target::Preview;
        int copies = 1;
        QList<QStringList> rows; // the texts of the fields asked for, in their order ("" where missing)
    };

    explicit RecordingSink(QStringList fields = {}) : m_fields(std::move(fields))
    {
        result.ok = true;
        result.pages = 1;
    }

    Result send(const QString &layout, const RowSource &rows, const Values &values, Target target,
                int copies) override
    {
        Sent s{layout, values, target, copies, {}};
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList row;
            for (const QString &f : m_fields) {
                const int c = rows.columnIndex(f);
                row << (c >= 0 ? rows.text(r, c) : QString());
            }
            s.rows << row;
        }
        sent << s;
        return result;
    }

    QList<Sent> sent;
    Result result;

private:
    QStringList m_fields;
};

// Writes every report it is sent to a PDF file at path (each send replaces the file), whatever
// the target: for the screen driver and tests that look at the print-out.
class PdfSink : public Sink {
public:
    explicit PdfSink(QString path) : m_path(std::move(path)) {}

    Result send(const QString &layout, const RowSource &rows, const Values &values, Target,
                int copies) override
    {
        return writePdf(layout, rows, values, m_path, copies);
    }

private:
    QString m_path;
};

// Writes every report it is sent to the next numbered PDF file in a folder ("0001-ya4dkz.pdf"),
// a file a copy, whatever the target: as PRINT_TO_PDF_DIR makes report::run do, on Qt Gui alone.
class FolderSink : public Sink {
public:
    explicit FolderSink(QString dir) : m_dir(std::move(dir)) {}

    Result send(const QString &layout, const RowSource &rows, const Values &values, Target target,
                int copies) override;

private:
    QString m_dir;
};

} // namespace report
