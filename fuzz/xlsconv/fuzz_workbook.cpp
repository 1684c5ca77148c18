// Fuzz target: the workbooks xlsconv reads itself. The first byte picks what the rest is: a
// whole .xlsx or .ods archive (the zip walk and every check of its parts), the parts of an .xlsx
// or the content of an .ods put into a valid archive here (so that mutations reach the XML
// readers past the checksums), a flat .fods document, or comma-separated text.
#include "workbook.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <zipwriter.h>

namespace {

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
        check(xlsconv::readXlsx(testzip::zipOf(parts, true)));
        break;
    }
    case 3:
        check(xlsconv::readOds(testzip::zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                               {"content.xml", rest}},
                                              true),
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
