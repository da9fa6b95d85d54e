/*
 * Cuts a prim of an outline at a parameter and finds the parameter nearest to a point, clamped to
 * 0 to 1.
 */
#include "document/pathshape.h"

#include "foundation/bezier.h"
#include "foundation/curvemath.h"
#include <algorithm>

int PathShape::SplitPrimAt(PathShape& path, int p, float t)
{
    // Copies, since the edits and AddVertex below may move the vertex storage. The prim list is
    // left alone; the new vertex's index is returned.
    const PathPrim pr = path.prims[p];
    const PathVertex a = path.verts[pr.p0];
    const PathVertex b = path.verts[pr.p1];
    if (!pr.IsBezier())
        return path.AddVertex(PathVertex::Line(Point2::Lerp(a.Pos(), b.Pos(), t)));
    const BezierSplit halves = Bezier(a.Pos(), a.C0(), b.C1(), b.Pos()).Split(t);
    // Points 0 to 3 form the first half and 3 to 6 the second, so point 3 is the new node.
    PathVertex middle = PathVertex::Line(halves.p[3]);
    middle.SetC1(halves.p[2]);
    middle.SetC0(halves.p[4]);
    path.verts.Edit(pr.p0).SetC0(halves.p[1]);
    path.verts.Edit(pr.p1).SetC1(halves.p[5]);
    return path.AddVertex(middle);
}

float PathShape::NearestParamOnPrim(Shape* shape, int p, const Point2& point)
{
    PathShape* path = shape ? shape->GetPath() : nullptr;
    if (!path || p < 0 || p >= path->prims.Size())
        return 0.0f;
    const Matrix2x3 m = shape->GetWorldMatrix();
    const PathPrim& pr = path->prims[p];
    const PathVertex& a = path->verts[pr.p0];
    const PathVertex& b = path->verts[pr.p1];
    const float t = NearestBezierParam(point, m.Map(a.Pos()), m.Map(a.C0()), m.Map(b.C1()), m.Map(b.Pos()));
    return std::max(0.0f, std::min(1.0f, t));
}
