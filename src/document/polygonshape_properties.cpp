/*
 * Offers a polygon's width, height and side count as properties reached by index. Indices below
 * CommonPropertyCount go to Shape, and unknown ones are refused with false. The polygon stores
 * radii but shows full extents, so reading doubles and writing halves.
 */
#include <QCoreApplication>
#include <cfloat>

#include "document/polygonshape.h"
#include "document/shapepropertyinfo.h"

namespace {
// The count includes the properties of Shape, so it must stay one above the last index.
enum { PolygonWidthIndex = 3, PolygonHeightIndex = 4, SidesIndex = 5, PolygonPropertyCount = 6 };
}

int PolygonShape::GetPropertyCount() const { return PolygonPropertyCount; }

bool PolygonShape::GetPropertyInfo(int index, ShapePropertyInfo& info) const
{
    if (index < CommonPropertyCount)
        return Shape::GetPropertyInfo(index, info);
    // Written before the index is checked, so info changes even when the call returns false.
    info.index = index;
    info.toolTip.clear();
    switch (index) {
    case PolygonWidthIndex:
    case PolygonHeightIndex:
        info.kind = PropertyKind::Length;
        info.name = index == PolygonWidthIndex ? QCoreApplication::translate("PolygonShape", "Width")
                                        : QCoreApplication::translate("PolygonShape", "Height");
        info.SetFloatRange(0.0f, FLT_MAX, 1.0f);
        return true;
    case SidesIndex:
        info.kind = PropertyKind::Int;
        info.name = QCoreApplication::translate("PolygonShape", "Sides", "Number of sides");
        info.SetIntRange(3, 40, 1);
        return true;
    default:
        return false;
    }
}

bool PolygonShape::GetFloatProperty(int index, float& value) const
{
    // This measures the ellipse the corners lie on, which the polygon may not fill: at width 100,
    // a polygon with 4 sides has corners at about 35.4 either side and is about 71 wide.
    if (index == PolygonWidthIndex)
        value = 2.0f * rx;
    else if (index == PolygonHeightIndex)
        value = 2.0f * ry;
    else if (index < CommonPropertyCount)
        return Shape::GetFloatProperty(index, value);
    else
        return false;
    return true;
}

bool PolygonShape::GetIntProperty(int index, qint32& value) const
{
    if (index == SidesIndex) {
        // The stored count, not the drawn one: 2000 reads back as 2000 although EffectiveSides
        // gives 1000.
        value = sides;
        return true;
    }
    return index < CommonPropertyCount ? Shape::GetIntProperty(index, value) : false;
}

bool PolygonShape::SetFloatProperty(int index, float value)
{
    if (index == PolygonWidthIndex)
        rx = value * 0.5f;
    else if (index == PolygonHeightIndex)
        ry = value * 0.5f;
    else if (index < CommonPropertyCount)
        return Shape::SetFloatProperty(index, value);
    else
        return false;
    // Reached only for the polygon's own two lengths; the other branches have returned by now.
    NotifyParents();
    NotifyPropertyChanged();
    return true;
}

bool PolygonShape::SetIntProperty(int index, qint32 value)
{
    if (index < CommonPropertyCount)
        return Shape::SetIntProperty(index, value);
    if (index != SidesIndex)
        return false;
    // The editor offers 3 to 40; the outline limits what it draws.
    sides = value;
    NotifyParents();
    NotifyPropertyChanged();
    return true;
}
