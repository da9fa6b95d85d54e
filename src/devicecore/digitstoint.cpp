/*
 * Builds the number digit by digit in a wider integer, so overflow is caught before narrowing to
 * int.
 */
#include "devicecore/digitstoint.h"

#include <climits>

int DigitsToInt(const QString& text)
{
    long long value = 0;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < '0' || u > '9')
            continue;
        value = value * 10 + (u - '0');
        if (value > INT_MAX)
            return 0;
    }
    return int(value);
}
