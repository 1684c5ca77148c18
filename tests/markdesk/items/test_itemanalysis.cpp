// Item analysis statistics: a table worked by hand, and a large random table against the
// definitions written out plainly.
#include "items/itemanalysis.h"
#include "plainstats.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <numeric>

using items::ItemInput;
using items::PaperResult;

namespace {

// A is bit 0, so D gives 0x8 and O, the last letter accepted, gives bit 14. Other characters give
// an empty mask, which is how '.' becomes no mark.
uint16_t maskOf(char letter) { return letter >= 'A' && letter <= 'O' ? uint16_t(1u << (letter - 'A')) : 0; }

// Single-choice answers, one letter per question ("." none), each question worth `full`.
ItemInput singleChoice(const QByteArray &key, const QList<QByteArray> &answers, double full)
{
    ItemInput in;
    in.paper = "A";
    in.questions = int(key.size());
    for (char c : key) {
        in.fullScore.append(full);
        in.key.append(QByteArray(1, c));
        in.options.append("ABCD");
    }
    // Score and mark come from the same letter, so they agree: with key B and 2 points, an answer
    // B gives score 2 and mask 0x2. An answer string needs at least as many characters as the key,
    // since a[j] is read for each question.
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
    const QList<QByteArray> answers{"ABCDA", "ABCDA", "ABCDB", "ABCAA", "ABDDB",
                                    "ACCAB", "ABAAB", "AC.BB", "ADABA", "ACBAB"};
    const PaperResult r = items::analyseItems(singleChoice("ABCDA", answers, 2));
    ASSERT_EQ(r.items.size(), 5);
    EXPECT_EQ(r.candidates, 10);
    // 27 % of ten candidates is 2.7, rounded to 3.
    EXPECT_EQ(r.groupSize, 3);
    EXPECT_NEAR(r.mean, 5.8, 1e-9);
    // The totals sum to 58 and their squares to 420, so the variance is 42 - 5.8² = 8.36. It
    // divides by n, not by n - 1.
    EXPECT_NEAR(r.sd, 2.891366, 1e-6);
    ASSERT_TRUE(r.reliability);
    EXPECT_TRUE(r.kr20);
    // The item variances are 0, 0.96, 1, 0.96 and 0.96, together 3.88, so the reliability is 5/4 *
    // (1 - 3.88/8.36). The standard error below is sd * sqrt(1 - reliability).
    EXPECT_NEAR(*r.reliability, 0.669856, 1e-6);
    EXPECT_NEAR(*r.sem, 1.661325, 1e-6);

    struct Expect {
        double p;
        double d;   // NAN: not defined
        double rpb; // NAN: not defined
        QStringList reasons;
    };
    // Question 1 was right for everybody, so it has no spread, and its D and correlation are
    // undefined rather than 0. Question 5 was right for two of the upper three and one of the
    // lower three, hence D = 1/3.
    const QList<Expect> expected{
        {1.0, NAN, NAN, {"B无人选", "C无人选", "D无人选", "删除后信度升高"}},
        {0.6, 1.0, 0.593816, {"A无人选"}},
        {0.5, 1.0, 0.538816, {"D项相关为正"}},
        {0.4, 1.0, 0.547723, {"C无人选"}},
        {0.4, 1.0 / 3, 0.339032, {"C无人选", "D无人选"}},
    };
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j + 1);
        const items::ItemResult &item = r.items[j];
        EXPECT_NEAR(item.p, expected[j].p, 1e-9);
        // Presence is compared first and the value read only where there is one, so a missing
        // figure fails the test instead of dereferencing an empty optional.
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
    // Marks 0 to 10 take eleven bins, the empty ones included.
    EXPECT_EQ(r.histogram.size(), 11);
    EXPECT_EQ(std::accumulate(r.histogram.begin(), r.histogram.end(), 0), 10);

