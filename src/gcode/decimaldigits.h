#pragma once

#include <charconv>

// The pieces both G-code number writers share: every coordinate and power of
// a job goes through them, so they avoid library calls and divisions by a
// variable.
namespace DecimalDigits {

// 10 to the power of 0 to 9.
constexpr long long kPowersOfTen[10] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};

// A non-negative finite value below 2^52 rounded half away from zero, as
// std::llround rounds it: the part after the point is exact in double.
inline long long RoundHalfAway(double value)
{
    long long whole = static_cast<long long>(value);
    if (value - double(whole) >= 0.5)
        ++whole;
    return whole;
}

// Writes '.' and the `decimals` digits of `fraction` (below 10^decimals)
// without the trailing zeros; nothing when it is 0. Returns the end.
inline char* AppendFraction(char* p, unsigned long long fraction, int decimals)
{
    if (decimals <= 0 || fraction == 0)
        return p;
    char digits[24];
    char* const end = std::to_chars(digits, digits + sizeof(digits), fraction).ptr;
    const int length = int(end - digits);
    int kept = length;
    while (digits[kept - 1] == '0')
        --kept;
    *p++ = '.';
    for (int i = length; i < decimals; ++i)
        *p++ = '0';
    for (int i = 0; i < kept; ++i)
        *p++ = digits[i];
    return p;
}

} // namespace DecimalDigits
