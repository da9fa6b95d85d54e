/*
 * Sets the corner radius of a rectangle, marks the shape as resized and announces the change, with
 * the constructor applying it at once.
 */
#include "undo/undochangerectcornerradius.h"

#include "document/rectshape.h"
#include "foundation/laserevent.h"
#include "undo/undoshapemarks.h"

UndoChangeRectCornerRadius::UndoChangeRectCornerRadius(RectShape* rect, float radius)
    : UndoChangeShapeParameter(rect), newRadius(radius)
{
    if (rect)
        oldRadius = rect->cornerRadius;
    Redo();
}

UndoChangeRectCornerRadius::~UndoChangeRectCornerRadius() = default;

QString UndoChangeRectCornerRadius::GetName() const
{
    // The name follows the new radius, so it reads the same before and after an undo.
    return newRadius == 0.0f ? QStringLiteral("Clear corner radius") : QStringLiteral("Set corner radius");
}

void UndoChangeRectCornerRadius::Apply(float radius)
{
    // A null rectangle skips the write, but the events still go out.
    if (shape) {
        static_cast<RectShape*>(shape)->cornerRadius = radius;
        UndoShapeMarks::MarkResized(shape);
    }
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::SelectionModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

void UndoChangeRectCornerRadius::Redo()
{
    Apply(newRadius);
}

void UndoChangeRectCornerRadius::Undo()
{
    Apply(oldRadius);
}

void UndoChangeRectCornerRadius::TakeOldValue(const UndoChangeShapeParameter& previous)
{
    // MergeWith has already matched the class and shape. Drags from 0 to 2 and 2 to 4 leave 0 and
    // 4 here.
    oldRadius = static_cast<const UndoChangeRectCornerRadius&>(previous).oldRadius;
}
