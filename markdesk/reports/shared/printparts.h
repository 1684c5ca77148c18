// What the print dialogs of every family share: how a layout is sent out, a failed run shown,
// the classes a by-class action walks, averages and rates as printed, and the score lines.
#pragma once

#include "dbf/table.h"
#include "report/report.h"
#include "textcodec/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace ui {
class Prompter;
}

namespace reports {

// How a dialog sends a layout out: report::run, or a recorder in tests.
using RunReport =
    std::function<report::Result(const QString &layout, const report::RowSource &rows,
                                 const report::Values &values, const report::Output &output, int copies)>;

// Shows a failed report run to the person (16, "错误"); true when it succeeded.
bool reportSucceeded(const report::Result &result, ui::Prompter &prompter);

// The class codes a by-class action walks: the list handed over as bbsz when there is one, else
// the distinct non-empty codes of the field, ascending. Codes have the blanks around them removed.
QList<QByteArray> classesOf(const report::Values &values, const dbf::Table &table, QByteArrayView field);

// Records of one class (code compared in full, blanks around it ignored), in record order.
QList<int> recordsOfClass(const dbf::Table &table, QByteArrayView field, const QByteArray &code);

// An average or a rate at two decimals from an exact sum: sum / count, halves upward; 0 when
// count is 0.
textcodec::Fixed fixedAverage(const textcodec::Fixed &sum, int count, int decimals = 2);

// "12.50%": a rate with two decimals in six characters, blanks removed, "%" appended.
QString percentText(const textcodec::Fixed &rate);

// The three score lines a set is measured against.
struct ScoreLines {
    textcodec::Fixed excellent, pass, low;
    // yxf, jgf and dff of the hand-over (numbers or number texts); a missing line is 0.
    static ScoreLines fromValues(const report::Values &values);
};

} // namespace reports
