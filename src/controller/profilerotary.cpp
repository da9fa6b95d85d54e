/*
 * Reads and writes the rotary values of the device profile handed in with each call. Nothing is
 * cached here, so the profile is the only state, and a write is seen by the next read of the same
 * profile.
 */
#include "controller/profilerotary.h"

#include "devicecore/deviceprofile.h"

namespace ProfileRotary {

bool Get(DeviceProfile* profile, bool& enabled, int& axis, float& unitsPerRotation, float& diameter)
{
    if (!profile)
        return false;
    // The results of the lookups are ignored, so these presets are what the caller gets for a
    // missing key.
    enabled = false;
    axis = 1;
    unitsPerRotation = 360.0f;
    diameter = 50.0f;
    profile->GetBool(QStringLiteral("rotaryMode"), enabled);
    profile->GetInt(QStringLiteral("rotaryAxis"), axis);
    profile->GetFloat(QStringLiteral("rotarySteps"), unitsPerRotation);
    profile->GetFloat(QStringLiteral("rotaryDiameter"), diameter);
    return true;
}

bool Set(DeviceProfile* profile, bool enabled, int axis, float unitsPerRotation, float diameter)
{
    if (!profile)
        return false;
    profile->SetBool(QStringLiteral("rotaryMode"), enabled);
    profile->SetInt(QStringLiteral("rotaryAxis"), axis);
    profile->SetFloat(QStringLiteral("rotarySteps"), unitsPerRotation);
    profile->SetFloat(QStringLiteral("rotaryDiameter"), diameter);
    return true;
}

bool IsEnabled(DeviceProfile* profile, bool& enabled)
{
    if (!profile)
        return false;
    enabled = false;
    profile->GetBool(QStringLiteral("rotaryMode"), enabled);
    return true;
}

bool SetEnabled(DeviceProfile* profile, bool enabled)
{
    if (!profile)
        return false;
    // The other three keys are left alone, so switching off and on again keeps axis, units and
    // diameter.
    profile->SetBool(QStringLiteral("rotaryMode"), enabled);
    return true;
}

} // namespace ProfileRotary
