// The rendered barcode curves against the host's own decoder: the simulator is only useful to the
// decoder's tests if its curves look like a reader's, neither too clean nor unreadable.
#include "omrlink/omrtm.h"
#include "simulator/readerdevice.h"

#include <gtest/gtest.h>
#include <random>

namespace {

omr::BarcodeResult decode(const sim::PrintedBarcode &printed)
{
    sim::BarcodeCurve c = sim::renderBarcode(printed);
    omr::CurveHeader h;
    h.flag = c.flag;
    h.direction = c.direction;
    h.p = c.P;
    h.q = c.Q;
    h.r = c.R;
    h.s = c.S;
    h.symbols = c.symbolCount;
    std::vector<int> samples;
    for (uint8_t v : c.samples)
        samples.push_back(2 * v);
    return omr::decodeCurve(h, samples);
}

QByteArray randomDigits(std::mt19937 &rng, int n)
{
    QByteArray d;
    for (int i = 0; i < n; ++i)
        d.append(char('0' + rng() % 10));
    return d;
}

} // namespace

TEST(CurvesDecode, EveryNoiselessCurveDecodes)
{
    std::mt19937 rng(7);
    for (int len : {2, 4, 8, 10, 14, 20}) {
        for (int dir : {1, 2}) {
            for (int k = 0; k < 10; ++k) {
                sim::PrintedBarcode s;
                s.digits = randomDigits(rng, len);
                s.direction = dir;
                s.noise = 0;
                s.blur = k % 3 == 0 ? 0.0 : (k % 3 == 1 ? 0.1 : 0.3); // sharp edges too
                auto r = decode(s);
                ASSERT_EQ(r.code, "OK") << s.digits.constData() << " dir " << dir;
                EXPECT_EQ(omr::barcodeDigits(r.values), s.digits);
            }
        }
    }
}

TEST(CurvesDecode, RealisticCurvesDecodeAndNeverToAWrongNumber)
{
    std::mt19937 rng(11);
    int good = 0;
    for (int i = 0; i < 100; ++i) {
        sim::PrintedBarcode s; // default blur, noise, print gain and feed warp
        s.digits = randomDigits(rng, 10);
        s.direction = 1 + i % 2;
        s.seed = uint32_t(i + 1);
        auto r = decode(s);
        if (r.code == "OK") {
            EXPECT_EQ(omr::barcodeDigits(r.values), s.digits) << i;
            ++good;
        }
    }
    EXPECT_GE(good, 99);
}

TEST(CurvesDecode, WrongCheckSymbolIsCaught)
{
    sim::PrintedBarcode s;
    s.digits = "1234";
    s.noise = 0;
    s.badCheck = true;
    auto r = decode(s);
    EXPECT_EQ(r.code, "03");
    EXPECT_EQ(omr::barcodeDigits(r.values), "1234");
}
