// The dialog's item and distractor tables.
#include "items/itemtablemodel.h"

#include "items/itemanalysisscreen.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <cmath>
#include <limits>

namespace items {

namespace {

// Feeds two read-only tables: one row per question, and the options of a single question.
// ItemTableModel keeps a copy of the whole result and adds to its fixed columns one per option
// letter found in any question, then one for no mark. Its cells answer the display role with
// formatted text and the user role with a value to sort by, so text such as "100.0" and "20.0"
// need not be compared as strings. DistractorModel is filled once in its constructor, while
// ItemTableModel is refilled through setResult.
QString percent(double share) { return QString::number(std::floor(share * 1000 + 0.5 + 1e-9) / 10, 'f', 1); }

// Undefined figures sort below every defined one.
QVariant sortValue(const std::optional<double> &v)
{
    // Minus infinity keeps the variant a number, so a sorting view can compare it with defined
    // values directly.
    return v ? *v : -std::numeric_limits<double>::infinity();
}

const QColor kFlagged(255, 226, 222);

} // namespace

// Works inside a full model reset because the number of columns can change along with the rows.
// The letters are the union over all questions, sorted: one question with A to D and another with
// A to E give five option columns.
void ItemTableModel::setResult(const PaperResult &result)
{
    beginResetModel();
    m_result = result;
    m_letters.clear();
    for (const ItemResult &item : std::as_const(m_result.items))
        for (const OptionRow &o : item.options)
            if (!m_letters.contains(o.letter))
                m_letters.append(o.letter);
    std::sort(m_letters.begin(), m_letters.end());
    endResetModel();
}

// The pointer leads into m_result and holds only until the next setResult. An out-of-range row
// gives null, including the -1 of an invalid index.
const ItemResult *ItemTableModel::item(int row) const
{
    return row >= 0 && row < m_result.items.size() ? &m_result.items[row] : nullptr;
}

int ItemTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_result.items.size());
}

int ItemTableModel::columnCount(const QModelIndex &parent) const
{
    // The extra column is the no-mark column, right after the option letters. A valid parent gives
    // 0 because a table has no child rows.
    return parent.isValid() ? 0 : FirstOption + int(m_letters.size()) + 1;
}

QVariant ItemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case Question:
        return QStringLiteral("题号");
    case Key:
        return QStringLiteral("答案");
    case P:
        return QStringLiteral("难度p");
    case D:
        return QStringLiteral("区分度D");
    case Band:
        return QStringLiteral("评价");
    case Rpb:
        return QStringLiteral("点双列r");
    case Flags:
        return QStringLiteral("标记");
    case AlphaIfDeleted:
        return QStringLiteral("删除后α");
    default:
        break;
    }
    // Sections from FirstOption on index m_letters; the one past its end is the no-mark column,
    // the same rule the option lambda in data() follows.
    const int o = section - FirstOption;
    if (o < m_letters.size())
        return QStringLiteral("%1%").arg(QLatin1Char(m_letters[o]));
    return QStringLiteral("未答%");
}

QVariant ItemTableModel::data(const QModelIndex &index, int role) const
{
    const ItemResult *it = item(index.row());
    if (!it)
        return {};
    const int c = index.column();
    // Checked before the column, so a flagged question is tinted across its whole row.
    if (role == Qt::BackgroundRole)
        return it->flagged ? QVariant(QBrush(kFlagged)) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return c == Flags ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    if (role == Qt::ToolTipRole && c == Flags)
        return it->reasons.join(QStringLiteral("、"));
    if (role != Qt::DisplayRole && role != Qt::UserRole)
        return {};
    const bool sort = role == Qt::UserRole;
    // Null means this question does not offer that letter, although another question does.
    auto option = [&](int o) -> const OptionRow * {
        if (o >= m_letters.size())
            return &it->blank;
        for (const OptionRow &row : it->options)
            if (row.letter == m_letters[o])
                return &row;
        return nullptr;
    };
    switch (c) {
    case Question:
        return sort ? QVariant(it->question) : QVariant(QString::number(it->question));
    case Key:
        return QString::fromLatin1(it->key);
    case P:
        return sort ? QVariant(it->p) : QVariant(figure(it->p));
    case D:
        return sort ? sortValue(it->d) : QVariant(figure(it->d));
    case Band:
        // The band is worked out from D, so sorting by D orders the bands and also the questions
        // within a band.
        return sort ? sortValue(it->d) : QVariant(bandOf(it->d));
    case Rpb:
        return sort ? sortValue(it->rpb) : QVariant(figure(it->rpb));
    case Flags:
        // Sorts by how many reasons there are, not by their text.
        return sort ? QVariant(int(it->reasons.size())) : QVariant(flagText(*it));
    case AlphaIfDeleted:
        return sort ? sortValue(it->alphaIfDeleted) : QVariant(figure(it->alphaIfDeleted));
    default:
        break;
    }
    const OptionRow *o = option(c - FirstOption);
    // The cell stays blank, and -1 sorts it below an option that was offered but chosen by nobody,
    // whose share is 0.
    if (!o)
        return sort ? QVariant(-1.0) : QVariant();
    if (sort)
        return o->share;
    // percent rounds halves up to one decimal: a share of 0.0625 becomes 62.5 + 0.5, floors to 63
    // and shows as 6.3. The star marks an option belonging to the key.
    return percent(o->share) + (o->inKey ? QStringLiteral("*") : QString());
}

// Copies the options and puts the no-mark row last, so the model does not depend on the item it
// was built from.
DistractorModel::DistractorModel(const ItemResult &item, QObject *parent)
    : QAbstractTableModel(parent), m_rows(item.options)
{
    m_rows.append(item.blank);
}

int DistractorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DistractorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    static const QStringList names{QStringLiteral("选项"),   QStringLiteral("答案"),   QStringLiteral("高分组"),
                                   QStringLiteral("中间组"), QStringLiteral("低分组"), QStringLiteral("全体%"),
                                   QStringLiteral("点双列r")};
    // value() gives an empty string for a section outside the list.
    return names.value(section);
}

QVariant DistractorModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const OptionRow &o = m_rows[index.row()];
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == Qt::FontRole && o.inKey) {
        QFont f;
        f.setBold(true);
        return f;
    }
    // A wrong option that draws the better candidates: the sign of a miskeyed or ambiguous question.
    if (role == Qt::BackgroundRole && !o.inKey && o.letter != '.' && o.rpb && *o.rpb > 0)
        return QBrush(kFlagged);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        // The letter '.' stands for the no-mark row.
        return o.letter == '.' ? QStringLiteral("未答") : QString(QLatin1Char(o.letter));
    case 1:
        return o.inKey ? QStringLiteral("★") : QString();
    case 2:
        return o.upper;
    case 3:
        return o.middle;
    case 4:
        return o.lower;
    case 5:
        return percent(o.share);
    case 6:
        return figure(o.rpb);
    default:
        return {};
    }
}

} // namespace items
