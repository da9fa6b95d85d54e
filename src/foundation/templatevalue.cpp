#include "foundation/templatevalue.h"

#include <cmath>

bool NearlyEqual(float a, float b)
{
    return std::fabs(a - b) < kOutputValueTolerance;
}

bool MatchesLastValue(const GCodeTemplateValues& values, int index, float x)
{
    if (index < 0 || index >= values.size())
        return false;
    const TemplateValue& v = values.at(index);
    return v.lastSet && NearlyEqual(v.lastValue, x);
}
