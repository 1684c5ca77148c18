/*
 * Presents a dbf table to Qt views and writes edits back. Rows become record numbers through
 * recnoAt() and columns become field numbers through fieldOf(); data() and setData() both pass
 * through these before they touch the table. A filled m_order decides which records appear and in
 * what sequence. setData() hands the value to store(), which converts typed text to the stored
 * form; text that cannot be converted or a failed write leaves its reason in m_error for
 * editRefused. Cell values are not cached, so each request reads the table.
 */
#include "ui/tablemodel.h"

#include "dbf/table.h"
#include "textcodec/textcodec.h"

#include <QDate>

namespace ui {

namespace {

// "yy.mm.dd", "yyyy.mm.dd" or "yyyymmdd" to the stored "YYYYMMDD"; empty when not a date.
QByteArray parseDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate d;
    // "20240131" and "24.01.31" are both eight characters long, so the dot tells them apart.
    if (t.size() == 8 && !t.contains(QLatin1Char('.'))) {
        d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    } else if (t.size() == 8) {
        // Two-digit years below 50 are this century's. The century is settled before the date
        // is made: "00.02.29" is 29 February 2000, which 1900 never had.
        const QStringList parts = t.split(QLatin1Char('.'));
        bool okY = false, okM = false, okD = false;
        // Each part must have two characters, so "1.012.24" is refused although it has eight
        // characters and three parts.
        if (parts.size() == 3 && parts[0].size() == 2 && parts[1].size() == 2 && parts[2].size() == 2) {
            const int yy = parts[0].toInt(&okY);
            const int mm = parts[1].toInt(&okM);
            const int dd = parts[2].toInt(&okD);
            // "49.12.31" becomes 2049 and "50.01.01" becomes 1950. The test for yy >= 0 stops a
            // part such as "-1", which toInt() accepts.
            if (okY && okM && okD && yy >= 0)
                d = QDate(yy < 50 ? 2000 + yy : 1900 + yy, mm, dd);
        }
    } else if (t.size() == 10) {
        d = QDate::fromString(t, QStringLiteral("yyyy.MM.dd"));
    }
    // Text of another length leaves d invalid, and so does a day that does not exist, such as
    // "24.02.30"; both come back empty.
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray();
}

} // namespace

QString displayText(const dbf::Table &table, int recno, int field)
{
    // Only the field is checked here; recno goes to the table as given.
    if (field < 0 || field >= table.fields().size())
        return {};
    switch (table.fields()[field].type) {
    case dbf::FieldType::Character:
        return textcodec::fromGbk(table.text(recno, field));
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float: {
        // No number gives empty text, not "0", so a blank field can be told from a stored zero.
        const auto n = table.number(recno, field);
        return n ? QString::fromLatin1(n->toText()) : QString();
    }
    case dbf::FieldType::Date: {
        const QByteArray d = table.text(recno, field);
        // Anything but eight characters is shown as it stands. Otherwise the century is cut off:
        // "20240131" becomes "24.01.31".
        if (d.size() != 8)
            return QString::fromLatin1(d);
        return QString::fromLatin1(d.mid(2, 2) + '.' + d.mid(4, 2) + '.' + d.mid(6, 2));
    }
    case dbf::FieldType::Logical: {
        const auto l = table.logical(recno, field);
        // Three outcomes: "T", "F", or empty text when the field holds neither.
        return l ? QString(*l ? QLatin1Char('T') : QLatin1Char('F')) : QString();
    }
    case dbf::FieldType::Memo:
        return textcodec::fromGbk(table.memo(recno, field));
    }
    return {};
}

TableModel::TableModel(dbf::Table *table, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_columns(std::move(columns))
{
}

void TableModel::setTable(dbf::Table *table)
{
    beginResetModel();
    m_table = table;
    // Record numbers of the old table mean nothing in the new one. The columns stay, as they are
    // looked up by name.
    m_order.clear();
    endResetModel();
}

void TableModel::setOrder(const QList<int> &recnos)
{
    beginResetModel();
    // The numbers are not checked here, so they must lie between 1 and the table's record count.
    m_order = recnos;
    endResetModel();
}

void TableModel::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Views ask for flags() again when cells are announced as changed. An empty grid has no valid
    // corner cells to announce.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

void TableModel::refresh()
{
    beginResetModel();
    const int count = m_table ? m_table->recordCount() : 0;
    // With 8 records, an order of 5, 2, 9 becomes 5, 2. Appended records are not added to an
    // order, so they stay out of sight until a new one is set. If nothing is left, the grid goes
    // back to record order.
    m_order.removeIf([count](int r) { return r < 1 || r > count; });
    endResetModel();
}

int TableModel::recnoAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    // Record numbers start at 1, so row 0 is record 1 without an order; with the order 7, 3, row 1
    // is record 3.
    return m_order.isEmpty() ? row + 1 : m_order[row];
}

