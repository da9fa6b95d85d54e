#pragma once

#include <QString>

#include <vector>

// One entry of the lens calibration wizard's preset list. The three special
// entries have width 0 and a kind in place of the height: 0 full
// calibration, 1 precalibrated camera, 2 the current calibration at the
// current resolution. Camera presets name a camera settings file.
struct LensPreset
{
    QString name;
    int width = 0;
    int height = 0;
    QString file;
};

// The compiled-in preset list; tests put a list of their own in its place.
class LensPresetTable
{
public:
    // The list in use (names of entries 0 to 2 translated).
    static std::vector<LensPreset> Entries();
    // Replaces the list until Restore; for tests.
    static void Replace(const std::vector<LensPreset>& entries);
    static void Restore();
};
