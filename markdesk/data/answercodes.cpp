// The answer code table in one place.
#include "data/answercodes.h"

namespace examdata {

namespace {

bool isSingleExtra(char code)
{
    return code >= 'F' && code <= 'O';
}

} // namespace

int optionWeight(char letter)
{
    if (letter >= 'a' && letter <= 'e')
        letter = char(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'E')
        return 1 << (letter - 'A');
    return 0;
}

int optionMask(char code, char sm)
{
    if (code == kNoMark)
        return 0;
    if (code >= 'A' && code <= 'E')
        return optionWeight(code);
    // Has to come before the 'H' test: for a single-choice question 'H' is an option of its own,
    // and only under 'M' does it mean A and B.
    if (isSingleExtra(code) && sm != 'M')
        return -1; // options 6..15 of a single-choice question
    // Two sets whose natural code would clash with a single letter take other letters.
    if (code == 'H')
        return 3;
    if (code == 'P')
        return 5;
    // The natural code is 64 plus the weight sum: 'T' is 84, giving 20 = 4 + 16, the set CE. Sums
    // 8 and 16 are D and E alone, which have their own letters.
    const int m = static_cast<unsigned char>(code) - 64;
    if (m >= 6 && m <= 31 && m != 8 && m != 16)
        return m;
    return -1;
}

char codeForMask(int mask)
{
    if (mask <= 0 || mask > 31)
        return '\0';
    // A power of two has a single bit set; 8 gives i = 3 and so 'D'.
    if ((mask & (mask - 1)) == 0) { // one option
        int i = 0;
        while ((1 << i) != mask)
            ++i;
        return char('A' + i);
    }
    // 64 + 3 would be 'C' and 64 + 5 would be 'E', both taken by single options. 'H' and 'P' are
    // free because sums 8 and 16 were handled above.
    if (mask == 3)
        return 'H';
    if (mask == 5)
        return 'P';
    return char(64 + mask);
}

char codeForOptions(QByteArrayView letters)
{
    if (letters.isEmpty())
        return kNoMark;
    if (letters.size() == 1) {
        char c = letters[0];
        if (c >= 'a' && c <= 'o')
            c = char(c - 'a' + 'A');
        if (c >= 'A' && c <= 'O')
            return c;
        return '\0';
    }
    int mask = 0;
    for (char c : letters) {
        const int w = optionWeight(c);
        // Rejects letters outside A to E and repeats. Since weights are combined, "CE" and "EC"
        // both give 20.
        if (w == 0 || (mask & w))
            return '\0';
        mask |= w;
    }
    return codeForMask(mask);
}

QByteArray dafField(char code, char sm)
{
    if (code == kNoMark)
        return "wt";
    if (isSingleExtra(code) && sm != 'M')
        return QByteArray(1, char(code - 'A' + 'a'));
    return optionLetters(code, sm).toLower();
}

QByteArray optionLetters(char code, char sm)
{
    if (isSingleExtra(code) && sm != 'M')
        return QByteArray(1, code);
    const int mask = optionMask(code, sm);
    QByteArray out;
    // Also stops -1, whose bits are all set and would otherwise yield all five letters.
    if (mask <= 0)
        return out;
    for (int i = 0; i < 5; ++i) {
        if (mask & (1 << i))
            out += char('A' + i);
    }
    return out;
}

QByteArray daaPattern(char code, char sm)
{
    QByteArray p(7, '.');
    if (isSingleExtra(code) && sm != 'M') {
        if (code == 'F')
            p[5] = 'F';
        else
            p[6] = code;
        return p;
    }
    const int mask = optionMask(code, sm);
    for (int i = 0; i < 5; ++i) {
        if (mask > 0 && (mask & (1 << i)))
            p[i] = char('A' + i);
    }
    return p;
}

} // namespace examdata
