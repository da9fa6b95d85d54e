/*
 * Translates the numeric codes of a sub-layer (cut type, image mode, lead style, scan option) to
 * text and back. In the table lookups the array position is the code, so reordering rows would
 * change what existing files mean. Going to text, a code without an entry gives an empty string;
 * coming back, unknown text gives the caller's fallback, except that image mode names end at
 * Threshold. Nothing here keeps state between calls.
 */
#include "document/cuttypes.h"

#include <QCoreApplication>
#include <iterator>

namespace {

// Entry 0 is the answer for every type without a key; entry t+1 is type t.
const char* const kCutTypeKeys[7] = {"", "Cut", "Scan", "Offset", "Scan+Cut", "Image", "Tool"};

// Indexed by mode value and parallel to kImageModeKeys: position 11 is "Dot Mode" here and
// "dotmode" there.
const char* const kImageModeNames[13] = {
    "Threshold", "Ordered", "Atkinson", "Dithered", "Stucki", "Jarvis", "Newsprint",
    "Halftone", "Sketch", "Grayscale", "3DSlice", "Dot Mode", "Hacktone"};

const char* const kImageModeKeys[13] = {
    "threshold", "ordered", "atkinson", "dithered", "stucki", "jarvis", "newsprint",
    "halftone", "sketch", "grayscale", "3dslice", "dotmode", "hacktone"};

// The order in which names are matched; it differs from the value order and
// is kept because the image-adjustment presets were written against it.
const int kImageModeMatchOrder[13] = {
    ImageMode::Threshold, ImageMode::Ordered,   ImageMode::Atkinson, ImageMode::Dithered, ImageMode::Stucki,
    ImageMode::Jarvis,    ImageMode::Newsprint, ImageMode::Halftone, ImageMode::Hacktone, ImageMode::Sketch,
    ImageMode::Grayscale, ImageMode::DotMode,   ImageMode::Slice3D};

const char* const kScanOptKeys[3] = {"individual", "byGroup", "mergeAll"};

// Type 3 is left out, which makes its key read-only: CutTypeFromKey turns "Scan+Cut" into 3, but
// CutTypeKey(3) returns entry 0.
bool HasKey(int type)
{
    using namespace CutType;
    return type == Line || type == Fill || type == OffsetFill || type == Image || type == Tool;
}

} // namespace

QString CutTypeKey(int type)
{
    // The check comes before the indexing, so a stray value such as 9 picks entry 0 instead of
    // reading past the table; Fill (1) picks entry 2, "Scan".
    return QString::fromLatin1(kCutTypeKeys[HasKey(type) ? type + 1 : 0]);
}

int CutTypeFromKey(const QString& key, int fallback)
{
    if (key.isEmpty())
        return fallback;
    // Ends one short of the table size because t + 1 is the index: t runs from 0 to 5 over entries
    // 1 to 6.
    for (int t = 0; t < int(std::size(kCutTypeKeys)) - 1; ++t)
        if (key == QLatin1String(kCutTypeKeys[t + 1]))
            return t;
    return fallback;
}

QString CutTypeDisplayName(int type)
{
    using namespace CutType;
    switch (type) {
    // Context and "type of cut" note are both part of the translation lookup; altering either one
    // here loses the existing translations.
    case Line: return QCoreApplication::translate("CutSetting", "Line", "type of cut");
    case Fill: return QCoreApplication::translate("CutSetting", "Fill", "type of cut");
    case OffsetFill: return QCoreApplication::translate("CutSetting", "Offset Fill", "type of cut");
    case Image: return QCoreApplication::translate("CutSetting", "Image");
    case Tool: return QCoreApplication::translate("CutSetting", "Tool");
    default: return QString();
    }
}

QString ImageModeName(int mode)
{
    if (mode < 0 || mode >= int(std::size(kImageModeNames)))
        return QString();
    return QString::fromLatin1(kImageModeNames[mode]);
}

int ImageModeFromName(const QString& name)
{
    for (int mode : kImageModeMatchOrder)
        if (name == QLatin1String(kImageModeNames[mode]))
            return mode;
    // A caller can't tell unknown text from a real "Threshold".
    return ImageMode::Threshold;
}

QString ImageModeKey(int mode)
{
    if (mode < 0 || mode >= int(std::size(kImageModeKeys)))
        return QString();
    return QString::fromLatin1(kImageModeKeys[mode]);
}

int ImageModeFromKey(const QString& key, int fallback)
{
    for (int mode = 0; mode < int(std::size(kImageModeKeys)); ++mode)
        if (key == QLatin1String(kImageModeKeys[mode]))
            return mode;
    return fallback;
}

QString LeadStyleKey(int style)
{
    if (style == 1)
        return QStringLiteral("arc");
    if (style == 0)
        return QStringLiteral("line");
    return QString();
}

int LeadStyleFromKey(const QString& key, int fallback)
{
    if (key == QLatin1String("arc"))
        return 1;
    if (key == QLatin1String("line"))
        return 0;
    return fallback;
}

QString ScanOptKey(int opt)
{
    if (opt < 0 || opt >= int(std::size(kScanOptKeys)))
        return QString();
    return QString::fromLatin1(kScanOptKeys[opt]);
}

int ScanOptFromKey(const QString& key, int fallback)
{
    for (int opt = 0; opt < int(std::size(kScanOptKeys)); ++opt)
        if (key == QLatin1String(kScanOptKeys[opt]))
            return opt;
    return fallback;
}
