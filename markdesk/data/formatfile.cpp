// Format-file lines as markdesk reads them.
#include "data/formatfile.h"

#include "dbf/table.h"
#include "textcodec/textcodec.h"

namespace examdata {

QList<QByteArray> formatLines(const dbf::Table &formatFile)
{
    QList<QByteArray> lines;
    // A table without a field named F gives a negative index here, and the loop then reads field
    // 0, the first column.
    const int f = formatFile.fieldIndex("F");
    for (int r = 1; r <= formatFile.recordCount(); ++r)
        lines.append(textcodec::trimmedRight(formatFile.raw(r, f < 0 ? 0 : f)));
    return lines;
}

std::optional<int> twoDigits(const QByteArray &line, int from)
{
    // Read as a number, the way a count typed as " 8" or "8 " is still 8.
    const QByteArray text = line.mid(from - 1, 2).trimmed();
    int value = 0;
    qsizetype n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9')
        value = value * 10 + (text[n++] - '0');
    // Digits must fill the whole trimmed text: "8 " gives 8, while "1a", "-1" and a line that ends
    // before the position give nullopt.
    if (n == 0 || n != text.size())
        return std::nullopt;
    return value;
}

std::optional<int> examNumberWidth(const QList<QByteArray> &lines)
{
    for (const QByteArray &l : lines) {
        // The first F line decides. If it holds no number there, the result is nullopt and later F
        // lines are not tried.
        if (l.startsWith('F'))
            return twoDigits(l, 17);
    }
    return std::nullopt;
}

QByteArray singleMarkLetters(const QList<QByteArray> &lines, int dataType)
{
    for (const QByteArray &l : lines) {
        // The size test must precede l[5]. The unsigned cast lets bytes from 0x80 up count as
        // above 'A'.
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
