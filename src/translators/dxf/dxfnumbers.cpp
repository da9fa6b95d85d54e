#include "translators/dxf/dxfnumbers.h"

#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr quint64 kDxfPowersOf10[20] = {1ull,
                                        10ull,
                                        100ull,
                                        1000ull,
                                        10000ull,
                                        100000ull,
                                        1000000ull,
                                        10000000ull,
                                        100000000ull,
                                        1000000000ull,
                                        10000000000ull,
                                        100000000000ull,
                                        1000000000000ull,
                                        10000000000000ull,
                                        100000000000000ull,
                                        1000000000000000ull,
                                        10000000000000000ull,
                                        100000000000000000ull,
                                        1000000000000000000ull,
                                        10000000000000000000ull};

// Every power of ten up to 1e22 is a double exactly.
constexpr double kDxfDoublePowersOf10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// floor(2^shift / 5^k) by long division a bit at a time, with the shift
// that puts it in [2^127, 2^128): 127 for 5^0 = 1, else 127 plus the bits
// of 5^k (5^k is no power of two, so the quotient stays below 2^128).
constexpr DxfFivePowerReciprocal DxfMakeReciprocal(int k)
{
    quint64 five = 1;
    for (int i = 0; i < k; ++i)
        five *= 5;
    int bits = 0;
    for (quint64 rest = five; rest != 0; rest >>= 1)
        ++bits;
    const int shift = k == 0 ? 127 : 127 + bits;
    unsigned __int128 quotient = 0;
    quint64 remainder = 0;
    for (int bit = shift; bit >= 0; --bit) {
        remainder = 2 * remainder + (bit == shift ? 1 : 0);
        quotient <<= 1;
        if (remainder >= five) {
            remainder -= five;
            quotient |= 1;
        }
    }
    DxfFivePowerReciprocal r;
    r.high = quint64(quotient >> 64);
    r.low = quint64(quotient);
    r.shift = shift;
    return r;
}

struct DxfReciprocalTable {
    DxfFivePowerReciprocal entry[20];
    constexpr DxfReciprocalTable() : entry()
    {
        for (int k = 0; k < 20; ++k)
            entry[k] = DxfMakeReciprocal(k);
    }
};

constexpr DxfReciprocalTable kDxfReciprocals;

// The bits of the double nearest to P * 2^(exponent - 1075 - 138), P being
// the 192-bit hi:mid:lo with hi at least 2^62: its top 53 bits, rounded by
// the rest (to even on a tie). A mantissa rounded up to 2^53 carries into
// the exponent's field, which is the double it stands for.
Q_ALWAYS_INLINE quint64 DxfRoundedBits(quint64 hi, quint64 mid, quint64 lo, int exponent)
{
    const unsigned top = unsigned(hi >> 63);
    const unsigned drop = 10 + top;
    const quint64 mantissa = hi >> drop;
    const quint64 rest = hi & ((quint64(1) << drop) - 1);
    const quint64 half = quint64(1) << (drop - 1);
    const bool up = rest > half || (rest == half && ((mid | lo) != 0 || (mantissa & 1) != 0));
    return (quint64(exponent + int(top) - 1) << 52) + mantissa + (up ? 1 : 0);
}

// DxfDecimalToDouble, inlined into the readers.
Q_ALWAYS_INLINE bool DxfDigitsToDouble(quint64 digits, int decimals, double& out)
{
    if (digits <= (quint64(1) << 53) && decimals <= 22) {
        // Both exact as doubles: one division rounds once, to the nearest.
        out = double(digits) / kDxfDoublePowersOf10[decimals];
        return true;
    }
    if (decimals == 0) {
        out = double(digits);  // rounded once, to the nearest
        return true;
    }
    if (decimals > 19)
        return false;
    // digits / 10^decimals is wn * 2^shift / 5^decimals scaled by a power of
    // two, and the table's entry t is that fraction cut short by less than
    // one: the exact product lies in [wn * t, wn * t + wn). Both ends are
    // rounded; where they round alike, so does every number between them.
    // A number that is not a tie lies much further from one than the width
    // of that range (19 digits and 53 bits cannot come within 2^-117 of
    // each other, the range is below 2^-126 of the product), so only exact
    // ties are left to the caller.
    const int zeros = __builtin_clzll(digits);
    const quint64 wn = digits << zeros;
    const DxfFivePowerReciprocal& t = kDxfReciprocals.entry[decimals];
    const unsigned __int128 high = static_cast<unsigned __int128>(wn) * t.high;
    const unsigned __int128 low = static_cast<unsigned __int128>(wn) * t.low;
    const unsigned __int128 upper = high + quint64(low >> 64);
    const quint64 lo = quint64(low);
    const quint64 loEnd = lo + wn;
    const unsigned __int128 upperEnd = upper + (loEnd < lo ? 1 : 0);
    const int exponent = 1213 - zeros - t.shift - decimals;
    const quint64 bits = DxfRoundedBits(quint64(upper >> 64), quint64(upper), lo, exponent);
    if (bits != DxfRoundedBits(quint64(upperEnd >> 64), quint64(upperEnd), loEnd, exponent))
        return false;
    memcpy(&out, &bits, sizeof out);
    return true;
}

