// Compound-file writer (the stream first, then its FAT, DIFAT and the directory) and reader.
#include "sheet/cfb.h"

#include <bytes/bytes.h>
#include <cstdint>
#include <cstring>

namespace sheet::cfb {

namespace {

// Builds a compound file in memory around one stream, and extracts a named stream from such a file
// by following sector chains. compoundFile computes every sector position first, then appends the
// parts in exactly the order those positions assume. readStream checks the signature, has
// Sectors::open gather the FAT's sector numbers, and only then follows chains: the directory, then
// the stream itself or, for a small one, the mini stream and mini FAT. Both directions number
// sectors from the one after the header, so sector n starts at byte (n + 1) * sector size.
constexpr int kSector = 512;
constexpr int kEntriesPerFatSector = kSector / 4;
constexpr int kHeaderFatSlots = 109;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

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

// Fills one 128-byte entry in a buffer that must already be zeroed: the name's terminator and the
// fields not set here rely on those zeros.
void dirEntry(QByteArray &b, qsizetype at, const QString &name, uint8_t type, uint32_t child, uint32_t start,
              uint64_t size)
{
    const int chars = int(std::min<qsizetype>(name.size(), 31));
    for (int i = 0; i < chars; ++i)
        put16(b, at + 2 * i, name[i].unicode());
    // The length is in bytes and counts the terminator: "Root Entry", 10 characters, gives 22.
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
    // Taken between the two paddings, so the directory records 5000 for a 5000-byte stream
    // although it fills ten sectors (5120 bytes).
    const qsizetype streamSize = body.size();
    if (body.size() % kSector)
        body.append(QByteArray(kSector - body.size() % kSector, '\0'));

    const uint32_t streamSectors = uint32_t(body.size() / kSector);
    // FAT and DIFAT sectors map themselves too: grow until the counts settle.
    uint32_t fat = 1, difat = 0;
    // With 127 stream sectors the first pass counts 129 in total and needs 2 FAT sectors; the
    // second counts 130, still needs 2, and stops.
    for (;;) {
        const uint32_t total = streamSectors + fat + difat + 1;
        const uint32_t needFat = (total + kEntriesPerFatSector - 1) / kEntriesPerFatSector;
        // A DIFAT sector carries 127 numbers plus a link, so 110 to 236 FAT sectors take one and
        // 237 take two.
        const uint32_t needDifat = needFat > kHeaderFatSlots ? (needFat - kHeaderFatSlots + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = needFat;
        difat = needDifat;
    }
    // A 4096-byte stream takes sectors 0 to 7, the FAT 8 and the directory 9; with the header that
    // makes 11 * 512 = 5632 bytes.
    const uint32_t firstFat = streamSectors;
    const uint32_t firstDifat = firstFat + fat;
    const uint32_t dirSector = firstDifat + difat;
    const uint32_t totalSectors = dirSector + 1;

    QByteArray out(kSector, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = char(kSignature[i]);
    put16(out, 24, 0x003E);
    put16(out, 26, 0x0003);
    put16(out, 28, 0xFFFE);
    // Sizes are stored as powers of two: 1 << 9 is the 512-byte sector, 1 << 6 the 64-byte mini
    // sector.
    put16(out, 30, 9);
    put16(out, 32, 6);
    put32(out, 44, fat);
    put32(out, 48, dirSector);
    // Streams below this size belong in the mini stream; the padding to 4096 keeps ours out of it,
    // so the mini FAT chain that follows can be empty.
    put32(out, 56, 0x1000);
    put32(out, 60, kEndOfChain);
    put32(out, 64, 0);
    put32(out, 68, difat ? firstDifat : kEndOfChain);
    put32(out, 72, difat);
    for (uint32_t i = 0; i < kHeaderFatSlots; ++i)
        put32(out, 76 + 4 * i, i < fat ? firstFat + i : kFree);

    out.reserve(qsizetype(totalSectors + 1) * kSector);
    out.append(body);

    // Filling with 0xFF makes each entry past the last sector read as kFree.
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
    // Carries on after the numbers held in the header and keeps counting across DIFAT sectors.
    uint32_t next = kHeaderFatSlots;
    for (uint32_t d = 0; d < difat; ++d) {
        const qsizetype base = qsizetype(d) * kSector;
        for (int k = 0; k < 127; ++k, ++next)
            put32(difatBytes, base + 4 * k, next < fat ? firstFat + next : kFree);
        put32(difatBytes, base + 508, d + 1 < difat ? firstDifat + d + 1 : kEndOfChain);
    }
    out.append(difatBytes);

    QByteArray dir(kSector, '\0');
    // Child 1 is the index of the stream's entry below; the root has no mini stream, hence no
    // start sector.
    dirEntry(dir, 0, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    dirEntry(dir, 128, streamName, 2, kNoStream, 0, uint64_t(streamSize));
    // The sector's two spare entries need explicit empty links, since a zero link would point at
    // entry 0, the root.
    for (int e = 2; e < 4; ++e) {
        put32(dir, 128 * e + 68, kNoStream);
        put32(dir, 128 * e + 72, kNoStream);
        put32(dir, 128 * e + 76, kNoStream);
    }
    out.append(dir);
    return out;
}

bool isCompoundFile(QByteArrayView file)
{
    return file.size() >= 8 && std::memcmp(file.data(), kSignature, 8) == 0;
}

namespace {

// The sectors of one compound file, each sector number checked against the file's length.
class Sectors {
public:
    explicit Sectors(QByteArrayView file) : m_file(file.data(), std::size_t(file.size())) {}

    // Must succeed before chain() is used: it sets the sector size, the sector count and the FAT's
    // sector numbers that chain() relies on.
    bool open()
    {
        if (m_file.size() < 512)
            return false;
        const uint16_t shift = m_file.u16At(30);
        if ((shift != 9 && shift != 12) || m_file.u16At(32) != 6)
            return false;
        m_sector = std::size_t(1) << shift;
        // The header takes the first sector; a short last sector still counts, its reads checked.
        m_count = (m_file.size() - 1) / m_sector;
        const uint32_t fatCount = m_file.u32At(44);
        if (fatCount == 0 || fatCount > m_count)
            return false;
        for (uint32_t i = 0; i < std::min<uint32_t>(fatCount, kHeaderFatSlots); ++i)
            m_fat.append(m_file.u32At(76 + 4 * i));
        // Further FAT sector numbers in the DIFAT chain: all but the last entry of each sector.
        const std::size_t perSector = m_sector / 4;
        uint32_t difat = m_file.u32At(68);
        // Entered only when the header's 109 slots did not supply fatCount numbers; otherwise the
        // DIFAT start is not even checked.
        for (std::size_t steps = 0; std::size_t(m_fat.size()) < fatCount; ++steps) {
            if (!valid(difat) || steps > m_count)
                return false;
            const std::size_t base = offset(difat);
            for (std::size_t k = 0; k + 1 < perSector && std::size_t(m_fat.size()) < fatCount; ++k)
                m_fat.append(m_file.u32At(base + 4 * k));
            difat = m_file.u32At(base + 4 * (perSector - 1));
        }
        // Checked once here so that chain() can look up any FAT sector without testing its number
        // again.
        for (uint32_t f : m_fat)
            if (!valid(f))
                return false;
        return m_file.ok();
    }

    uint32_t header32(std::size_t at) { return m_file.u32At(at); }

    // The chain from `first` as one byte string, stopping once `limit` bytes are in; false on a
    // sector number outside the file or the FAT, or a chain longer than the file (a loop).
    bool chain(uint32_t first, std::size_t limit, QByteArray *out)
    {
        // A chain without repeats visits at most m_count sectors, so one step more proves a loop.
        std::size_t steps = 0;
        if (limit < m_file.size())
            out->reserve(qsizetype(limit)); // a stream of known size
        // Whole sectors are appended, so the result can run past limit; it can also end short of
        // it and still return true. Callers must check the length and cut the excess.
        for (uint32_t n = first; n != kEndOfChain && std::size_t(out->size()) < limit;) {
            if (!valid(n) || ++steps > m_count)
                return false;
            const std::size_t at = offset(n);
            // valid(n) guarantees that the sector starts inside the file, so the subtraction
            // cannot wrap; only a short last sector yields less than m_sector.
            const std::size_t take = std::min(m_sector, m_file.size() - at);
            out->append(reinterpret_cast<const char *>(m_file.data() + at), qsizetype(take));
            const std::size_t perSector = m_sector / 4;
            if (n / perSector >= std::size_t(m_fat.size()))
                return false;
            // With 512-byte sectors, n = 300 is looked up in FAT sector 300 / 128 = 2 at entry 300
            // % 128 = 44, byte 176.
            n = m_file.u32At(offset(m_fat[n / perSector]) + 4 * (n % perSector));
            if (!m_file.ok())
                return false;
        }
        return true;
    }

private:
    bool valid(uint32_t n) const { return n < m_count; }
    // Widened before adding 1, so that the largest sector number does not wrap to 0 where size_t
    // is 64 bits.
    std::size_t offset(uint32_t n) const { return (std::size_t(n) + 1) * m_sector; }

    bytes::Reader m_file;
    std::size_t m_sector = 512;
    // Sector numbers run below this count: 1537 bytes in 512-byte sectors give 1536 / 512 = 3, the
    // third holding a single byte.
    std::size_t m_count = 0; // sectors after the header
    QList<uint32_t> m_fat;   // the FAT's own sector numbers
};

struct DirEntry {
    QString name;
    uint8_t type = 0;
    uint32_t start = 0;
    uint64_t size = 0;
};

} // namespace

// Use *stream only on Found: it is cleared at the start, but a chain that breaks midway leaves its
// first part there.
ReadStatus readStream(QByteArrayView file, const QStringList &names, QByteArray *stream)
{
    stream->clear();
    if (!isCompoundFile(file))
        return ReadStatus::Damaged;
    Sectors sectors(file);
    if (!sectors.open())
        return ReadStatus::Damaged;
    const std::size_t fileSize = std::size_t(file.size());

    QByteArray dir;
    // The directory's length is not looked up, so the file size serves as a limit that its chain
    // should not reach.
    if (!sectors.chain(sectors.header32(48), fileSize, &dir) || dir.size() < 128)
        return ReadStatus::Damaged;
    QList<DirEntry> entries;
    bytes::Reader d(dir);
    for (std::size_t e = 0; e + 128 <= d.size(); e += 128) {
        const uint16_t nameBytes = d.u16At(e + 64);
        if (nameBytes > 64 || nameBytes % 2)
            return ReadStatus::Damaged;
        DirEntry entry;
        // The name ends at its terminator, whatever the length says.
        for (int i = 0; i + 1 < nameBytes / 2; ++i) {
            const char16_t c = d.u16At(e + 2 * std::size_t(i));
            if (c == 0)
                break;
            entry.name += QChar(c);
        }
        entry.type = uint8_t(d.data()[e + 66]);
        entry.start = d.u32At(e + 116);
        entry.size = d.u32At(e + 120);
        // No stream (the root's mini stream included) is larger than the file holding it.
        if ((entry.type == 2 || entry.type == 5) && entry.size > fileSize)
            return ReadStatus::Damaged;
        entries.append(entry);
    }
    // Entry 0 has to be the root because its start and size locate the mini stream further down.
    if (entries.isEmpty() || entries[0].type != 5)
        return ReadStatus::Damaged;

    const DirEntry *found = nullptr;
    // The order of names decides, not the order of the directory. Entries are scanned as a flat
    // list without following child or sibling links.
    for (const QString &want : names) {
        for (const DirEntry &e : entries)
            if (e.type == 2 && e.name.compare(want, Qt::CaseInsensitive) == 0) {
                found = &e;
                break;
            }
        if (found)
            break;
    }
    if (!found)
        return ReadStatus::NotFound;

    const std::size_t size = std::size_t(found->size);
    // The cutoff comes from the file's own header; a stream of exactly that size is stored in
    // ordinary sectors.
    if (found->size >= sectors.header32(56)) {
        if (!sectors.chain(found->start, size, stream))
            return ReadStatus::Damaged;
    } else {
        // Small streams live in 64-byte pieces of the root entry's mini stream.
        QByteArray mini, miniFat;
        if (!sectors.chain(entries[0].start, std::size_t(entries[0].size), &mini) ||
            !sectors.chain(sectors.header32(60), fileSize, &miniFat))
            return ReadStatus::Damaged;
        bytes::Reader m(miniFat);
        // Rounded down, so an incomplete piece at the end of the mini stream cannot be addressed.
        const std::size_t pieces = std::size_t(mini.size()) / 64;
        std::size_t steps = 0;
        // A 150-byte stream takes three pieces, 192 bytes, and is cut to size at the end.
        for (uint32_t n = found->start; n != kEndOfChain && std::size_t(stream->size()) < size;) {
            if (n >= pieces || ++steps > pieces)
                return ReadStatus::Damaged;
            stream->append(mini.constData() + qsizetype(n) * 64, 64);
            n = m.u32At(4 * std::size_t(n));
            if (!m.ok())
                return ReadStatus::Damaged;
        }
    }
    // Catches chains that ended early, which neither branch reports itself; it must precede the
    // cut, which cannot lengthen the stream.
    if (std::size_t(stream->size()) < size)
        return ReadStatus::Damaged;
    stream->truncate(qsizetype(size));
    return ReadStatus::Found;
}

} // namespace sheet::cfb
