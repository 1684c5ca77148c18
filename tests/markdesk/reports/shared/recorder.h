// A recording report::Sink: what a dialog sent out (layout, values, target, copies) and the rows
// as the layout would have seen them.
#pragma once

#include "reports/scoresheets/scoresheet.h"

#include <QList>
#include <QMap>
#include <QString>

namespace recorder {

struct Run {
    QString layout;
    report::Values values;
    report::Target target = report::Target::Preview;
    int copies = 0;
    QList<QMap<QString, QString>> rows; // field name (lower case) -> text, for the fields of kFields

    QString value(const QString &name) const { return values.value(name).toString(); }
    QStringList column(const QString &field) const
    {
        QStringList out;
        for (const auto &r : rows)
            out << r.value(field);
        return out;
    }
};

inline const QStringList &fields()
{
    static const QStringList f{"kh",        "xm",  "bjdm", "km01_zgf", "km01_kgf", "km01_zcj", "km01_bjmc",
                               "km01_njmc", "zcj", "kgf",  "bjmc",     "njmc",     "bf1",      "bf2",
                               "bf3",       "bf4", "mc1",  "mc2",      "mc3"};
    return f;
}

// The dialogs' sink in a test: keeps what they hand over instead of making a PDF.
class Recorder : public report::Sink {
public:
    reports::RunReport function() { return reports::RunReport(*this); }

    report::Result send(const QString &layout, const report::RowSource &rows, const report::Values &values,
                        report::Target target, int copies) override
    {
        Run run{layout, values, target, copies, {}};
        for (int r = 0; r < rows.rowCount(); ++r) {
            QMap<QString, QString> row;
            for (const QString &f : fields()) {
                const int c = rows.columnIndex(f);
                if (c >= 0)
                    row.insert(f, rows.text(r, c).trimmed());
            }
            run.rows.append(row);
        }
        runs.append(run);
        report::Result ok;
        ok.ok = true;
        ok.pages = 1;
        return ok;
    }

    QList<Run> runs;
};

} // namespace recorder
