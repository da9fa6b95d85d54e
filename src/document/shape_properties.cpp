#include "document/shape.h"

// The properties every shape has: 0 "Cut Order Priority" (integer),
// 1 "Power Scale" (float, percent), 2 "Locked" (bool through the integer
// operations). For these both getters answer true and only the one of the
// matching type writes; both setters answer true and only the matching one
// stores.
namespace {
enum CommonProperty { CutOrderPriority = 0, PowerScale = 1, Locked = 2, CommonCount = 3 };
} // namespace

bool Shape::GetIntProperty(int index, qint32& value) const
{
    if (index == CutOrderPriority)
        value = qint32(cutOrder);
    else if (index == Locked)
        value = locked ? 1 : 0;
    return index >= 0 && index < CommonCount;
}

bool Shape::GetFloatProperty(int index, float& value) const
{
    if (index == PowerScale)
        value = powerScale * 100.0f;
    return index >= 0 && index < CommonCount;
}

bool Shape::SetIntProperty(int index, qint32 value)
{
    if (index < 0 || index >= CommonCount)
        return false;
    if (index == CutOrderPriority)
        cutOrder = quint32(value);
    else if (index == Locked)
        locked = value != 0 ? 1 : 0;
    else
        return true;
    NotifyPropertyChanged();
    return true;
}

bool Shape::SetFloatProperty(int index, float value)
{
    if (index < 0 || index >= CommonCount)
        return false;
    if (index != PowerScale)
        return true;
    powerScale = value / 100.0f;
    NotifyPropertyChanged();
    return true;
}

void Shape::NotifyPropertyChanged()
{
    SetCacheBits(ContentChangeBits);
    MarkChanged();
    NotifyParents();
    SetCacheBits(BoundsStale);
}
