// Competition ranking by sorting: one stable sort per ranking, then a walk that moves the rank
// to the position whenever the value changes.
#include "reports/shared/ranking.h"

#include "textcodec/textcodec.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace reports {

namespace {

// Ranks the records at idx (already one group) by their values.
void rankInto(const QList<int64_t> &values, std::vector<int> &idx, bool ascending, QList<int> &ranks)
{
    // Only the index list is sorted; values stays in record order, so each rank can be written
    // back to its own record.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        return ascending ? values[a] < values[b] : values[a] > values[b];
    });
    int rank = 1;
    for (size_t i = 0; i < idx.size(); ++i) {
        // For 90, 85, 85, 70 the rank moves to 2 at the first 85, stays for the second, and jumps
        // to position 4 at 70.
        if (i > 0 && values[idx[i]] != values[idx[i - 1]])
            rank = int(i) + 1;
        ranks[idx[i]] = rank;
    }
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Records count from 1 and ranks from 0, so ranks needs an entry for every record. The first
// failed write ends the walk, with the ranks before it already set.
bool writeRanks(dbf::Table &table, QByteArrayView field, const QList<int> &ranks, QString *error)
{
    const int f = table.fieldIndex(field);
    if (f < 0)
        return fail(error, QStringLiteral("no field %1").arg(QString::fromLatin1(field)));
    for (int r = 1; r <= table.recordCount(); ++r) {
        if (!table.setNumber(r, f, textcodec::Fixed::fromInt(ranks[r - 1])))
            return fail(error, table.errorString());
    }
    return true;
}

} // namespace

QList<int> competitionRanks(const QList<int64_t> &values, bool ascending)
{
    QList<int> ranks(values.size(), 0);
    std::vector<int> idx(values.size());
    std::iota(idx.begin(), idx.end(), 0);
    rankInto(values, idx, ascending, ranks);
    return ranks;
}

QList<int> competitionRanks(const QList<int64_t> &values, const QList<QByteArray> &groups, bool ascending)
{
    QList<int> ranks(values.size(), 0);
    QHash<QByteArray, std::vector<int>> members;
    for (qsizetype i = 0; i < values.size(); ++i)
        members[groups.value(i)].push_back(int(i));
    // The groups share no index, so the unordered walk of the hash does not affect the result.
    for (auto it = members.begin(); it != members.end(); ++it)
        rankInto(values, it.value(), ascending, ranks);
    return ranks;
}

QList<int64_t> scoreValues(const dbf::Table &table, QByteArrayView field)
{
    QList<int64_t> out;
    out.reserve(table.recordCount());
    const int f = table.fieldIndex(field);
    for (int r = 1; r <= table.recordCount(); ++r) {
        // A missing field yields 0 for every record, which would rank them all 1; rankField
        // therefore checks for the score field before it calls this.
        const auto v = f < 0 ? std::nullopt : table.number(r, f);
        // Four decimals put all fields on one scale: 85.5 and 85.50 both become 855000.
        out.append(v ? v->rescaled(4).raw : 0);
    }
    return out;
}

QList<QByteArray> classCodes(const dbf::Table &table, QByteArrayView field)
{
    QList<QByteArray> out;
    out.reserve(table.recordCount());
    const int f = table.fieldIndex(field);
    for (int r = 1; r <= table.recordCount(); ++r)
        out.append(textcodec::trimmed(table.text(r, f)));
    return out;
}

bool jsmc(dbf::Table &table, QString *error)
{
    // The totals are read once and serve both rankings. If writing the class ranks fails, the year
    // ranks are not attempted.
    const QList<int64_t> totals = scoreValues(table, "zcj");
    return writeRanks(table, "bjmc", competitionRanks(totals, classCodes(table)), error)
           && writeRanks(table, "njmc", competitionRanks(totals), error);
}

bool rankField(dbf::Table &table, QByteArrayView scoreField, QByteArrayView rankField, bool ascending,
               QString *error)
{
    if (!table.hasField(scoreField))
        return fail(error, QStringLiteral("no field %1").arg(QString::fromLatin1(scoreField)));
    return writeRanks(table, rankField, competitionRanks(scoreValues(table, scoreField), ascending), error);
}

} // namespace reports
