// The zip walk: the end record, then the central directory, each entry's local header and its
// data, every offset and length read through the bounds-checked reader.
#include "sheet/zip.h"

#include <QXmlStreamReader>
#include <bytes/bytes.h>
#include <optional>
#include <zlib.h>

namespace sheet {

namespace {

constexpr uint32_t kEndMark = 0x06054b50, kEntryMark = 0x02014b50, kLocalMark = 0x04034b50;
constexpr std::size_t kEndSize = 22, kEntrySize = 46, kLocalSize = 30;
constexpr qint64 kMaxPart = 512LL * 1024 * 1024;
constexpr qint64 kMaxArchive = 1024LL * 1024 * 1024;

// One entry of the central directory.
struct Entry {
    uint16_t flags = 0, method = 0;
    uint32_t crc = 0;
    qint64 packed = 0, size = 0, local = 0;
    std::size_t nameLen = 0, extraLen = 0, commentLen = 0;
};

Entry readEntry(bytes::Reader e)
{
    Entry out;
    e.skip(8); // mark and versions
    out.flags = e.u16();
    out.method = e.u16();
    e.skip(4); // time and date
    out.crc = e.u32();
    out.packed = e.u32();
    out.size = e.u32();
    out.nameLen = e.u16();
    out.extraLen = e.u16();
    out.commentLen = e.u16();
    e.skip(2 + 2 + 4); // disk and attributes
    out.local = e.u32();
    return out;
}

// Where the end record starts, searched from the end back over the longest comment it can
// have; nullopt when there is none.
std::optional<std::size_t> endRecord(bytes::Reader file)
{
    for (std::size_t back = kEndSize; back <= file.size() && back <= kEndSize + 0xFFFF; ++back)
        if (file.u32At(file.size() - back) == kEndMark)
            return file.size() - back;
    return std::nullopt;
}

} // namespace

bool ZipArchive::open(QByteArrayView zip, QString *error, const QList<QByteArray> &keep)
{
    m_parts.clear();
    m_names.clear();
    auto fail = [&](const QString &what) {
        *error = what;
        m_parts.clear();
        return false;
    };
    bytes::Reader file(zip);
    const std::optional<std::size_t> end = endRecord(file);
    if (!end)
        return fail(QStringLiteral("压缩包没有目录（文件不完整？）"));
    const int entries = file.u16At(*end + 10);
    std::size_t pos = file.u32At(*end + 16);
    qint64 total = 0;
    for (int i = 0; i < entries; ++i) {
        bytes::Reader dir(zip);
        bytes::Reader head = dir.seek(pos) ? dir.sub(kEntrySize) : bytes::Reader();
        if (!dir.ok() || head.u32At(0) != kEntryMark)
            return fail(QStringLiteral("压缩包的目录已损坏"));
        const Entry e = readEntry(head);
        const std::string_view nameBytes = dir.view(e.nameLen);
        if (!dir.ok())
            return fail(QStringLiteral("压缩包的目录已损坏"));
        const QByteArray name(nameBytes.data(), qsizetype(nameBytes.size()));
        const QString shown = QString::fromUtf8(name);
        // The next entry follows the extra field and the comment, wherever that leads.
        pos = dir.pos() + e.extraLen + e.commentLen;

        bytes::Reader local(zip);
        bytes::Reader localHead = local.seek(std::size_t(e.local)) ? local.sub(kLocalSize) : bytes::Reader();
        if (!local.ok() || localHead.u32At(0) != kLocalMark || e.size > kMaxPart)
            return fail(QStringLiteral("压缩包中的 %1 已损坏").arg(shown));
        if (e.flags & 1)
            return fail(QStringLiteral("%1 已加密").arg(shown));
        local.skip(std::size_t(localHead.u16At(26)) + localHead.u16At(28));
        const std::string_view data = local.view(std::size_t(e.packed));
        if (!local.ok())
            return fail(QStringLiteral("%1 不完整").arg(shown));
        const QByteArrayView packed(data.data(), qsizetype(data.size()));
        m_names.append(name);
        QByteArray out;
        if (e.method == 0) {
            if (e.packed != e.size)
                return fail(QStringLiteral("压缩包中的 %1 已损坏").arg(shown));
            out = packed.toByteArray();
        } else if (e.method == 8) {
            // Deflate shrinks by at most about 1032 to 1: a larger stated size is a lie, and is
            // never allocated.
            if (e.size > e.packed * 1032 + 1024 || (total += e.size) > kMaxArchive)
                return fail(QStringLiteral("压缩包中的 %1 已损坏").arg(shown));
            out.resize(e.size);
            z_stream z{};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
                return fail(QStringLiteral("无法解压"));
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
            z.avail_in = uInt(packed.size());
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(e.size);
            const int rc = inflate(&z, Z_FINISH);
            const qint64 got = qint64(z.total_out);
            inflateEnd(&z);
            if (rc != Z_STREAM_END || got != e.size)
                return fail(QStringLiteral("%1 无法完整解压").arg(shown));
        } else {
            continue; // a method we do not know, in a part we never read
        }
        if (crc32(0L, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size())) != e.crc)
            return fail(QStringLiteral("%1 校验和不符").arg(shown));
        if (name.endsWith(".xml") || name.endsWith(".rels")) {
            QXmlStreamReader xml(out);
            while (!xml.atEnd())
                xml.readNext();
            if (xml.hasError())
                return fail(QStringLiteral("%1 不是完整的 XML 文档（%2）").arg(shown, xml.errorString()));
        }
        if ((keep.isEmpty() || keep.contains(name)) && !m_parts.contains(name))
            m_parts.insert(name, out);
    }
    return true;
}

} // namespace sheet
