/*
 * Exercises the GBK conversions, the byte-width cutting and matching of GBK text, and the
 * fixed-point decimals. Conversions are compared with known bytes and with converters created anew
 * for each string, also from several threads at once. Cutting and matching work on encoded bytes,
 * where a Chinese character takes two. Decimals are parsed to a given number of places, then
 * checked for rounding, range, comparison and exact sums.
 */
#include "textcodec/textcodec.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace textcodec;

TEST(TextCodec, GbkRoundTripAndWidths)
{
    const QString s = QStringLiteral("张三 Li");
    QByteArray g = toGbk(s);
    // Two Chinese characters of 2 bytes each, plus the space, L and i: 4 + 3 = 7.
    EXPECT_EQ(g.size(), 7);
    EXPECT_EQ(byteWidth(s), 7);
    EXPECT_EQ(fromGbk(g), s);
    EXPECT_EQ(toGbk(QStringLiteral("卷")), QByteArray("\xBE\xED"));
}

// The converters are kept between calls: a string cut inside a character, or a character GBK
// lacks, must not change the strings that follow, in any thread.
TEST(TextCodec, EachStringIsConvertedOnItsOwn)
{
    // A converter made for one string has no earlier input to remember, so its result is the
    // reference for the kept ones.
    auto freshDecode = [](const QByteArray &b) {
        QStringDecoder dec("GBK");
        const QString out = dec.decode(b);
        return out;
    };
    auto freshEncode = [](const QString &s) {
        QStringEncoder enc("GBK");
        const QByteArray out = enc.encode(s);
        return out;
    };
    // The order matters: D5 alone is half a character, and the C5 opening the next string would
    // complete it to 张 if the half were remembered. The lone high surrogate among the texts does
    // the same for the encoder.
    const QList<QByteArray> bytes = {"\xD5", "\xC5\xC8\xFD", "a\xD5", "\xC5", "\xFF\xFF", "\xD5\xC5", "\x81"};
    const QList<QString> texts = {QStringLiteral("张"), QString(QChar(0xD83D)), QStringLiteral("三"),
                                  QStringLiteral("\U0001F600x"), QStringLiteral("李")};
    auto run = [&](bool *same) {
        *same = true;
        for (int round = 0; round < 200; ++round) {
            for (const QByteArray &b : bytes)
                *same = *same && fromGbk(b) == freshDecode(b);
            for (const QString &t : texts)
                *same = *same && toGbk(t) == freshEncode(t);
        }
    };
    bool here = false;
    run(&here);
    EXPECT_TRUE(here);
    EXPECT_EQ(fromGbk(QByteArray("\xD5\xC5")), QStringLiteral("张"));
    // Elements of char, not bool: vector<bool> packs its flags into shared words, so threads
    // writing neighbouring elements would race.
    std::vector<char> same(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            bool ok = false;
            run(&ok);
            same[i] = ok;
        });
    for (std::thread &t : threads)
        t.join();
    for (char ok : same)
        EXPECT_TRUE(ok);
}

TEST(TextCodec, CutsNeverSplitACharacter)
{
    const QByteArray g = toGbk(QStringLiteral("ab张三李"));
    // At width 3 only half of 张 would fit, so it is dropped and a space fills the column; past the
    // 8 bytes of the text, spaces pad the rest.
    struct Case {
        int width;
        QString expected;
    } cases[] = {
        {0, ""}, {1, "a"}, {2, "ab"}, {3, "ab "}, {4, "ab张"}, {5, "ab张 "}, {8, "ab张三李"}, {10, "ab张三李  "},
    };
    for (const auto &c : cases) {
        QByteArray cut = fitToWidth(QByteArrayView(g), c.width);
        EXPECT_EQ(cut.size(), c.width) << c.width;
        EXPECT_EQ(fromGbk(cut), c.expected) << c.width;
    }
    // A lone lead byte at the end counts as one byte and is kept only if it fits.
    EXPECT_EQ(cutLength(QByteArray("a\xD5"), 2), 2);
}

