#include "document/io/xmlnumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

QString FormatRealG(double value, int digits)
{
    // std::to_chars with a precision is defined as printf in the "C" locale.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (result.ec != std::errc())
        return QStringLiteral("0");
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

namespace {

using u128 = unsigned __int128;

// 10^i for i in [0, 38]: every power that fits in 128 bits.
struct Powers10 {
    u128 p[39];
    constexpr Powers10() : p()
    {
        p[0] = 1;
        for (int i = 1; i < 39; ++i)
            p[i] = p[i - 1] * 10;
    }
};
constexpr Powers10 kPow10;

// 5^i for i in [0, 44]: m * 5^i stays below 2^128 for a 24-bit m.
struct Powers5 {
    u128 p[45];
    constexpr Powers5() : p()
    {
        p[0] = 1;
        for (int i = 1; i < 45; ++i)
            p[i] = p[i - 1] * 5;
    }
};
constexpr Powers5 kPow5;

// The number of decimal digits of n > 0: an estimate from the bit length
// (log10 2 ~ 1233 / 4096), then one comparison.
int DecimalDigits(u128 n)
{
    const quint64 high = quint64(n >> 64);
    const int bits = high ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(quint64(n));
    const int t = (bits * 1233) >> 12;
    return t + 1 - (n < kPow10.p[t] ? 1 : 0);
}

// n / 10^k; for 64 bits with constant divisors, which compile to a
// multiplication instead of a division.
inline quint64 DividePow10(quint64 n, int k)
{
    switch (k) {
#define KX_CASE(i) \
    case i: \
        return n / quint64(kPow10.p[i]);
        KX_CASE(1) KX_CASE(2) KX_CASE(3) KX_CASE(4) KX_CASE(5) KX_CASE(6) KX_CASE(7) KX_CASE(8) KX_CASE(9)
        KX_CASE(10) KX_CASE(11) KX_CASE(12) KX_CASE(13) KX_CASE(14) KX_CASE(15) KX_CASE(16) KX_CASE(17)
        KX_CASE(18) KX_CASE(19)
#undef KX_CASE
    default:
        return n / quint64(kPow10.p[k]);
    }
}

inline u128 DividePow10(u128 n, int k)
{
    return n / kPow10.p[k];
}

// Rounds n (with `digits` decimal digits) to `keep` digits, half to even
// as the C library does on the exact value; `carry` tells that the result
// became 10^keep and lost a digit.
template <class U>
U RoundTo(U n, int digits, int keep, bool& carry)
{
    carry = false;
    if (digits <= keep)
        return n * U(kPow10.p[keep - digits]);
    const U unit = U(kPow10.p[digits - keep]);
    const U q0 = DividePow10(n, digits - keep);
    U q = q0;
    const U r = n - q * unit;
    const U half = unit / 2;
    if (r > half || (r == half && (q & 1)))
        ++q;
    if (q == U(kPow10.p[keep])) {
        q /= 10;
        carry = true;
    }
    return q;
}

// Writes what "%.<digits>g" gives for significant digits `q` (exactly
// `digits` of them) and decimal exponent `exp10` of the first digit.
int WriteGeneral(bool negative, quint64 q, int digits, int exp10, char* out)
{
    // Two digits at a time from a table of "00" to "99".
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    char d[20];
    int i = digits;
    while (i >= 2) {
        const unsigned r = unsigned(q % 100);
        q /= 100;
        i -= 2;
        d[i] = kPairs[2 * r];
        d[i + 1] = kPairs[2 * r + 1];
    }
    if (i == 1)
        d[0] = char('0' + q);
    int used = digits; // significant digits left once trailing zeros go
    while (used > 1 && d[used - 1] == '0')
        --used;
    char* p = out;
    if (negative)
        *p++ = '-';
    if (exp10 < -4 || exp10 >= digits) {
        *p++ = d[0];
        if (used > 1) {
            *p++ = '.';
            for (int i = 1; i < used; ++i)
                *p++ = d[i];
        }
        *p++ = 'e';
        *p++ = exp10 < 0 ? '-' : '+';
        const int e = exp10 < 0 ? -exp10 : exp10;
        if (e >= 100)
            *p++ = char('0' + e / 100);
        *p++ = char('0' + e / 10 % 10);
        *p++ = char('0' + e % 10);
    } else if (exp10 < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > exp10; --i)
            *p++ = '0';
        for (int i = 0; i < used; ++i)
            *p++ = d[i];
    } else {
        for (int i = 0; i <= exp10; ++i)
            *p++ = d[i];
        if (used > exp10 + 1) {
            *p++ = '.';
            for (int i = exp10 + 1; i < used; ++i)
                *p++ = d[i];
        }
    }
    return int(p - out);
}

// The exact decimal value of a normal or subnormal float is m * 2^e; for
// the exponents of everyday values it is held whole in 64 or 128 bits
// (m * 2^e, or m * 5^-e scaled by 10^e) and rounded there. False for values
// outside that range, for zero and for inf and NaN.
bool FormatFloatExact(float value, int digits, char* out, int& length)
{
    if (digits < 1 || digits > 17)
        return false;
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = bits >> 31;
    const int biased = int((bits >> 23) & 0xff);
    quint32 m = bits & 0x7fffff;
    if (biased == 0xff || (biased == 0 && m == 0))
        return false;
    int e;
    if (biased == 0) {
        e = -149;
    } else {
        m |= 0x800000;
        e = biased - 150;
    }
    const int zeros = __builtin_ctz(m); // m is not 0 here
    m >>= zeros;
    e += zeros;
    // value = n * 10^-scale
    u128 n;
    int scale;
    if (e >= 0) {
        if (e > 103)
            return false;
        n = u128(m) << e;
        scale = 0;
    } else {
        if (-e > 44)
            return false;
        n = u128(m) * kPow5.p[-e];
        scale = -e;
    }
    const int nDigits = DecimalDigits(n);
    bool carry = false;
    quint64 q;
    const int k = nDigits - digits; // decimal digits to round away
    if (k >= 1 && k <= scale && k < 64 && scale - k < 45 && (u128(m) * kPow5.p[scale - k]) >> 64 == 0) {
        // n = m * 5^scale, so n / 10^k = m * 5^(scale - k) / 2^k: the
        // quotient and the remainder come from a shift of a 64-bit product
        // instead of a division of 128-bit numbers. The remainder is that
        // of the division by 10^k divided by 5^k, so it is compared with
        // half of 2^k as the other is with half of 10^k.
        const quint64 p = quint64(u128(m) * kPow5.p[scale - k]);
        q = p >> k;
        const quint64 r = p & ((quint64(1) << k) - 1);
        const quint64 half = quint64(1) << (k - 1);
        if (r > half || (r == half && (q & 1)))
            ++q;
        if (q == quint64(kPow10.p[digits])) {
            q /= 10;
            carry = true;
        }
    } else if (n >> 64 == 0) {
        q = RoundTo<quint64>(quint64(n), nDigits, digits, carry);
    } else {
        q = quint64(RoundTo<u128>(n, nDigits, digits, carry));
    }
    const int exp10 = nDigits - 1 - scale + (carry ? 1 : 0);
    length = WriteGeneral(negative, q, digits, exp10, out);
    return true;
}

// The longest prefix of s[begin, n) that has the shape of a decimal
// number; digits tells whether any mantissa digit was seen.
size_t NumberPrefix(const char* s, size_t n, size_t begin, bool& digits)
{
    size_t i = begin;
    digits = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        ++i;
        digits = true;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return begin;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        const size_t firstDigit = j;
        while (j < n && s[j] >= '0' && s[j] <= '9')
            ++j;
        if (j > firstDigit)
            i = j;
    }
    return i;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal number at the start of s[0, n), read as NumberPrefix and
// ConvertDecimal read it, in one pass, for the numbers files hold: at most
// 15 significant digits and a power of ten within 10^22, whose value is
// then exact in a double (one correctly rounded multiplication or
// division). The double is rounded once more to a float; that second
// rounding is the correct one unless the double lies exactly halfway
// between two floats. The characters read, or 0 for that case, for results
// outside the normal float range and for everything else: the general path
// reads those.
size_t FastDecimalPrefix(const char* s, size_t n, float& out)
{
    static constexpr double kPow10d[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Leading zeros are no significant digits; past 15 of those the
    // general path reads the number (m may have wrapped by then, unused).
    quint64 m = 0;
    const size_t intStart = i;
    while (i < n && s[i] == '0')
        ++i;
    size_t first = i;
    for (; i < n && IsDigit(s[i]); ++i)
        m = m * 10 + quint64(s[i] - '0');
    bool any = i > intStart;
    size_t significant = i - first;
    int scale = 0;
    if (i < n && s[i] == '.') {
        ++i;
        const size_t fracStart = i;
        if (m == 0)
            while (i < n && s[i] == '0')
                ++i;
        first = i;
        for (; i < n && IsDigit(s[i]); ++i)
            m = m * 10 + quint64(s[i] - '0');
        any = any || i > fracStart;
        significant += i - first;
        scale = -int(std::min<size_t>(i - fracStart, 100000));
    }
    if (significant > 15)
        return 0;
    if (!any)
        return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < n && (s[j] == '+' || s[j] == '-')) {
            expNegative = s[j] == '-';
            ++j;
        }
        const size_t expFirst = j;
        int e = 0;
        for (; j < n && IsDigit(s[j]); ++j)
            if (e < 100000)
                e = e * 10 + (s[j] - '0');
        if (j > expFirst) {
            scale += expNegative ? -e : e;
            i = j;
        }
    }
    if (m == 0) {
        out = negative ? -0.0f : 0.0f;
        return i;
    }
    if (scale < -22 || scale > 22)
        return 0;
    const double d = scale < 0 ? double(m) / kPow10d[-scale] : double(m) * kPow10d[scale];
    if (!(d >= double(std::numeric_limits<float>::min()) && d <= double(std::numeric_limits<float>::max())))
        return 0;
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    // The 29 bits below a float's precision are 1000...0: halfway.
    if ((bits & 0x1fffffffu) == 0x10000000u)
        return 0;
    const float f = float(d);
    out = negative ? -f : f;
    return i;
}