// Whether the eight bytes (read little-endian) are all digits.
inline bool DxfEightDigits(quint64 bytes)
{
    return ((bytes & 0xF0F0F0F0F0F0F0F0ull) | (((bytes + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4))
           == 0x3333333333333333ull;
}

// The value of eight digits, the first in the lowest byte: pairs, then
// fours, then all eight, each step a multiply and a shift.
inline quint64 DxfEightDigitsValue(quint64 bytes)
{
    bytes -= 0x3030303030303030ull;
    bytes = bytes * 10 + (bytes >> 8);
    bytes = ((bytes & 0x000000FF000000FFull) * (100 + (1000000ull << 32))
             + ((bytes >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))
            >> 32;
    return bytes;
}

// Digits from p on into w, eight at a time where eight follow; returns
// where they end. w wraps past 2^64, which its caller finds from the count.
inline const char* DxfReadDigits(const char* p, const char* last, quint64& w)
{
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        quint64 bytes = 0;
        while (last - p >= 8) {
            memcpy(&bytes, p, 8);
            if (!DxfEightDigits(bytes))
                break;
            w = w * 100000000ull + DxfEightDigitsValue(bytes);
            p += 8;
        }
    }
    for (unsigned c = 0; p < last && (c = unsigned(static_cast<unsigned char>(*p)) - '0') <= 9; ++p)
        w = w * 10 + c;
    return p;
}

// The plain decimals drawings are full of ("-12.5", "108.09924858181701"):
// an optional sign, digits with one optional point, at most 19 digits after
// the leading zeros of the whole part. Their nearest double is worked out
// here; false leaves the value (and every other form, and a value whose
// rounding the product leaves in doubt) to the full parser.
bool DxfParsePlainDecimal(const char* first, const char* last, double& out)
{
    bool negative = false;
    if (first < last && (*first == '-' || *first == '+'))
        negative = *first++ == '-';
    const char* p = first;
    while (p < last && *p == '0')
        ++p;
    const char* whole = p;
    quint64 w = 0;
    p = DxfReadDigits(p, last, w);
    const long wholeDigits = p - whole;
    long fraction = 0;
    if (p < last && *p == '.') {
        const char* from = ++p;
        p = DxfReadDigits(p, last, w);
        fraction = p - from;
    }
    // Something other than digits, no digit at all, or too many to add up.
    if (p != last || (whole == first && wholeDigits + fraction == 0) || wholeDigits + fraction > 19)
        return false;
    double v = 0.0;
    if (!DxfDigitsToDouble(w, int(fraction), v))
        return false;
    out = negative ? -v : v;
    return true;
}

// Which of eight bytes, less '0' each, were not digits: the top bit of
// each such byte. A byte below '0' borrows from the one after it, which
// only blurs bytes past the first that is not a digit.
inline quint64 DxfNotDigits(quint64 lessZeros)
{
    return ((lessZeros + 0x7676767676767676ull) | lessZeros) & 0x8080808080808080ull;
}

// The value of the first n (0 to 8) of eight bytes that are digits less
// '0': moved to the top, where the value's last digit belongs, with zeros
// in front.
inline quint64 DxfLeadingDigitsValue(quint64 lessZeros, unsigned n)
{
    if (n == 0)
        return 0;
    quint64 bytes = lessZeros << (8 * (8 - n));
    bytes = bytes * 10 + (bytes >> 8);
    return ((bytes & 0x000000FF000000FFull) * (100 + (1000000ull << 32))
            + ((bytes >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))
           >> 32;
}

// The short plain decimals most drawings are made of ("-123.4567",
// "0.1917", "4520", "0.0"): 1 to 16 bytes after the sign, at most 7 digits
// before the point and 8 after it. The bytes are copied into a block of
// zeros (overlapping loads, so nothing past last is read), and the whole
// part and the fraction are each found and added up eight bytes at once.
// The digits make the same w and count of decimals as the general reader
// and w stays below 10^15, so the one division gives the same double.
// False leaves every other form to it.
inline bool DxfParseShortDecimal(const char* first, const char* last, double& out)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        return false;
    const long signedLength = last - first;
    if (signedLength < 1 || signedLength > 17)
        return false;  // the longer decimals of some writers go on at once
    const bool negative = *first == '-';
    if (*first == '-' || *first == '+')
        ++first;
    const long length = last - first;
    if (length < 1 || length > 16)
        return false;
    unsigned char block[24] = {};
    if (length >= 8) {
        memcpy(block, first, 8);
        memcpy(block + length - 8, last - 8, 8);
    } else if (length >= 4) {
        memcpy(block, first, 4);
        memcpy(block + length - 4, last - 4, 4);
    } else {
        block[0] = static_cast<unsigned char>(first[0]);
        block[length / 2] = static_cast<unsigned char>(first[length / 2]);
        block[length - 1] = static_cast<unsigned char>(last[-1]);
    }
    quint64 bytes = 0;
    memcpy(&bytes, block, 8);
    bytes -= 0x3030303030303030ull;
    const quint64 wholeStops = DxfNotDigits(bytes);
    if (wholeStops == 0)
        return false;  // eight digits or more before any point
    const unsigned whole = unsigned(__builtin_ctzll(wholeStops)) / 8;
    quint64 w = DxfLeadingDigitsValue(bytes, whole);
    unsigned fraction = 0;
    if (long(whole) != length) {
        if (block[whole] != '.')
            return false;
        memcpy(&bytes, block + whole + 1, 8);
        bytes -= 0x3030303030303030ull;
        const quint64 fractionStops = DxfNotDigits(bytes);
        fraction = fractionStops == 0 ? 8u : unsigned(__builtin_ctzll(fractionStops)) / 8;
        if (long(whole + 1 + fraction) != length || whole + fraction == 0)
            return false;
        w = w * kDxfPowersOf10[fraction] + DxfLeadingDigitsValue(bytes, fraction);
    }
    // w is below 2^63: converted as a signed number, in one instruction.
    const double v = double(qint64(w)) / kDxfDoublePowersOf10[fraction];
    out = negative ? -v : v;
    return true;
}

// The bytes of a window of eight up to and including the point at 0..7.
constexpr quint64 kDxfUpToPoint[8] = {0xFFull, 0xFFFFull, 0xFFFFFFull, 0xFFFFFFFFull, 0xFFFFFFFFFFull,
                                      0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFull, ~0ull};

// The values of two runs of eight digits (the first in the lowest byte of
// each), both at once; false if a byte is not a digit. The same steps as
// DxfEightDigitsValue: pairs, fours, eights.
inline bool DxfTwoEightDigitsValues(quint64 a, quint64 b, quint64& aValue, quint64& bValue)
{
#if defined(__SSE2__)
    const __m128i x = _mm_sub_epi8(_mm_set_epi64x(qint64(b), qint64(a)), _mm_set1_epi8('0'));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(9)), x)) != 0xFFFF)
        return false;
    const __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                                        _mm_srli_epi16(x, 8));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(100 | (1 << 16)));
    const __m128i eights = _mm_add_epi64(_mm_mul_epu32(fours, _mm_set1_epi64x(10000)), _mm_srli_epi64(fours, 32));
    aValue = quint64(_mm_cvtsi128_si64(eights));
    bValue = quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(eights, eights)));
    return true;
