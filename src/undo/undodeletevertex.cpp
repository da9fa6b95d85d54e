/*
 * Leaves the work to the path: DeleteVertex fills the saved record, and its result decides whether
 * Undo restores anything.
 */
#include "undo/undodeletevertex.h"

#include "foundation/laserevent.h"

UndoDeleteVertex::UndoDeleteVertex(PathShape* edited, int index, int startVertex)
    : path(edited)
    , vertex(index)
    , callerStartVertex(startVertex)
{
    Redo();
}

UndoDeleteVertex::~UndoDeleteVertex() = default;

QString UndoDeleteVertex::GetName() const
{
    return QStringLiteral("Delete Vertex");
}

void UndoDeleteVertex::Redo()
{
    // Each redo starts from a blank record, so nothing from an earlier run remains in it.
    saved = PathShape::DeletedVertex();
    deleted = path->DeleteVertex(vertex, saved);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoDeleteVertex::Undo()
{
    if (deleted) {
        path->RestoreVertex(vertex, saved);
        path->startVertex = callerStartVertex;
    }
    SendLaserEvent(LaserEventId::ShapesModified);
}
