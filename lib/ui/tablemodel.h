// A grid model over a dbf table: chosen columns with their headings, chosen editable columns, an
// order of records held in memory. A typed value reaches the table file when the cell's editor
// commits (when the cell is left).
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QString>

namespace dbf {
class Table;
}

namespace ui {

struct GridColumn {
    QByteArray field; // field name in the table
    QString heading;
    bool editable = false;
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The table is not owned; it must outlive the model or be replaced with setTable().
    TableModel(dbf::Table *table, QList<GridColumn> columns, QObject *parent = nullptr);

    void setTable(dbf::Table *table);
    dbf::Table *table() const { return m_table; }
    const QList<GridColumn> &columns() const { return m_columns; }

    // Rows follow these record numbers (e.g. from Table::sortedBy); empty means record order.
    void setOrder(const QList<int> &recnos);
    // The grid as a whole may be switched read-only (edit buttons switch it back on).
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // Call after records were appended, removed or rewritten behind the model's back; an order
    // set earlier drops record numbers that no longer exist.
    void refresh();

    // Record number shown in a row (0 when out of range), and the row of a record (-1).
    int recnoAt(int row) const;
    int rowOf(int recno) const;
    // Why the last edit was refused (not a number, a write failure).
    QString errorString() const { return m_error; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // An edit could not be stored; the cell keeps its old value.
    void editRefused(const QString &reason);

private:
    int fieldOf(int column) const;
    bool store(int recno, int field, const QVariant &value, int role);

    dbf::Table *m_table = nullptr;
    QList<GridColumn> m_columns;
    QList<int> m_order;
    bool m_readOnly = false;
    QString m_error;
};

// Text of a stored value as the grid shows it: C trimmed right, N at its decimals, D as
// yy.mm.dd, L as "T"/"F", memo text.
QString displayText(const dbf::Table &table, int recno, int field);

} // namespace ui
