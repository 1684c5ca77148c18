// Command lines to byte commands, the format compiler with the host's field tables, the card
// data request and its decoding, status texts and the barcode transfer.
#include "omrtool.h"

#include "omrtables.h"
#include "textcodec/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace omr {

namespace {

// At the default unit of 0.4 ms, 100 is 40 ms, which the link's 250 ms wait floor raises, while
// 28000 for the status query is 11.2 s.
constexpr int kParamBudget = 100;
constexpr int kReplyBudget = 2000;
constexpr int kStatusBudget = 28000;
constexpr int kDataBudget = 2000;
constexpr int kCurveBudget = 8000;
// Every position of every format.
constexpr int kMaxFieldMarkers = 26 * 1001;

// Stands in when the card's header names no format 'A'..'Z', so the callers can hold a reference
// without a null case.
const FormatTable &emptyFormat()
{
    static const FormatTable t;
    return t;
}

// A missing argument becomes an empty token, which numberToken reads as 0 and firstChar as '\0'.
// CompileFormatLine relies on this for short lines.
QByteArray token(const std::vector<QByteArray> &tokens, size_t i)
{
    return i < tokens.size() ? tokens[i] : QByteArray();
}

char firstChar(const QByteArray &t)
{
    return t.isEmpty() ? '\0' : t.at(0);
}

// "0.42" -> 42: the value times 100, truncated. False when the token is no number.
bool fractionTimes100(const QByteArray &tokenText, int &out)
{
    // Tokens keep the spaces that follow them, so they are stripped before the number is parsed.
    const QByteArray t = tokenText.trimmed();
    bool ok = false;
    // The double serves as the validity test and as the value of the exponent form; plain decimals
    // are computed from the digits below.
    const double v = t.toDouble(&ok);
    if (!ok)
        return false;
    // Exact for the usual two decimals: work on the digits, not the binary double.
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    long whole = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        whole = std::min<long>(whole * 10 + (t[i++] - '0'), 100000000L);
    long frac = 0;
    int digits = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            // Digits after the second are counted but dropped, which truncates: "0.425" gives 42.
            if (digits < 2)
                frac = frac * 10 + (t[i] - '0');
            ++digits;
            ++i;
        }
    }
    if (i < t.size()) { // exponent form: fall back on the double, bounded as the digits are
        if (!std::isfinite(v))
            return false;
        out = int(static_cast<long long>(std::clamp(v * 100.0, -1e10, 1e10)));
        return true;
    }
    // A single decimal stands for tenths, so "0.4" has to become 40 and not 4.
    if (digits == 1)
        frac *= 10;
    const long value = whole * 100 + frac;
    out = int(negative ? -value : value);
    return true;
}

// Turns a raw card character into its mark mask, with 0 for no mark. The -1 of an unknown letter
// must not reach the sums and shifts in decodeCardData.
int codeValue(int codeSet, char c)
{
    if (c == '.')
        return 0;
    // Characters that are no letter of the set count as unmarked.
    return std::max(0, codeSetValueOfChar(codeSet, c));
}

} // namespace

void FormatTables::reset()
{
    // Positions are only ever appended, so clearing those in use clears a table: a "B" line then
    // costs what the last library held, not 26 tables of 1001 positions.
    for (FormatTable &f : formats) {
        // The clamp keeps the fill inside the array whatever positionCount holds.
        std::fill_n(f.fields.begin(), std::clamp(f.positionCount, 0, int(f.fields.size())), FieldPosition{});
        f.positionCount = 0;
        f.blankChar = '.';
        f.codeSet = 0;
    }
    rowMarks.fill(0);
    rowLineCount = 0;
    currentFormat = 0;
    fieldMarkers.clear();
}

// Splits at blanks but leaves the blanks after a word in its token: "D 5 A B" gives "D ", "5 ", "A
// " and "B". formatLineText depends on these sizes to find the third token. Splitting stops after
// 21 tokens and ignores the rest.
std::vector<QByteArray> tokenizeFormatLine(const QByteArray &line)
{
    std::vector<QByteArray> tokens;
    int i = 0;
    const int n = int(line.size());
    while (i < n && tokens.size() < 21) {
        while (i < n && line[i] == ' ')
            ++i;
        if (i >= n)
            break;
        const int start = i;
        while (i < n && line[i] != ' ')
            ++i;
        while (i < n && line[i] == ' ')
            ++i;
        tokens.push_back(line.mid(start, i - start));
    }
    return tokens;
}

