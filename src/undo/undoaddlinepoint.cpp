/*
 * Appends a vertex to a path and joins it to the former last one, as a record that runs itself on
 * construction. Undo takes both off the ends of the lists, so it relies on the path being as Redo
 * left it.
 */
#include "undo/undoaddlinepoint.h"

#include <QCoreApplication>

#include "foundation/laserevent.h"
#include "undo/undopathedit.h"

UndoAddLinePoint::UndoAddLinePoint(PathShape* line, const PathVertex& v, int type)
    : vertex(v)
    , primType(type)
    , path(line)
{
    Redo();
}

UndoAddLinePoint::~UndoAddLinePoint() = default;

QString UndoAddLinePoint::GetName() const
{
    return QCoreApplication::translate("UndoAddLinePoint", "Add line", "undo name for 'Add line'");
}

void UndoAddLinePoint::Redo()
{
    // On an empty path this is -1 and only the vertex is added; with three vertices it is 2, and
    // the new prim runs from 2 to 3.
    const int last = path->verts.Size() - 1;
    const int added = path->AddVertex(vertex);
    if (last >= 0)
        path->AddPrim(primType, last, added);
    UndoPathEdit::RebuildBounds(path);
    UndoPathEdit::MarkChanged(path);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoAddLinePoint::Undo()
{
    if (!path->prims.IsEmpty()) {
        const PathPrim last = path->prims.Last();
        path->prims.Edit().removeLast();
        // A closing prim ends at the first vertex and added none of its own.
        if (last.p1 != 0 && !path->verts.IsEmpty())
            path->verts.Edit().removeLast();
    } else if (!path->verts.IsEmpty()) {
        // Without prims the point was the first of the line, so there is just its vertex to
        // remove.
        path->verts.Edit().removeLast();
    }
    UndoPathEdit::RebuildBounds(path);
    UndoPathEdit::MarkChanged(path);
    SendLaserEvent(LaserEventId::ShapesModified);
}
