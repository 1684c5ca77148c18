// Format-file lines as markdesk reads them.
#include "data/formatfile.h"

#include "dbf/table.h"
#include "textcodec/textcodec.h"

namespace examdata {

QList<QByteArray> formatLines(const dbf::Table &formatFile)
{
    QList<QByteArray> lines;
    const int f = formatFile.fieldIndex("F");
    for (int r = 1; r <= formatFile.recordCount(); ++r)
        lines.append(textcodec::trimmedRight(formatFile.raw(r, f < 0 ? 0 : f)));
    return lines;
}

std::optional<int> twoDigits(const QByteArray &line, int from)
{
    if (line.size() < from + 1)
        return std::nullopt;
    const char a = line[from - 1];
    const char b = line[from];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return std::nullopt;
    return (a - '0') * 10 + (b - '0');
}

std::optional<int> examNumberWidth(const QList<QByteArray> &lines)
{
    for (const QByteArray &l : lines) {
        if (l.startsWith('F'))
            return twoDigits(l, 17);
    }
    return std::nullopt;
}

QByteArray singleMarkLetters(const QList<QByteArray> &lines, int dataType)
{
    for (const QByteArray &l : lines) {
        if (!l.startsWith('D') || l.size() < 6 || static_cast<unsigned char>(l[5]) < 'A')
            continue;
        if (twoDigits(l, 3) == dataType)
            return l.mid(5);
    }
    return {};
}

QByteArray markLineValue(const QList<QByteArray> &lines)
{
    for (const QByteArray &l : lines) {
        if (l.startsWith('M'))
            return l.mid(2, 3);
    }
    return {};
}

} // namespace examdata
