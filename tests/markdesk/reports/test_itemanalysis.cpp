// Item analysis statistics: a table worked by hand, and a large random table against a plain
// re-computation.
#include "reports/itemanalysis.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <numeric>

using reports::ItemInput;
using reports::PaperResult;

namespace {

// Bit 0 stands for A and bit 14 for O, so 'D' gives 8. Any other character, the "." of a blank
// among them, gives an empty mask.
uint16_t maskOf(char letter) { return letter >= 'A' && letter <= 'O' ? uint16_t(1u << (letter - 'A')) : 0; }

// Single-choice answers, one letter per question ("." none), each question worth `full`.
ItemInput singleChoice(const QByteArray &key, const QList<QByteArray> &answers, double full)
{
    // The per-question lists are filled before the first candidate is added. Each answer string
    // must be at least as long as the key, since a[j] is read for every question.
    ItemInput in;
    in.paper = "A";
    in.questions = int(key.size());
    for (char c : key) {
        in.fullScore.append(full);
        in.key.append(QByteArray(1, c));
        // A to D are offered whatever the answers hold, so an option nobody picked can still be
        // reported.
        in.options.append("ABCD");
    }
    for (const QByteArray &a : answers) {
        QList<double> s;
        QList<uint16_t> m;
        QList<uint8_t> u;
        for (int j = 0; j < in.questions; ++j) {
            s.append(a[j] == key[j] ? full : 0);
            m.append(maskOf(a[j]));
            u.append(0);
        }
        in.addCandidate(s, m, u);
    }
    return in;
}

// Worked out by hand (and checked with Python's statistics module): ten candidates, five
// questions of 2 points.
TEST(ItemAnalysis, HandWorkedTable)
{
    // Two candidates tie at 8 for the last place in the upper group and three at 4 for the lower
    // group. Ties keep input order, so the groups are candidates 1 to 3 and 8 to 10; taking
    // candidate 4 in place of 3 would turn D of question 5 from 1/3 into 2/3.
    const QList<QByteArray> answers{"ABCDA", "ABCDA", "ABCDB", "ABCAA", "ABDDB",
                                    "ACCAB", "ABAAB", "AC.BB", "ADABA", "ACBAB"};
    const PaperResult r = reports::analyseItems(singleChoice("ABCDA", answers, 2));
    ASSERT_EQ(r.items.size(), 5);
    EXPECT_EQ(r.candidates, 10);
    // 27 % of ten candidates is 2.7, rounded to 3.
    EXPECT_EQ(r.groupSize, 3);
    EXPECT_NEAR(r.mean, 5.8, 1e-9);
    // The squared totals add up to 420, so the variance is 420 / 10 - 5.8 * 5.8 = 8.36, divided by
    // n and not by n - 1.
    EXPECT_NEAR(r.sd, 2.891366, 1e-6);
    ASSERT_TRUE(r.reliability);
    EXPECT_TRUE(r.kr20);
    // The question variances are 0, 0.96, 1, 0.96 and 0.96, together 3.88, which gives 5 / 4 * (1
    // - 3.88 / 8.36). The sem is then sd * sqrt(1 - reliability).
    EXPECT_NEAR(*r.reliability, 0.669856, 1e-6);
    EXPECT_NEAR(*r.sem, 1.661325, 1e-6);

    struct Expect {
        double p;
        double d;   // NAN: not defined
        double rpb; // NAN: not defined
        QStringList reasons;
    };
    const QList<Expect> expected{
        {1.0, NAN, NAN, {"B无人选", "C无人选", "D无人选"}},
        {0.6, 1.0, 0.593816, {"A无人选"}},
        {0.5, 1.0, 0.538816, {}},
        {0.4, 1.0, 0.547723, {"C无人选"}},
        {0.4, 1.0 / 3, 0.339032, {"C无人选", "D无人选"}},
    };
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j + 1);
        const reports::ItemResult &item = r.items[j];
        EXPECT_NEAR(item.p, expected[j].p, 1e-9);
        // The value must be missing exactly where the table says NAN. Everybody got question 1
        // right, so its scores have no spread and neither figure exists, yet its unchosen options
        // still flag it.
        EXPECT_EQ(bool(item.d), !std::isnan(expected[j].d));
        if (item.d) {
            EXPECT_NEAR(*item.d, expected[j].d, 1e-9);
        }
        EXPECT_EQ(bool(item.rpb), !std::isnan(expected[j].rpb));
        if (item.rpb) {
            EXPECT_NEAR(*item.rpb, expected[j].rpb, 1e-6);
        }
        EXPECT_EQ(item.reasons, expected[j].reasons);
        EXPECT_EQ(item.flagged, !expected[j].reasons.isEmpty());
    }
    // Shares of the options of question 4: A 40 %, B 20 %, C none, D (the key) 40 %.
    const auto &q4 = r.items[3].options;
    ASSERT_EQ(q4.size(), 4);
    EXPECT_NEAR(q4[0].share, 0.4, 1e-9);
    EXPECT_NEAR(q4[1].share, 0.2, 1e-9);
    EXPECT_EQ(q4[2].share, 0);
    EXPECT_TRUE(q4[3].inKey);
    EXPECT_NEAR(r.items[2].blankShare, 0.1, 1e-9);
    // Totals 10, 10, 8, 8, 6, 4, 4, 2, 4, 2 in bins of one point.
    EXPECT_EQ(r.histogram.value(10), 2);
    EXPECT_EQ(r.histogram.value(4), 3);
    EXPECT_EQ(std::accumulate(r.histogram.begin(), r.histogram.end(), 0), 10);
}