// Returns the rest of the line from the third token on with its inner blanks intact, because in a
// 'D' line the column of each character counts. For "D 5 A B" the first two tokens take 4
// characters and the text is "A B".
QByteArray formatLineText(const QByteArray &line, const std::vector<QByteArray> &tokens)
{
    if (tokens.size() < 3)
        return {};
    // Tokens carry their following spaces, so the first two tokens' sizes lead to the third;
    // leading spaces before the first token belong to none.
    int at = 0;
    for (size_t i = 0; i < 2; ++i)
        at += int(tokens[i].size());
    int lead = 0;
    while (lead < line.size() && line[lead] == ' ')
        ++lead;
    QByteArray text = line.mid(lead + at);
    if (text.endsWith('/'))
        text.chop(1);
    return text;
}

// Reads leading digits and stops at the first other character, so trailing blanks do no harm. An
// empty token or one starting with a sign gives 0.
int numberToken(const QByteArray &t)
{
    long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            break;
        v = std::min<long>(v * 10 + (c - '0'), 1000000000L);
    }
    return int(v);
}

// Takes what follows the first quote up to the next "/": x "T A 1 2/" gives T A 1 2. A line
// without a quote returns false, and the loader skips it.
bool extractFormatLine(const QByteArray &textLine, QByteArray &formatLine)
{
    const int quote = int(textLine.indexOf('"'));
    if (quote < 0)
        return false;
    QByteArray rest = textLine.mid(quote + 1);
    const int slash = int(rest.indexOf('/'));
    if (slash >= 0)
        rest.truncate(slash);
    while (rest.endsWith('\n') || rest.endsWith('\r'))
        rest.chop(1);
    int lead = 0;
    while (lead < rest.size() && rest[lead] == ' ')
        ++lead;
    formatLine = rest.mid(lead);
    return true;
}

// Turns raw card characters into the output string by walking the format's positions. start counts
// raw characters from 1: character 1 is the card's header character and character 2 belongs to
// position 0. Until the last step '.' means blank, also for raw characters that were not received.
QByteArray decodeCardData(const FormatTables &tables, int format, int start, const QByteArray &raw,
                          int length)
{
    const FormatTable &f = (format >= 0 && format < 26) ? tables.formats[size_t(format)] : emptyFormat();
    auto rawAt = [&](int i) -> char { return (i >= 0 && i < raw.size()) ? raw[i] : '.'; };
    QByteArray out;
    int first = 0;
    int offset = 1; // raw index of position k is k + offset
    int count = 0;
    if (start <= 1) {
        out.append(rawAt(0));
        count = std::min(f.positionCount, length - 1);
    } else {
        // raw begins at the requested character, so raw[0] belongs to position start - 2. With
        // start 5 the walk begins at position 3 and the offset is -3.
        first = start - 2;
        offset = -(start - 2);
        count = std::min(f.positionCount - start + 1, length - 1) + 1;
    }
    const int end = std::min(first + std::max(0, count), f.positionCount);
    int k = first;
    while (k < end) {
        const FieldPosition &pos = f.fields[size_t(k)];
        // A position with a width gives one output character of its own; the zero-width ones are
        // gathered into groups further down.
        if (pos.width != 0) {
            const char c = rawAt(k + offset);
            if (pos.type == 'B')
                out.append(c == '>' ? '0' : c);
            else if (pos.type == 'R')
                out.append(char('0' + codeValue(f.codeSet, c)));
            else
                out.append(c);
            ++k;
            continue;
        }
        // A run of zero-width positions and the position that ends it form one field with one
        // output character: widths 0, 0, 5 from k on cover k..k+2.
        int last = k;
        while (last < f.positionCount && f.fields[size_t(last)].width == 0)
            ++last;
        // A run that reaches the end of the format has no closing position, so the group ends at
        // the last one.
        last = std::min(last, f.positionCount - 1);
        const char type = pos.type;
        // One choice out of several positions: no mark leaves '.', a single mark gives its
        // character, and a second mark turns the result into '>', after which the rest need not be
        // read.
        if (type == 'S') {
            char found = '.';
            for (int j = k; j <= last; ++j) {
                const char c = rawAt(j + offset);
                if (c == '.')
                    continue;
                if (found == '.') {
                    found = c;
                } else {
                    found = '>';
                    break;
                }
            }
            out.append(found);
        } else if (type == 'M' || type == 'R' || type == 'Q') {
            // Joins the masks of several rows into one number. Each mask is shifted by the marks
            // counted in the rows before it, as stored by the 'D' lines. Two rows of 2 marks with
            // 'A' (1) and 'B' (2) give 1 + (2 << 2) = 9.
            qint64 value = 0;
            int shift = 0;
            for (int j = k; j <= last; ++j) {
                const qint64 v = codeValue(f.codeSet, rawAt(j + offset));
                // Rows past this point add nothing, which keeps the shift within 64 bits.
                if (shift < 40)
                    value += v << shift;
                const int row = f.fields[size_t(j)].row;
                shift += (row >= 1 && row <= 99) ? tables.rowMarks[size_t(row)] : 0;
            }
            if (type == 'M') {
                // Zero is tested before the search because code set 1 holds a 0 mask for 'P';
                // without the test an unmarked field would read as 'P'. A joined value of 9 in set
                // 1 gives 'G'.
                const int idx = (value == 0 || value > 31) ? -1 : codeSetLetterIndex(f.codeSet, int(value));
                out.append(idx < 0 ? '.' : char('A' + idx));
            } else if (type == 'R') {
                out.append(char(('0' + value) & 0xFF));
            } else {
                // Here the first mark is the highest bit: a value of 1 is reversed to 8 and gives
                // '8'. Values above four bits give '0'.
                out.append(value > 15 ? '0' : char('0' + reverse4(int(value))));
            }
        }
        k = last + 1;
    }
    // Blanks are replaced last, since the code above compares with '.' while it decodes. The
    // header character passes through here too.
    out.replace('.', f.blankChar);
    return out;
}