// The same for a token that must be one number in full: the general path
// says what anything else is.
bool FastDecimal(const char* s, size_t n, float& out)
{
    float value = 0.0f;
    if (n == 0 || FastDecimalPrefix(s, n, value) != n)
        return false;
    out = value;
    return true;
}

// Whether the number s[begin, end) that NumberPrefix accepted lies above
// the float range rather than below it: the decimal exponent of its first
// significant digit is positive. Only asked once the conversion said the
// value is out of range.
bool AboveFloatRange(const char* s, size_t begin, size_t end)
{
    size_t i = begin;
    if (i < end && (s[i] == '+' || s[i] == '-'))
        ++i;
    long long magnitude = 0; // decimal exponent of the first significant digit, plus one
    bool seen = false;
    for (; i < end && IsDigit(s[i]); ++i) {
        if (s[i] != '0')
            seen = true;
        if (seen)
            ++magnitude;
    }
    if (i < end && s[i] == '.') {
        for (++i; i < end && IsDigit(s[i]); ++i) {
            if (seen)
                continue;
            if (s[i] != '0')
                seen = true;
            else
                --magnitude;
        }
    }
    if (!seen)
        return false;
    if (i < end && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool negative = i < end && s[i] == '-';
        if (i < end && (s[i] == '+' || s[i] == '-'))
            ++i;
        long long e = 0;
        for (; i < end && IsDigit(s[i]); ++i)
            if (e < 1000000)
                e = e * 10 + (s[i] - '0');
        magnitude += negative ? -e : e;
    }
    return magnitude > 0;
}

