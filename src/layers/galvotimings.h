#pragma once

#include <QString>

class CutSetting;
class DeviceProfile;
struct SubLayer;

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
