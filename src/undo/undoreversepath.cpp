/*
 * Turns a path round in place when the record is made, and runs the same step for undo and redo.
 * The step mirrors the vertex order, the primitive order and the indices that point at vertices,
 * and these must change together to keep describing the same outline.
 */
#include "undo/undoreversepath.h"

#include <QCoreApplication>
#include <algorithm>

#include "document/pathshape.h"
#include "foundation/laserevent.h"

UndoReversePath::UndoReversePath(PathShape* reversed)
    : path(reversed)
{
    Reverse();
}

UndoReversePath::~UndoReversePath() = default;

QString UndoReversePath::GetName() const
{
    return QCoreApplication::translate("UndoReversePath", "Reverse path", "undo name for 'Reverse path'");
}

void UndoReversePath::Reverse()
{
    if (path) {
        QVector<PathVertex>& verts = path->verts.Edit();
        for (PathVertex& v : verts) {
            std::swap(v.c0x, v.c1x);
            std::swap(v.c0y, v.c1y);
        }
        QVector<PathPrim>& prims = path->prims.Edit();
        std::reverse(prims.begin(), prims.end());
        const int last = verts.size() - 1;
        std::reverse(verts.begin(), verts.end());
        // With 4 vertices `last` is 3, so a primitive from 0 to 1 is first swapped to 1 and 0,
        // then mirrored to run from 2 to 3.
        for (PathPrim& p : prims) {
            std::swap(p.p0, p.p1);
            p.p0 = last - p.p0;
            p.p1 = last - p.p1;
        }
        // The chosen start vertex stays the same node.
        if (path->startVertex >= 0 && path->startVertex <= last)
            path->startVertex = last - path->startVertex;
    }
    SendLaserEvent(LaserEventId::ShapesModified);
}
