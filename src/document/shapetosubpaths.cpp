#include "document/shapetosubpaths.h"

#include <QVector>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/curvemath.h"

namespace {

void OutlineToSubpaths(const Shape& owner, const PathShape& outline, const Matrix2x3& w,
                       std::vector<std::unique_ptr<PathShape>>& out, float tolerance)
{
    const int n = outline.prims.Size();
    PathShape* piece = nullptr;
    int pieceStartVertex = -1; // the outline's vertex index where the piece began
    QVector<Point2> flat;
    auto addPoint = [&piece](const Point2& p) {
        const int index = piece->AddVertex(PathVertex::Line(p));
        if (index > 0)
            piece->AddPrim(PathPrim::LineType, index - 1, index);
    };
    auto closeIfLooped = [&piece, &pieceStartVertex, &outline](int lastEndVertex) {
        if (!piece || piece->verts.Size() < 2)
            return;
        if (lastEndVertex != pieceStartVertex
            && !outline.verts[lastEndVertex].SamePosition(outline.verts[pieceStartVertex]))
            return;
        // The piece returns to its start: end on vertex 0 instead of a copy of it.
        QVector<PathVertex>& v = piece->verts.Edit();
        v.removeLast();
        QVector<PathPrim>& p = piece->prims.Edit();
        p.last().p1 = 0;
    };
    for (int i = 0; i < n; ++i) {
        const PathPrim& prim = outline.prims[i];
        const PathVertex& a = outline.verts[prim.p0];
        const PathVertex& b = outline.verts[prim.p1];
        const bool continues = i > 0 && outline.prims[i - 1].p1 == prim.p0;
        if (!continues) {
            if (i > 0)
                closeIfLooped(outline.prims[i - 1].p1);
            auto fresh = std::make_unique<PathShape>();
            fresh->layer = owner.layer;
            fresh->cutOrder = owner.cutOrder;
            fresh->powerScale = owner.powerScale;
            piece = fresh.get();
            pieceStartVertex = prim.p0;
            out.push_back(std::move(fresh));
            addPoint(w.Map(a.Pos()));
        }
        const Point2 pa = w.Map(a.Pos());
        const Point2 pb = w.Map(b.Pos());
        if (prim.IsBezier()) {
            flat.clear();
            FlattenBezier(pa, w.Map(a.C0()), w.Map(b.C1()), pb, tolerance, flat);
            for (int k = 1; k < flat.size(); ++k)
                addPoint(flat[k]);
        } else {
            addPoint(pb);
        }
    }
    if (n > 0)
        closeIfLooped(outline.prims[n - 1].p1);
}

} // namespace

void ShapeToSubpaths(Shape* shape, std::vector<std::unique_ptr<PathShape>>& out, float tolerance)
{
    if (!shape)
        return;
    const int type = shape->GetType();
    if (type == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            ShapeToSubpaths(c, out, tolerance);
        return;
    }
    if (type == ShapeType::Bitmap || type == ShapeType::Array)
        return;
    PathShape* outline = shape->GetPath();
    if (!outline || outline->prims.IsEmpty())
        return;
    // The shape's own world matrix: a cached outline carries the shape's
    // transform but not its parents.
    OutlineToSubpaths(*shape, *outline, shape->GetWorldMatrix(), out, tolerance);
}
