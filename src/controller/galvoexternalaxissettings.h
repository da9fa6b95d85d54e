#pragma once

// One external axis of a galvo marker (index 0 or 1), as the external-axis
// and rotary tools read it from the device. The caller sets its own
// defaults before asking the protocol; keys that are absent or of another
// type leave a field as the caller set it. Speeds are the axis driver's
// steps per second, times milliseconds.
struct GalvoExternalAxisSettings
{
    int axis = 0;              // the board's axis number
    float steps = 1;           // steps per unit
    int minSpeed = 0;
    int maxSpeed = 0;
    int accelTime = 0;
    int returnSpeed = 0;
    int homeSpeed = 0;
    int homeTimeout = 0;
    bool isRotary = false;
    bool reverse = false;
    bool returnToStart = false;
    bool doHome = false;
};
