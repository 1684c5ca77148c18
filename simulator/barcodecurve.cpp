// Renders a Code 128-C barcode into the brightness curve the reader samples while a card passes:
// bars are dark, spaces bright, the optics blur the edges and the sensor adds noise.
#include "omrlink/omrtables.h"
#include "simulator/readerdevice.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace sim {

namespace {

constexpr double kBright = 112.0; // byte values; the host doubles them
constexpr double kDark = 14.0;
constexpr int kMaxSamples = 1000;
constexpr int kQuietModules = 10;
constexpr int kOffsetP = 40; // the reader's own sample counter does not start at 0

struct Bar {
    double from, to; // sample positions
};

double phi(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

} // namespace

BarcodeCurve renderBarcode(const PrintedBarcode &printed)
{
    BarcodeCurve c;
    const QByteArray &dg = printed.digits;
    std::vector<int> symbols = omr::code128CSymbols(dg.constData(), int(dg.size()));
    if (printed.badCheck && symbols.size() >= 3) {
        int &check = symbols[symbols.size() - 2];
        check = (check + 1) % 103;
    }
    const int n = int(symbols.size()) - 2; // data symbols and the check symbol
    const int modules = 11 * (n + 1) + 13;
    // A little under 8 samples a module; long codes get narrower modules to fit the buffer.
    const double w = std::min(7.7, double(kMaxSamples - 8) / double(modules + 2 * kQuietModules));
    const double left = kQuietModules * w;

    // The card does not pass at an even speed: module u lands at u + warp * u * (U - u) / U,
    // which keeps both ends in place and stretches or squeezes the middle.
    const double total = modules;
    auto at = [&](double u) { return left + w * (u + printed.warp * u * (total - u) / total); };
    std::vector<Bar> bars;
    int u = 0;
    for (int v : symbols) {
        auto widths = omr::code128Widths(v);
        for (size_t e = 0; e < widths.size(); ++e) {
            if (e % 2 == 0)
                bars.push_back({at(u - printed.gain / 2), at(u + widths[e] + printed.gain / 2)});
            u += widths[e];
        }
    }
    const double right = at(u);
    const int count = std::min(kMaxSamples, int(std::ceil(right + kQuietModules * w)));
    const int last = count - 1;

    const double sigma = std::max(0.0, printed.blur) * w;
    std::mt19937 rng(printed.seed);
    // The distribution needs a positive deviation; without noise it is never drawn from.
    std::normal_distribution<double> noise(0.0, printed.noise > 0 ? printed.noise : 1.0);
    std::vector<uint8_t> normal(count);
    for (int i = 0; i < count; ++i) {
        // Darkness over the sample's extent, averaged over a few points of it.
        double dark = 0;
        constexpr int kSub = 4;
        for (int s = 0; s < kSub; ++s) {
            double px = i + (s + 0.5) / kSub;
            for (const Bar &b : bars) {
                if (sigma > 1e-6) {
                    if (px < b.from - 6 * sigma || px > b.to + 6 * sigma)
                        continue;
                    dark += phi((px - b.from) / sigma) - phi((px - b.to) / sigma);
                } else if (px >= b.from && px < b.to) {
                    dark += 1;
                }
            }
        }
        dark /= kSub;
        double v = kBright - (kBright - kDark) * dark;
        if (printed.noise > 0)
            v += noise(rng);
        normal[i] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
    }

    // Centres of the first bar of the start symbol and of the last bar of the stop symbol.
    const int x0 = int(std::lround(at(1)));
    const int x1 = int(std::lround(at(u - 1)));
    c.flag = 1;
    c.direction = printed.direction == 2 ? 2 : 1;
    c.symbolCount = n;
    c.P = kOffsetP;
    c.Q = kOffsetP + last;
    if (c.direction == 1) {
        c.samples = normal;
        c.S = c.Q - x0;
        c.R = c.Q - x1;
    } else {
        // Fed the other way round: the host mirrors the curve and takes X0 = L - X1, X1 = L - X0.
        c.samples.assign(normal.rbegin(), normal.rend());
        c.S = c.P + x1;
        c.R = c.P + x0;
    }
    return c;
}

} // namespace sim
