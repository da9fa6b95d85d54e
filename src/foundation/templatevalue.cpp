/*
 * Stores and reads the variables of the template engine, and decides whether a value equals the
 * one last written. Each entry has separate value, override and last-value slots with their own
 * flags; a setter fills one slot and leaves the others alone.
 */
#include "foundation/templatevalue.h"

#include <cmath>

void GCodeTemplateValues::Clear()
{
    // This also drops the last values, so MatchesLastValue answers false for every variable
    // afterwards.
    entries.fill(TemplateValue{});
}

float GCodeTemplateValues::GetSpeed() const
{
    const TemplateValue& v = entries[Speed];
    return v.isSet ? v.value : 0.0f;
}

static float ValueOrOverride(const TemplateValue& v, bool useOverride)
{
    // A missing override gives 0 and does not fall back to the ordinary value.
    if (useOverride)
        return v.overrideSet ? v.overrideValue : 0.0f;
    return v.isSet ? v.value : 0.0f;
}

float GCodeTemplateValues::GetY(bool useOverride) const
{
    return ValueOrOverride(entries[Y], useOverride);
}

float GCodeTemplateValues::GetZ(bool useOverride) const
{
    return ValueOrOverride(entries[Z], useOverride);
}

void GCodeTemplateValues::SetXY(float x, float y, bool useOverride)
{
    TemplateValue& vx = entries[X];
    TemplateValue& vy = entries[Y];
    if (useOverride) {
        vx.overrideValue = x;
        vx.overrideSet = true;
        vy.overrideValue = y;
        vy.overrideSet = true;
    } else {
        vx.value = x;
        vx.isSet = true;
        vy.value = y;
        vy.isSet = true;
    }
}

void GCodeTemplateValues::SetSpeed(float speed)
{
    entries[Speed].value = speed;
    entries[Speed].isSet = true;
}

void GCodeTemplateValues::SetPower(float power)
{
    entries[Power].value = power;
    entries[Power].isSet = true;
}

void GCodeTemplateValues::SetA(float a, bool second)
{
    TemplateValue& v = entries[Rotary];
    if (second) {
        v.overrideValue = a;
        v.overrideSet = true;
    } else {
        v.value = a;
        v.isSet = true;
    }
}

bool NearlyEqual(float a, float b)
{
    // With 0.0025 as the limit, 10.000 and 10.002 are equal and 10.000 and 10.003 are not. NaN
    // equals nothing.
    return std::fabs(a - b) < kOutputValueTolerance;
}

bool MatchesLastValue(const GCodeTemplateValues& values, int index, float x)
{
    // Needed because at() does not check its index.
    if (index < 0 || index >= values.size())
        return false;
    const TemplateValue& v = values.at(index);
    return v.lastSet && NearlyEqual(v.lastValue, x);
}
