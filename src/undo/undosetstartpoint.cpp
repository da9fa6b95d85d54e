#include "undo/undosetstartpoint.h"

#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/laserevent.h"

UndoSetStartPoint::UndoSetStartPoint(Shape* target, qint32 startVertex, qint32 direction)
    : shape(target), newStart(startVertex), newDirection(direction)
{
    // The outline is asked for at each step: a generated outline (rectangle,
    // ellipse, polygon) is the shape's own and lives as long as it does.
    if (PathShape* path = shape ? shape->GetPath() : nullptr) {
        oldStart = path->startVertex;
        oldDirection = path->cutDirection;
    }
    Redo();
}

UndoSetStartPoint::~UndoSetStartPoint() = default;

QString UndoSetStartPoint::GetName() const { return QStringLiteral("Set start point"); }

void UndoSetStartPoint::Apply(qint32 start, qint32 direction)
{
    if (PathShape* path = shape ? shape->GetPath() : nullptr) {
        path->startVertex = start;
        path->cutDirection = direction;
    }
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoSetStartPoint::Redo() { Apply(newStart, newDirection); }

void UndoSetStartPoint::Undo() { Apply(oldStart, oldDirection); }
