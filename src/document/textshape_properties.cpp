/*
 * Lists, reads and writes a text's own settings by index, for a caller that knows them only by
 * number and kind. Indices below CommonPropertyCount go to Shape; the text itself answers for a
 * width limit, a squeeze switch and a switch for empty variables. A setter that accepts one of
 * these stores it and then passes through NotifyLayoutPropertyChanged, so that the text is laid
 * out anew.
 */
#include <QCoreApplication>
#include <cfloat>

#include "document/shapepropertyinfo.h"
#include "document/textshape.h"

namespace {
// These numbers follow on from Shape's, so CommonPropertyCount must not exceed 3, or
// GetPropertyInfo and the float setter would pass Max Width to Shape.
enum { MaxWidthIndex = 3, SqueezeIndex = 4, IgnoreEmptyVarsIndex = 5, TextPropertyCount = 6 };
}

int TextShape::GetPropertyCount() const { return TextPropertyCount; }

bool TextShape::GetPropertyInfo(int index, ShapePropertyInfo& info) const
{
    if (index < CommonPropertyCount)
        return Shape::GetPropertyInfo(index, info);
    info.index = index;
    // The two check boxes share the length range; a check box ignores it.
    info.SetFloatRange(0.0f, FLT_MAX, 1.0f);
    switch (index) {
    case MaxWidthIndex:
        info.kind = PropertyKind::Length;
        info.name = QCoreApplication::translate("TextShape", "Max Width");
        info.toolTip = QCoreApplication::translate(
            "TextShape", "Text will begin scaling if the length exceeds this, use zero for no limit.");
        return true;
    case SqueezeIndex:
        info.kind = PropertyKind::Bool;
        info.name = QCoreApplication::translate("TextShape", "Squeeze");
        info.toolTip = QCoreApplication::translate(
            "TextShape", "When scaling, squeeze the text (horizontal only) or scale in both directions.");
        return true;
    case IgnoreEmptyVarsIndex:
        info.kind = PropertyKind::Bool;
        info.name = QCoreApplication::translate("TextShape", "Ignore Empty Vars");
        info.toolTip = QCoreApplication::translate(
            "TextShape", "If a variable text field is blank, remove the previous or following newline, if present.");
        return true;
    // By now info.index and the float range are already written, so a caller must go by the result
    // and not by info.
    default:
        return false;
    }
}

bool TextShape::GetFloatProperty(int index, float& value) const
{
    if (index == MaxWidthIndex) {
        value = maxWidth;
        return true;
    }
    // An index of another kind is refused and value is left alone: Squeeze asked for as a float
    // gives false.
    return index < CommonPropertyCount ? Shape::GetFloatProperty(index, value) : false;
}

bool TextShape::GetIntProperty(int index, qint32& value) const
{
    if (index == SqueezeIndex)
        value = squeeze ? 1 : 0;
    else if (index == IgnoreEmptyVarsIndex)
        value = ignoreEmptyVars ? 1 : 0;
    else
        return index < CommonPropertyCount ? Shape::GetIntProperty(index, value) : false;
    return true;
}

void TextShape::NotifyLayoutPropertyChanged()
{
    // The layout changes, so the text is re-laid out like after a move and
    // its outline rebuilt; the geometry marking already left the bounds stale.
    MarkGeometryDirty();
    SetCacheBits(ContentChangeBits);
    MarkChanged();
    NotifyParents();
}

bool TextShape::SetFloatProperty(int index, float value)
{
    if (index < CommonPropertyCount)
        return Shape::SetFloatProperty(index, value);
    if (index != MaxWidthIndex)
        return false;
    maxWidth = value;
    NotifyLayoutPropertyChanged();
    return true;
}

bool TextShape::SetIntProperty(int index, qint32 value)
{
    // Any non-zero number switches it on, and GetIntProperty gives back 1: a 7 written is read as
    // 1.
    if (index == SqueezeIndex)
        squeeze = value != 0;
    else if (index == IgnoreEmptyVarsIndex)
        ignoreEmptyVars = value != 0;
    else
        return index < CommonPropertyCount ? Shape::SetIntProperty(index, value) : false;
    NotifyLayoutPropertyChanged();
    return true;
}
