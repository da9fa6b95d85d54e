#pragma once

// A machine that keeps the camera calibration on its own storage as well
// ("Tarnix 2 / Core", "Tarnix Pro", "iLaser"). The camera panel asks a
// protocol for this side of it; other machines do not have it.
class LensDataHolder
{
public:
    virtual ~LensDataHolder() = default;
    // Copies the calibration kept on the machine into the device settings;
    // false when nothing was copied (not connected, busy, nothing stored).
    virtual bool RestoreLensData() = 0;
    // Writes the device's calibration to the machine; false when it could
    // not be written.
    virtual bool WriteLensData() = 0;
};
