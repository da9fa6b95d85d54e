/*
 * Offers the tone and enhancement settings of a bitmap to a property editor by index.
 * GetPropertyInfo describes a property, and its kind tells which getter and setter pair answers
 * for it; common indexes are passed on to Shape. Float settings other than gamma are converted
 * between percent outside and fractions inside, and storing any of the bitmap's own settings marks
 * the processing steps stale through NotifyImagePropertyChanged.
 */
#include <QCoreApplication>
#include <cfloat>

#include "document/bitmapshape.h"
#include "document/shapepropertyinfo.h"

namespace {
// These follow the common properties of Shape without a gap. A new one needs its value here before
// the count, a case in GetPropertyInfo, and one in the getter and the setter of its kind.
enum {
    GammaIndex = 3,
    ContrastIndex = 4,
    BrightnessIndex = 5,
    EnhanceRadiusIndex = 6,
    EnhanceAmountIndex = 7,
    EnhanceDenoiseIndex = 8,
    BitmapPropertyCount = 9
};

// Text and comment together are the lookup key of a translation, so changing either loses the
// existing one; the source text is then shown.
QString Tr(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("BitmapShape", text, comment);
}
} // namespace

int BitmapShape::GetPropertyCount() const { return BitmapPropertyCount; }

bool BitmapShape::GetPropertyInfo(int index, ShapePropertyInfo& info) const
{
    if (index < CommonPropertyCount)
        return Shape::GetPropertyInfo(index, info);
    // Written before the index is known to be valid, so info counts only when the result is true.
    info.index = index;
    switch (index) {
    case GammaIndex:
        info.kind = PropertyKind::Float;
        info.name = Tr("Gamma", "Gamma curve control");
        info.toolTip = Tr("Adjusts the mid-tone curve for images. 1.0 is normal.\n"
                          "lower values brightnen the mid tones, and higher values will darken them",
                          "Gamma curve control description");
        // Gamma is the one float here that is not in percent: the editor's 1.0 is the stored 1.0.
        info.SetFloatRange(0.0f, FLT_MAX, 0.05f);
        return true;
    case ContrastIndex:
        info.kind = PropertyKind::Float;
        info.name = Tr("Contrast");
        info.toolTip = Tr("Increases or decreases image contrast", "Contrast control description");
        info.SetFloatRange(-100.0f, 100.0f, 1.0f);
        return true;
    case BrightnessIndex:
        info.kind = PropertyKind::Float;
        info.name = Tr("Brightness");
        info.toolTip = Tr("Increases or decreases image brightness", "Brightness control description");
        info.SetFloatRange(-100.0f, 100.0f, 1.0f);
        return true;
    case EnhanceRadiusIndex:
        info.kind = PropertyKind::Int;
        info.name = Tr("Enhance Radius");
        info.toolTip = Tr("Radius of contrast enhancement - 0 is none", "Enhancement radius control description");
        info.SetIntRange(0, 100, 1);
        return true;
    case EnhanceAmountIndex:
        info.kind = PropertyKind::Float;
        info.name = Tr("Enhance Amount");
        info.toolTip = Tr("Increases or decreases contrast enhancement", "Enhancement control description");
        // In percent like contrast and brightness: 1500 here is a stored enhanceAmount of 15.
        info.SetFloatRange(0.0f, 1500.0f, 25.0f);
        return true;
    case EnhanceDenoiseIndex:
        info.kind = PropertyKind::Int;
        info.name = Tr("Enhance denoise");
        info.toolTip = Tr("Use to reduce noise in smooth areas", "Enhance denoise control description");
        info.SetIntRange(0, 255, 1);
        return true;
    default:
        return false;
    }
}

bool BitmapShape::GetFloatProperty(int index, float& value) const
{
    switch (index) {
    case GammaIndex:
        value = gamma;
        return true;
    // The editor works in percent; the shape keeps fractions.
    case ContrastIndex:
        value = contrast * 100.0f;
        return true;
    case BrightnessIndex:
        value = brightness * 100.0f;
        return true;
    case EnhanceAmountIndex:
        value = enhanceAmount * 100.0f;
        return true;
    default:
        // An integer setting asked for as a float, such as index 6, ends here and gives false.
        return index < CommonPropertyCount ? Shape::GetFloatProperty(index, value) : false;
    }
}

bool BitmapShape::GetIntProperty(int index, qint32& value) const
{
    switch (index) {
    case EnhanceRadiusIndex:
        value = enhanceRadius;
        return true;
    case EnhanceDenoiseIndex:
        value = enhanceDenoise;
        return true;
    default:
        return index < CommonPropertyCount ? Shape::GetIntProperty(index, value) : false;
    }
}

// The flags are set before NotifyPropertyChanged, so whatever reacts to that call finds the image
// already stale. cropStale is left alone, as these settings do not change the crop.
void BitmapShape::NotifyImagePropertyChanged()
{
    // Every processing step runs again before the image is shown or output.
    toneStale = true;
    enhanceStale = true;
    displayStale = true;
    NotifyPropertyChanged();
}

// Undoes the scaling of GetFloatProperty: a contrast of 25 is stored as 0.25 and read back as 25.
// The value is stored as given, so keeping to the range from GetPropertyInfo is up to the caller.
bool BitmapShape::SetFloatProperty(int index, float value)
{
    switch (index) {
    case GammaIndex:
        gamma = value;
        break;
    case ContrastIndex:
        contrast = value / 100.0f;
        break;
    case BrightnessIndex:
        brightness = value / 100.0f;
        break;
    case EnhanceAmountIndex:
        enhanceAmount = value / 100.0f;
        break;
    default:
        // Common properties return here without marking the image, so moving or renaming work of
        // that kind does not process the pixels again.
        return index < CommonPropertyCount ? Shape::SetFloatProperty(index, value) : false;
    }
    NotifyImagePropertyChanged();
    return true;
}

// Radius and denoise are whole numbers kept unscaled, so the editor's value is the stored one.
bool BitmapShape::SetIntProperty(int index, qint32 value)
{
    switch (index) {
    case EnhanceRadiusIndex:
        enhanceRadius = value;
        break;
    case EnhanceDenoiseIndex:
        enhanceDenoise = value;
        break;
    default:
        return index < CommonPropertyCount ? Shape::SetIntProperty(index, value) : false;
    }
    // The remembered parameters of the last run no longer describe the
    // image; -1 marks them so.
    lastBrightness = -1.0f;
    NotifyImagePropertyChanged();
    return true;
}
