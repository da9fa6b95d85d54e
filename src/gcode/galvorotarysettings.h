#pragma once

// The rotary set-up of a galvo machine, as the galvo rotary runner reads it:
// the defaults below, overwritten from the device by the galvo protocols
// (Protocol::GetGalvoRotarySettings). Speeds are the rotary driver's steps
// per second, sizes millimetres.
struct GalvoRotarySettings
{
    int axis = 0;               // 0 X, 1 Y
    float steps = 5000;
    int minSpeed = 500;
    int maxSpeed = 3000;
    int accelTime = 100;
    int returnSpeed = 3000;
    int reserved1 = 500;
    int reserved2 = 10;
    bool reservedFlag1 = true;
    bool reverse = false;
    bool returnToStart = true;
    float diameter = 50;
    float objectDiameter = 50;
    bool isChuck = true;
    bool splitByShape = false;
    bool runWholeSlice = false;
    float splitSize = 5;
    float splitOverlap = 0.1f;
    float maxShapeSize = 20;
    float outputCenter = -1;
};

// The rotary turns on the marking board's first motor, for the rotary runner
// and the set-up's test alike; `axis` above only names the design axis that
// wraps around the object.
constexpr int kGalvoRotaryMotor = 0;

// Puts the defaults into `settings` and returns it.
inline GalvoRotarySettings& InitGalvoRotarySettings(GalvoRotarySettings& settings)
{
    settings = GalvoRotarySettings();
    return settings;
}