    // The paper: median of 2 2 4 4 4 6 8 8 10 10, groups of 3, 4 and 3.
    EXPECT_EQ(r.median, 5);
    EXPECT_EQ(r.lowest, 2);
    EXPECT_EQ(r.highest, 10);
    EXPECT_EQ(r.middleSize, 4);
    EXPECT_NEAR(r.meanP, 0.58, 1e-9);
    ASSERT_TRUE(r.meanD);
    // Question 1 has no D and is left out of the divisor as well as the sum: (1 + 1 + 1 + 1/3) /
    // 4.
    EXPECT_NEAR(*r.meanD, (3 + 1.0 / 3) / 4, 1e-9);

    // Alpha without each question: only question 1 (right for all) raises it.
    const double alphaDeleted[] = {0.714514, 0.528926, 0.559140, 0.554667, 0.662069};
    for (int j = 0; j < 5; ++j) {
        ASSERT_TRUE(r.items[j].alphaIfDeleted) << j + 1;
        EXPECT_NEAR(*r.items[j].alphaIfDeleted, alphaDeleted[j], 1e-6) << j + 1;
    }

    // The distractor table of question 3 (key C): upper = candidates 1-3, lower = 8-10.
    struct Row {
        char letter;
        int upper, middle, lower;
        double share, rpb; // NAN: not defined
    };
    // The correlations are with the marks on the other four questions, which average 4.8 with sd
    // 2.22711. Only candidate 5 chose D and has 6 there: (6 - 4.8) / 2.22711 * sqrt(0.1 / 0.9) =
    // 0.179605. That is positive for a wrong option, hence the reason expected of question 3
    // above. Candidates 3 and 4 tie on 8, and the earlier one goes into the upper group.
    const Row q3[] = {{'A', 0, 1, 1, 0.2, -0.179605}, {'B', 0, 0, 1, 0.1, -0.419079}, {'C', 3, 2, 0, 0.5, 0.538816},
                      {'D', 0, 1, 0, 0.1, 0.179605},  {'.', 0, 0, 1, 0.1, -0.419079}};
    QList<items::OptionRow> rows = r.items[2].options;
    // The unanswered row is kept apart from the options; appended as the fifth, it lines up with
    // '.' in q3.
    rows.append(r.items[2].blank);
    ASSERT_EQ(rows.size(), 5);
    for (int o = 0; o < 5; ++o) {
        SCOPED_TRACE(q3[o].letter);
        EXPECT_EQ(rows[o].letter, q3[o].letter);
        EXPECT_EQ(rows[o].inKey, q3[o].letter == 'C');
        EXPECT_EQ(rows[o].upper, q3[o].upper);
        EXPECT_EQ(rows[o].middle, q3[o].middle);
        EXPECT_EQ(rows[o].lower, q3[o].lower);
        EXPECT_NEAR(rows[o].share, q3[o].share, 1e-9);
        ASSERT_TRUE(rows[o].rpb);
        EXPECT_NEAR(*rows[o].rpb, q3[o].rpb, 1e-6);
    }
    // An option nobody chose, or everybody, has no correlation.
    EXPECT_FALSE(r.items[3].options[2].rpb);
    EXPECT_FALSE(r.items[0].options[0].rpb);
    EXPECT_EQ(r.items[0].options[0].count(), 10);
}

TEST(ItemAnalysis, DiscriminationBandsReadDAsPrinted)
{
    struct Case {
        std::optional<double> d;
        const char *band;
    };
    // The band follows D rounded to two decimals, so that it never contradicts the printed figure:
    // 0.395 reads 0.40 and is in the top band, 0.394 reads 0.39 and is not. The limits are 0.40,
    // 0.30 and 0.20.
    const Case cases[] = {{0.40, "很好"},  {0.395, "很好"},  {0.394, "良好"},  {0.30, "良好"}, {0.2999, "良好"},
                          {0.294, "尚可"}, {0.20, "尚可"}, {0.1949, "需修改"}, {-0.5, "需修改"}, {std::nullopt, "—"}};
    for (const Case &c : cases)
        EXPECT_EQ(items::bandOf(c.d), QString::fromUtf8(c.band)) << (c.d ? *c.d : -9);
}

