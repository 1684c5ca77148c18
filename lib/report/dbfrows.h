// A dbf::Table as the rows of a report, in record order or in a given order of record numbers.
#pragma once

#include "dbf/table.h"
#include "report/report.h"

namespace report {

class DbfRows : public RowSource {
public:
    // The table must outlive this object. An empty order means every record in record order.
    explicit DbfRows(const dbf::Table &table, QList<int> recnos = {});
    int rowCount() const override;
    int columnIndex(const QString &name) const override;
    // C and memo fields decoded from GBK (right-hand blanks removed), N at its decimals,
    // L as "T"/"F", D as stored.
    QString text(int row, int column) const override;

private:
    const dbf::Table &m_table;
    QList<int> m_recnos;
};

} // namespace report
