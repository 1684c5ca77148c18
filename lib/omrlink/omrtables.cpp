// Tables of the reader protocol (code sets, bit reversal) and of Code 128 symbol widths.
#include "omrtables.h"

#include <algorithm>

namespace omr {

namespace {

// The position of a mask is its letter index, so the order carries meaning and must not be sorted:
// in set 0 'F' (index 5) gives 6 and 'P' (index 15) gives 5.
constexpr int kSet0[] = {1,  2,  4,  8,  16, 6,  7,  3,  9,  10, 11, 12, 13, 14, 15, 5,
                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// The closing 0 gives 'P' the empty mask, so a search for value 0 in this set finds index 15 and
// not -1. A caller for whom 0 means unmarked has to test for it first.
constexpr int kSet1[] = {1, 2, 4, 8, 3, 5, 9, 6, 10, 12, 7, 11, 13, 14, 15, 0};
constexpr int kSet2[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

std::span<const int> codeSet(int set)
{
    switch (set) {
    case 0:
        return kSet0;
    case 1:
        return kSet1;
    case 2:
        return kSet2;
    default:
        return {};
    }
}

// Widths of the published Code 128 symbols, bar first; the stop symbol has a seventh element.
constexpr const char *kWidths[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Both lookup directions are filled from kWidths: value to widths, and width key to value. With
// widths up to 4 the largest key is 4 * 1365 = 5460, hence 5461 entries.
struct Tables {
    uint8_t widths[107][7] = {};
    int keyToValue[5461];
    Tables()
    {
        std::fill(std::begin(keyToValue), std::end(keyToValue), -1);
        for (int v = 0; v < 107; ++v) {
            for (int e = 0; kWidths[v][e]; ++e)
                widths[v][e] = uint8_t(kWidths[v][e] - '0');
            // The stop symbol has seven widths and a key takes six, so it stays out of the reverse
            // table.
            if (v < 106) {
                int w[6];
                for (int e = 0; e < 6; ++e)
                    w[e] = widths[v][e];
                // Symbol 0 with widths 212222 has key 2048 + 256 + 128 + 32 + 8 + 2 = 2474, so
                // entry 2474 holds 0.
                keyToValue[code128Key(w)] = v;
            }
        }
    }
};

// Built on the first call and shared afterwards; the language makes concurrent first calls wait
// for the one construction.
const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

int codeSetSize(int set)
{
    return int(codeSet(set).size());
}

int codeSetValue(int set, int letterIndex)
{
    auto s = codeSet(set);
    if (letterIndex < 0 || letterIndex >= int(s.size()))
        return -1;
    return s[letterIndex];
}

// Lower-case letters land at index 32 and above, past the end of each set, and '.' lands below 0,
// so both give -1.
int codeSetValueOfChar(int set, char letter)
{
    return codeSetValue(set, int(static_cast<unsigned char>(letter)) - 'A');
}

int codeSetLetterIndex(int set, int value)
{
    auto s = codeSet(set);
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == value)
            return int(i);
    return -1;
}

int reverse4(int v)
{
    if (v < 0 || v > 15)
        return 0;
    // Bits 0 and 3 change places, and so do bits 1 and 2: 1 becomes 8 and 3 becomes 12.
    return ((v & 1) << 3) | ((v & 2) << 1) | ((v & 4) >> 1) | ((v & 8) >> 3);
}

std::span<const uint8_t> code128Widths(int value)
{
    if (value < 0 || value > 106)
        return {};
    return std::span<const uint8_t>(tables().widths[value], value == 106 ? 7 : 6);
}

int code128Key(const int widths[6])
{
    return widths[0] * 1024 + widths[1] * 256 + widths[2] * 64 + widths[3] * 16 + widths[4] * 4 + widths[5];
}

int code128ValueOfKey(int key)
{
    if (key < 0 || key >= 5461)
        return -1;
    return tables().keyToValue[key];
}

// Data 12 and 34 after start value 105 give 105 + 1*12 + 2*34 = 185, and 185 mod 103 = 82.
int code128Check(int startValue, std::span<const int> data)
{
    long sum = startValue;
    for (size_t i = 0; i < data.size(); ++i)
        sum += long(i + 1) * data[i];
    return int(sum % 103);
}

// "1234" becomes 105, 12, 34, 82, 106. The characters must be digits already, as they are
// converted without a check.
std::vector<int> code128CSymbols(const char *digits, int length)
{
    std::vector<int> data;
    for (int i = 0; i + 1 < length; i += 2)
        data.push_back((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
    std::vector<int> out;
    out.push_back(kCode128StartC);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(code128Check(kCode128StartC, data));
    out.push_back(kCode128Stop);
    return out;
}

} // namespace omr
