// Hostile input for the decoders and the format compiler: random curves and headers, random
// field tables and raw text, random format lines. Nothing may crash or read out of bounds
// (this program also runs under AddressSanitizer).
#include "omrlink/omrtm.h"
#include "omrlink/omrtool.h"

#include <gtest/gtest.h>
#include <random>

TEST(Robustness, RandomCurvesAndHeaders)
{
    std::mt19937 rng(3);
    for (int k = 0; k < 3000; ++k) {
        const int count = int(rng() % 1001);
        std::vector<int> samples(static_cast<size_t>(count));
        for (int &v : samples)
            v = int(rng() % 256) * 2;
        omr::CurveHeader h;
        h.flag = 1;
        h.direction = 1 + int(rng() % 2);
        h.p = int(rng() % 100);
        h.q = h.p + count - 1;
        if (k % 2 && count > 8) {
            // Plausible geometry over noise, so the whole measurement runs.
            h.s = h.q - int(rng() % (count / 4));
            h.r = h.q - (count - 1 - int(rng() % (count / 4)));
            h.symbols = 1 + int(rng() % 20);
        } else {
            h.r = int(rng() % 1200) - 100;
            h.s = int(rng() % 1200) - 100;
            h.symbols = int(rng() % 256);
        }
        const omr::BarcodeResult r = omr::decodeCurve(h, samples);
        EXPECT_TRUE(r.code == "OK" || r.code == "03");
        omr::barcodeDigits(r.values);
    }
}

TEST(Robustness, RandomTablesAndRawText)
{
    std::mt19937 rng(4);
    const char types[] = "BMQRSX";
    for (int k = 0; k < 2000; ++k) {
        omr::FormatTables t;
        t.reset();
        for (int row = 1; row <= 99; ++row)
            t.rowMarks[size_t(row)] = int(rng() % 40);
        omr::FormatTable &f = t.formats[size_t(rng() % 26)];
        f.codeSet = int(rng() % 5) - 1;
        f.positionCount = int(rng() % 1002);
        for (int i = 0; i < f.positionCount; ++i)
            f.fields[size_t(i)] = omr::FieldPosition{types[rng() % 6], int(rng() % 101), int(rng() % 3)};
        QByteArray raw;
        const int len = int(rng() % 400);
        for (int i = 0; i < len; ++i)
            raw.append(char(rng() % 256));
        const int format = int(rng() % 30) - 2;
        const int start = int(rng() % 400);
        const QByteArray out = omr::decodeCardData(t, format, start, raw, int(rng() % 400));
        EXPECT_LE(out.size(), 1001);
    }
}

TEST(Robustness, RandomFormatLines)
{
    std::mt19937 rng(6);
    // A peer that answers every byte with one byte: parameters and ready bytes alike.
    omr::Link link([](int) {
        auto p = std::make_unique<omr::MemoryPort>();
        p->onWrite = [](omr::MemoryPort &pp, const QByteArray &b) {
            pp.deliver(b == QByteArray(1, char(0x55)) ? QByteArray(1, char(0xAA))
                                                      : QByteArray(b.size(), '\1'));
        };
        return p;
    });
    link.setBudgetUnitMicros(1);
    ASSERT_TRUE(link.OpenPort(1));
    omr::OmrTool tool(link);
    const char letters[] = "BGVWHIK*+DTMLFJ/-09 .xyz\"";
    for (int k = 0; k < 3000; ++k) {
        QByteArray line;
        const int len = int(rng() % 60);
        for (int i = 0; i < len; ++i)
            line.append(rng() % 3 ? char(letters[rng() % (sizeof letters - 1)]) : char(rng() % 256));
        const int r = tool.CompileFormatLine(line);
        EXPECT_TRUE(r == 0 || r == 1);
        for (const omr::FormatTable &f : tool.tables().formats)
            ASSERT_LE(f.positionCount, 1001);
    }
}

TEST(Robustness, HugeNumbersInFormatLines)
{
    omr::Link link([](int) {
        auto p = std::make_unique<omr::MemoryPort>();
        p->onWrite = [](omr::MemoryPort &pp, const QByteArray &b) {
            pp.deliver(b == QByteArray(1, char(0x55)) ? QByteArray(1, char(0xAA))
                                                      : QByteArray(b.size(), '\1'));
        };
        return p;
    });
    link.setBudgetUnitMicros(1);
    ASSERT_TRUE(link.OpenPort(1));
    omr::OmrTool tool(link);
    for (const char *line :
         {"G 99999999999 2000000000 1 1", "I 99999999999", "K 99999999999", "J 99999999999",
          "F 1 2 U S 1 2000000000 D", "F 1 2 U B 1 99999999999 D", "D 5 A B", "+ 99999999999 x", "* 3 1e10 1",
          "* 3 -1e300 1", "* 3 99999999999.99 1"})
        EXPECT_EQ(tool.CompileFormatLine(line), 0) << line;
    // A level that is no finite number is no number at all.
    for (const char *line : {"* 3 inf 1", "* 3 nan 1"})
        EXPECT_EQ(tool.CompileFormatLine(line), 1) << line;
    // The unread field markers stay bounded whatever width a line claims.
    EXPECT_LE(tool.tables().fieldMarkers.size(), 26 * 1001);
    EXPECT_LE(tool.tables().formats[0].positionCount, 1001);
}
