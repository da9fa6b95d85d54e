#pragma once

#include <cmath>
#include <cstdint>

// Where a dashed line's first pixel falls within its pen's pattern. Every
// drawn segment of a dashed outline asks this once, and a flattened curve's
// segments are a few pixels long: the answer must cost little beside them,
// and be the very double std::fmod gives.
namespace densestrokes {

// x's remainder by period (> 0), exactly std::fmod's, bit for bit: the
// library's remainder walks the quotient's bits one by one. The quotient's
// integer part comes from one division (truncated through a 64-bit
// integer: the whole number std::trunc gives below 2^63); the remainder a
// correct quotient leaves is exactly representable, so it comes out with
// no rounding, and a quotient one off (the division rounded across an
// integer) shows by the remainder's sign or size and is put right.
// `wholePeriod`: the period is a whole number. Then a quotient times the
// period is an exact integer below 2^53, and x and that product lie within
// a factor of two of each other (the quotient is at least one), so their
// plain difference is exact (Sterbenz): what the fused multiply-add,
// a library call without the instruction, gives.
inline double DashRemainder(double x, double period, bool wholePeriod)
{
    const double ax = std::fabs(x);
    if (ax < period)
        return x;
    const double quotient = ax / period;
    // Past 2^53 the quotient is no longer an exact integer.
    if (!(quotient < 9.0e15))
        return std::fmod(x, period);
    double q = double(std::int64_t(quotient));
    double r = 0.0;
    if (wholePeriod && q * period < 4.0e15) {
        r = ax - q * period;
        if (r < 0.0)
            r = ax - (q - 1.0) * period;
        else if (r >= period)
            r = ax - (q + 1.0) * period;
        return std::copysign(r, x);
    }
    r = std::fma(-q, period, ax);
    if (r < 0.0) {
        q -= 1.0;
        r = std::fma(-q, period, ax);
    } else if (r >= period) {
        q += 1.0;
        r = std::fma(-q, period, ax);
    }
    return std::copysign(r, x);
}

// A place along a dashed outline as a place within its pattern, [0, period]
// (a remainder just below zero wraps up to the period itself).
inline double DashPlace(double along, double period, bool wholePeriod)
{
    double place = DashRemainder(along, period, wholePeriod);
    if (place < 0.0)
        place += period;
    return place;
}

}  // namespace densestrokes
