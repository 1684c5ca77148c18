// Zip archives built in tests, as spreadsheet programs write them: each part deflated (or
// stored), a local header before it, the central directory and its end record after them all.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <zlib.h>

namespace testzip {

// Writes the low byte first, the byte order of every zip field. Higher bits are dropped, so name
// lengths and part counts must stay below 65536.
inline void put16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

inline void put32(QByteArray &b, quint32 v)
{
    put16(b, int(v & 0xFFFF));
    put16(b, int(v >> 16));
}

// Gives a raw deflate stream: the negative window bits leave out zlib's own header and checksum,
// which zip's method 8 does not carry.
inline QByteArray deflated(const QByteArray &data)
{
    // Sized for the worst case up front, since deflate is called once with Z_FINISH and all output
    // has to fit in that call.
    QByteArray packed(int(compressBound(uLong(data.size()))) + 16, '\0');
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(packed.data());
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return packed;
}

inline QByteArray zipOf(const QList<QPair<QByteArray, QByteArray>> &parts, bool stored = false)
{
    QByteArray zip, dir;
    for (const auto &part : parts) {
        const QByteArray &name = part.first, &data = part.second; // a lambda below takes them
        const quint32 crc = crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
        const QByteArray packed = stored ? data : deflated(data);
        // Taken before the local header is appended, so the directory entry points at that
        // header's first byte.
        const quint32 offset = quint32(zip.size());
        // Both header forms share the middle fields. The central one has 2 more bytes before them
        // and 14 after, so its name starts at byte 46 instead of 30.
        auto header = [&](QByteArray &b, bool central) {
            put32(b, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(b, 20);
            put16(b, 20), put16(b, 0), put16(b, stored ? 0 : 8), put16(b, 0), put16(b, 0);
            put32(b, crc), put32(b, quint32(packed.size())), put32(b, quint32(data.size()));
            put16(b, int(name.size())), put16(b, 0);
            if (central) {
                put16(b, 0), put16(b, 0), put16(b, 0), put32(b, 0), put32(b, offset);
            }
            b += name;
        };
        header(zip, false);
        zip += packed;
        header(dir, true);
    }
    // Measured before the directory is appended, because the end record has to give where the
    // directory starts.
    const quint32 dirAt = quint32(zip.size());
    zip += dir;
    put32(zip, 0x06054b50);
    put16(zip, 0), put16(zip, 0), put16(zip, int(parts.size())), put16(zip, int(parts.size()));
    put32(zip, quint32(dir.size())), put32(zip, dirAt), put16(zip, 0);
    return zip;
}

} // namespace testzip
