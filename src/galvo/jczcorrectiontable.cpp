#include "galvo/jczcorrectiontable.h"

#include <algorithm>
#include <cmath>

std::vector<uint16_t> JczCorrectionTable::Compute(double bulge, double skew, double trapezoid, bool transposed)
{
    // The bulge term follows the cosine of a 3 degree scan angle, scaled so
    // that the field edge gets no bulge and the centre the most.
    constexpr double kTheta = 0.05235987715423107;
    const double c = std::cos(kTheta);
    const double h = 4096.0 / (1.0 - c);

    std::vector<uint16_t> table(size_t(kEntryCount), 0);
    for (int i = -32; i <= 32; ++i) {
        const double u = i / 32.0;
        const double r = (std::cos(std::fabs(u) * kTheta) - c) * h * (bulge - 1.0) * 8.0 +
                         (trapezoid - 1.0) * 4.0 * 8191.0 * u;
        for (int j = -32; j <= 32; ++j) {
            double value = std::round(j / 32.0 * r + (skew - 1.0) * 4.0 * 4095.0 * u);
            if (!std::isfinite(value))
                value = 0.0;
            const double size = std::min(std::fabs(value), 4095.0);
            uint16_t entry = uint16_t(size);
            if (value < 0)
                entry |= 0x8000;
            const int row = transposed ? j + 32 : i + 32;
            const int column = transposed ? i + 32 : j + 32;
            table[size_t(row * kGridSize + column)] = entry;
        }
    }
    return table;
}
