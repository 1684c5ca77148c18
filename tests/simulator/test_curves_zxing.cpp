// The rendered barcode curves read by ZXing, a decoder that shares nothing with ours: the curve
// must carry the right Code 128 symbols (widths, order, check symbol) in either feed direction.
#include "simulator/readerdevice.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The curve as the host holds it (mirrored back for direction 2), drawn as a strip of grey rows.
std::string readWithZxing(const sim::PrintedBarcode &printed)
{
    const sim::BarcodeCurve c = sim::renderBarcode(printed);
    std::vector<uint8_t> s = c.samples;
    if (c.direction == 2)
        std::reverse(s.begin(), s.end());
    const int border = 20, width = int(s.size()) + 2 * border, height = 40;
    std::vector<uint8_t> image(size_t(width * height), 255);
    for (int y = 0; y < height; ++y)
        for (size_t x = 0; x < s.size(); ++x)
            image[size_t(y * width + border) + x] = uint8_t(std::min(255, 2 * s[x]));
    ZXing::ImageView view(image.data(), width, height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Code128);
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    return r.isValid() ? r.text() : std::string("<none>");
}

} // namespace

TEST(CurvesZxing, RenderedCurvesCarryTheirDigitsAndBadChecksAreRefused)
{
    std::mt19937 rng(5);
    for (int len : {2, 8, 16, 24}) {
        for (int dir : {1, 2}) {
            for (bool bad : {false, true}) {
                sim::PrintedBarcode printed; // default blur, noise, print gain and warp
                for (int i = 0; i < len; ++i)
                    printed.digits.append(char('0' + rng() % 10));
                printed.direction = dir;
                printed.badCheck = bad;
                printed.seed = rng();
                const std::string want = bad ? "<none>" : printed.digits.toStdString();
                EXPECT_EQ(readWithZxing(printed), want) << printed.digits.constData() << " dir " << dir;
            }
        }
    }
}
