// GBK (code page 936) text as stored in tables, sheets and reader lines, and the fixed-point
// numbers of N(w,d) fields. Widths and positions count bytes; a Chinese character takes two.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace textcodec {

// GBK bytes of a text; characters GBK cannot hold become '?'.
QByteArray toGbk(const QString &text);
// Text of GBK bytes; invalid sequences become U+FFFD.
QString fromGbk(QByteArrayView gbk);

// Byte width of a text in GBK.
int byteWidth(const QString &text);

// Length of the longest prefix of gbk that is at most width bytes and ends on a character
// boundary (a lead byte 0x81..0xFE takes its trail byte with it).
int cutLength(QByteArrayView gbk, int width);
// gbk cut to at most width bytes without splitting a character, then padded with blanks to
// exactly width bytes (a cut that would split a character drops it and pads with a blank).
QByteArray fitToWidth(QByteArrayView gbk, int width);
QByteArray fitToWidth(const QString &text, int width);
// Blanks appended up to width; longer input is returned unchanged.
QByteArray padRight(QByteArrayView gbk, int width);
// Blanks (0x20) removed at both ends, and at the right only.
QByteArray trimmed(QByteArrayView gbk);
QByteArray trimmedRight(QByteArrayView gbk);

// The prefix rule: value matches when it begins with search (compared over search's length).
bool prefixMatch(QByteArrayView value, QByteArrayView search);
// Exact comparison after removing the blanks around both.
bool exactMatch(QByteArrayView a, QByteArrayView b);
// Compares value with a typed bound over the bound's length only (<0, 0, >0). A value shorter
// than the bound is padded with blanks for the comparison.
int compareOverBound(QByteArrayView value, QByteArrayView bound);
// value within [low, high], each bound compared over its own length; an empty bound is open.
bool inRange(QByteArrayView value, QByteArrayView low, QByteArrayView high);

// A decimal with a fixed count of decimals: raw is the value times 10^decimals.
struct Fixed {
    int64_t raw = 0;
    int decimals = 0;

    static Fixed fromRaw(int64_t raw, int decimals) { return Fixed{raw, decimals}; }
    static Fixed fromInt(int64_t v, int decimals = 0);
    // Parses "12", "-3.25", " 7.5 " (blanks around ignored); more decimals than kept are rounded
    // halves upward (away from zero for negatives' magnitude: -2.25 -> -2.3 at one decimal).
    // Empty or all-blank text gives nullopt, as does anything that is not a number.
    static std::optional<Fixed> parse(QByteArrayView text, int decimals);
    static Fixed fromDouble(double v, int decimals);

    // The same value at another count of decimals, rounded halves upward.
    Fixed rescaled(int newDecimals) const;
    double toDouble() const;
    // "12.5", "-3.00", "7"; always exactly `decimals` decimals.
    QByteArray toText() const;
    // Right-aligned in width; nullopt when it does not fit.
    std::optional<QByteArray> toField(int width) const;
    // toField() into the width bytes at out, for writers of many fields; false (out untouched)
    // when it does not fit.
    bool writeField(char *out, int width) const;

    Fixed operator+(const Fixed &o) const;
    Fixed operator-(const Fixed &o) const;
    Fixed operator-() const { return Fixed{-raw, decimals}; }
    Fixed &operator+=(const Fixed &o) { return *this = *this + o; }
    Fixed &operator-=(const Fixed &o) { return *this = *this - o; }
    // Compares values, whatever their decimals.
    int compare(const Fixed &o) const;
    bool operator==(const Fixed &o) const { return compare(o) == 0; }
    bool operator<(const Fixed &o) const { return compare(o) < 0; }
    bool operator>(const Fixed &o) const { return compare(o) > 0; }
    bool operator<=(const Fixed &o) const { return compare(o) <= 0; }
    bool operator>=(const Fixed &o) const { return compare(o) >= 0; }
};

// Rounds halves upward: x.5 goes to x+1, -x.5 to -(x+1) (half away from zero).
int64_t roundHalfUp(int64_t numerator, int64_t denominator);

} // namespace textcodec