OmrTool::OmrTool(Link &link) : m_link(link)
{
    m_tables.reset();
}

// At the default unit of 400 microseconds, 10000 iterations make 10 microseconds, while 800 round
// down to 0.
void OmrTool::pause(int iterations)
{
    // An empty iteration costs about a thousandth of a queue-status poll (400 polls to a budget
    // unit): a nanosecond or so, as a compiled empty loop runs.
    m_link.pauseMicros(qint64(iterations) * m_link.budgetUnitMicros() / 400000);
}

// Dispatches on the first character: 'S' loads a library, '/' sends command 24, a digit requests
// card data, and the rest is compiled as a format line. Only a library load passes a failure on in
// the result; the other branches return 0. What GetReply does next depends on m_lastCommand, which
// '/' and a completed card request set.
int OmrTool::SendCommandLine(const QByteArray &line)
{
    // Bytes left over from an earlier exchange would be taken for the answers to this command.
    m_link.PurgeTransmit();
    m_link.PurgeReceive();
    const char c = firstChar(line);
    if (c == 'S') {
        // Paths here use "/" themselves, so the name is the whole rest of the line less a final
        // "/" when that names a file, and otherwise the text up to the first "/".
        QByteArray whole = line.mid(1).trimmed();
        if (whole.endsWith('/'))
            whole.chop(1);
        QString name = textcodec::fromGbk(whole.trimmed());
        if (!QFileInfo(name).isFile()) {
            QByteArray cut = line.mid(1);
            const int slash = int(cut.indexOf('/'));
            if (slash >= 0)
                cut.truncate(slash);
            name = textcodec::fromGbk(cut.trimmed());
        }
        return LoadFormatLibrary(name);
    }
    if (c == '/') {
        m_link.SendByte(24);
        m_lastCommand = "/";
        pause(10000);
        return 0;
    }
    if (c >= '0' && c <= '9') {
        // The first three characters are the start field and the number of characters after them
        // is the length wanted, so a shorter line has nothing to ask for.
        if (line.size() > 3)
            RequestCardData(line);
        return 0;
    }
    CompileFormatLine(line);
    return 0;
}

