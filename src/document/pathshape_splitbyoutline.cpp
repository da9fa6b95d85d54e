/*
 * Cuts an outline along another shape's outline into an inside and an outside part. Both outlines
 * are mapped to document coordinates, each prim is cut where it crosses the cutter's prims, and
 * its pieces go alternately to the two parts, beginning with the side its start lies on. Pieces
 * are appended in prim order, so that a piece can join the vertex the previous one left in the
 * same part. The parts are handed over only when both received something; otherwise a flag tells
 * on which side the outline lies.
 */
#include <algorithm>

#include "document/pathshape.h"
#include "foundation/bezier.h"
#include "foundation/curvemath.h"
#include "foundation/intersections.h"

namespace {

Rect2 BoxOf(std::initializer_list<Point2> pts)
{
    // The box grows from the first point, so the list must not be empty.
    Rect2 r = Rect2::FromPoint(*pts.begin());
    for (const Point2& p : pts)
        r.IncludePoint(p);
    return r;
}

// Appends one piece; its start reuses the path's last vertex at the same place.
void AppendPiece(PathShape& target, bool curve, const Bezier& b)
{
    int a;
    // Exact equality is enough, as neighbouring pieces take their common point from the same
    // vertex or cut. Only the last vertex is tried, so a part that returns to its start ends on a
    // second vertex there.
    if (!target.verts.IsEmpty() && target.verts.Last().Pos() == b.p0) {
        a = target.verts.Size() - 1;
        if (curve)
            target.verts.Edit(a).SetC0(b.c1);
    } else {
        PathVertex v = PathVertex::Line(b.p0);
        if (curve)
            v.SetC0(b.c1);
        a = target.AddVertex(v);
    }
    PathVertex w = PathVertex::Line(b.p3);
    if (curve)
        w.SetC1(b.c2);
    const int e = target.AddVertex(w);
    target.AddPrim(curve ? PathPrim::BezierType : PathPrim::LineType, a, e);
}

} // namespace

