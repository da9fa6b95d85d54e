/*
 * Publishes the ellipse's full width and height as editable lengths on top of the properties Shape
 * provides, while the fields hold radii. Reading doubles and writing halves: an rx of 12.5 shows
 * as 25, and a width of 30 stores 15.
 */
#include <QCoreApplication>
#include <cfloat>

#include "document/ellipseshape.h"
#include "document/shapepropertyinfo.h"

namespace {
// GetPropertyInfo asks Shape first and the float accessors ask it last, so these values must stay
// clear of the common indexes.
enum { EllipseWidthIndex = 3, EllipseHeightIndex = 4, EllipsePropertyCount = 5 };
}

int EllipseShape::GetPropertyCount() const { return EllipsePropertyCount; }

bool EllipseShape::GetPropertyInfo(int index, ShapePropertyInfo& info) const
{
    if (index < CommonPropertyCount)
        return Shape::GetPropertyInfo(index, info);
    // An index past the height gives false and leaves `info` as it was.
    if (index != EllipseWidthIndex && index != EllipseHeightIndex)
        return false;
    info.index = index;
    info.kind = PropertyKind::Length;
    info.toolTip.clear();
    info.name = index == EllipseWidthIndex ? QCoreApplication::translate("EllipseShape", "Width")
                                    : QCoreApplication::translate("EllipseShape", "Height");
    info.SetFloatRange(0.0f, FLT_MAX, 1.0f);
    return true;
}

bool EllipseShape::GetFloatProperty(int index, float& value) const
{
    if (index == EllipseWidthIndex)
        value = 2.0f * rx;
    else if (index == EllipseHeightIndex)
        value = 2.0f * ry;
    else
        return Shape::GetFloatProperty(index, value);
    return true;
}

bool EllipseShape::GetIntProperty(int index, qint32& value) const
{
    return index < CommonPropertyCount ? Shape::GetIntProperty(index, value) : false;
}

bool EllipseShape::SetFloatProperty(int index, float value)
{
    if (index == EllipseWidthIndex)
        rx = value * 0.5f;
    else if (index == EllipseHeightIndex)
        ry = value * 0.5f;
    else
        return Shape::SetFloatProperty(index, value);
    // Reached only after a radius was set; other indexes have already returned with Shape's
    // result.
    NotifyParents();
    NotifyPropertyChanged();
    return true;
}

bool EllipseShape::SetIntProperty(int index, qint32 value)
{
    return index < CommonPropertyCount ? Shape::SetIntProperty(index, value) : false;
}