int TableModel::rowOf(int recno) const
{
    if (!m_table || recno < 1 || recno > m_table->recordCount())
        return -1;
    if (m_order.isEmpty())
        return recno - 1;
    // Gives -1 for a record that exists but is not in the order.
    return int(m_order.indexOf(recno));
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    // Qt asks for the children of a cell this way, and a flat table has none.
    if (parent.isValid() || !m_table)
        return 0;
    return m_order.isEmpty() ? m_table->recordCount() : int(m_order.size());
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

int TableModel::fieldOf(int column) const
{
    if (!m_table || column < 0 || column >= m_columns.size())
        return -1;
    // Looked up by name on each call, so a new table may hold its fields in other positions.
    // Callers take a negative result as no such field.
    return m_table->fieldIndex(m_columns[column].field);
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    const int recno = recnoAt(index.row());
    const int field = fieldOf(index.column());
    if (recno == 0 || field < 0)
        return {};
    const bool logical = m_table->fields()[field].type == dbf::FieldType::Logical;
    if (logical && role == Qt::CheckStateRole) {
        const auto l = m_table->logical(recno, field);
        // A field without a value looks unchecked, the same as a stored false.
        return (l && *l) ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (logical)
            return {}; // shown as a check box
        return displayText(*m_table, recno, field);
    }
    const dbf::FieldType type = m_table->fields()[field].type;
    if (role == Qt::TextAlignmentRole && (type == dbf::FieldType::Numeric || type == dbf::FieldType::Float))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? m_columns[section].heading : QVariant();
    // Counts rows, not records: with the order 7, 3 the first row is labelled 1.
    return section + 1;
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int field = fieldOf(index.column());
    // fieldOf() has to be tested first: it rejects a column out of range, which keeps the
    // m_columns lookup within bounds.
    if (field < 0 || m_readOnly || !m_columns[index.column()].editable)
        return f;
    // A logical cell is toggled in place through its check box, so it gets no text editor.
    if (m_table->fields()[field].type == dbf::FieldType::Logical)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int recno = recnoAt(index.row());
    const int field = fieldOf(index.column());
    // The conditions of flags() are tested again because setData() can be called directly, without
    // a view that respects them.
    if (recno == 0 || field < 0 || m_readOnly || !m_columns[index.column()].editable)
        return false;
    if (!store(recno, field, value, role)) {
        emit editRefused(m_error);
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

bool TableModel::store(int recno, int field, const QVariant &value, int role)
{
    const dbf::Field &f = m_table->fields()[field];
    const QString text = value.toString();
    bool ok = false;
    switch (f.type) {
    case dbf::FieldType::Character:
        if (role != Qt::EditRole)
            return false;
        ok = m_table->setText(recno, field, textcodec::toGbk(text));
        break;
    case dbf::FieldType::Memo:
        if (role != Qt::EditRole)
            return false;
        ok = m_table->setMemo(recno, field, textcodec::toGbk(text));
        break;
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float: {
        if (role != Qt::EditRole)
            return false;
        // Clearing the cell blanks the field instead of being refused as not a number.
        if (text.trimmed().isEmpty()) {
            ok = m_table->setBlank(recno, field);
            break;
        }
        const auto n = textcodec::Fixed::parse(text.toLatin1(), f.decimals);
        if (!n) {
            m_error = QStringLiteral("“%1”不是数值").arg(text);
            return false;
        }
        ok = m_table->setNumber(recno, field, *n);
        break;
    }
    case dbf::FieldType::Date: {
        if (role != Qt::EditRole)
            return false;
        if (text.trimmed().isEmpty()) {
            ok = m_table->setBlank(recno, field);
            break;
        }
        const QByteArray d = parseDate(text);
        // Blank input was dealt with above, so an empty result here means the text is not a date.
        if (d.isEmpty()) {
            m_error = QStringLiteral("“%1”不是日期").arg(text);
            return false;
        }
        ok = m_table->setText(recno, field, d);
        break;
    }
    case dbf::FieldType::Logical:
        // The check state arrives as an integer, and anything other than Qt::Checked is stored as
        // false.
        if (role == Qt::CheckStateRole)
            ok = m_table->setLogical(recno, field, value.toInt() == Qt::Checked);
        else if (role == Qt::EditRole)
            ok = m_table->setLogical(recno, field, value.toBool());
        else
            return false;
        break;
    }
    // Written only on failure, so the last reason stays readable after a later edit succeeds.
    if (!ok)
        m_error = m_table->errorString();
    return ok;
}

} // namespace ui
