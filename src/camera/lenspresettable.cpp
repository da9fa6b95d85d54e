/*
 * Supplies the wizard's preset list, either the compiled-in entries or a list put in their place.
 * Entries looks at one function-local optional that Replace fills and Restore empties, and builds
 * the compiled-in list anew on each call.
 */
#include "camera/lenspresettable.h"

#include <QCoreApplication>

#include <optional>

// Q_INIT_RESOURCE must stand outside any namespace.
static void LptRegisterResources() { Q_INIT_RESOURCE(camera); }

namespace {

// An optional rather than a plain vector, so that a replacement list with no entries still counts
// as a replacement.
std::optional<std::vector<LensPreset>>& LptOverride()
{
    static std::optional<std::vector<LensPreset>> entries;
    return entries;
}

QString LptTr(const char* text)
{
    return QCoreApplication::translate("LensCalibrationWizard", text);
}

} // namespace

std::vector<LensPreset> LensPresetTable::Entries()
{
    if (LptOverride())
        return *LptOverride();
    LptRegisterResources();
    // Only presets whose lens values are known ship: one 5-megapixel
    // fisheye camera.
    return {
        {LptTr("(None - do full calibration)"), 0, 0, QString()},
        {LptTr("(None - precalibrated camera)"), 0, 1, QString()},
        {LptTr("(Current calibration - reset resolution)"), 0, 2, QString()},
        {QStringLiteral("Kestrelux 5MP Fisheye"), 2592, 1944, QStringLiteral(":/res/camera/lenspresets/kx5mp_fisheye.kxcm")},
    };
}

void LensPresetTable::Replace(const std::vector<LensPreset>& entries)
{
    LptOverride() = entries;
}

void LensPresetTable::Restore()
{
    LptOverride().reset();
}
