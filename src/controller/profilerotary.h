#pragma once

class DeviceProfile;

// The rotary set-up of a machine that keeps it in its device profile rather
// than in the controller: the keys "rotaryMode", "rotaryAxis",
// "rotarySteps" and "rotaryDiameter". Each call answers false without a
// profile; a key the profile lacks reads as its default (off, axis 1,
// 360 units a turn, 50 mm).
namespace ProfileRotary {

bool Get(DeviceProfile* profile, bool& enabled, int& axis, float& unitsPerRotation, float& diameter);
bool Set(DeviceProfile* profile, bool enabled, int axis, float unitsPerRotation, float diameter);
bool IsEnabled(DeviceProfile* profile, bool& enabled);
bool SetEnabled(DeviceProfile* profile, bool enabled);

} // namespace ProfileRotary
