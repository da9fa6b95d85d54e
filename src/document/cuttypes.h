#pragma once

#include <QString>

// ImageMode, how an image layer turns grey levels into dots, belongs to the
// dithering that reads it.
#include "bitmap/imagemode.h"

// The kind of pass a sub-layer makes over its shapes. Stored as a plain
// 32-bit integer in the sub-layer, so values outside the list can occur
// (old or foreign files); every lookup below answers those with nothing.
// Wrapped in a namespace so that short names like Line or Image stay qualified.
namespace CutType {
enum Value : int {
    Line = 0,
    Fill = 1,
    OffsetFill = 2,
    ScanPlusCut = 3, // legacy: read as a Fill followed by a Line
    Image = 4,
    Tool = 5,
};
} // namespace CutType

// The cut type's key in project files and JSON ("Cut", "Scan", ...).
// Empty for the legacy type and any value outside the table.
QString CutTypeKey(int type);
// The type a file key names; `fallback` for any other text. "Scan+Cut"
// gives ScanPlusCut: the readers decide how to expand it.
int CutTypeFromKey(const QString& key, int fallback);
// Translated name shown to the user; empty for the legacy type and unknown values.
QString CutTypeDisplayName(int type);

// Untranslated display name of an image mode; empty outside 0..12.
QString ImageModeName(int mode);
// Exact, case-sensitive match of a display name; any other text gives Threshold.
int ImageModeFromName(const QString& name);
// The mode's key in files ("threshold", ..., "hacktone"); empty outside 0..12.
QString ImageModeKey(int mode);
// The mode a file key names; `fallback` for any other text.
int ImageModeFromKey(const QString& key, int fallback);

// Enumerated sub-layer values that the encodings write as text.
QString LeadStyleKey(int style);                        // 1 "arc", 0 "line", else empty
int LeadStyleFromKey(const QString& key, int fallback);
QString ScanOptKey(int opt);                            // 0 "individual", 1 "byGroup", 2 "mergeAll"
int ScanOptFromKey(const QString& key, int fallback);
