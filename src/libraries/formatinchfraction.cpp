/*
 * Turns a decimal inch value into text by trying the nearest whole number first, then fractions
 * from halves up to 64ths.
 */
#include "libraries/formatinchfraction.h"

#include <cmath>

bool FormatInchFraction(double value, QString& text)
{
    constexpr double kTolerance = 1e-6;
    const double whole = std::round(value);
    if (std::fabs(whole - value) < kTolerance) {
        text = QStringLiteral("%1 in").arg(qint64(whole));
        return true;
    }
    // Smaller denominators first, so the first match is in lowest terms.
    for (int denominator : {2, 4, 8, 16, 32, 64}) {
        // 0.375 matches nothing in halves or quarters and stops at 3/8, before 6/16.
        for (int n = 1; n < denominator; ++n) {
            if (std::fabs(value - double(n) / denominator) < kTolerance) {
                text = QStringLiteral("%1/%2 in").arg(n).arg(denominator);
                return true;
            }
        }
    }
    return false;
}