// After "/" the status is fetched from the reader now; after a card request the string decoded
// earlier is handed out without any traffic. With no such command before, buffer stays as the
// caller passed it.
void OmrTool::GetReply(QByteArray &buffer)
{
    m_link.PurgeTransmit();
    m_link.PurgeReceive();
    if (m_lastCommand == "/") {
        // With such a port no reader is open, so this answers at once with a code of its own and
        // does not end in the time-out code "08".
        if (m_link.parityRefused()) {
            buffer = StatusText(kParityRefusedStatus);
            return;
        }
        // Byte 33 asks for the ready byte, and the query number 1 may follow only after that byte
        // has arrived and been echoed.
        int ready = 0;
        m_link.SendByte(33);
        if (!m_link.ReceiveEchoed(kStatusBudget, ready)) {
            buffer = "08";
            return;
        }
        pause(2000);
        m_link.SendByte(1);
        int status = 0;
        if (!m_link.ReceiveEchoed(kReplyBudget, status)) {
            buffer = "08";
            return;
        }
        buffer = StatusText(status);
    } else if (m_lastCommand == "0") {
        buffer = m_cardData;
    }
}

// Codes are at most two characters: 3 gives "03", 21 gives "21", and 123 is cut to "12". 100 is
// handled before the cut, which would make it "10".
QByteArray OmrTool::StatusText(int status)
{
    if (status >= 1 && status <= 9)
        return "0" + QByteArray::number(status);
    if (status == 100)
        return "OK";
    return QByteArray::number(status).left(2);
}

QString OmrTool::StatusMessage(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("无格式错！");
    case 2:
        return QStringLiteral("数据溢出错！");
    case 3:
        return QStringLiteral("双张错！");
    case 4:
        return QStringLiteral("格式标志错或卡纸！");
    case 5:
        return QStringLiteral("检测点线错！");
    case 6:
        return QStringLiteral("命令参数错！");
    case 7:
    case 73:
    case 74:
        return QStringLiteral("卡纸！");
    case 8:
        return QStringLiteral("通讯错 ！");
    case 9:
        return QStringLiteral("同步框数超界！");
    case 16:
        return QStringLiteral("无纸！");
    case 21:
        return QStringLiteral("同步框数错或卡纸！");
    case 80:
        return QStringLiteral("EEPROM写入错！");
    case kParityRefusedStatus:
        return QStringLiteral("串口不支持空校验，未联机，请换用支持空校验的串口或USB转串口线！");
    case 100:
        return QStringLiteral("OK");
    default:
        // A status without a text is shown as its full number, unlike the two characters of
        // StatusText.
        return QString::number(status);
    }
}

void OmrTool::ResetFormatTables()
{
    m_tables.reset();
}

// Returns 1 when the file cannot be opened or a line fails, otherwise 0.
int OmrTool::LoadFormatLibrary(const QString &fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 1;
    return LoadFormatLibrary(file);
}

int OmrTool::LoadFormatLibrary(QIODevice &file)
{
    while (!file.atEnd()) {
        QByteArray text = file.readLine();
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        if (text.isEmpty())
            continue;
        QByteArray line;
        if (!extractFormatLine(text, line))
            continue;
        // Loading stops at the first failing line. The lines before it have already reached the
        // reader and the tables, so a failed load leaves a partial format until the next 'B' line
        // or reset.
        if (CompileFormatLine(line) == 1)
            return 1;
    }
    return 0;
}

