#pragma once

#include <QString>

class CutSetting;
class DeviceProfile;
struct SubLayer;

// The device's limits and default timings as the galvo layer editor uses
// them. Read from the device each time the editor fills its form.
struct GalvoLimits
{
    float maxSpeed = 7000.0f;  // mm/s
    float minFreqKHz = 20.0f;
    float maxFreqKHz = 80.0f;

    // "MaxSpeed", "Laser_MinFreq" and "Laser_MaxFreq" of the device; the
    // defaults above for a missing key or without a device.
    static GalvoLimits Read(const DeviceProfile* device);

    // A speed above the device's maximum is shown and stored as the maximum.
    float ClampSpeed(float speedMmPerSecond) const;
    // The frequency box's value for a sub-layer frequency in Hz: kHz within the range.
    double FrequencyKHz(int frequencyHz) const;
};

// The eight galvo timings the editor shows while a sub-layer does not
// override them.
struct GalvoTimings
{
    int laserOn = 0;
    int laserOff = 0;
    int end = 0;
    int polygon = 0;
    float jumpSpeed = 0.0f;
    int minJumpDelay = 0;
    int maxJumpDelay = 0;
    float jumpDistLimit = 0.0f;

    // The sub-layer's own timings.
    static GalvoTimings Of(const SubLayer& sub);
    // The device's "Default_" timings; a key the device lacks gives the
    // sub-layer field's default value.
    static GalvoTimings DeviceDefaults(const DeviceProfile& device);
};

// The cleanup pass of a 3D-sliced image layer. With `enabled` and image mode
// 10, a layer of one sub-layer gets a Fill cleanup sub-layer named
// `cleanupName`, the second sub-layer's output is switched on and an unnamed
// first sub-layer becomes "3D Slice"; otherwise a second sub-layer that is a
// cleanup pass has its output switched off (never removed). Returns whether
// the sub-layer tabs are to be shown; nothing changes for a layer that is not
// an image layer (and false is returned).
bool ApplyCleanupPass(CutSetting& layer, int imageMode, bool enabled, const QString& cleanupName);
