// Compound-file writer: the stream first, then its FAT, DIFAT and the directory.
#include "sheet/cfb.h"

#include <cstdint>

namespace sheet::cfb {

namespace {

constexpr int kSector = 512;
constexpr int kEntriesPerFatSector = kSector / 4;
constexpr int kHeaderFatSlots = 109;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

void put16(QByteArray &b, qsizetype at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray &b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

void dirEntry(QByteArray &b, qsizetype at, const QString &name, uint8_t type, uint32_t child, uint32_t start,
              uint64_t size)
{
    const int chars = int(std::min<qsizetype>(name.size(), 31));
    for (int i = 0; i < chars; ++i)
        put16(b, at + 2 * i, name[i].unicode());
    put16(b, at + 64, uint16_t((chars + 1) * 2));
    b[at + 66] = char(type);
    b[at + 67] = 1; // black
    put32(b, at + 68, kNoStream);
    put32(b, at + 72, kNoStream);
    put32(b, at + 76, child);
    put32(b, at + 116, start);
    put32(b, at + 120, uint32_t(size));
    put32(b, at + 124, uint32_t(size >> 32));
}

} // namespace

QByteArray compoundFile(const QString &streamName, const QByteArray &stream)
{
    QByteArray body = stream;
    if (body.size() < 4096)
        body.append(QByteArray(4096 - body.size(), '\0'));
    const qsizetype streamSize = body.size();
    if (body.size() % kSector)
        body.append(QByteArray(kSector - body.size() % kSector, '\0'));

    const uint32_t streamSectors = uint32_t(body.size() / kSector);
    // FAT and DIFAT sectors map themselves too: grow until the counts settle.
    uint32_t fat = 1, difat = 0;
    for (;;) {
        const uint32_t total = streamSectors + fat + difat + 1;
        const uint32_t needFat = (total + kEntriesPerFatSector - 1) / kEntriesPerFatSector;
        const uint32_t needDifat = needFat > kHeaderFatSlots ? (needFat - kHeaderFatSlots + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = needFat;
        difat = needDifat;
    }
    const uint32_t firstFat = streamSectors;
    const uint32_t firstDifat = firstFat + fat;
    const uint32_t dirSector = firstDifat + difat;
    const uint32_t totalSectors = dirSector + 1;

    QByteArray out(kSector, '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i)
        out[i] = char(sig[i]);
    put16(out, 24, 0x003E);
    put16(out, 26, 0x0003);
    put16(out, 28, 0xFFFE);
    put16(out, 30, 9);
    put16(out, 32, 6);
    put32(out, 44, fat);
    put32(out, 48, dirSector);
    put32(out, 56, 0x1000);
    put32(out, 60, kEndOfChain);
    put32(out, 64, 0);
    put32(out, 68, difat ? firstDifat : kEndOfChain);
    put32(out, 72, difat);
    for (uint32_t i = 0; i < kHeaderFatSlots; ++i)
        put32(out, 76 + 4 * i, i < fat ? firstFat + i : kFree);

    out.reserve(qsizetype(totalSectors + 1) * kSector);
    out.append(body);

    QByteArray fatBytes(qsizetype(fat) * kSector, char(0xFF));
    for (uint32_t s = 0; s < streamSectors; ++s)
        put32(fatBytes, 4 * s, s + 1 < streamSectors ? s + 1 : kEndOfChain);
    for (uint32_t i = 0; i < fat; ++i)
        put32(fatBytes, 4 * (firstFat + i), kFatSect);
    for (uint32_t i = 0; i < difat; ++i)
        put32(fatBytes, 4 * (firstDifat + i), kDifSect);
    put32(fatBytes, 4 * dirSector, kEndOfChain);
    out.append(fatBytes);

    // DIFAT sectors: 127 further FAT sector numbers each, then the next DIFAT sector.
    QByteArray difatBytes(qsizetype(difat) * kSector, char(0xFF));
    uint32_t next = kHeaderFatSlots;
    for (uint32_t d = 0; d < difat; ++d) {
        const qsizetype base = qsizetype(d) * kSector;
        for (int k = 0; k < 127; ++k, ++next)
            put32(difatBytes, base + 4 * k, next < fat ? firstFat + next : kFree);
        put32(difatBytes, base + 508, d + 1 < difat ? firstDifat + d + 1 : kEndOfChain);
    }
    out.append(difatBytes);

    QByteArray dir(kSector, '\0');
    dirEntry(dir, 0, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    dirEntry(dir, 128, streamName, 2, kNoStream, 0, uint64_t(streamSize));
    for (int e = 2; e < 4; ++e) {
        put32(dir, 128 * e + 68, kNoStream);
        put32(dir, 128 * e + 72, kNoStream);
        put32(dir, 128 * e + 76, kNoStream);
    }
    out.append(dir);
    return out;
}

} // namespace sheet::cfb
