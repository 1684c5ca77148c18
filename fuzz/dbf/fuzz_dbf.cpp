// Fuzz target for the table parser. Input: one mode byte; an even mode is a bare .dbf, an odd
// mode is followed by a 16-bit little-endian .dbf length, the .dbf and then its .fpt. Every value
// of every record is read through each getter, so a parse that lets a bad size through shows up
// as a read past the buffer.
#include "dbf/table.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const char *p = reinterpret_cast<const char *>(data);
    QByteArray dbfBytes;
    QByteArray fptBytes;
    if ((data[0] & 1) == 0) {
        dbfBytes = QByteArray(p + 1, qsizetype(size - 1));
    } else {
        if (size < 3)
            return 0;
        size_t len = size_t(data[1]) | (size_t(data[2]) << 8);
        if (len > size - 3)
            len = size - 3;
        dbfBytes = QByteArray(p + 3, qsizetype(len));
        fptBytes = QByteArray(p + 3 + len, qsizetype(size - 3 - len));
    }
    auto table = dbf::Table::fromBytes(dbfBytes, fptBytes);
    if (!table)
        return 0;
    const int fields = int(table->fields().size());
    QList<dbf::SortKey> keys;
    for (int f = 0; f < fields; ++f)
        keys.append({table->fields()[f].name, (f & 1) != 0});
    for (int r = 1; r <= table->recordCount(); ++r) {
        table->isDeleted(r);
        for (int f = 0; f < fields; ++f) {
            table->raw(r, f);
            table->text(r, f);
            table->number(r, f);
            table->logical(r, f);
            table->memo(r, f);
        }
    }
    table->sortedBy(keys);
    if (fields > 0)
        table->distinct(table->fields()[0].name);
    return 0;
}
