/*
 * Writes one property, chosen by index, to a shape and, for a group, to everything nested in it.
 * The constructor settles the value's kind, records the old values and then applies the new one
 * through Redo. Redo gives all recorded shapes the same value, while Undo gives each its own.
 */
#include "undo/undochangeshapeproperties.h"

#include "document/groupshape.h"
#include "foundation/laserevent.h"

UndoChangeShapeProperties::UndoChangeShapeProperties(Shape* shape, int propertyIndex,
                                                     const ShapePropertyValue& value, bool events)
    : index(propertyIndex)
    , sendEvents(events)
    , newValue(value)
{
    // After this the value is either exactly of kind Float or has its float part zeroed.
    if (!newValue.IsFloat())
        newValue.floatValue = 0.0f;
    else
        newValue.kind = PropertyKind::Float;
    Record(shape);
    Redo();
}

UndoChangeShapeProperties::~UndoChangeShapeProperties() = default;

QString UndoChangeShapeProperties::GetName() const
{
    return QStringLiteral("Edit Value");
}

void UndoChangeShapeProperties::Record(Shape* shape)
{
    if (!shape)
        return;
    ShapePropertyValue old;
    // The old value takes the new one's kind, so undo goes through the same setter as redo.
    old.kind = newValue.kind;
    if (newValue.IsFloat())
        shape->GetFloatProperty(index, old.floatValue);
    else
        shape->GetIntProperty(index, old.intValue);
    shapes.append(shape);
    oldValues.append(old);
    // The group itself is recorded before its children, and nested groups are followed to any
    // depth.
    if (shape->GetType() == ShapeType::Group)
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            Record(c);
}

void UndoChangeShapeProperties::Apply(Shape* shape, const ShapePropertyValue& value) const
{
    if (value.IsFloat())
        shape->SetFloatProperty(index, value.floatValue);
    else
        shape->SetIntProperty(index, value.intValue);
}

void UndoChangeShapeProperties::Announce() const
{
    if (!sendEvents)
        return;
    SendLaserEvent(LaserEventId::SelectionModified);
    SendLaserEvent(LaserEventId::DocumentModified);
}

void UndoChangeShapeProperties::Redo()
{
    for (Shape* s : shapes)
        Apply(s, newValue);
    Announce();
}

void UndoChangeShapeProperties::Undo()
{
    for (int i = 0; i < shapes.size(); ++i)
        Apply(shapes[i], oldValues[i]);
    Announce();
}
