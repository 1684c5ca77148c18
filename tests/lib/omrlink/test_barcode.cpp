// Barcode decoding of rendered curves: exact and blurred widths, wrong check symbols, unknown
// patterns, mirrored curves and a noisy batch where no card may decode to a wrong number.
#include "omrlink/omrtables.h"
#include "omrlink/omrtm.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

struct Curve {
    omr::CurveHeader header;
    // Each value is therefore even, from 0 to 254.
    std::vector<int> samples; // doubled, as the host keeps them
};

// Renders element widths (bar first) with quiet zones into samples: spm samples per module,
// Gaussian blur of sigma modules, additive noise. Bars are dark (low values).
Curve render(const std::vector<int> &widths, int symbols, double spm, double sigma, double noise,
             uint32_t seed = 1, bool mirrored = false)
{
    const int quiet = 10;
    // Bars are kept as start and end in modules. An even index is a bar because the symbols before
    // the stop have six elements each, so each new symbol starts with a bar again.
    std::vector<std::pair<double, double>> bars;
    double x = quiet;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i % 2 == 0)
            bars.push_back({x, x + widths[i]});
        x += widths[i];
    }
    const double total = x + quiet;
    const int count = int(std::ceil(total * spm));
    std::mt19937 rng(seed);
    // normal_distribution needs a deviation above zero, so a noise of 0 gets 1.0 here; gauss is
    // then never drawn from.
    std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
    const double bright = 110, dark = 15;
    Curve c;
    c.samples.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const double pos = (i + 0.5) / spm;
        double darkness = 0;
        // Blurring is linear, so each bar adds its own share: the Gaussian integrated over the
        // bar, as half the difference of two erf values. Deep inside a wide bar that is nearly 1,
        // far outside nearly 0. A sigma of 0 takes the hard-edged branch, which also avoids
        // dividing by zero.
        for (auto [b0, b1] : bars) {
            if (sigma <= 0)
                darkness += (pos >= b0 && pos < b1) ? 1.0 : 0.0;
            else
                darkness += 0.5 * (std::erf((b1 - pos) / (sigma * std::sqrt(2.0))) -
                                   std::erf((b0 - pos) / (sigma * std::sqrt(2.0))));
        }
        double v = bright - (bright - dark) * darkness + (noise > 0 ? gauss(rng) : 0.0);
        c.samples[size_t(i)] = 2 * int(std::clamp(std::lround(v), 0L, 127L));
    }
    const int last = count - 1;
    // Centres of the first and last bar, each two modules wide, as sample indexes. For 1234 at 6
    // samples per module the total is 77 modules: x0 is 11 * 6 - 0.5 = 65.5, rounded to 66, and x1
    // is 66 * 6 - 0.5 = 395.5, rounded to 396.
    int x0 = int(std::lround((quiet + 1.0) * spm - 0.5));
    int x1 = int(std::lround((total - quiet - 1.0) * spm - 0.5));
    if (mirrored) {
        std::reverse(c.samples.begin(), c.samples.end());
        const int o0 = x0;
        x0 = last - x1;
        x1 = last - o0;
    }
    c.header.flag = 1;
    c.header.direction = mirrored ? 2 : 1;
    // Positions count down from q: sample i lies at q - i and the last one at p. The conditionals
    // below undo the swap made for mirroring, so r and s are the same for both directions; only
    // direction and the sample order differ.
    c.header.p = 40;
    c.header.q = 40 + last;
    // The header names the centres as seen in the curve as it arrives (before mirroring).
    c.header.s = c.header.q - (mirrored ? last - x1 : x0);
    c.header.r = c.header.q - (mirrored ? last - x0 : x1);
    c.header.symbols = symbols;
    return c;
}

// The stop symbol must come last, since its seven widths would turn bars into spaces for whatever
// followed.
std::vector<int> widthsOf(const std::vector<int> &symbols)
{
    std::vector<int> w;
    for (int v : symbols)
        for (auto x : omr::code128Widths(v))
            w.push_back(x);
    return w;
}

Curve renderDigits(const QByteArray &digits, double spm, double sigma, double noise, uint32_t seed = 1,
                   bool mirrored = false)
{
    const std::vector<int> sym = omr::code128CSymbols(digits.constData(), int(digits.size()));
    // The symbol count leaves out start and stop but includes the check symbol: 1234 makes five
    // symbols and a count of 3.
    return render(widthsOf(sym), int(sym.size()) - 2, spm, sigma, noise, seed, mirrored);
}

QByteArray randomDigits(std::mt19937 &rng, int pairs)
{
    QByteArray d;
    for (int i = 0; i < 2 * pairs; ++i)
        d.append(char('0' + rng() % 10));
    return d;
}

} // namespace

TEST(BarcodeDecode, DataAndCheckSymbolsGiveOkAndDigits)
{
    Curve c = renderDigits("1234", 6.0, 0.3, 0);
    const omr::BarcodeResult r = omr::decodeCurve(c.header, c.samples);
    EXPECT_EQ(r.code, QByteArray("OK"));
    // The check value is returned as well: (105 + 1 * 12 + 2 * 34) % 103 = 185 % 103 = 82.
    // barcodeDigits leaves it out.
    EXPECT_EQ(r.values, (std::vector<int>{12, 34, 82}));
    EXPECT_EQ(omr::barcodeDigits(r.values), QByteArray("1234"));
}