PathShape::OutlineSplit PathShape::SplitByOutline(Shape& cutter)
{
    OutlineSplit result;
    if (verts.IsEmpty() || prims.IsEmpty())
        return result;
    PathShape* c = cutter.GetPath();
    const Rect2 cutterBounds = cutter.GetBounds();
    if (!c || !cutterBounds.Intersects(GetBounds())) {
        result.wholeOutside = true;
        return result;
    }
    // The parts hold document coordinates.
    auto inside = std::make_unique<PathShape>();
    auto outside = std::make_unique<PathShape>();
    for (PathShape* part : {inside.get(), outside.get()}) {
        part->CopyBaseFrom(*this);
        // The pieces are already mapped by this shape's world matrix; a transform kept from the
        // base would apply a second time.
        part->transform = Matrix2x3::Identity;
        part->MarkGeometryDirty();
    }

    const Matrix2x3 wa = GetWorldMatrix();
    const Matrix2x3 wc = cutter.GetWorldMatrix();
    struct CutterPrim {
        bool curve;
        Bezier b;
        Rect2 box;
    };
    QVector<CutterPrim> edges;
    for (const PathPrim& q : c->prims) {
        const PathVertex& u = c->verts[q.p0];
        const PathVertex& v = c->verts[q.p1];
        const Bezier b(wc.Map(u.Pos()), wc.Map(u.C0()), wc.Map(v.C1()), wc.Map(v.Pos()));
        // A straight prim's handles carry no geometry, so only its ends count. A curve stays
        // within the hull of its four points, so their box encloses it.
        edges.append({q.IsBezier(), b, q.IsBezier() ? BoxOf({b.p0, b.c1, b.c2, b.p3}) : BoxOf({b.p0, b.p3})});
    }
    auto isInside = [&](const Point2& p) { return c->ContainsPoint(p, &wc); };

    // The end vertex of the previous prim and its side, which spare a containment test when the
    // next prim starts there. No vertex has index -1, so the first prim is tested.
    int testedVertex = -1;
    bool testedSide = false;
    QVector<Point2> points;
    QVector<float> params;
    for (const PathPrim& prim : prims) {
        const PathVertex& u = verts[prim.p0];
        const PathVertex& v = verts[prim.p1];
        const bool curve = prim.IsBezier();
        const Bezier p(wa.Map(u.Pos()), wa.Map(curve ? u.C0() : u.Pos()), wa.Map(curve ? v.C1() : v.Pos()),
                       wa.Map(v.Pos()));
        const Rect2 box = curve ? BoxOf({p.p0, p.c1, p.c2, p.p3}) : BoxOf({p.p0, p.p3});
        if (!box.Intersects(cutterBounds)) {
            AppendPiece(*outside, curve, p);
            testedVertex = prim.p1;
            testedSide = false;
            continue;
        }
        bool startSide = prim.p0 == testedVertex ? testedSide : isInside(p.p0);
        bool endSide = isInside(p.p3);

        QVector<float> ts;
        for (const CutterPrim& q : edges) {
            points.clear();
            params.clear();
            if (!curve && !q.curve) {
                Point2 x;
                if (IntersectSegments(p.p0, p.p3, q.b.p0, q.b.p3, x)) {
                    float t = 0.0f;
                    ProjectPointToLine(x, p.p0, p.p3, t);
                    ts.append(t);
                }
            } else if (!curve) {
                if (q.box.Intersects(box) && IntersectSegmentBezier(p.p0, p.p3, q.b, points, params)) {
                    // The parameters returned here run along the cutter's curve, so the points are
                    // projected onto this prim instead.
                    for (const Point2& x : points) {
                        float t = 0.0f;
                        ProjectPointToLine(x, p.p0, p.p3, t);
                        ts.append(t);
                    }
                }
            } else if (!q.curve) {
                if (q.box.Intersects(box) && IntersectSegmentBezier(q.b.p0, q.b.p3, p, points, params))
                    ts += params;
            } else if (q.box.Intersects(box) && IntersectBeziers(p, q.b, 1e-4f, points, params)) {
                ts += params;
            }
        }
        std::sort(ts.begin(), ts.end());
        if (curve && ts.size() == 2 && ts[0] == 0.0f && ts[1] == 1.0f) {
            // Touching only at its ends: the curve lies on one side.
            startSide = endSide = isInside(p.PointAt(0.05f));
            ts.clear();
        }
        // An end that lies on the cutter's outline counts as inside, whatever the containment test
        // said.
        for (float t : ts) {
            if (t == 0.0f)
                startSide = true;
            if (t == 1.0f)
                endSide = true;
        }
        // Cuts at the ends would give pieces of no length and still switch the side. They can go
        // only now, after the loop above has used them.
        ts.erase(std::remove_if(ts.begin(), ts.end(), [](float t) { return t <= 0.0f || t >= 1.0f; }),
                 ts.end());
        testedVertex = prim.p1;
        testedSide = endSide;

        if (ts.isEmpty()) {
            AppendPiece(startSide && endSide ? *inside : *outside, curve, p);
            continue;
        }
        bool toInside = startSide;
        Bezier rest = p;
        float previous = 0.0f;
        for (float t : ts) {
            Bezier piece;
            if (curve) {
                // The cut counts along the whole prim, but rest covers only the stretch from
                // previous to 1. With cuts at 0.25 and 0.5, the second splits rest at (0.5 - 0.25)
                // / (1 - 0.25), one third.
                const BezierSplit s = rest.Split((t - previous) / (1.0f - previous));
                piece = s.First();
                rest = s.Second();
            } else {
                // Measured from the prim's own ends, so that rounding does not build up from cut
                // to cut.
                const Point2 x = p.p0 + (p.p3 - p.p0) * t;
                piece = Bezier(rest.p0, rest.p0, x, x);
                rest = Bezier(x, x, p.p3, p.p3);
            }
            AppendPiece(toInside ? *inside : *outside, curve, piece);
            toInside = !toInside;
            previous = t;
        }
        AppendPiece(toInside ? *inside : *outside, curve, rest);
    }

    // Each prim adds at least one piece, so the two parts cannot both be empty here.
    const bool anyInside = !inside->prims.IsEmpty();
    const bool anyOutside = !outside->prims.IsEmpty();
    if (anyInside && anyOutside) {
        result.split = true;
        result.inside = std::move(inside);
        result.outside = std::move(outside);
    } else if (anyOutside) {
        result.wholeOutside = true;
    } else {
        result.wholeInside = true;
    }
    return result;
}
