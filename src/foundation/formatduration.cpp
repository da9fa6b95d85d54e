/*
 * Cuts the seconds to a bounded whole count, then splits that by integer division into clock
 * fields.
 */
#include "foundation/formatduration.h"

#include <algorithm>
#include <cmath>

QString FormatDuration(double seconds)
{
    // Beyond this no job runs; the cap keeps the conversion defined.
    constexpr double longest = 1e12;
    // The cast drops fractions instead of rounding: 59.9 reads "0:59".
    const long long s = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::min(seconds, longest)) : 0;
    const long long h = s / 3600;
    // For 3725, 62 whole minutes less 60 leaves 2, giving "1:02:05".
    const long long m = s / 60 - 60 * h;
    const long long sec = s % 60;
    if (h >= 1)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}
