// Fuzz target: the workbooks xlsconv reads itself. The first byte picks what the rest is: a
// whole .xlsx or .ods archive (the zip walk and every check of its parts), the parts of an .xlsx
// or the content of an .ods put into a valid archive here (so that mutations reach the XML
// readers past the checksums), a flat .fods document, or comma-separated text.
#include "workbook.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <zlib.h>

namespace {

void put16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, int(v & 0xFFFF));
    put16(b, int(v >> 16));
}

// A zip archive of stored parts.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &parts)
{
    QByteArray zip, dir;
    for (const auto &[name, data] : parts) {
        const quint32 crc = crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
        const quint32 offset = quint32(zip.size());
        put32(zip, 0x04034b50);
        put16(zip, 20), put16(zip, 0), put16(zip, 0), put16(zip, 0), put16(zip, 0);
        put32(zip, crc), put32(zip, quint32(data.size())), put32(zip, quint32(data.size()));
        put16(zip, int(name.size())), put16(zip, 0);
        zip += name + data;
        put32(dir, 0x02014b50);
        put16(dir, 20), put16(dir, 20), put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
        put32(dir, crc), put32(dir, quint32(data.size())), put32(dir, quint32(data.size()));
        put16(dir, int(name.size())), put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
        put32(dir, 0), put32(dir, offset);
        dir += name;
    }
    const quint32 dirAt = quint32(zip.size());
    zip += dir;
    put32(zip, 0x06054b50);
    put16(zip, 0), put16(zip, 0), put16(zip, int(parts.size())), put16(zip, int(parts.size()));
    put32(zip, quint32(dir.size())), put32(zip, dirAt), put16(zip, 0);
    return zip;
}

void check(const xlsconv::SheetCells &s)
{
    if (s.ok == !s.error.isEmpty())
        __builtin_trap();
    if (s.rows.size() > 16384)
        __builtin_trap();
    for (const sheet::Row &r : s.rows)
        if (r.size() > 256 || (!r.isEmpty() && r.back().isEmpty()))
            __builtin_trap();
    xlsconv::tooLarge(s.rows);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 6) {
    case 0:
        check(xlsconv::readXlsx(rest));
        break;
    case 1:
        check(xlsconv::readOds(rest, false));
        break;
    case 2: {
        // The four parts an .xlsx reader follows, split at NUL bytes.
        static const QByteArray names[] = {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                           "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"};
        const QList<QByteArray> pieces = rest.split('\0');
        QList<QPair<QByteArray, QByteArray>> parts;
        for (int i = 0; i < pieces.size() && i < 5; ++i)
            parts.append({names[i], pieces[i]});
        check(xlsconv::readXlsx(storedZip(parts)));
        break;
    }
    case 3:
        check(xlsconv::readOds(storedZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                          {"content.xml", rest}}),
                               false));
        break;
    case 4:
        check(xlsconv::readOds(rest, true));
        break;
    default:
        check(xlsconv::readCsvText(rest));
        break;
    }
    return 0;
}
