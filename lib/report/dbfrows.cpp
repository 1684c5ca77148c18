// Reads cells of a dbf table for the report engine.
#include "report/dbfrows.h"

#include <textcodec/textcodec.h>

namespace report {

// Turns a report row and column into display text: the row is mapped to a record number, the field
// type picks the table's reader, and a number or logical without a value comes out as an empty
// string.
DbfRows::DbfRows(const dbf::Table &table, QList<int> recnos) : m_table(table), m_recnos(std::move(recnos)) {}

int DbfRows::rowCount() const
{
    return m_recnos.isEmpty() ? m_table.recordCount() : int(m_recnos.size());
}

int DbfRows::columnIndex(const QString &name) const
{
    return m_table.fieldIndex(name.trimmed().toLatin1());
}

QString DbfRows::text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_table.fields().size())
        return {};
    // Record numbers start at 1, so without a list row 0 is record 1; with the list {7, 3}, row 1
    // is record 3.
    const int recno = m_recnos.isEmpty() ? row + 1 : m_recnos[row];
    switch (m_table.fields()[column].type) {
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float: {
        const auto n = m_table.number(recno, column);
        return n ? QString::fromLatin1(n->toText()) : QString();
    }
    case dbf::FieldType::Logical: {
        const auto l = m_table.logical(recno, column);
        return l ? QString(*l ? "T" : "F") : QString();
    }
    case dbf::FieldType::Memo:
        return textcodec::fromGbk(m_table.memo(recno, column));
    default:
        return textcodec::fromGbk(m_table.text(recno, column));
    }
}

} // namespace report
