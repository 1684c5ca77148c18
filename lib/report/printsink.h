// The Qt side's sink: a report to the print preview (owned by parent) or straight to the default
// printer, through report::run (PRINT_TO_PDF_DIR turns either into numbered PDF files).
#pragma once

#include "report/sink.h"

class QWidget;

namespace report {

class PrintSink : public Sink {
public:
    explicit PrintSink(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    Result send(const QString &layout, const RowSource &rows, const Values &values, Target target,
                int copies) override
    {
        const Output output = target == Target::Print ? Output::print() : Output::preview(m_parent);
        return run(layout, rows, values, output, copies);
    }

private:
    QWidget *m_parent;
};

} // namespace report