// Converts s[begin, end) that NumberPrefix accepted. A value beyond the
// float range is infinite, with its sign, so that the reader refuses it as
// it refuses "inf"; one too small for a float is 0 (its nearest value).
float ConvertDecimal(const char* s, size_t begin, size_t end)
{
    if (begin < end && s[begin] == '+')
        ++begin;
    float value = 0.0f;
    const auto result = std::from_chars(s + begin, s + end, value, std::chars_format::general);
    if (result.ec == std::errc())
        return value;
    const bool negative = begin < end && s[begin] == '-';
    if (AboveFloatRange(s, begin, end))
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return negative ? -0.0f : 0.0f;
}

// The Latin-1 bytes of text[begin, end) in `small` when they fit, else in
// `large`; characters beyond Latin-1 become '?', as QString::toLatin1 gives.
const char* Latin1Token(const QString& text, int begin, int end, char (&small)[64], std::string& large)
{
    const int n = end - begin;
    char* out = small;
    if (n >= int(sizeof small)) {
        large.resize(size_t(n));
        out = &large[0];
    }
    const QChar* in = text.constData() + begin;
    for (int i = 0; i < n; ++i) {
        const ushort u = in[i].unicode();
        out[i] = u < 0x100 ? char(u) : '?';
    }
    return out;
}

bool IsStop(QChar c, const char* stops)
{
    const ushort u = c.unicode();
    for (const char* p = stops; *p; ++p)
        if (u == ushort(uchar(*p)))
            return true;
    return false;
}

// Moves past one optional space and returns the token's end.
int TokenBounds(const QString& text, int& pos, const char* stops)
{
    const int n = text.size();
    if (pos < n && text.at(pos) == QLatin1Char(' '))
        ++pos;
    int end = pos;
    while (end < n && !IsStop(text.at(end), stops))
        ++end;
    return end;
}

} // namespace

int FormatFloatG(float value, int digits, char* out)
{
    int length = 0;
    if (FormatFloatExact(value, digits, out, length))
        return length;
    const auto result =
        std::to_chars(out, out + kFloatTextMax, double(value), std::chars_format::general, digits);
    if (result.ec != std::errc()) {
        out[0] = '0';
        return 1;
    }
    return int(result.ptr - out);
}

QString FormatFloatG(float value, int digits)
{
    char buffer[kFloatTextMax];
    return QString::fromLatin1(buffer, FormatFloatG(value, digits, buffer));
}

void AppendReal8(QString& out, float value)
{
    char buffer[kFloatTextMax];
    out += QLatin1String(buffer, FormatFloatG(value, 8, buffer));
}

