#include "textcodec/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtNumeric>
#include <cmath>
#include <cstring>

namespace textcodec {

// Looking up the converter costs far more than converting a name, so each thread keeps one of
// each; the state is reset after every call, so that no string sees the bytes of the one before.
QByteArray toGbk(const QString &text)
{
    thread_local QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    QByteArray out = enc.encode(text);
    enc.resetState();
    return out;
}

QString fromGbk(QByteArrayView gbk)
{
    thread_local QStringDecoder dec("GBK", QStringConverter::Flag::Stateless);
    QString out = dec.decode(gbk);
    dec.resetState();
    return out;
}

int byteWidth(const QString &text)
{
    return int(toGbk(text).size());
}

static bool isLead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

int cutLength(QByteArrayView gbk, int width)
{
    int i = 0;
    const int n = int(gbk.size());
    while (i < n) {
        int step = (isLead(uchar(gbk[i])) && i + 1 < n) ? 2 : 1;
        if (i + step > width)
            break;
        i += step;
    }
    return i;
}

QByteArray fitToWidth(QByteArrayView gbk, int width)
{
    if (width <= 0)
        return {};
    QByteArray out(gbk.first(cutLength(gbk, width)).toByteArray());
    return padRight(out, width);
}

QByteArray fitToWidth(const QString &text, int width)
{
    return fitToWidth(QByteArrayView(toGbk(text)), width);
}

QByteArray padRight(QByteArrayView gbk, int width)
{
    QByteArray out = gbk.toByteArray();
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}

QByteArray trimmed(QByteArrayView gbk)
{
    qsizetype b = 0, e = gbk.size();
    while (b < e && gbk[b] == ' ')
        ++b;
    while (e > b && gbk[e - 1] == ' ')
        --e;
    return gbk.sliced(b, e - b).toByteArray();
}

QByteArray trimmedRight(QByteArrayView gbk)
{
    qsizetype e = gbk.size();
    while (e > 0 && gbk[e - 1] == ' ')
        --e;
    return gbk.first(e).toByteArray();
}

bool prefixMatch(QByteArrayView value, QByteArrayView search)
{
    return compareOverBound(value, search) == 0;
}

bool exactMatch(QByteArrayView a, QByteArrayView b)
{
    return trimmed(a) == trimmed(b);
}

int compareOverBound(QByteArrayView value, QByteArrayView bound)
{
    const qsizetype n = bound.size();
    for (qsizetype i = 0; i < n; ++i) {
        uchar v = i < value.size() ? uchar(value[i]) : uchar(' ');
        uchar b = uchar(bound[i]);
        if (v != b)
            return v < b ? -1 : 1;
    }
    return 0;
}

bool inRange(QByteArrayView value, QByteArrayView low, QByteArrayView high)
{
    if (!low.isEmpty() && compareOverBound(value, low) < 0)
        return false;
    if (!high.isEmpty() && compareOverBound(value, high) > 0)
        return false;
    return true;
}

static int64_t pow10(int d)
{
    int64_t p = 1;
    while (d-- > 0)
        p *= 10;
    return p;
}

// Results too large for the scale stay at the largest one instead of wrapping; -INT64_MAX keeps
// negation defined.
static int64_t saturatedMul(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (qMulOverflow(a, b, &r) || r == INT64_MIN)
        return (a < 0) != (b < 0) ? -INT64_MAX : INT64_MAX;
    return r;
}

static int64_t saturatedAdd(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (qAddOverflow(a, b, &r) || r == INT64_MIN)
        return a < 0 ? -INT64_MAX : INT64_MAX;
    return r;
}

int64_t roundHalfUp(int64_t numerator, int64_t denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const bool neg = numerator < 0;
    const int64_t mag = neg ? -numerator : numerator;
    const int64_t q = mag / denominator + ((mag % denominator) * 2 >= denominator ? 1 : 0);
    return neg ? -q : q;
}

Fixed Fixed::fromInt(int64_t v, int decimals)
{
    return Fixed{saturatedMul(v, pow10(decimals)), decimals};
}

std::optional<Fixed> Fixed::parse(QByteArrayView text, int decimals)
{
    // A view, not a copy: table scans parse every number of every record.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    const QByteArrayView t = text.sliced(b, e - b);
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool neg = false;
    if (t[i] == '-' || t[i] == '+') {
        neg = t[i] == '-';
        ++i;
    }
    int64_t intPart = 0;
    int intDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        if (intPart > (INT64_MAX / 10) / 1000000)
            return std::nullopt;
        intPart = intPart * 10 + (t[i] - '0');
        ++i;
        ++intDigits;
    }
    int64_t frac = 0; // the first decimals+1 fraction digits
    int fracDigits = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            if (fracDigits < decimals + 1) {
                frac = frac * 10 + (t[i] - '0');
                ++fracDigits;
            }
            ++i;
        }
    }
    if (i != t.size() || (intDigits == 0 && fracDigits == 0))
        return std::nullopt;
    while (fracDigits < decimals + 1) {
        frac *= 10;
        ++fracDigits;
    }
    // frac has decimals+1 digits: round on the last one, halves upward.
    // A number that does not fit at this many decimals is no number rather than a wrapped one.
    int64_t raw = 0;
    if (qMulOverflow(intPart, pow10(decimals), &raw) ||
        qAddOverflow(raw, int64_t(frac / 10 + ((frac % 10) >= 5 ? 1 : 0)), &raw))
        return std::nullopt;
    return Fixed{neg ? -raw : raw, decimals};
}