TEST(ItemAnalysis, HistogramBinsAreEqualAndHoldTheFullMark)
{
    struct Case {
        double max;
        int count;
        double width;
        bool perPoint;
    };
    const Case cases[] = {{10, 11, 1, true}, {20, 21, 1, true}, {150, 15, 10, false}, {130, 13, 10, false},
                          {100, 10, 10, false}, {137, 10, 13.7, false}, {7.5, 15, 0.5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.max);
        const items::Bins b = items::binsFor(c.max);
        EXPECT_EQ(b.count, c.count);
        EXPECT_NEAR(b.width, c.width, 1e-9);
        EXPECT_EQ(b.perPoint, c.perPoint);
        // Bins are looked up in whole tenths of a point. A full mark of 150 is exactly 15 widths
        // of 10, which plain division would put in bin 15, one past the last.
        const int64_t top = std::llround(c.max * 10);
        EXPECT_EQ(b.binOf(top), b.count - 1);  // the full mark is in the last bin
        EXPECT_EQ(b.binOf(0), 0);
        // Every bin boundary starts a bin; a tenth below it is in the bin before.
        for (int k = 1; k < b.count && !b.perPoint; ++k) {
            // For a full mark of 137 the width is 13.7, so bin 1 starts at 137 tenths and 136
            // still belongs to bin 0.
            const int64_t edge = std::llround(b.from(k) * 10);
            EXPECT_EQ(b.binOf(edge), k);
            EXPECT_EQ(b.binOf(edge - 1), k - 1);
        }
    }
}

TEST(ItemAnalysis, FlagsNegativeDiscriminationAndAStrongDistractor)
{
    // The three best candidates all pick B on question 2, whose key is A: the weak ones get it.
    const QList<QByteArray> answers{"ABA", "ABA", "ABA", "ADC", "CCA", "BAC", "CAD", "BAC", "DAB", "BAD"};
    ItemInput in = singleChoice("AAA", answers, 1);
    // The three ABA papers score 2 and the other seven score 1. The upper three all miss question
    // 2 and the last three, BAC, DAB and BAD, all have it, so D is 0 - 1 = -1.
    const PaperResult r = items::analyseItems(in);
    const items::ItemResult &q2 = r.items[1];
    ASSERT_TRUE(q2.d);
    EXPECT_LT(*q2.d, 0);
    ASSERT_TRUE(q2.rpb);
    EXPECT_LT(*q2.rpb, 0);
    EXPECT_TRUE(q2.reasons.contains("区分度低"));
    EXPECT_TRUE(q2.reasons.contains("相关为负"));
    EXPECT_TRUE(q2.reasons.contains("B高分组多选"));
}

TEST(ItemAnalysis, PartialScoresGiveAlphaAndNobodyRightGivesNoDiscrimination)
{
    ItemInput in;
    in.paper = "AB";
    in.questions = 3;
    in.fullScore = {4, 2, 2};
    in.key = {"ABC", "A", "B"};
    in.options = {"ABCD", "ABCD", "ABCD"};
    // The totals are 6, 4, 2, 0 and 6, while the marks added below are the same for all five.
    // Alpha therefore exists only because the scores are taken as given and not worked out again
    // from the marks.
    const QList<QList<double>> rows{{4, 2, 0}, {2, 2, 0}, {2, 0, 0}, {0, 0, 0}, {4, 2, 0}};
    for (const auto &row : rows)
        in.addCandidate(row, {0x7, 0x1, 0x1}, {0, 0, 0});
    const PaperResult r = items::analyseItems(in);
    EXPECT_FALSE(r.kr20);
    ASSERT_TRUE(r.reliability);
    // Nobody scored on question 3, so it has no spread to discriminate with, but its p is still a
    // plain 0.
    EXPECT_FALSE(r.items[2].d);
    EXPECT_FALSE(r.items[2].rpb);
    EXPECT_EQ(r.items[2].p, 0);
}

