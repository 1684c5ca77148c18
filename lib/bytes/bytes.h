// A bounds-checked reader of binary data, little-endian unless a read says big-endian (the "be"
// reads, for the few formats that store so). Every read is checked against the end of the bytes
// it was given; a read that does not fit returns zero (or an empty view), reads nothing, and
// leaves the reader failed, so a parser can read a whole structure and ask ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace bytes {

class Reader {
public:
    Reader() = default;
    Reader(const void *data, std::size_t size)
        : m_data(static_cast<const unsigned char *>(data)), m_size(size)
    {
    }
    // Any contiguous byte container: QByteArray, QByteArrayView, std::string, std::vector<char>.
    template <typename Bytes, typename = std::enable_if_t<!std::is_same_v<Bytes, Reader>>,
              typename = decltype(std::declval<const Bytes &>().data()),
              typename = decltype(std::declval<const Bytes &>().size())>
    explicit Reader(const Bytes &b) : Reader(b.data(), std::size_t(b.size()))
    {
    }

    bool ok() const { return !m_failed; }
    std::size_t size() const { return m_size; }
    std::size_t pos() const { return m_pos; }
    std::size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }
    // True when n more bytes can be read; never fails the reader.
    bool has(std::size_t n) const { return n <= m_size - m_pos; }
    const unsigned char *data() const { return m_data; }

    bool seek(std::size_t at)
    {
        if (at > m_size)
            return fail();
        m_pos = at;
        return true;
    }
    bool skip(std::size_t n)
    {
        if (!has(n))
            return fail();
        m_pos += n;
        return true;
    }

    uint8_t u8() { return uint8_t(take<1>()); }
    uint16_t u16() { return uint16_t(take<2>()); }
    uint32_t u32() { return uint32_t(take<4>()); }
    uint64_t u64() { return take<8>(); }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    uint16_t u16be() { return uint16_t(takeBe<2>()); }
    uint32_t u32be() { return uint32_t(takeBe<4>()); }
    double f64()
    {
        const uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // The next n bytes, or nullptr (and failed) when fewer are left.
    const unsigned char *bytes(std::size_t n)
    {
        if (!has(n)) {
            fail();
            return nullptr;
        }
        const unsigned char *p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    // n little-endian 16-bit units (UTF-16 text) into out, checked once for all of them.
    bool u16s(char16_t *out, std::size_t n)
    {
        if (n > remaining() / 2)
            return fail();
        const unsigned char *p = m_data + m_pos;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
        m_pos += 2 * n;
        return true;
    }
    std::string_view view(std::size_t n)
    {
        const unsigned char *p = bytes(n);
        return p ? std::string_view(reinterpret_cast<const char *>(p), n) : std::string_view();
    }
    // The next n bytes as a reader of their own; the rest of this one goes on after them.
    Reader sub(std::size_t n)
    {
        const unsigned char *p = bytes(n);
        return p ? Reader(p, n) : failedReader();
    }

    // Reads at a fixed offset without moving; out of range gives zero and fails the reader.
    uint16_t u16At(std::size_t at) { return uint16_t(takeAt<2>(at)); }
    uint32_t u32At(std::size_t at) { return uint32_t(takeAt<4>(at)); }

private:
    bool fail()
    {
        m_failed = true;
        return false;
    }
    static Reader failedReader()
    {
        Reader r;
        r.m_failed = true;
        return r;
    }
    template <int N> static uint64_t load(const unsigned char *p)
    {
        uint64_t v = 0;
        for (int i = 0; i < N; ++i)
            v |= uint64_t(p[i]) << (8 * i);
        return v;
    }
    template <int N> uint64_t takeBe()
    {
        const unsigned char *p = bytes(N);
        uint64_t v = 0;
        for (int i = 0; p && i < N; ++i)
            v = (v << 8) | p[i];
        return v;
    }
    template <int N> uint64_t takeAt(std::size_t at)
    {
        if (at > m_size || N > m_size - at) {
            fail();
            return 0;
        }
        return load<N>(m_data + at);
    }
    template <int N> uint64_t take()
    {
        if (!has(N)) {
            fail();
            return 0;
        }
        const uint64_t v = load<N>(m_data + m_pos);
        m_pos += N;
        return v;
    }

    const unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

} // namespace bytes