Fixed Fixed::fromDouble(double v, int decimals)
{
    // Round on the decimal text to avoid binary artefacts (2.675 -> "2.675" -> 2.68).
    QByteArray s = QByteArray::number(v, 'f', 9);
    return parse(s, decimals).value_or(Fixed{0, decimals});
}

Fixed Fixed::rescaled(int newDecimals) const
{
    if (newDecimals == decimals)
        return *this;
    if (newDecimals > decimals)
        return Fixed{saturatedMul(raw, pow10(newDecimals - decimals)), newDecimals};
    return Fixed{roundHalfUp(raw, pow10(decimals - newDecimals)), newDecimals};
}

double Fixed::toDouble() const
{
    return double(raw) / double(pow10(decimals));
}

namespace {

// The digits of a value from the right into the end of buf (at least 48 bytes; decimals at
// most 24); returns where they begin.
char *formatFixed(int64_t raw, int decimals, char *end)
{
    char *p = end;
    const bool neg = raw < 0;
    uint64_t mag = neg ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    for (int d = 0; d < decimals; ++d) {
        *--p = char('0' + mag % 10);
        mag /= 10;
    }
    if (decimals > 0)
        *--p = '.';
    do {
        *--p = char('0' + mag % 10);
        mag /= 10;
    } while (mag > 0);
    if (neg)
        *--p = '-';
    return p;
}

} // namespace

QByteArray Fixed::toText() const
{
    if (decimals < 0 || decimals > 24) {
        const bool neg = raw < 0;
        const int64_t p = pow10(decimals);
        const int64_t mag = neg ? -raw : raw;
        QByteArray out = neg ? QByteArray("-") : QByteArray();
        out += QByteArray::number(qlonglong(mag / p));
        if (decimals > 0) {
            const QByteArray f = QByteArray::number(qlonglong(mag % p));
            out += '.' + QByteArray(decimals - f.size(), '0') + f;
        }
        return out;
    }
    // A buffer on the stack: this runs for every number field a table writes.
    char buf[48];
    char *end = buf + sizeof buf;
    const char *p = formatFixed(raw, decimals, end);
    return QByteArray(p, end - p);
}

std::optional<QByteArray> Fixed::toField(int width) const
{
    if (width < 0)
        return std::nullopt;
    QByteArray out(width, ' ');
    if (!writeField(out.data(), width))
        return std::nullopt;
    return out;
}

bool Fixed::writeField(char *out, int width) const
{
    if (decimals < 0 || decimals > 24) {
        const QByteArray t = toText();
        if (t.size() > width)
            return false;
        std::memset(out, ' ', size_t(width - t.size()));
        std::memcpy(out + (width - t.size()), t.constData(), size_t(t.size()));
        return true;
    }
    char buf[48];
    char *end = buf + sizeof buf;
    const char *p = formatFixed(raw, decimals, end);
    const qsizetype n = end - p;
    if (n > width)
        return false;
    std::memset(out, ' ', size_t(width - n));
    std::memcpy(out + (width - n), p, size_t(n));
    return true;
}

Fixed Fixed::operator+(const Fixed &o) const
{
    const int d = std::max(decimals, o.decimals);
    return Fixed{saturatedAdd(rescaled(d).raw, o.rescaled(d).raw), d};
}

Fixed Fixed::operator-(const Fixed &o) const
{
    return *this + (-o);
}

int Fixed::compare(const Fixed &o) const
{
    const int d = std::max(decimals, o.decimals);
    // Only the side with fewer decimals is scaled; when that overflows, its sign decides, so large
    // values of few decimals still order right against many.
    int64_t a = 0, b = 0;
    if (qMulOverflow(raw, pow10(d - decimals), &a))
        return raw < 0 ? -1 : 1;
    if (qMulOverflow(o.raw, pow10(d - o.decimals), &b))
        return o.raw < 0 ? 1 : -1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace textcodec
