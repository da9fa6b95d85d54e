#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Presets come from files anyone can hand the user, and their values go
// straight into a bitmap's tone table, its blur kernel and the layer's line
// interval. Every member is therefore checked for its JSON type and clamped to
// the range of the dialog's control before it is kept or applied; unknown
// members are dropped.
class ImagePresetSanitizer
{
public:
    // Preset files larger than this are refused.
    static constexpr qint64 MaxFileBytes = qint64(1) << 20;

    // The ranges: `galvo` widens the interval and halftone cells as the
    // dialog does for a galvo; `widest` takes the union of both (what an
    // import keeps, so a galvo preset survives on a non-galvo machine).
    struct Ranges {
        double minInterval, maxInterval, maxCells;
    };
    static Ranges RangesFor(bool galvo);
    static Ranges WidestRanges();

    // One preset object: members of the wrong type or unknown name dropped,
    // numbers clamped. An invalid result (not a map) for anything but an
    // object.
    static QVariant CleanPreset(const QVariant& preset, const Ranges& ranges);
    // A whole file root: every member that is a preset object, cleaned;
    // others dropped. Not a map: an empty map.
    static QVariantMap CleanPresetMap(const QVariant& root, const Ranges& ranges);

    // The name an imported preset is stored under: the name itself while it
    // is free, else "name (date)", and when that is taken too, a counter
    // after it, so that two imports within one second keep both presets.
    static QString ImportName(const QString& name, const QVariantMap& existing, const QDateTime& now);
};
