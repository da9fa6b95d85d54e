#include <QCoreApplication>
#include <algorithm>
#include <cfloat>

#include "document/rectshape.h"
#include "document/shapepropertyinfo.h"

namespace {
enum { WidthIndex = 3, HeightIndex = 4, CornerRadiusIndex = 5, Count = 6 };
}

int RectShape::GetPropertyCount() const { return Count; }

bool RectShape::GetPropertyInfo(int index, ShapePropertyInfo& info) const
{
    if (index < CommonPropertyCount)
        return Shape::GetPropertyInfo(index, info);
    info.index = index;
    info.kind = PropertyKind::Length;
    info.toolTip.clear();
    switch (index) {
    case WidthIndex:
        info.name = QCoreApplication::translate("RectangleShape", "Width");
        info.SetFloatRange(0.0f, FLT_MAX, 1.0f);
        return true;
    case HeightIndex:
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
    case WidthIndex:
        value = 2.0f * halfWidth;
        return true;
    case HeightIndex:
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
    case WidthIndex:
        // The radius stays as stored; the outline limits what it draws.
        halfWidth = value * 0.5f;
        break;
    case HeightIndex:
        halfHeight = value * 0.5f;
        break;
    case CornerRadiusIndex: {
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