// The first three candidates total 2 and the others 1. The upper three all miss question 2 and the
// last three all get it, so D is (0 - 3) / 3 = -1. Those who got it right scored nothing
// elsewhere, which pulls the correlation down to about -0.92.
TEST(ItemAnalysis, FlagsNegativeDiscriminationAndAStrongDistractor)
{
    // The three best candidates all pick B on question 2, whose key is A: the weak ones get it.
    const QList<QByteArray> answers{"ABA", "ABA", "ABA", "ADC", "CCA", "BAC", "CAD", "BAC", "DAB", "BAD"};
    ItemInput in = singleChoice("AAA", answers, 1);
    const PaperResult r = reports::analyseItems(in);
    const reports::ItemResult &q2 = r.items[1];
    ASSERT_TRUE(q2.d);
    EXPECT_LT(*q2.d, 0);
    ASSERT_TRUE(q2.rpb);
    EXPECT_LT(*q2.rpb, 0);
    EXPECT_TRUE(q2.reasons.contains("区分度低"));
    EXPECT_TRUE(q2.reasons.contains("相关为负"));
    EXPECT_TRUE(q2.reasons.contains("B高分组多选"));
}

// Question 1 earns 0, 2 or 4, so the reliability is alpha: question variances of 2.24, 0.96 and 0
// against 5.44 for the totals give about 0.62. Question 3 earns nobody a point: p is a real 0,
// while D and the correlation are missing.
TEST(ItemAnalysis, PartialScoresGiveAlphaAndNobodyRightGivesNoDiscrimination)
{
    ItemInput in;
    in.paper = "AB";
    in.questions = 3;
    in.fullScore = {4, 2, 2};
    in.key = {"ABC", "A", "B"};
    in.options = {"ABCD", "ABCD", "ABCD"};
    const QList<QList<double>> rows{{4, 2, 0}, {2, 2, 0}, {2, 0, 0}, {0, 0, 0}, {4, 2, 0}};
    for (const auto &row : rows)
        in.addCandidate(row, {0x7, 0x1, 0x1}, {0, 0, 0});
    const PaperResult r = reports::analyseItems(in);
    EXPECT_FALSE(r.kr20);
    ASSERT_TRUE(r.reliability);
    EXPECT_FALSE(r.items[2].d);
    EXPECT_FALSE(r.items[2].rpb);
    EXPECT_EQ(r.items[2].p, 0);
}

// One candidate leaves the totals without variance, so reliability has nothing to divide by. With
// no candidates the mean is reported as 0 instead of 0 / 0.
TEST(ItemAnalysis, EmptyAndSingleCandidate)
{
    ItemInput in = singleChoice("AB", {"AB"}, 1);
    const PaperResult r = reports::analyseItems(in);
    EXPECT_EQ(r.candidates, 1);
    EXPECT_FALSE(r.reliability);
    EXPECT_FALSE(r.items[0].d);
    const PaperResult none = reports::analyseItems(singleChoice("AB", {}, 1));
    EXPECT_EQ(none.candidates, 0);
    EXPECT_EQ(none.mean, 0);
}

