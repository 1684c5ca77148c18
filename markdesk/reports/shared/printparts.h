// What the print dialogs of every family share: how a layout is sent out, a failed run shown,
// the classes a by-class action walks, averages and rates as printed, and the score lines.
#pragma once

#include "dbf/table.h"
#include "report/report.h"
#include "report/sink.h"
#include "textcodec/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <type_traits>

namespace ui {
class Prompter;
}

namespace reports {

// Where a print dialog's logic hands its finished report: a report::Sink (the Qt side's preview
// and printer, a test's recording sink), or a function (a test's recorder, which is given the
// target as an Output without a parent). Empty, it sends nothing and says so.
class RunReport {
public:
    using Function = std::function<report::Result(const QString &layout, const report::RowSource &rows,
                                                  const report::Values &values, const report::Output &output,
                                                  int copies)>;
    RunReport() = default;
    RunReport(report::Sink &sink) : m_sink(&sink) {}
    template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<
                              report::Result, F &, const QString &, const report::RowSource &,
                              const report::Values &, const report::Output &, int>>>
    RunReport(F function) : m_function(std::move(function))
    {
    }

    explicit operator bool() const { return m_sink || m_function; }
    report::Result operator()(const QString &layout, const report::RowSource &rows, const report::Values &values,
                              report::Target target, int copies) const;

private:
    report::Sink *m_sink = nullptr;
    Function m_function;
};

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
