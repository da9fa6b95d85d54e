/*
 * Sets the side count of a polygon, marks the shape as resized and announces the change, with the
 * constructor applying it at once.
 */
#include "undo/undochangepolygonsides.h"

#include "document/polygonshape.h"
#include "foundation/laserevent.h"
#include "undo/undoshapemarks.h"

UndoChangePolygonSides::UndoChangePolygonSides(PolygonShape* polygon, int sides)
    : UndoChangeShapeParameter(polygon), newSides(sides)
{
    if (polygon)
        oldSides = polygon->sides;
    Redo();
}

UndoChangePolygonSides::~UndoChangePolygonSides() = default;

QString UndoChangePolygonSides::GetName() const
{
    return QStringLiteral("Set polygon sides");
}

void UndoChangePolygonSides::Apply(int sides)
{
    // A null polygon skips the write, but the events still go out.
    if (shape) {
        static_cast<PolygonShape*>(shape)->sides = sides;
        UndoShapeMarks::MarkResized(shape);
    }
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::SelectionModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

void UndoChangePolygonSides::Redo()
{
    Apply(newSides);
}

void UndoChangePolygonSides::Undo()
{
    Apply(oldSides);
}

void UndoChangePolygonSides::TakeOldValue(const UndoChangeShapeParameter& previous)
{
    // The cast relies on MergeWith having compared the exact classes. After drags from 5 to 6 and
    // 6 to 7, the later record holds 5 and 7, so its undo returns to 5.
    oldSides = static_cast<const UndoChangePolygonSides&>(previous).oldSides;
}
