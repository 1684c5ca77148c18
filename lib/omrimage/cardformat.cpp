/*
 * Compiles the lines of a card format into field tables and cell positions, then uses the result
 * to turn marks into raw characters, raw characters back into marks, and raw characters into the
 * card data string. Lines pass through the compiler in order, each acting on the format chosen by
 * the latest T line. Cells are placed only after the last line, because an F line may name a row
 * line that is defined or redefined further down. The conversions then read the finished
 * CardFormat without changing it.
 */
#include "omrimage/cardformat.h"

#include "omrlink/omrtables.h"

#include <algorithm>

namespace omrimage {

namespace {

// A token past the end reads as empty, so callers can ask for optional trailing tokens of a short
// line without checking its length.
QByteArray tokenAt(const std::vector<QByteArray> &tokens, size_t i)
{
    return i < tokens.size() ? tokens[i] : QByteArray();
}

char first(const QByteArray &t)
{
    return t.isEmpty() ? '\0' : t.at(0);
}

// An F line held back until all row lines are known: a and b are the first position's row and
// channel, n the number of positions, g the row line, side the direction of the marks and dir that
// of the positions.
struct FieldLine {
    int format, a, b, n, g;
    char side, type, dir;
};

// Tokens without a key before "=" are skipped, which also passes over the word "scan". Keys match
// in any case, and unknown keys are ignored.
void applyScanLine(Geometry &g, const std::vector<QByteArray> &tokens)
{
    for (size_t i = 1; i < tokens.size(); ++i) {
        const QByteArray t = tokens[i].trimmed();
        const int eq = int(t.indexOf('='));
        if (eq <= 0)
            continue;
        const QByteArray key = t.left(eq).toLower();
        const QByteArray value = t.mid(eq + 1);
        bool ok = false;
        const double v = value.toDouble(&ok);
        // Out-of-range values keep the default: a typo must not make the grid absurd.
        const bool sane = ok && v > 0.2 && v < 300;
        if (key == "track" && (value == "L" || value == "R" || value == "l" || value == "r"))
            g.trackSide = char(value.toUpper().at(0));
        else if (key == "pitch" && sane)
            g.pitch = v;
        else if (key == "offset" && sane)
            g.offset = v;
        else if (key == "rowpitch" && sane)
            g.rowPitch = v;
        else if (key == "markw" && sane)
            g.markWidth = v;
        else if (key == "markh" && sane)
            g.markHeight = v;
    }
}

} // namespace

QList<int> CardFormat::formats() const
{
    QList<int> out;
    for (int f = 0; f < 26; ++f)
        if (defined[size_t(f)])
            out.append(f);
    return out;
}

QList<QByteArray> formatLinesOfText(const QByteArray &text)
{
    QList<QByteArray> out;
    for (QByteArray line : text.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        const QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith('#') || t.startsWith('@'))
            continue;
        out.append(t);
    }
    return out;
}

CardFormat compileFormat(const QList<QByteArray> &lines)
{
    CardFormat card;
    card.tables.reset();
    std::array<std::vector<std::pair<int, char>>, 100> rowLineMarks;
    std::vector<FieldLine> fields;
    bool rowPitchGiven = false;
    int current = 0;
    // Format 0 is current until a T line names another.
    for (const QByteArray &line : lines) {
        const std::vector<QByteArray> tokens = omr::tokenizeFormatLine(line);
        if (tokens.empty())
            continue;
        auto num = [&](size_t i) { return omr::numberToken(tokenAt(tokens, i)); };
        omr::FormatTable &cur = card.tables.formats[size_t(current)];
        switch (first(tokens[0])) {
        case 'B':
            // Forgets the formats, row lines and F lines gathered so far. The scan geometry is
            // kept.
            card.tables.reset();
            for (auto &m : rowLineMarks)
                m.clear();
            fields.clear();
            card.defined.fill(false);
            card.flagChannel.fill(0);
            card.readsBarcode.fill(false);
            card.rows = 30;
            current = 0;
            break;
        case 'L':
            if (num(3) >= 1 && num(3) <= 99)
                card.rows = num(3);
            break;
        case '*':
            card.readsBarcode[size_t(current)] = true;
            break;
        case '+':
            if (tokens.size() >= 2) {
                // The line counts code sets from 1, the table from 0. Only a line of exactly three
                // tokens sets its own blank character.
                cur.codeSet = num(1) - 1;
                cur.blankChar = tokens.size() == 3 ? first(tokens[2]) : ' ';
            }
            break;
        case 'D': {
            const int n = num(1);
            if (n < 1 || n > 99)
                break;
            const QByteArray text = omr::formatLineText(line, tokens);
            auto &marks = rowLineMarks[size_t(n)];
            marks.clear();
            // The column in the text becomes the mark's distance from the position's first cell,
            // so blanks leave gaps: "A B" gives A at 0 and B at 2.
            for (int i = 0; i < text.size(); ++i)
                if (text[i] != ' ')
                    marks.push_back({i, text[i]});
            card.tables.rowMarks[size_t(n)] = int(marks.size());
            ++card.tables.rowLineCount;
            break;
        }
        case 'T': {
            const char x = first(tokenAt(tokens, 1));
            if (x >= 'A' && x <= 'Z') {
                current = x - 'A';
                card.tables.currentFormat = current;
                card.defined[size_t(current)] = true;
                card.flagChannel[size_t(current)] = num(3);
            }
            break;
        }
        case '%':
            if (tokenAt(tokens, 1).trimmed() == "scan") {
                applyScanLine(card.geometry, tokens);
                for (const QByteArray &t : tokens)
                    rowPitchGiven = rowPitchGiven || t.trimmed().toLower().startsWith("rowpitch=");
            }
            break;
        case 'F': {
            const int width = num(6);
            // A width of 0 still takes one position, recorded with width 0; cardDataOf() relies on
            // that to find such positions.
            const int m = width == 0 ? 1 : width;
            card.defined[size_t(current)] = true;
            for (int i = 0; i < m && cur.positionCount < int(cur.fields.size()); ++i)
                cur.fields[size_t(cur.positionCount++)] =
                    omr::FieldPosition{first(tokenAt(tokens, 4)), num(5), width};
            fields.push_back({current, num(1), num(2), std::min(m, 1001), num(5), first(tokenAt(tokens, 3)),
                              first(tokenAt(tokens, 4)), first(tokenAt(tokens, 7))});
            break;
        }
        default:
            break;
        }
    }
    // The default 7.5 over the 29 gaps of 30 rows spans 217.5, and more rows share that same
    // length: 59 rows get 217.5 / 58 = 3.75. A pitch named in the scan line is left alone.
    if (!rowPitchGiven && card.rows > 30)
        card.geometry.rowPitch = 217.5 / (card.rows - 1);

    // Cells as the reader places them: the marks of row line g run in direction d from the
    // first position at (a, b); the positions follow one another in direction e.
    auto dRow = [](char d) { return d == 'U' ? -1 : d == 'D' ? 1 : 0; };
    auto dCh = [](char d) { return d == 'L' ? -1 : d == 'R' ? 1 : 0; };
    std::array<int, 26> lineOf{};
    for (const FieldLine &f : fields) {
        const int line = lineOf[size_t(f.format)]++;
        auto &list = card.positions[size_t(f.format)];
        const char side = (f.side == 'D' || f.side == 'L' || f.side == 'R') ? f.side : 'U';
        const char dir = (f.dir == 'D' || f.dir == 'L' || f.dir == 'R') ? f.dir : 'U';
        const auto &marks = rowLineMarks[size_t(std::clamp(f.g, 0, 99))];
        for (int i = 0; i < f.n && list.size() < 1001; ++i) {
            Position p;
            p.type = f.type;
            p.rowLine = f.g;
            p.line = line;
            p.codeSet = f.type == 'M' || f.type == 'Q' || f.type == 'R';
            // With a = 5, b = 3, side R and dir D, the second position (i = 1) has its mark at
            // offset 2 in row 5 + 1 = 6, channel 3 + 2 = 5.
            for (const auto &[off, ch] : marks)
                p.cells.push_back({f.a + dRow(dir) * i + dRow(side) * off, f.b + dCh(dir) * i + dCh(side) * off, ch});
            list.push_back(std::move(p));
        }
    }
    return card;
}