// Sends one format line to the reader as a command byte and its parameters, and keeps in m_tables
// the part decodeCardData needs later. Returns 0 when done and 1 on a missing argument or an
// unanswered byte; an empty line or an unknown letter gives 0. Order matters: 'B' clears the
// tables, 'T' selects the format, and '+' and 'F' then fill the selected one.
int OmrTool::CompileFormatLine(const QByteArray &line)
{
    const std::vector<QByteArray> tokens = tokenizeFormatLine(line);
    if (tokens.empty())
        return 0;
    auto num = [&](size_t i) { return numberToken(token(tokens, i)); };
    auto param = [&](int v, int budget = kParamBudget) { return m_link.SendParameter(v & 0xFF, budget); };
    // Stops at the first parameter that gets no answer, so nothing more is sent to a reader that
    // has fallen silent.
    auto params = [&](std::initializer_list<int> values) {
        for (int v : values)
            if (!param(v))
                return false;
        return true;
    };
    auto done = [&](bool ok) {
        if (!ok)
            return 1;
        pause(800);
        return 0;
    };
    // Bound before the switch, so a 'T' line takes effect for the lines after it.
    FormatTable &cur = m_tables.formats[size_t(m_tables.currentFormat)];

    switch (firstChar(tokens[0])) {
    case 'B': {
        // The host tables are cleared before the reader answers, so they are empty even when this
        // line fails.
        ResetFormatTables();
        m_link.SendByte(16);
        int ready = 0;
        return done(m_link.ReceiveEchoed(kReplyBudget, ready));
    }
    case 'G':
        // The argument count is tested before the command byte goes out, so a short line does not
        // leave the reader waiting for parameters.
        if (tokens.size() < 5)
            return 1;
        m_link.SendByte(17);
        // 64-bit: a 10-digit argument times 16 does not fit an int.
        return done(params({int(num(1) * 16LL / 14), int(num(2) * 16LL / 14), int(num(3) * 16LL / 14),
                            int(num(4) * 16LL / 14)}));
    case 'V':
        // The lines 'V' to 'J' share command 38 and differ in their first parameter, 1 to 6, with
        // the value as the second.
        m_link.SendByte(38);
        return done(params({1, num(1)}));
    case 'W':
        m_link.SendByte(38);
        return done(params({2, num(1)}));
    case 'H':
        m_link.SendByte(38);
        return done(params({3, num(1)}));
    case 'I':
        m_link.SendByte(38);
        // The remainder keeps the value in one byte, 0 to 254: an argument of 200 is sent as 400
        // mod 255 = 145.
        return done(params({4, int((2LL * num(1)) % 255)}));
    case 'K':
        m_link.SendByte(38);
        return done(params({5, (num(1) / 8) % 255}));
    case 'J':
        m_link.SendByte(38);
        return done(params({6, num(1) % 255}));
    case '*': {
        if (tokens.size() < 4)
            return 1;
        int f = 0;
        // The fraction is parsed before the command byte is sent, for the same reason as the
        // count; "0.42" travels as 42.
        if (!fractionTimes100(tokens[2], f))
            return 1;
        m_link.SendByte(28);
        return done(params({num(1), f, num(3)}));
    }
    case '+': {
        if (tokens.size() < 2)
            return 1;
        // The line counts code sets from 1, the tables from 0.
        const int set = num(1) - 1;
        m_link.SendByte(18);
        if (!params({set, 46}))
            return 1;
        // Set and blank character are stored once the reader has answered both parameters, so the
        // two sides agree. With no third token, or with more than three, blanks come out as
        // spaces.
        cur.codeSet = set;
        cur.blankChar = tokens.size() == 3 ? firstChar(tokens[2]) : ' ';
        return done(true);
    }
    case 'D': {
        m_link.SendByte(19);
        const int n = num(1);
        if (n < 1 || n > 99)
            return 1;
        // "D 5 A B" sends 5, the text length 3, then the pairs 1 'A' and 3 'B', and a final 0.
        // Columns start at 1, which leaves 0 free as the end mark.
        const QByteArray text = formatLineText(line, tokens);
        if (!param(n) || !param(int(text.size()), 1000))
            return 1;
        int marks = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] == ' ')
                continue;
            ++marks;
            if (!param(i + 1, 1000) || !param(static_cast<unsigned char>(text[i]), 1000))
                return 1;
        }
        if (!param(0, 1000))
            return 1;
        // The number of non-blank columns becomes the bit width of this row: decodeCardData shifts
        // the masks of later rows by it. The example above stores 2 for row 5.
        m_tables.rowMarks[size_t(n)] = marks;
        ++m_tables.rowLineCount;
        return done(true);
    }
    case 'T': {
        const char x = firstChar(token(tokens, 1));
        m_link.SendByte(20);
        if (!params({static_cast<unsigned char>(x), num(2), num(3)}))
            return 1;
        // Later '+' and 'F' lines go to this letter's table. Another character leaves the
        // selection as it was.
        if (x >= 'A' && x <= 'Z')
            m_tables.currentFormat = x - 'A';
        return done(true);
    }
    case 'M':
        m_link.SendByte(21);
        return done(params({num(1), num(2), num(3)}));
    case 'L':
        m_link.SendByte(22);
        return done(params({num(1), num(2), num(3)}));
    case 'F': {
        const char side = firstChar(token(tokens, 3));
        const char type = firstChar(token(tokens, 4));
        const int row = num(5);
        const int width = num(6);
        const char dir = firstChar(token(tokens, 7));
        // Width 0 still takes one position, stored with width 0; that zero is what makes
        // decodeCardData join it with the position after it.
        const int m = width == 0 ? 1 : width;
        // The three choices use separate bits: side in bits 0-1, type in bits 2-3 and direction in
        // bits 4-5. Direction 'D' with type 'B' and side 'L' gives 16 + 8 + 2 = 26.
        int code = 0;
        code += dir == 'D' ? 16 : dir == 'L' ? 32 : dir == 'R' ? 48 : 0;
        code += type == 'B' ? 8 : (type == 'M' || type == 'Q' || type == 'R') ? 4 : 0;
        code += side == 'D' ? 1 : side == 'L' ? 2 : side == 'R' ? 3 : 0;
        m_link.SendByte(23);
        if (!params({num(1), num(2), m, row}))
            return 1;
        const bool last = param(code);
        // A field of width 3 adds three equal positions. They are appended in line order, the
        // order in which decodeCardData matches them to raw characters, and appending stops when
        // the table is full.
        for (int i = 0; i < m && cur.positionCount < int(cur.fields.size()); ++i)
            cur.fields[size_t(cur.positionCount++)] = FieldPosition{type, row, width};
        // Nothing reads the markers back; a huge width must not cost memory.
        const int room = kMaxFieldMarkers - int(m_tables.fieldMarkers.size());
        m_tables.fieldMarkers.append(
            QByteArray(std::clamp(width, 0, std::max(0, room)), type == 'B' ? '0' : '>'));
        pause(800);
        return last ? 0 : 1;
    }
    default:
        return 0;
    }
}