float ParseRealText(QStringRef text)
{
    const QStringRef trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0.0f;
    // This runs for every coordinate attribute of a file: the text is copied
    // into a buffer on the stack, not into strings. A number, "inf" and
    // "nan" are ASCII; any other letter ('?' here) makes the text no number.
    const size_t n = size_t(trimmed.size());
    char onStack[64];
    std::string longText;
    char* s = onStack;
    if (n > sizeof onStack) {
        longText.resize(n);
        s = &longText[0];
    }
    const QChar* chars = trimmed.unicode();
    for (size_t i = 0; i < n; ++i) {
        const ushort u = chars[i].unicode();
        s[i] = u < 0x80 ? char(u) : '?';
    }
    const bool negative = s[0] == '-';
    const size_t body = (negative || s[0] == '+') ? 1 : 0;
    const auto bodyIs = [&](const char* word) {
        const size_t length = std::strlen(word);
        if (n - body != length)
            return false;
        for (size_t i = 0; i < length; ++i) {
            const char c = s[body + i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != word[i])
                return false;
        }
        return true;
    };
    if (bodyIs("inf") || bodyIs("infinity"))
        return negative ? -std::numeric_limits<float>::infinity()
                        : std::numeric_limits<float>::infinity();
    if (bodyIs("nan"))
        return std::numeric_limits<float>::quiet_NaN();
    bool digits = false;
    const size_t end = NumberPrefix(s, n, 0, digits);
    // Text that is not a number ("0x10", "1,5") has no value: it reads as
    // NaN, which the reader refuses as it refuses "nan", rather than as a
    // 0 that would silently change the shape.
    if (!digits || end != n)
        return std::numeric_limits<float>::quiet_NaN();
    return ConvertDecimal(s, 0, end);
}

bool TryParseIntText(QStringRef text, qint32& out)
{
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

qint32 ParseIntText(QStringRef text)
{
    qint32 v = 0;
    return TryParseIntText(text, v) ? v : 0;
}

float ParseListFloat(const QString& text, int& pos)
{
    // This runs for every coordinate of a file: the token is found and
    // turned into Latin-1 in one pass, into a buffer on the stack.
    const int n = text.size();
    const QChar* chars = text.constData();
    if (pos < n && chars[pos] == QLatin1Char(' '))
        ++pos;
    char small[64];
    int end = pos;
    for (; end < n; ++end) {
        const ushort u = chars[end].unicode();
        if (u == ' ' || u == 'V' || u == 'c' || u == 'S' || u == 'T')
            break;
        const int i = end - pos;
        if (i < int(sizeof small))
            small[i] = u < 0x100 ? char(u) : '?';
    }
    std::string large;
    const char* token = small;
    if (end - pos > int(sizeof small))
        token = Latin1Token(text, pos, end, small, large);
    const size_t length = size_t(end - pos);
    pos = end;
    float fast = 0.0f;
    if (FastDecimal(token, length, fast))
        return fast;
    if (length == 0)
        return 0.0f;
    bool digits = false;
    const size_t numberEnd = NumberPrefix(token, length, 0, digits);
    if (!digits || numberEnd != length)
        return std::numeric_limits<float>::quiet_NaN();
    return ConvertDecimal(token, 0, numberEnd);
}

float ParseListFloat(const char* s, int n, int& pos)
{
    if (pos < n && s[pos] == ' ')
        ++pos;
    const auto isStop = [](char c) { return c == ' ' || c == 'V' || c == 'c' || c == 'S' || c == 'T'; };
    // No character of a number is a stop letter, so the number read from
    // here on ends inside the token: when a stop or the end follows it,
    // it is the whole token, found in the one pass.
    const char* token = s + pos;
    float fast = 0.0f;
    const size_t read = FastDecimalPrefix(token, size_t(n - pos), fast);
    if (read > 0 && (pos + int(read) == n || isStop(token[read]))) {
        pos += int(read);
        return fast;
    }
    int end = pos;
    while (end < n && !isStop(s[end]))
        ++end;
    const size_t length = size_t(end - pos);
    pos = end;
    if (length == 0)
        return 0.0f;
    bool digits = false;
    const size_t numberEnd = NumberPrefix(token, length, 0, digits);
    if (!digits || numberEnd != length)
        return std::numeric_limits<float>::quiet_NaN();
    return ConvertDecimal(token, 0, numberEnd);
}

qint32 ParseListInt(const QString& text, int& pos)
{
    const int end = TokenBounds(text, pos, " LBNV");
    int i = pos;
    pos = end;
    bool negative = false;
    if (i < end && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < end; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            value = qint64(std::numeric_limits<qint32>::max()) + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        value = std::numeric_limits<qint32>::max();
    return qint32(value);
}
