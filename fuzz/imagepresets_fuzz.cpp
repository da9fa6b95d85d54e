// libFuzzer target: any bytes as an image preset file, read as the Adjust
// Image dialog reads user and imported presets. It aborts when a kept member
// is of an unknown name or the wrong type, or a number lies outside the
// range of its control.

#include <QByteArray>
#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "editing/imagepresetsanitizer.h"
#include "foundation/jsonfile.h"

namespace {

// Both ends of the range are allowed. The finite test is needed for NaN: d < lo and d > hi are
// both false for it, so it would pass the comparisons alone.
void CheckRange(const QVariant& v, double lo, double hi)
{
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < lo || d > hi)
        abort();
}

// Expects a cleaned map together with the ranges it was cleaned with. A preset may lack members,
// as just the ones present are tested, and an empty map passes.
void Check(const QVariantMap& presets, const ImagePresetSanitizer::Ranges& r)
{
    for (const QVariant& p : presets) {
        if (p.userType() != QMetaType::QVariantMap)
            abort();
        const QVariantMap preset = p.toMap();
        for (auto it = preset.cbegin(); it != preset.cend(); ++it) {
            const QString& k = it.key();
            const QVariant& v = it.value();
            if (k == QLatin1String("ImgMode")) {
                if (v.userType() != QMetaType::QString)
                    abort();
            } else if (k == QLatin1String("Negative")) {
                if (v.userType() != QMetaType::Bool)
                    abort();
            } else if (k == QLatin1String("HalftoneCells")) {
                CheckRange(v, 10.0, r.maxCells);
            } else if (k == QLatin1String("HalftoneAngle")) {
                CheckRange(v, -90.0, 90.0);
            } else if (k == QLatin1String("ImgInterval")) {
                CheckRange(v, r.minInterval, r.maxInterval);
            } else if (k == QLatin1String("Contrast") || k == QLatin1String("Brightness")) {
                CheckRange(v, -0.7, 0.7);
            } else if (k == QLatin1String("EnhanceAmount")) {
                CheckRange(v, 0.0, 15.0);
            } else if (k == QLatin1String("Gamma")) {
                CheckRange(v, 0.0, 3.0);
            } else if (k == QLatin1String("EnhanceRadius")) {
                if (v.userType() != QMetaType::Int)
                    abort();
                CheckRange(v, 0.0, 50.0);
            } else {
                // A member newly kept by the sanitizer needs a branch above, or the first input
                // that has it aborts here.
                abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(ImagePresetSanitizer::MaxFileBytes))
        return 0;
    JsonFile file;
    // Text that does not parse is an ordinary outcome, so the run ends without a check.
    if (!file.Parse(QByteArray(reinterpret_cast<const char*>(data), int(size))))
        return 0;
    // The same root is cleaned for both values of galvo and once more below with the widest
    // ranges, so each result must be judged by its own limits.
    for (bool galvo : {false, true}) {
        const auto ranges = ImagePresetSanitizer::RangesFor(galvo);
        Check(ImagePresetSanitizer::CleanPresetMap(file.root, ranges), ranges);
    }
    const auto widest = ImagePresetSanitizer::WidestRanges();
    Check(ImagePresetSanitizer::CleanPresetMap(file.root, widest), widest);
    return 0;
}
