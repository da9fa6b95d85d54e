/*
 * Describes the properties common to all shapes for an editor and tells whether a set of shapes
 * agrees on a value. The common ones are compared straight from the fields, and for a group also
 * on its contents. Others go through the virtual-style getters, after a check that the shape has
 * the property and that its kind matches.
 */
#include <QCoreApplication>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/shape.h"
#include "document/shapeiterator.h"
#include "document/shapepropertyinfo.h"
#include "document/shapepropertyvalue.h"

namespace {

enum CommonIndex { CutOrderIndex = 0, PowerScaleIndex = 1, LockedIndex = 2 };

} // namespace

bool Shape::GetPropertyInfo(int index, ShapePropertyInfo& info) const
{
    // Cut order and power scale mean nothing on a tool layer (nothing is cut).
    const bool tool = layer && layer->IsTool();
    // Written even when the answer is false, so callers must go by the return value and not by the
    // contents of `info`.
    info.index = index;
    switch (index) {
    case CutOrderIndex:
        if (tool)
            return false;
        info.name = QCoreApplication::translate("Shape", "Cut Order Priority");
        info.toolTip = QCoreApplication::translate(
            "Shape", "Sets the priority of this shape when used with 'Order by Priority'\n"
                     "in the Cut Optimization settings. Lower values are cut first.");
        info.kind = PropertyKind::Int;
        // One below the lowest usable value: the editor shows "multi" there.
        info.SetIntRange(-2000000001, 2000000000, 1);
        return true;
    case PowerScaleIndex:
        if (tool)
            return false;
        info.name = QCoreApplication::translate("Shape", "Power Scale");
        info.toolTip = QCoreApplication::translate(
            "Shape", "Scales the power used to cut this shape by this\n"
                     "percentage between Min Power and Max Power");
        info.kind = PropertyKind::Float;
        info.SetFloatRange(-1.0f, 100.0f, 1.0f);
        return true;
    case LockedIndex:
        info.name = QCoreApplication::translate("Shape", "Locked");
        info.toolTip = QCoreApplication::translate("Shape", "Prevents movement or other changes to this shape.");
        info.kind = PropertyKind::Bool;
        info.SetIntRange(0, 1, 1);
        return true;
    default:
        return false;
    }
}

namespace {

bool CommonValueMatches(const Shape& s, int index, const ShapePropertyValue& v)
{
    switch (index) {
    case CutOrderIndex:
        // The field is compared as a signed number, the form in which the integer setter receives
        // it.
        return static_cast<qint32>(s.cutOrder) == v.intValue;
    case PowerScaleIndex:
        // The editor's value is a percentage, the field a factor: 50 matches 0.5. Dividing here
        // repeats the setter's own calculation, so a value just set compares exactly equal;
        // multiplying the field instead could round differently.
        return s.powerScale == v.floatValue / 100.0f;
    case LockedIndex:
        return bool(s.locked) == (v.intValue != 0);
    default:
        return true;
    }
}

} // namespace

// Null entries are skipped, so an empty list, or one of nulls alone, gives true.
bool AllShapesHavePropertyValue(int index, const ShapePropertyValue& value, const QVector<Shape*>& shapes)
{
    bool all = true;
    for (Shape* s : shapes) {
        if (!s)
            continue;
        // Common properties do not pass through GetPropertyInfo, so a shape on a tool layer is
        // still compared by its cut order and power scale.
        if (index < Shape::CommonPropertyCount) {
            if (!CommonValueMatches(*s, index, value))
                all = false;
        } else {
            if (index >= s->GetPropertyCount())
                return false;
            ShapePropertyInfo info;
            // An index past the common ones can mean different things for different types, so the
            // kind must agree before the values are compared.
            if (!s->GetPropertyInfo(index, info) || info.kind != value.kind)
                return false;
            if (info.kind == PropertyKind::Bool || info.kind == PropertyKind::Int) {
                qint32 mine = 0;
                if (!s->GetIntProperty(index, mine) || mine != value.intValue)
                    return false;
            } else {
                float mine = 0.0f;
                // A NaN on either side never compares equal.
                if (!s->GetFloatProperty(index, mine) || !(mine == value.floatValue))
                    return false;
            }
        }
        // A group agrees on a common property only if its contents do too; its own field alone is
        // not enough.
        if (s->GetType() == ShapeType::Group && index < Shape::CommonPropertyCount) {
            ShapeIterator it(static_cast<GroupShape*>(s)->FirstChild());
            for (Shape* c = it.Current(); c; c = it.Next(true) ? it.Current() : nullptr)
                if (!CommonValueMatches(*c, index, value))
                    all = false;
        }
    }
    return all;
}
