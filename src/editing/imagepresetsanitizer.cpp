/*
 * Filters imported image presets down to known members of the right type and range. Work goes from
 * the outside in: CleanPresetMap walks a file's root, CleanPreset walks one preset against the
 * Ranges its caller picked, and Clamped settles each number. An invalid QVariant means rejection
 * at each of these steps, so callers test isValid. ImportName stands apart and only picks a free
 * key. No state is kept between calls.
 */
#include "editing/imagepresetsanitizer.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

bool IsNumber(const QVariant& v)
{
    return v.userType() == QMetaType::Double || v.userType() == QMetaType::Int
           || v.userType() == QMetaType::LongLong || v.userType() == QMetaType::Float;
}

// A finite number clamped into [lo, hi]; invalid for anything else.
QVariant Clamped(const QVariant& v, double lo, double hi)
{
    if (!IsNumber(v))
        return QVariant();
    const double d = v.toDouble();
    // Tested before the clamp, which would turn an infinity into an ordinary limit value.
    if (!std::isfinite(d))
        return QVariant();
    return QVariant(std::min(hi, std::max(lo, d)));
}

} // namespace

ImagePresetSanitizer::Ranges ImagePresetSanitizer::RangesFor(bool galvo)
{
    return galvo ? Ranges{0.003, 5.0, 500.0} : Ranges{0.02, 10.0, 200.0};
}

ImagePresetSanitizer::Ranges ImagePresetSanitizer::WidestRanges()
{
    // The 0.003 and the 500 come from the galvo set, the 10 from the other one; a change in
    // RangesFor has to be carried over here by hand.
    return Ranges{0.003, 10.0, 500.0};
}

QVariant ImagePresetSanitizer::CleanPreset(const QVariant& preset, const Ranges& r)
{
    if (preset.userType() != QMetaType::QVariantMap)
        return QVariant();
    const QVariantMap in = preset.toMap();
    QVariantMap out;
    for (auto it = in.cbegin(); it != in.cend(); ++it) {
        const QString& key = it.key();
        const QVariant& v = it.value();
        QVariant kept;
        if (key == QLatin1String("ImgMode")) {
            if (v.userType() == QMetaType::QString)
                kept = v;
        } else if (key == QLatin1String("Negative")) {
            if (v.userType() == QMetaType::Bool)
                kept = v;
        } else if (key == QLatin1String("HalftoneCells")) {
            kept = Clamped(v, 10.0, r.maxCells);
        } else if (key == QLatin1String("HalftoneAngle")) {
            kept = Clamped(v, -90.0, 90.0);
        } else if (key == QLatin1String("ImgInterval")) {
            kept = Clamped(v, r.minInterval, r.maxInterval);
        } else if (key == QLatin1String("Contrast") || key == QLatin1String("Brightness")) {
            kept = Clamped(v, -0.7, 0.7);
        } else if (key == QLatin1String("EnhanceAmount")) {
            kept = Clamped(v, 0.0, 15.0);
        } else if (key == QLatin1String("Gamma")) {
            kept = Clamped(v, 0.0, 3.0);
        } else if (key == QLatin1String("EnhanceRadius")) {
            // Stored as an int, cut off and not rounded: 12.9 becomes 12. Clamping first keeps the
            // cast within int's range.
            const QVariant c = Clamped(v, 0.0, 50.0);
            if (c.isValid())
                kept = QVariant(int(c.toDouble()));
        }
        if (kept.isValid())
            out.insert(key, kept);
    }
    // A map that lost all its members is still a valid result, so CleanPresetMap keeps that
    // preset's name with an empty map.
    return out;
}

QVariantMap ImagePresetSanitizer::CleanPresetMap(const QVariant& root, const Ranges& ranges)
{
    QVariantMap out;
    if (root.userType() != QMetaType::QVariantMap)
        return out;
    const QVariantMap in = root.toMap();
    for (auto it = in.cbegin(); it != in.cend(); ++it) {
        const QVariant clean = CleanPreset(it.value(), ranges);
        if (clean.isValid())
            out.insert(it.key(), clean);
    }
    return out;
}

QString ImagePresetSanitizer::ImportName(const QString& name, const QVariantMap& existing, const QDateTime& now)
{
    if (!existing.contains(name))
        return name;
    const QString dated =
        QStringLiteral("%1 (%2)").arg(name, QLocale::system().toString(now, QStringLiteral("MMM d, hh:mm:ss")));
    if (!existing.contains(dated))
        return dated;
    // Ends because the map is finite and n differs on each round.
    for (int n = 2;; ++n) {
        const QString counted = QStringLiteral("%1 %2").arg(dated).arg(n);
        if (!existing.contains(counted))
            return counted;
    }
}
