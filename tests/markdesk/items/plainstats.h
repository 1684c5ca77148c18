// The item statistics written out plainly from their textbook definitions (two passes, means
// first, then deviations), for the tests to hold the analysis against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

namespace plainstats {

// Computes reference statistics for a test paper from a score table and a table of option marks.
// compute() first totals each candidate, ranks them and marks an upper and a lower group, then
// works through the questions one by one, and last derives the figures for the whole paper from
// the variances gathered on the way. Values that are undefined for the data, such as a correlation
// with a constant column, stay empty instead of becoming zero. An Option counts who chose it in
// each group.
struct Option {
    int upper = 0, middle = 0, lower = 0;
    std::optional<double> rpb;
};

// p is the mean score as a share of the full score. The optional values stay empty where the data
// cannot define them.
struct Item {
    double p = 0;
    std::optional<double> d, rpb, alphaIfDeleted;
    std::vector<Option> options; // bits 0..14, then no mark last
};

// group is the size of the upper group and equally of the lower one, not of both together.
struct Paper {
    double mean = 0, sd = 0, median = 0, lowest = 0, highest = 0, meanP = 0;
    std::optional<double> alpha, meanD;
    int group = 0;
    std::vector<Item> items;
};

inline double mean(const std::vector<double> &v)
{
    double s = 0;
    for (double e : v)
        s += e;
    return v.empty() ? 0 : s / double(v.size());
}

// Population variance: it divides by n and not n - 1, as does the covariance in pearson(), so the
// divisors cancel there.
inline double pvar(const std::vector<double> &v)
{
    const double m = mean(v);
    double s = 0;
    for (double e : v)
        s += (e - m) * (e - m);
    return v.empty() ? 0 : s / double(v.size());
}

// Both lists must have the same length. A list without spread has no correlation, so the result is
// then empty; this also covers empty lists, whose variance is 0.
inline std::optional<double> pearson(const std::vector<double> &a, const std::vector<double> &b)
{
    const double ma = mean(a), mb = mean(b);
    double c = 0;
    for (size_t i = 0; i < a.size(); ++i)
        c += (a[i] - ma) * (b[i] - mb);
    c /= double(a.size());
    const double va = pvar(a), vb = pvar(b);
    if (va < 1e-12 || vb < 1e-12)
        return std::nullopt;
    return c / std::sqrt(va * vb);
}

// x[candidate][question] scores, marks[candidate][question] option bits (0 no mark),
// full[question] full scores; options: how many option letters each question offers.
inline Paper compute(const std::vector<std::vector<double>> &x, const std::vector<std::vector<uint16_t>> &marks,
                     const std::vector<double> &full, int options)
{
    Paper out;
    const size_t n = x.size(), k = full.size();
    std::vector<double> total(n, 0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < k; ++j)
            total[i] += x[i][j];
    out.mean = mean(total);
    out.sd = std::sqrt(pvar(total));
    std::vector<double> sortedTotals = total;
    std::sort(sortedTotals.begin(), sortedTotals.end());
    if (n) {
        out.lowest = sortedTotals.front();
        out.highest = sortedTotals.back();
        // For an even count the two middle totals are averaged: 3, 5, 6, 9 gives 5.5.
        out.median = n % 2 ? sortedTotals[n / 2] : (sortedTotals[n / 2 - 1] + sortedTotals[n / 2]) / 2;
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    // Highest total first. The sort is stable, so candidates with equal totals keep their input
    // order and the groups are the same on every run.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return total[a] > total[b]; });
    // 27 percent of the candidates, rounded, and at least one: 10 give 3, 2 give 1. A single
    // candidate gives 0, as the groups would overlap.
    const int g = n >= 2 ? std::max(1, int(std::lround(0.27 * double(n)))) : 0;
    out.group = g;
    std::vector<int> group(n, 0);
    for (int r = 0; r < g; ++r) {
        group[order[r]] = 1;
        group[order[n - 1 - r]] = 2;
    }
    double itemVars = 0;
    std::vector<double> vars(k), restVars(k);
    for (size_t j = 0; j < k; ++j) {
        std::vector<double> col(n), rest(n);
        for (size_t i = 0; i < n; ++i) {
            col[i] = x[i][j];
            // The total without this question, so that the question is not correlated with itself.
            rest[i] = total[i] - x[i][j];
        }
        vars[j] = pvar(col);
        restVars[j] = pvar(rest);
        itemVars += vars[j];
        Item item;
        // Every full score must be above zero, since it is the divisor here and for d.
        item.p = mean(col) / full[j];
        int right = 0;
        for (double v : col)
            right += v >= full[j] - 1e-9;
        // If nobody or everybody reached the full score, the question separates no one, and d and
        // rpb stay empty.
        if (right != 0 && size_t(right) != n && g > 0) {
            double up = 0, low = 0;
            for (int t = 0; t < g; ++t) {
                up += col[order[t]];
                low += col[order[n - 1 - t]];
            }
            // With groups of 3, a full score of 2 and sums of 6 and 2, this is (6 - 2) / 3 / 2,
            // about 0.67.
            item.d = (up - low) / g / full[j];
            item.rpb = pearson(col, rest);
        }
        // One round more than there are letters: with 4 options, o = 4 stands for no mark. A
        // candidate with several marks counts under each of them.
        for (int o = 0; o <= options; ++o) {
            Option opt;
            std::vector<double> chose(n);
            for (size_t i = 0; i < n; ++i) {
                const uint16_t m = marks[i][j];
                const bool c = o == options ? m == 0 : (m >> o) & 1;
                chose[i] = c;
                if (c)
                    (group[i] == 1 ? opt.upper : group[i] == 2 ? opt.lower : opt.middle)++;
            }
            opt.rpb = pearson(chose, rest);
            item.options.push_back(opt);
        }
        out.items.push_back(item);
    }
    std::vector<double> ps, ds;
    for (const Item &item : out.items) {
        ps.push_back(item.p);
        // Questions without d are left out of the mean and not counted as 0.
        if (item.d)
            ds.push_back(*item.d);
    }
    out.meanP = mean(ps);
    if (!ds.empty())
        out.meanD = mean(ds);
    const double vt = pvar(total);
    // With k = 2, item variances summing to 0.5 and a total variance of 0.8, alpha is 2 * (1 -
    // 0.625) = 0.75.
    if (k >= 2 && vt > 1e-12)
        out.alpha = double(k) / double(k - 1) * (1 - itemVars / vt);
    // Without question j there are k - 1 left, and the factor divides by k - 2, so at least 3
    // questions are needed.
    for (size_t j = 0; j < k && k >= 3; ++j)
        if (restVars[j] > 1e-12)
            out.items[j].alphaIfDeleted = double(k - 1) / double(k - 2) * (1 - (itemVars - vars[j]) / restVars[j]);
    return out;
}

} // namespace plainstats
