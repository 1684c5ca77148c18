// jsmc and the competition ranks: the cases of the score report, and a large random table
// against the plain definition (one plus the number of better values).
#include "reports/shared/ranking.h"

#include "tempdir.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace reports;
using textcodec::Fixed;

namespace {

// Builds a table with one record per row, in the given order, so record i + 1 belongs to rows[i].
// Both rank fields are left unset for jsmc to fill.
std::unique_ptr<dbf::Table> scoreTable(const QString &path, const QList<std::pair<const char *, double>> &rows)
{
    auto t = dbf::Table::create(path, {dbf::Field::character("bjdm", 30), dbf::Field::numeric("zcj", 6, 1),
                                       dbf::Field::numeric("bjmc", 5), dbf::Field::numeric("njmc", 5)});
    for (const auto &[cls, total] : rows) {
        const int r = t->append();
        t->setText(r, "bjdm", cls);
        t->setNumber(r, "zcj", Fixed::fromDouble(total, 1));
    }
    return t;
}

// Lists a field in record order, with record 1 at index 0. It reads the raw number, which suits
// the rank fields because they are declared without decimals.
QList<int> column(const dbf::Table &t, const char *field)
{
    QList<int> out;
    for (int r = 1; r <= t.recordCount(); ++r)
        out.append(int(t.numberOr0(r, field).raw));
    return out;
}

} // namespace

TEST(Jsmc, RanksByClassAndYearWithSharedRanks)
{
    struct Case {
        const char *name;
        QList<std::pair<const char *, double>> rows;
        QList<int> bjmc, njmc;
    };
    // In "two classes" the year order is 98, 95, 95, 90, so the ranks are 1, 2, 2 and 4: a tie
    // uses up the next rank. Within class 1, 98 and 95 rank 1 and 2; within class 2, 95 and 90 do
    // the same.
    const QList<Case> cases = {
        {"one class", {{"1", 98}, {"1", 95}, {"1", 95}, {"1", 90}}, {1, 2, 2, 4}, {1, 2, 2, 4}},
        {"two classes", {{"1", 98}, {"2", 95}, {"1", 95}, {"2", 90}}, {1, 1, 2, 2}, {1, 2, 2, 4}},
        // Class codes compare in full: " 1" is class 1, "10" is not.
        {"1 is not 10", {{"1", 50}, {"10", 70}, {" 1 ", 60}, {"11", 40}}, {2, 1, 1, 1}, {3, 1, 2, 4}},
        // Zero and blank totals rank at the bottom like any other value; order does not matter.
        {"zeros", {{"1", 0}, {"1", 12.5}, {"1", 0}, {"1", 12.5}}, {3, 1, 3, 1}, {3, 1, 3, 1}},
        {"empty", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir;
        auto t = scoreTable(dir.file("t.dbf"), c.rows);
        QString error;
        ASSERT_TRUE(jsmc(*t, &error)) << error.toStdString();
        EXPECT_EQ(column(*t, "bjmc"), c.bjmc);
        EXPECT_EQ(column(*t, "njmc"), c.njmc);
    }
}

TEST(Jsmc, AscendingRanksForRatesWhereLowerIsBetter)
{
    // Ascending, the two zeros share rank 1, so 500 is third, 1000 fourth and 2500 fifth.
    // Descending, 2500 leads and the zeros share rank 4.
    EXPECT_EQ(competitionRanks({1000, 0, 2500, 0, 500}, true), (QList<int>{4, 1, 5, 1, 3}));
    EXPECT_EQ(competitionRanks({1000, 0, 2500, 0, 500}, false), (QList<int>{2, 4, 1, 4, 3}));

    testsupport::ScratchDir dir;
    auto t = dbf::Table::create(dir.file("lls.dbf"), {dbf::Field::numeric("dfl", 6, 2), dbf::Field::numeric("dmc", 2)});
    for (double v : {12.5, 0.0, 33.33, 12.5}) {
        const int r = t->append();
        t->setNumber(r, "dfl", Fixed::fromDouble(v, 2));
    }
    ASSERT_TRUE(rankField(*t, "dfl", "dmc", true));
    // 0.0 is the best rate here, both 12.5 rows share rank 2, and 33.33 therefore drops to rank 4.
    EXPECT_EQ(column(*t, "dmc"), (QList<int>{2, 1, 4, 2}));
    QString error;
    // The table has no pjf field, so the call must fail and give a reason.
    EXPECT_FALSE(rankField(*t, "pjf", "dmc", false, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Jsmc, MatchesThePlainDefinitionOnARandomTable)
{
    testsupport::ScratchDir dir;
    // The fixed seed gives the same table on every run, so a failing row can be found again.
    QRandomGenerator rnd(16);
    QList<std::pair<QByteArray, double>> rows;
    for (int i = 0; i < 5000; ++i)
        rows.append({QByteArray::number(1 + rnd.bounded(12)), rnd.bounded(300) / 2.0}); // many ties
    // The pointers lead into the byte arrays held by rows, so rows must stay alive and unchanged
    // until scoreTable has copied the codes into the table.
    QList<std::pair<const char *, double>> refs;
    for (const auto &r : rows)
        refs.append({r.first.constData(), r.second});
    auto t = scoreTable(dir.file("t.dbf"), refs);
    ASSERT_TRUE(jsmc(*t));
    const QList<int> bjmc = column(*t, "bjmc"), njmc = column(*t, "njmc");
    for (int i = 0; i < rows.size(); ++i) {
        // Only strictly higher totals count, so equal totals get the same rank. The class count is
        // a subset of the year count and is raised only inside that check.
        int better = 0, betterInClass = 0;
        for (int j = 0; j < rows.size(); ++j) {
            if (rows[j].second > rows[i].second) {
                ++better;
                betterInClass += rows[j].first == rows[i].first;
            }
        }
        // Stops at the first mismatch and prints the row index, which counts from 0; the table
        // record is one higher.
        ASSERT_EQ(njmc[i], better + 1) << i;
        ASSERT_EQ(bjmc[i], betterInClass + 1) << i;
    }
}