char rawCharOf(const CardFormat &format, int formatIndex, const Position &p, const std::vector<int> &marked)
{
    if (marked.empty())
        return '.';
    // Each marked cell sets the bit of its index, so cells 0 and 2 give mask 5, and the code set
    // turns the mask into a letter index. A mask without a letter gives '>'. Indexes from 31 up
    // are left out to keep the shift within a positive int.
    if (p.codeSet) {
        int mask = 0;
        for (int j : marked)
            if (j < 31)
                mask |= 1 << j;
        const int set = format.tables.formats[size_t(std::clamp(formatIndex, 0, 25))].codeSet;
        const int idx = omr::codeSetLetterIndex(set, mask);
        return idx < 0 ? '>' : char('A' + idx);
    }
    if (marked.size() > 1)
        return '>';
    const int j = marked.front();
    return j >= 0 && j < int(p.cells.size()) ? p.cells[size_t(j)].mark : '.';
}

std::vector<int> marksOfRaw(const CardFormat &format, int formatIndex, const Position &p, char c)
{
    std::vector<int> on;
    const int n = int(p.cells.size());
    if (c == '.' || n == 0)
        return on;
    // '>' doesn't tell which marks were on, so the first two cells stand in for them; outside code
    // sets rawCharOf() gives '>' for them again.
    if (c == '>') {
        for (int i = 0; i < std::min(2, n); ++i)
            on.push_back(i);
        return on;
    }
    if (p.codeSet) {
        const int set = format.tables.formats[size_t(std::clamp(formatIndex, 0, 25))].codeSet;
        const int mask = omr::codeSetValueOfChar(set, c);
        // Stops once no higher bit is left, which also keeps the shift below the width of int. A
        // mask of 0 or less gives no marks.
        for (int i = 0; mask > 0 && i < n && (mask >> i) != 0; ++i)
            if ((mask >> i) & 1)
                on.push_back(i);
        return on;
    }
    for (int i = 0; i < n; ++i)
        if (p.cells[size_t(i)].mark == c)
            on.push_back(i);
    return on;
}

QByteArray cardDataOf(const CardFormat &format, int formatIndex, const QByteArray &raw, const QByteArray &line)
{
    // As the link's data request: the leading number is the start position, corrected for
    // combined positions; the rest of the line's length is the room for the answer.
    const int length = int(line.size()) - 3;
    int start = omr::numberToken(line);
    const omr::FormatTable &f = format.tables.formats[size_t(std::clamp(formatIndex, 0, 25))];
    // Each zero-width position among the first start - 2 moves the start on by one: with start 5
    // and one such position among the first three, start becomes 6 and the window below drops the
    // first five raw characters.
    if (start >= 3) {
        int zero = 0;
        for (int k = 0; k < start - 2 && k < f.positionCount; ++k)
            zero += f.fields[size_t(k)].width == 0;
        start += zero;
    }
    QByteArray window = raw;
    if (start > 1)
        window = raw.mid(std::max(0, start - 1));
    return omr::decodeCardData(format.tables, formatIndex, start, window, length);
}

} // namespace omrimage