// The figures of 2,000 random candidates against the textbook formulas written out plainly.
TEST(ItemAnalysis, RandomTableAgainstPlainFormulas)
{
    // The fixed seed gives the same table on each run, so a failure can be repeated.
    QRandomGenerator rng(20270101);
    const int n = 2000, k = 30;
    ItemInput in;
    in.paper = "A";
    in.questions = k;
    for (int j = 0; j < k; ++j) {
        in.fullScore.append(j % 3 == 0 ? 3 : 2);
        in.key.append(QByteArray(1, char('A' + j % 4)));
        in.options.append("ABCD");
    }
    std::vector<std::vector<double>> x(n, std::vector<double>(k));
    for (int i = 0; i < n; ++i) {
        const double ability = rng.generateDouble();
        QList<double> s;
        QList<uint16_t> m;
        QList<uint8_t> u;
        for (int j = 0; j < k; ++j) {
            // The chance runs from 0.2 at ability 0 to nearly 0.89 for the ablest on the last
            // question.
            const bool right = rng.generateDouble() < 0.2 + 0.7 * ability * (0.5 + j / double(2 * k));
            // A candidate who does not know the answer guesses among four letters and may hit the
            // key. The score therefore goes by the letter, which keeps scores and masks in
            // agreement.
            const char letter = right ? in.key[j][0] : char('A' + rng.bounded(4));
            x[i][j] = letter == in.key[j][0] ? in.fullScore[j] : 0;
            s.append(x[i][j]);
            m.append(maskOf(letter));
            u.append(0);
        }
        in.addCandidate(s, m, u);
    }
    const PaperResult r = reports::analyseItems(in);

    std::vector<double> total(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < k; ++j)
            total[i] += x[i][j];
    auto meanOf = [](const std::vector<double> &v) {
        double s = 0;
        for (double e : v)
            s += e;
        return s / v.size();
    };
    // Divides by n: with n - 1 the sd would be about 1.00025 times as large, far outside the
    // tolerance of 1e-9.
    auto pvar = [&](const std::vector<double> &v) {
        const double m = meanOf(v);
        double s = 0;
        for (double e : v)
            s += (e - m) * (e - m);
        return s / v.size();
    };
    EXPECT_NEAR(r.mean, meanOf(total), 1e-9);
    EXPECT_NEAR(r.sd, std::sqrt(pvar(total)), 1e-9);

    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // The sort has to be stable: candidates with equal totals at the edge of a group are picked by
    // input order, and another order could change D.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return total[a] > total[b]; });
    const int g = int(std::lround(0.27 * n));
    double itemVars = 0;
    for (int j = 0; j < k; ++j) {
        std::vector<double> col(n), rest(n);
        for (int i = 0; i < n; ++i) {
            col[i] = x[i][j];
            // The question's own score is taken out of the total, or it would be correlated partly
            // with itself and come out too high.
            rest[i] = total[i] - x[i][j];
        }
        itemVars += pvar(col);
        const double mx = meanOf(col), mr = meanOf(rest);
        double cov = 0;
        for (int i = 0; i < n; ++i)
            cov += (col[i] - mx) * (rest[i] - mr);
        cov /= n;
        const double rpb = cov / std::sqrt(pvar(col) * pvar(rest));
        double up = 0, low = 0;
        for (int t = 0; t < g; ++t) {
            up += col[order[t]];
            low += col[order[n - 1 - t]];
        }
        SCOPED_TRACE(j + 1);
        EXPECT_NEAR(r.items[j].p, mx / in.fullScore[j], 1e-9);
        ASSERT_TRUE(r.items[j].d);
        EXPECT_NEAR(*r.items[j].d, (up - low) / g / in.fullScore[j], 1e-9);
        ASSERT_TRUE(r.items[j].rpb);
        EXPECT_NEAR(*r.items[j].rpb, rpb, 1e-7);
    }
    ASSERT_TRUE(r.reliability);
    EXPECT_FALSE(r.kr20); // questions of 2 and 3 points
    EXPECT_NEAR(*r.reliability, double(k) / (k - 1) * (1 - itemVars / pvar(total)), 1e-7);
}

} // namespace