TEST(TextCodec, ComparisonRules)
{
    EXPECT_TRUE(prefixMatch("150101   ", "1501"));
    EXPECT_FALSE(prefixMatch("15", "1501"));
    EXPECT_TRUE(prefixMatch("abc", ""));
    EXPECT_TRUE(exactMatch("  12 ", "12"));
    EXPECT_FALSE(exactMatch("123", "12"));
    // Ranges compare over the typed bound's length: "15019" is within "1501".."1501".
    EXPECT_TRUE(inRange("15019", "1501", "1501"));
    // The upper bound has two characters, so "1600" is compared as "16" and lies inside; "1700"
    // becomes "17" and does not.
    EXPECT_TRUE(inRange("1600", "15", "16"));
    EXPECT_FALSE(inRange("1700", "15", "16"));
    EXPECT_TRUE(inRange("x", "", ""));
}

TEST(TextCodec, FixedPointParsesAndRoundsHalvesUp)
{
    // Halves round away from zero, so -2.25 gives -2.3. A carry may add a digit, as in 99.95 to
    // 100.0, and zero shows no minus sign.
    struct Case {
        const char *text;
        int decimals;
        const char *shown;
    } cases[] = {
        {"12", 1, "12.0"},     {" 7.5 ", 1, "7.5"}, {"2.25", 1, "2.3"}, {"2.24", 1, "2.2"},
        {"-2.25", 1, "-2.3"},  {"0.05", 1, "0.1"},  {"99.95", 1, "100.0"}, {".5", 0, "1"},
        {"3.14159", 2, "3.14"}, {"-0", 0, "0"},
    };
    for (const auto &c : cases) {
        auto f = Fixed::parse(c.text, c.decimals);
        ASSERT_TRUE(f) << c.text;
        EXPECT_EQ(f->toText(), QByteArray(c.shown)) << c.text;
    }
    for (const char *bad : {"", "   ", "abc", "1.2.3", "-", "1e5"})
        EXPECT_FALSE(Fixed::parse(bad, 1)) << bad;
}

TEST(TextCodec, FixedPointRefusesWhatItsScaleCannotHold)
{
    // A wide numeric field with many decimals: the largest value that fits reads exactly, one
    // beyond is no number (it used to wrap round to a negative value).
    EXPECT_EQ(Fixed::parse("9223.372036854775807", 15)->toText(), "9223.372036854775807");
    // With 15 decimals this is 9223372036854775807 units of the last place, the largest signed
    // 64-bit value, here negated.
    EXPECT_EQ(Fixed::parse("-9223.372036854775807", 15)->toText(), "-9223.372036854775807");
    // The last entry exceeds the limit only through rounding: its extra digit 5 would raise the
    // final 7 to 8.
    struct Case {
        const char *text;
        int decimals;
    } tooLarge[] = {
        {"9999.999999999999999", 15}, {"-99999", 15}, {"9223372036859", 6}, {"9223.3720368547758075", 15}};
    for (const auto &c : tooLarge)
        EXPECT_FALSE(Fixed::parse(c.text, c.decimals)) << c.text;
    // Values of few decimals compare exactly against values of many, however large.
    EXPECT_GT(*Fixed::parse("99999999", 0), *Fixed::parse("1.5", 15));
    // Bringing 99999999 to 15 decimals would need about 1e23 units, more than 64 bits hold, so the
    // comparison cannot depend on such a rescaling fitting.
    EXPECT_LT(*Fixed::parse("-99999999", 0), *Fixed::parse("-1.5", 15));
}

TEST(TextCodec, FixedPointArithmeticIsExact)
{
    // A thousand tenths must make exactly 100; binary doubles would drift, as 0.1 has no exact
    // form there.
    Fixed sum = Fixed::fromInt(0, 1);
    for (int i = 0; i < 1000; ++i)
        sum += *Fixed::parse("0.1", 1);
    EXPECT_EQ(sum, Fixed::fromInt(100, 1));
    EXPECT_EQ(Fixed::parse("1.25", 2)->rescaled(1).toText(), "1.3");
    EXPECT_EQ(Fixed::parse("12.5", 1)->toField(6).value(), "  12.5");
    // Seven characters do not fit a field of six, so the result is empty rather than a shortened
    // number.
    EXPECT_FALSE(Fixed::parse("12345.5", 1)->toField(6));
    // The nearest double to 2.675 lies slightly below it, yet the result must round as the decimal
    // reads.
    EXPECT_EQ(Fixed::fromDouble(2.675, 2).toText(), "2.68");
    EXPECT_TRUE(*Fixed::parse("60", 0) == *Fixed::parse("60.0", 1));
}