#else
    if (!DxfEightDigits(a) || !DxfEightDigits(b))
        return false;
    aValue = DxfEightDigitsValue(a);
    bValue = DxfEightDigitsValue(b);
    return true;
#endif
}

// The long plain decimals some writers give every number as
// ("108.09924858181701", "-0.3067280460415074"): 8 to 20 bytes after the
// sign, the point among the first eight, 19 digits at most. The value is
// at least eight bytes long, so it is read in windows of eight that lie
// inside it. The first window's whole digits move up a byte over the
// point, a '0' in front of them, which makes it eight digits of the same
// value without the point; the rest are a run of eight where there is one
// and the last few digits, from the window that ends the value with the
// bytes before them set to '0'. False leaves every other form, and the
// rare value whose rounding the product cannot tell, to the general reader.
inline bool DxfParseLongDecimal(const char* first, const char* last, double& out)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || first == last)
        return false;
    const bool negative = *first == '-';
    if (*first == '-' || *first == '+')
        ++first;
    const long length = last - first;
    if (length < 8 || length > 20)
        return false;
    constexpr quint64 kZeros = 0x3030303030303030ull;
    quint64 bytes = 0;
    memcpy(&bytes, first, 8);
    const quint64 stops = DxfNotDigits(bytes - kZeros);
    if (stops == 0)
        return false;  // eight digits or more before any point
    const unsigned point = unsigned(__builtin_ctzll(stops)) / 8;
    if (first[point] != '.')
        return false;
    const quint64 upToPoint = kDxfUpToPoint[point];
    bytes = (((bytes << 8) | '0') & upToPoint) | (bytes & ~upToPoint);
    quint64 w = 0;
    const char* p = first + 8;
    if (last - p >= 8) {
        quint64 next = 0;
        memcpy(&next, p, 8);
        quint64 nextValue = 0;
        if (!DxfTwoEightDigitsValues(bytes, next, w, nextValue))
            return false;
        w = w * 100000000ull + nextValue;
        p += 8;
    } else {
        if (!DxfEightDigits(bytes))
            return false;
        w = DxfEightDigitsValue(bytes);
    }
    const unsigned tail = unsigned(last - p);
    if (tail != 0) {
        memcpy(&bytes, last - 8, 8);
        // The tail's bytes are the window's last ones; '0' before them.
        const quint64 before = kDxfUpToPoint[7 - tail];
        bytes = (bytes & ~before) | (kZeros & before);
        if (!DxfEightDigits(bytes))
            return false;
        w = w * kDxfPowersOf10[tail] + DxfEightDigitsValue(bytes);
    }
    double v = 0.0;
    if (!DxfDigitsToDouble(w, int(length - 1 - point), v))
        return false;
    out = negative ? -v : v;
    return true;
}

