// The bounds-checked reader: values in little-endian order (big-endian where asked), and every
// read past the end refused without reading.
#include <QByteArray>
#include <bytes/bytes.h>
#include <gtest/gtest.h>

TEST(BytesReader, ReadsLittleEndianValuesInOrder)
{
    const QByteArray b("\x01\x02\x03\x04\x05\x06\x07\x08\x00\x00\x00\x00\x00\x00\xF0\x3F\xFF", 17);
    bytes::Reader r(b);
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.u16(), 0x0302);
    EXPECT_EQ(r.u32(), 0x07060504u);
    EXPECT_EQ(r.u16At(0), 0x0201);
    EXPECT_EQ(r.u32At(13), 0xFF3FF000u);
    r.skip(1);
    EXPECT_EQ(r.f64(), 1.0);
    EXPECT_EQ(r.i16(), int16_t(0)); // past the end: nothing
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.remaining(), 1u);
    EXPECT_EQ(r.u8(), 0xFF); // what fits is still read; the failure stays
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.ok());
}

TEST(BytesReader, ReadsBigEndianValuesAndUtf16Units)
{
    const QByteArray b("\x00\x00\x02\x00\x00\x40\x41\x00\x34\x12\x2D\x4E", 12);
    bytes::Reader r(b);
    EXPECT_EQ(r.u32be(), 0x200u); // a memo file's block count
    EXPECT_EQ(r.u16be(), 0x0040); // and its block size
    char16_t text[3] = {};
    EXPECT_TRUE(r.u16s(text, 3));
    EXPECT_EQ(std::u16string(text, 3), u"A\u1234\u4E2D");
    EXPECT_TRUE(r.atEnd() && r.ok());
}

TEST(BytesReader, NoReadLeavesItsBytes)
{
    const QByteArray b("abcdef", 6);
    struct Case {
        const char *what;
        bool (*read)(bytes::Reader &);
        size_t posAfter;
    } cases[] = {
        {"u32 with 2 left", [](bytes::Reader &r) { return r.skip(4) && (r.u32(), r.ok()); }, 4},
        {"u64 of 6", [](bytes::Reader &r) { return (r.u64(), r.ok()); }, 0},
        {"a big-endian u32 with 2 left", [](bytes::Reader &r) { return r.skip(4) && (r.u32be(), r.ok()); }, 4},
        {"four UTF-16 units of 6 bytes",
         [](bytes::Reader &r) {
             char16_t out[4];
             return r.u16s(out, 4);
         },
         0},
        {"a huge count of UTF-16 units",
         [](bytes::Reader &r) {
             char16_t out[1];
             return r.skip(1) && r.u16s(out, size_t(-1) / 2 + 1);
         },
         1},
        {"bytes past the end", [](bytes::Reader &r) { return r.bytes(7) != nullptr; }, 0},
        {"a huge length", [](bytes::Reader &r) { return r.skip(1) && !r.view(size_t(-1)).empty(); }, 1},
        {"a seek past the end", [](bytes::Reader &r) { return r.seek(7); }, 0},
        {"an offset read past the end", [](bytes::Reader &r) { return (r.u16At(5), r.ok()); }, 0},
        {"an offset read at a huge offset", [](bytes::Reader &r) { return (r.u32At(size_t(-2)), r.ok()); },
         0},
        {"a sub-reader longer than the rest", [](bytes::Reader &r) { return r.sub(7).ok(); }, 0},
        {"a read past a sub-reader's end",
         [](bytes::Reader &r) {
             bytes::Reader s = r.sub(2);
             return (s.u32(), s.ok());
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bytes::Reader r(b);
        EXPECT_FALSE(c.read(r));
        EXPECT_EQ(r.pos(), c.posAfter);
    }
    bytes::Reader r(b);
    bytes::Reader s = r.sub(3);
    EXPECT_EQ(std::string(s.view(3)), "abc");
    EXPECT_EQ(r.u8(), 'd');
    EXPECT_TRUE(r.ok() && s.ok() && s.atEnd());
}
