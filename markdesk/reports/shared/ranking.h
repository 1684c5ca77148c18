// The ranking procedures of the score reports: standard competition ranks (1, 2, 2, 4)
// by class and year (jsmc) and of any score field, computed by sorting.
#pragma once

#include "dbf/table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace reports {

// Competition ranks of values: the highest gets 1 (ascending: the lowest), equal values share
// the rank of the first of them and the next different value gets its position. ranks[i]
// belongs to values[i]. O(n log n).
QList<int> competitionRanks(const QList<int64_t> &values, bool ascending = false);
// The same within groups: each value is ranked among those of its group only.
QList<int> competitionRanks(const QList<int64_t> &values, const QList<QByteArray> &groups, bool ascending = false);

// A score field's values of every record as comparable integers (blank counts as 0, as the
// walk over the records ranks it); fields of different decimals compare correctly.
QList<int64_t> scoreValues(const dbf::Table &table, QByteArrayView field);
// The class codes of every record, blanks around them removed (classes compare in full).
QList<QByteArray> classCodes(const dbf::Table &table, QByteArrayView field = "bjdm");

// jsmc: class ranks of zcj into bjmc (by bjdm) and year ranks into njmc, written into the table.
bool jsmc(dbf::Table &table, QString *error = nullptr);
// Ranks scoreField into rankField over all records; ascending for rates where lower is better.
bool rankField(dbf::Table &table, QByteArrayView scoreField, QByteArrayView rankField, bool ascending = false,
               QString *error = nullptr);

} // namespace reports
