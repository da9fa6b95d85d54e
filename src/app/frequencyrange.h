#pragma once

class DeviceProfile;

// The pulse-frequency range of a galvo device's source in kHz: the profile's
// "Laser_MinFreq" and "Laser_MaxFreq", 20 and 80 when a key is missing.
struct FrequencyRange
{
    float min = 20.0f;
    float max = 80.0f;
    // True when the profile had them the wrong way round and they were
    // swapped (the log says so).
    bool swapped = false;
};

// A minimum above the maximum would pin the frequency box to one value; the
// two are swapped instead.
FrequencyRange ReadFrequencyRange(const DeviceProfile* device);