// Works in two steps: it reads the first character of the card, which names the format, then
// requests the wanted range with that format's table. An early return on a time-out leaves
// m_cardData and m_lastCommand untouched.
void OmrTool::RequestCardData(const QByteArray &line)
{
    const int length = int(line.size()) - 3;
    std::vector<int> header;
    int c1 = 0;
    m_link.SendByte(34);
    if (!m_link.SendParameter(1, kParamBudget))
        return;
    // The reader answers with a count byte and then that many characters, and the count it gives
    // decides how much is read.
    m_link.SendByte(1);
    if (!m_link.ReceiveEchoed(kDataBudget, c1) || !m_link.ReceiveChunked(c1, kDataBudget, header))
        return;
    const int format = header.empty() ? -1 : header[0] - 'A';
    const FormatTable &f = (format >= 0 && format < 26) ? m_tables.formats[size_t(format)] : emptyFormat();

    // The caller counts decoded characters, but each zero-width position takes a raw character
    // without giving one of its own. One such position among 0..2 moves a start of 5 to 6.
    int start = numberToken(line);
    if (start >= 3) {
        int zero = 0;
        for (int k = 0; k < start - 2 && k < f.positionCount; ++k)
            zero += f.fields[size_t(k)].width == 0;
        start += zero;
    }

    // The decoder reads no raw character past the format's last position, so asking for more
    // only pays for padding on the wire; the card data string is the same either way.
    int asked = length;
    if (m_askOnlyWhatTheFormatHolds) {
        // Counts the raw characters from start to the end of the format: with 40 positions, start
        // 1 gives 41 including the header character, and start 5 gives 37.
        const int held = start <= 1 ? f.positionCount + 1 : f.positionCount - start + 2;
        asked = std::min(length, std::max(1, held));
    }

    // Filled with '.' so that characters the reader did not deliver decode as blanks.
    QByteArray raw(std::max(0, length), '.');
    std::vector<int> data;
    int c2 = 0;
    m_link.SendByte(34);
    if (!m_link.SendParameter(start, kParamBudget))
        return;
    // The count travels in one byte, so a longer request needs the second transfer below.
    m_link.SendByte(std::min(asked, 255));
    if (!m_link.ReceiveEchoed(kDataBudget, c2) || !m_link.ReceiveChunked(c2, kDataBudget, data))
        return;
    for (size_t i = 0; i < data.size() && int(i) < raw.size(); ++i)
        raw[qsizetype(i)] = char(data[i]);
    if (asked > 255) {
        std::vector<int> more;
        int c3 = 0;
        m_link.SendByte(34);
        if (!m_link.SendParameter(255, kParamBudget))
            return;
        // For a read from character 1 with 300 asked, the first transfer covers raw 0..254 and
        // this one asks for 46 from character 255, which is index 254. The two overlap by that one
        // character.
        m_link.SendByte((asked - 254) % 256);
        if (!m_link.ReceiveEchoed(kDataBudget, c3) || !m_link.ReceiveChunked(c3, kDataBudget, more))
            return;
        for (size_t i = 0; i < more.size() && 254 + int(i) < raw.size(); ++i)
            raw[qsizetype(254 + i)] = char(more[i]);
    }
    // Only a complete transfer replaces the card data; a failed one leaves the previous state.
    m_cardData = decodeCardData(m_tables, format, start, raw, length);
    m_lastCommand = "0";
}

