// A dashed line's place within its pattern is the very double std::fmod
// gives, for patterns of whole pixels (the quick exact difference) and of
// fractions (the fused multiply-add), at every size of quotient: on and
// beside every multiple of the period, far along an outline, past 2^53,
// negative, zero, infinite and not a number.
#include "canvas/dashplace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

std::uint64_t Bits(double v)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

TEST(DashPlace, RemainderIsTheLibrarysToTheBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The selection's, a nested selection's, a tool layer's, one pixel, the
    // longest table, an odd whole number, fractions, and a period so long
    // that its multiples leave the exact integers soon.
    const std::vector<double> periods = {10.0, 25.0, 4.0, 1.0, 64.0, 7.0, 7.3 + 2.7, 0.75, 3.1, 1.0e15, 3.0e15};
    std::vector<double> places = {0.0, -0.0, 1.0e-300, -1.0e-300, 0.5, inf, -inf, nan, 9.0e15, 1.0e17, 1.0e300,
                                  -1.0e300, 4.0e15, 8.0e15, 9007199254740992.0, 9007199254740993.0};
    // On and one or two steps beside multiples of every size.
    for (const double m : {1.0, 2.0, 3.0, 7.0, 1000.0, 123457.0, 4.0e8, 1.0e12, 1.0e14, 3.0e14, 1.0e15}) {
        for (const double period : periods) {
            const double on = m * period;
            places.push_back(on);
            places.push_back(std::nextafter(on, inf));
            places.push_back(std::nextafter(on, -inf));
            places.push_back(std::nextafter(std::nextafter(on, inf), inf));
            places.push_back(on + period * 0.5);
        }
    }
    // Places along outlines as the bands sum them: many and odd.
    std::uint32_t state = 7;
    for (int k = 0; k < 20000; ++k) {
        state = state * 1664525u + 1013904223u;
        const double unit = double(state >> 8) / double(1u << 24);
        const double scale = std::pow(10.0, (k % 17) - 1);
        places.push_back((unit - 0.3) * scale + 0.5 * (k % 3));
    }
    for (const double period : periods) {
        const bool whole = period == std::floor(period);
        for (const double x : places) {
            for (const double signedX : {x, -x}) {
                const double want = std::fmod(signedX, period);
                const double got = densestrokes::DashRemainder(signedX, period, whole);
                ASSERT_TRUE(Bits(got) == Bits(want) || (std::isnan(got) && std::isnan(want)))
                    << "period " << period << " place " << signedX << ": " << got << " for " << want;
                double place = want;
                if (place < 0.0)
                    place += period;
                const double gotPlace = densestrokes::DashPlace(signedX, period, whole);
                ASSERT_TRUE(Bits(gotPlace) == Bits(place) || (std::isnan(gotPlace) && std::isnan(place)))
                    << "period " << period << " place " << signedX;
            }
        }
    }
}