// Every form the short reader leaves: spaces around the number, long
// decimals, exponents and words.
Q_NEVER_INLINE bool DxfParseOtherDouble(const char* first, const char* last, double& out)
{
    while (first < last && DxfIsSpace(*first))
        ++first;
    while (last > first && DxfIsSpace(last[-1]))
        --last;
    if (DxfParsePlainDecimal(first, last, out))
        return true;
    if (first < last && *first == '+')
        ++first;
    out = 0.0;
    if (first == last)
        return false;
    const auto [end, error] = std::from_chars(first, last, out);
    return error == std::errc() && end == last;
}

// The long decimals, then every other form: one call of its own, so that
// the short reader's common case saves no registers for them.
Q_NEVER_INLINE bool DxfParseLongOrOtherDouble(const char* first, const char* last, double& out)
{
    return DxfParseLongDecimal(first, last, out) || DxfParseOtherDouble(first, last, out);
}

} // namespace


bool DxfDecimalToDouble(quint64 digits, int decimals, double& out)
{
    return DxfDigitsToDouble(digits, decimals, out);
}

DxfFivePowerReciprocal DxfReciprocalOfFivePower(int k)
{
    return k >= 0 && k < 20 ? kDxfReciprocals.entry[k] : DxfFivePowerReciprocal();
}

bool DxfParseDouble(const char* first, const char* last, double& out)
{
    // The long decimals some writers give throughout go straight on, before
    // the short reader's registers are saved: from 16 bytes on, most values
    // are fractions of more than eight digits, which the short reader cannot
    // take, and the long one reads the rest to the same doubles.
    if (last - first > 15)
        return DxfParseLongOrOtherDouble(first, last, out);
    return DxfParseShortDecimal(first, last, out) || DxfParseLongOrOtherDouble(first, last, out);
}

bool DxfParseDouble(const QByteArray& value, double& out)
{
    return DxfParseDouble(value.constData(), value.constData() + value.size(), out);
}