// Runs queries 13, 14, 11 and 12 in turn; each has to succeed before the next is sent, and the
// last two bring the curve's header and samples. The result is the code also kept in m_barcode, or
// an empty text when a reported receive timed out or the sample range is unusable.
QByteArray OmrTool::DecodeBarcode()
{
    // Cleared first, so a transfer that fails cannot leave the digits of the previous card behind.
    m_barcode = BarcodeResult();
    int answer = 0;
    if (!m_link.SendQuery(13, kCurveBudget))
        return m_barcode.code = "08";
    if (!m_link.ReceiveEchoedOrReport(kCurveBudget, answer))
        return {};
    if (answer != 30)
        return m_barcode.code = "01";
    if (!m_link.SendQuery(14, kCurveBudget))
        return m_barcode.code = "08";
    if (!m_link.ReceiveEchoedOrReport(kCurveBudget, answer))
        return {};
    if (answer == 0)
        return m_barcode.code = "01";

    if (!m_link.SendQuery(11, kCurveBudget))
        return m_barcode.code = "08";
    CurveHeader h;
    // The operands run left to right and stop at the first failure, so their order is the order of
    // the fields on the wire and must not change.
    if (!m_link.ReceiveEchoedOrReport(kCurveBudget, h.flag) ||
        !m_link.ReceiveEchoedOrReport(kReplyBudget, h.direction) || !m_link.ReceiveWord(kReplyBudget, h.p) ||
        !m_link.ReceiveWord(kReplyBudget, h.q) || !m_link.ReceiveWord(kReplyBudget, h.r) ||
        !m_link.ReceiveWord(kReplyBudget, h.s) || !m_link.ReceiveEchoedOrReport(kReplyBudget, h.symbols))
        return {};
    if (h.flag == 0)
        return m_barcode.code = "01";
    if (h.direction == 0)
        return m_barcode.code = "04";
    const int last = h.q - h.p;
    // Allows 1 to 1000 samples and keeps the size below from going negative.
    if (last > 999 || last < 0)
        return {};

    if (!m_link.SendQuery(12, kCurveBudget))
        return m_barcode.code = "08";
    const int count = last + 1;
    std::vector<int> samples(size_t(count), 0);
    // 25 samples come as blocks of 10, 10 and 5. With 20 the last block has length 0, but its
    // exchange still takes place.
    for (int b = 0; b <= count / 10; ++b) {
        const int n = b < count / 10 ? 10 : count % 10;
        std::vector<int> block;
        if (!m_link.ReceiveBlockOrReport(n, 4000, block))
            return m_barcode.code = "08";
        // The samples arrive last one first, so block 0 fills the top ten places, from last down
        // to last - 9. decodeCurve expects them doubled and in curve order.
        for (int k = 0; k < n; ++k)
            samples[size_t(last - k - 10 * b)] = block[size_t(k)] * 2;
    }
    m_barcode = decodeCurve(h, std::move(samples));
    return m_barcode.code;
}

// Meant for use after DecodeBarcode has returned "OK": a symbol that was not found holds 1000,
// which is no pair of digits. After a failed transfer the values are empty and so is the text.
QByteArray OmrTool::BarcodeDigits() const
{
    return barcodeDigits(m_barcode.values);
}

} // namespace omr