TEST(ItemAnalysis, EmptyAndSingleCandidate)
{
    ItemInput in = singleChoice("AB", {"AB"}, 1);
    const PaperResult r = items::analyseItems(in);
    EXPECT_EQ(r.candidates, 1);
    // One candidate gives no variance to divide by.
    EXPECT_FALSE(r.reliability);
    EXPECT_FALSE(r.items[0].d);
    const PaperResult none = items::analyseItems(singleChoice("AB", {}, 1));
    EXPECT_EQ(none.candidates, 0);
    // With no candidates the mean is 0, not the NaN of 0 / 0.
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
        // One ability per candidate ties the answers together, so the correlations are not just
        // noise. At ability 0.5 the chance of knowing question 1 is 0.375 and that of question 30
        // about 0.54.
        const double ability = rng.generateDouble();
        QList<double> s;
        QList<uint16_t> m;
        QList<uint8_t> u;
        for (int j = 0; j < k; ++j) {
            const bool right = rng.generateDouble() < 0.2 + 0.7 * ability * (0.5 + j / double(2 * k));
            // A candidate who does not know the answer guesses among four letters and may hit the
            // key, so the score below goes by the letter and not by `right`.
            const char letter = right ? in.key[j][0] : char('A' + rng.bounded(4));
            x[i][j] = letter == in.key[j][0] ? in.fullScore[j] : 0;
            s.append(x[i][j]);
            m.append(maskOf(letter));
            u.append(0);
        }
        in.addCandidate(s, m, u);
    }
    const PaperResult r = items::analyseItems(in);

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
    // The stable sort leaves equal totals in candidate order; the groups must break ties this way
    // or D differs at their edges.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return total[a] > total[b]; });
    const int g = int(std::lround(0.27 * n));
    double itemVars = 0;
    for (int j = 0; j < k; ++j) {
        std::vector<double> col(n), rest(n);
        for (int i = 0; i < n; ++i) {
            col[i] = x[i][j];
            // The question's own marks are taken out of the total, as otherwise it would correlate
            // with itself.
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

    // The new figures against the plain definitions.
    std::vector<std::vector<uint16_t>> marks(n, std::vector<uint16_t>(k));
    // The input holds marks by question and then candidate; the plain formulas want them by
    // candidate and then question.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < k; ++j)
            marks[i][j] = in.marks[j][i];
    const plainstats::Paper plain = plainstats::compute(x, marks, std::vector<double>(in.fullScore.begin(), in.fullScore.end()), 4);
    EXPECT_NEAR(r.median, plain.median, 1e-9);
    EXPECT_NEAR(r.lowest, plain.lowest, 1e-9);
    EXPECT_NEAR(r.highest, plain.highest, 1e-9);
    EXPECT_NEAR(r.meanP, plain.meanP, 1e-9);
    ASSERT_TRUE(r.meanD && plain.meanD);
    EXPECT_NEAR(*r.meanD, *plain.meanD, 1e-9);
    for (int j = 0; j < k; ++j) {
        SCOPED_TRACE(j + 1);
        ASSERT_TRUE(r.items[j].alphaIfDeleted && plain.items[j].alphaIfDeleted);
        EXPECT_NEAR(*r.items[j].alphaIfDeleted, *plain.items[j].alphaIfDeleted, 1e-7);
        for (int o = 0; o < 4; ++o) {
            const items::OptionRow &mine = r.items[j].options[o];
            const plainstats::Option &want = plain.items[j].options[o];
            EXPECT_EQ(mine.upper, want.upper);
            EXPECT_EQ(mine.middle, want.middle);
            EXPECT_EQ(mine.lower, want.lower);
            ASSERT_EQ(bool(mine.rpb), bool(want.rpb));
            if (mine.rpb) {
                EXPECT_NEAR(*mine.rpb, *want.rpb, 1e-7);
            }
        }
    }
}

} // namespace
