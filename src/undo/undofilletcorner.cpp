/*
 * Replaces a path corner with a run of curve prims by editing the path's vertex and prim lists in
 * place. Construction saves what the edit overwrites, then calls Redo; Undo removes what was
 * inserted and puts the saved values back. When the request is invalid, both return at once and
 * the path stays as it was.
 */
#include "undo/undofilletcorner.h"

#include "foundation/laserevent.h"
#include "undo/undopathedit.h"

UndoFilletCorner::UndoFilletCorner(PathShape* rounded, int incoming, const QVector<Point2>& filletPoints)
    : a(incoming)
    , path(rounded)
    , points(filletPoints)
{
    const int count = path->prims.Size();
    k = points.size() / 4;
    valid = k > 0 && a >= 0 && a < count;
    if (!valid)
        return;
    // The index wraps: in a path of 4 prims, a = 3 gives b = 0.
    b = (a + 1) % count;
    corner = path->prims[a].p1;
    savedCorner = path->verts[corner];
    savedA = path->prims[a];
    savedB = path->prims[b];
    savedStartVertex = path->startVertex;
    Redo();
}

UndoFilletCorner::~UndoFilletCorner() = default;

QString UndoFilletCorner::GetName() const
{
    return QStringLiteral("Radius corner");
}

void UndoFilletCorner::Redo()
{
    if (!valid)
        return;
    // Indices past the corner move up to make room for k new vertices. With corner 1 and k 1,
    // vertex 2 becomes 3, the incoming prim still ends at 1, the curve runs from 1 to 2 and the
    // outgoing prim starts at 2.
    UndoPathEdit::ShiftPrimIndices(path, corner + 1, k);
    if (path->startVertex > corner)
        path->startVertex += k;
    path->prims.Edit(a).p1 = corner;
    path->prims.Edit(b).p0 = corner + k;
    for (int i = 0; i < k; ++i) {
        const Point2* p = points.constData() + 4 * i;
        if (i == 0)
            path->verts.Edit(corner) = PathVertex::Line(p[0]);
        PathVertex& from = path->verts.Edit(corner + i);
        from.SetC0(p[1]);
        if (i > 0)
            from.sm = 1;
        PathVertex to = PathVertex::Line(p[3]);
        to.SetC1(p[2]);
        path->verts.Edit().insert(corner + i + 1, to);
        path->prims.Edit().insert(b + i, {PathPrim::BezierType, corner + i, corner + i + 1});
    }
    UndoPathEdit::RebuildBounds(path);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoFilletCorner::Undo()
{
    if (!valid)
        return;
    QVector<PathPrim>& prims = path->prims.Edit();
    // The inserted prims go first: when b is 0 they sit in front of prim a, and index a is right
    // again only once they are gone.
    prims.remove(b, k);
    path->verts.Edit().remove(corner, k);
    path->verts.Edit(corner) = savedCorner;
    UndoPathEdit::ShiftPrimIndices(path, corner + 1, -k);
    path->prims.Edit(a) = savedA;
    path->prims.Edit(b) = savedB;
    path->startVertex = savedStartVertex;
    UndoPathEdit::RebuildBounds(path);
    SendLaserEvent(LaserEventId::ShapesModified);
}