TEST(BarcodeDecode, EveryCleanCurveDecodes)
{
    std::mt19937 rng(7);
    int checked = 0;
    for (double spm : {4.0, 5.5, 7.7, 8.3}) {
        for (double sigma : {0.0, 0.2, 0.35}) {
            for (int k = 0; k < 25; ++k) {
                // 2 to 10 pairs, so 4 to 20 digits. Each number is rendered in both directions.
                const QByteArray digits = randomDigits(rng, 2 + int(rng() % 9));
                for (bool mirrored : {false, true}) {
                    Curve c = renderDigits(digits, spm, sigma, 0, 1, mirrored);
                    const omr::BarcodeResult r = omr::decodeCurve(c.header, c.samples);
                    ASSERT_EQ(r.code, QByteArray("OK")) << digits.constData() << " spm " << spm << " sigma "
                                                        << sigma << " mirrored " << mirrored;
                    EXPECT_EQ(omr::barcodeDigits(r.values), digits);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(BarcodeDecode, FaultsGiveCode03)
{
    // Wrong check symbol: the values are still there.
    std::vector<int> sym = omr::code128CSymbols("1234", 4);
    // The modulus keeps the altered value between 0 and 102, so it is still a real symbol and only
    // the sum is wrong.
    sym[3] = (sym[3] + 1) % 103;
    Curve bad = render(widthsOf(sym), 3, 6.0, 0.3, 0);
    omr::BarcodeResult r = omr::decodeCurve(bad.header, bad.samples);
    EXPECT_EQ(r.code, QByteArray("03"));
    EXPECT_EQ(r.values, (std::vector<int>{12, 34, 83}));

    // A pattern of 11 modules that is no symbol: recorded as 1000.
    std::vector<int> unknown;
    for (int a = 1; a <= 4 && unknown.empty(); ++a)
        for (int b = 1; b <= 4 && unknown.empty(); ++b)
            for (int c = 1; c <= 4 && unknown.empty(); ++c)
                for (int d = 1; d <= 4 && unknown.empty(); ++d)
                    for (int e = 1; e <= 4 && unknown.empty(); ++e) {
                        // The sixth width is what remains of 11 modules, from 6 down to -9, so its
                        // range is checked before code128Key sees it.
                        const int f = 11 - a - b - c - d - e;
                        const int w[6] = {a, b, c, d, e, f};
                        if (f >= 1 && f <= 4 && omr::code128ValueOfKey(omr::code128Key(w)) < 0)
                            unknown = {a, b, c, d, e, f};
                    }
    ASSERT_FALSE(unknown.empty());
    // The unknown pattern takes the place of 12. Being 11 modules wide, it leaves the later
    // symbols where they belong, so 34 must still be read.
    std::vector<int> widths = widthsOf({105});
    widths.insert(widths.end(), unknown.begin(), unknown.end());
    for (int v : {34, 82, 106})
        for (auto x : omr::code128Widths(v))
            widths.push_back(x);
    Curve u = render(widths, 3, 6.0, 0.3, 0);
    r = omr::decodeCurve(u.header, u.samples);
    EXPECT_EQ(r.code, QByteArray("03"));
    ASSERT_EQ(r.values.size(), 3u);
    EXPECT_EQ(r.values[0], 1000);
    EXPECT_EQ(r.values[1], 34);
    // 1000 gets no special treatment: it splits into tens 100 and units 0, which makes the first
    // byte '0' + 100, not a digit.
    EXPECT_EQ(omr::barcodeDigits(r.values), QByteArray() + char('0' + 100) + '0' + "34");
}

TEST(BarcodeDecode, BrokenGeometryFailsCleanly)
{
    Curve c = renderDigits("5566", 6.0, 0.3, 0);
    // The curve really holds 3 symbols. Counts up to 200 still give that many values with code 03;
    // 255 is over the limit and gives none.
    for (int symbols : {0, 1, 50, 255}) {
        omr::CurveHeader h = c.header;
        h.symbols = symbols;
        const omr::BarcodeResult r = omr::decodeCurve(h, c.samples);
        EXPECT_EQ(r.code, QByteArray("03")) << symbols;
        EXPECT_EQ(r.values.size(), size_t(symbols <= 200 ? symbols : 0)) << symbols;
    }
    omr::CurveHeader h = c.header;
    h.r = h.q + 50; // X1 before the curve's start
    EXPECT_EQ(omr::decodeCurve(h, c.samples).code, QByteArray("03"));
    EXPECT_EQ(omr::decodeCurve(c.header, {}).code, QByteArray("03"));
}

TEST(BarcodeDecode, NoisyBatchNeverDecodesWrong)
{
    std::mt19937 rng(11);
    int ok = 0, wrong = 0;
    const int cards = 100;
    for (int k = 0; k < cards; ++k) {
        const QByteArray digits = randomDigits(rng, 5);
        // Optics of a third of a module and noise of 2.5% of the contrast, modules of 4.5 to 8 samples.
        const double spm = 4.5 + (rng() % 100) / 28.0;
        // Seed k + 1 gives each card its own noise, and odd cards are mirrored.
        Curve c = renderDigits(digits, spm, 0.35, 2.5, uint32_t(k + 1), k % 2 == 1);
        const omr::BarcodeResult r = omr::decodeCurve(c.header, c.samples);
        // Refusing a card is tolerated once in the hundred; an OK with other digits is not
        // tolerated at all.
        if (r.code == "OK") {
            ++ok;
            wrong += omr::barcodeDigits(r.values) != digits;
        }
    }
    EXPECT_GE(ok, 99);
    EXPECT_EQ(wrong, 0);
}
