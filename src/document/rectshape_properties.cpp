/*
 * Exposes the rectangle's size and corner radius as numbered properties and hands the common ones
 * on to Shape. Descriptors, getters and setters switch on the same indices and must stay in step.
 * Callers see full width and height, while the fields hold halves. A set stores the field first,
 * then announces the change so that the cached outline and bounds are found again on demand.
 */
#include <QCoreApplication>
#include <algorithm>
#include <cfloat>

#include "document/rectshape.h"
#include "document/shapepropertyinfo.h"

namespace {
// Numbering continues after CommonPropertyCount (3), and RectPropertyCount must stay one past the
// last index.
enum { RectWidthIndex = 3, RectHeightIndex = 4, CornerRadiusIndex = 5, RectPropertyCount = 6 };
}

int RectShape::GetPropertyCount() const { return RectPropertyCount; }

bool RectShape::GetPropertyInfo(int index, ShapePropertyInfo& info) const
{
    if (index < CommonPropertyCount)
        return Shape::GetPropertyInfo(index, info);
    info.index = index;
    info.kind = PropertyKind::Length;
    // Only the radius has a tool tip, so text left in a reused descriptor must go.
    info.toolTip.clear();
    switch (index) {
    case RectWidthIndex:
        info.name = QCoreApplication::translate("RectangleShape", "Width");
        info.SetFloatRange(0.0f, FLT_MAX, 1.0f);
        return true;
    case RectHeightIndex:
        info.name = QCoreApplication::translate("RectangleShape", "Height");
        info.SetFloatRange(0.0f, FLT_MAX, 1.0f);
        return true;
    case CornerRadiusIndex:
        info.name = QCoreApplication::translate("RectangleShape", "Corner Radius");
        info.toolTip = QCoreApplication::translate("RectangleShape", "Sets the radius for curved corners on a rectangle");
        // Negative radii cut the corners inwards.
        info.SetFloatRange(-FLT_MAX, FLT_MAX, 1.0f);
        return true;
    default:
        return false;
    }
}

bool RectShape::GetFloatProperty(int index, float& value) const
{
    switch (index) {
    case RectWidthIndex:
        value = 2.0f * halfWidth;
        return true;
    case RectHeightIndex:
        value = 2.0f * halfHeight;
        return true;
    case CornerRadiusIndex:
        value = cornerRadius;
        return true;
    default:
        return Shape::GetFloatProperty(index, value);
    }
}

bool RectShape::GetIntProperty(int index, qint32& value) const
{
    return index < CommonPropertyCount ? Shape::GetIntProperty(index, value) : false;
}

bool RectShape::SetFloatProperty(int index, float value)
{
    switch (index) {
    case RectWidthIndex:
        // The radius stays as stored; the outline limits what it draws.
        halfWidth = value * 0.5f;
        break;
    case RectHeightIndex:
        halfHeight = value * 0.5f;
        break;
    case CornerRadiusIndex: {
        // The radius is held to half the shorter side and keeps its sign: with width 10 and height
        // 6 the limit is 3, so 5 becomes 3 and -5 becomes -3.
        const float limit = std::min(halfWidth, halfHeight);
        cornerRadius = value >= 0.0f ? std::min(value, limit) : -std::min(-value, limit);
        break;
    }
    default:
        return Shape::SetFloatProperty(index, value);
    }
    NotifyParents();
    NotifyPropertyChanged();
    return true;
}

bool RectShape::SetIntProperty(int index, qint32 value)
{
    return index < CommonPropertyCount ? Shape::SetIntProperty(index, value) : false;
}
