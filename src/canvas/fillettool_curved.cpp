// The fillet tool's corners that the line check cannot solve: a curve on
// either side, or an arc that needs more than the two adjacent segments.
// Both sides are offset inwards by the radius as polylines; the first
// crossing of the two offsets is the centre of the fillet circle.
#include "canvas/fillettool.h"

#include "canvas/offsetcrossingindex.h"
#include "canvas/selectiontoolshared.h"
#include "document/pathshape.h"
#include "foundation/bezier.h"
#include "foundation/curvemath.h"
#include "foundation/intersections.h"
#include "undo/undoreplaceshapes.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace {
// Flatness limit for the chords that stand in for a curve, in page units after the world matrix.
// The centre is found on the offsets of these chords, so a larger value makes it coarser and a
// smaller one gives the search more pieces.
constexpr float kCurvedFlattenTolerance = 0.02f;

Point2 CurvedUnit(const Point2& v)
{
    // A zero vector comes back as zero instead of being divided by its length, so a piece of no
    // length gets no normal and its offset stays on its source.
    const float l = v.Length();
    return l > 0.0f ? Point2(v.x / l, v.y / l) : Point2(0.0f, 0.0f);
}

struct CurvedPrimPoints {
    Point2 s, c1, c2, e;
    bool bezier = false;
};

CurvedPrimPoints CurvedPointsOf(PathShape* path, const Matrix2x3& m, int p)
{
    const PathPrim& pr = path->prims[p];
    const PathVertex& a = path->verts[pr.p0];
    const PathVertex& b = path->verts[pr.p1];
    CurvedPrimPoints out;
    out.s = m.Map(a.Pos());
    out.e = m.Map(b.Pos());
    out.bezier = pr.IsBezier();
    if (out.bezier) {
        // Handles belong to the vertices: a prim leaves its first vertex along C0 and enters its
        // second along C1. FilletCurvedCorner writes the handles of the arc by the same rule.
        out.c1 = m.Map(a.C0());
        out.c2 = m.Map(b.C1());
    }
    return out;
}

// Appends the interior points of the piece; the caller adds both ends. Going first half, midpoint,
// second half keeps points and params in step and in order of travel, also when tA is the larger:
// from 1 to 0 the first midpoint gets 0.5, its neighbours 0.75 and 0.25.
void CurvedSubdivide(const Bezier& piece, float tA, float tB, float tol, int depth, QVector<Point2>& points,
               QVector<float>& params)
{
    if (depth >= 10) {
        qDebug() << "subDiv depth >= 10 - this is probably bad";
        return;
    }
    const BezierSplit halves = piece.Split(0.5f);
    const Point2 m = halves.p[3];
    const float tm = (tA + tB) / 2.0f;
    const Point2 chordMid = (piece.p0 + piece.p3) * 0.5f;
    const float dev = (m - chordMid).LengthSquared();
    bool done = false;
    if (dev <= tol * tol) {
        const float chord = (piece.p3 - piece.p0).Length();
        if (depth == 0 && chord > tol) {
            // A curve whose midpoint lies on the chord may still bulge (an S):
            // only handles close to the chord make it a straight piece.
            done = DistancePointToLine(piece.c1, piece.p0, piece.p3) <= tol &&
                   DistancePointToLine(piece.c2, piece.p0, piece.p3) <= tol;
        } else {
            done = true;
        }
    }
    if (done) {
        points << m;
        params << tm;
        return;
    }
    CurvedSubdivide(halves.First(), tA, tm, tol, depth + 1, points, params);
    points << m;
    params << tm;
    CurvedSubdivide(halves.Second(), tm, tB, tol, depth + 1, points, params);
}

// Crossing parameters of the segments' infinite lines; false when parallel.
bool CurvedCrossParams(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1, float& d, float& c)
{
    const Point2 r = a1 - a0, s = b1 - b0;
    const float den = r.x * s.y - r.y * s.x;
    if (den == 0.0f)
        return false;
    const Point2 q = b0 - a0;
    // d runs along a, c along b. For a from (0,0) to (2,0) and b from (1,-1) to (1,1), den is 4
    // and q is (1,-1), so both come out as 0.5: the lines meet at (1,0).
    d = (q.x * s.y - q.y * s.x) / den;
    c = (q.x * r.y - q.y * r.x) / den;
    return true;
}

Rect2 CurvedBoundsOf(const Point2& a, const Point2& b) { return Rect2::FromPoints(a, b); }

// Whether the forward piece f and the backward piece b cross; d and c are
// where along each.
bool CurvedCross(const OffsetSegment& f, const OffsetSegment& b, float& d, float& c)
{
    // Two pieces of one prim never count as a crossing: FilletCurvedCorner trims one prim at its
    // start and a different one at its end, and refuses equal indexes.
    if (b.prim == f.prim || !CurvedBoundsOf(f.offset0, f.offset1).Intersects(CurvedBoundsOf(b.offset0, b.offset1)))
        return false;
    float dd = 0.0f, cc = 0.0f;
    if (!CurvedCrossParams(f.offset0, f.offset1, b.offset0, b.offset1, dd, cc))
        return false;
    // The negated form also turns down NaN. Both ends are inclusive, so a crossing exactly where
    // two pieces join is not lost.
    if (!(dd >= 0.0f && dd <= 1.0f && cc >= 0.0f && cc <= 1.0f))
        return false;
    d = dd;
    c = cc;
    return true;
}

// The first crossing in list order (lowest forward index, then lowest
// backward index) of every forward piece with every backward piece of
// another prim. The lists grow between calls: pairs already tested
// (forward pieces before fDone against backward pieces before bDone)
// crossed nowhere and are not tested again, and the indexes offer only the
// pieces whose bounds may meet, so a long walk round a corner with no room
// stays near linear. The index of the forward pieces holds those before
// fDone, that of the backward pieces those before bDone; both take the new
// ones here.
class CurvedSearch
{
public:
    CurvedSearch(const Rect2& area, int pieces)
    {
        forwardIndex.Reset(area, pieces);
        backwardIndex.Reset(area, pieces);
    }

    // The caller passes the list sizes of its previous call as fDone and bDone; the indexes are
    // filled from there on, so the lists may only grow at their end. The four results are written
    // only when a crossing is found.
    bool Find(const QVector<OffsetSegment>& fwd, const QVector<OffsetSegment>& bwd, int fDone, int bDone, int& fi,
              int& bi, float& d, float& c)
    {
        for (int j = bDone; j < bwd.size(); ++j)
            backwardIndex.Add(j, CurvedBoundsOf(bwd[j].offset0, bwd[j].offset1));
        bool found = false;
        // New backward pieces against the old forward ones: these pairs
        // come first in list order.
        for (int j = bDone; j < bwd.size(); ++j) {
            const OffsetSegment& b = bwd[j];
            forwardIndex.ForEachNear(CurvedBoundsOf(b.offset0, b.offset1), [&](int i) {
                // The result must not hang on the order in which the index offers pieces. With the
                // pair (3,7) held, (3,5) and (2,9) are still tested, while (3,8) and (4,1) are
                // dropped.
                if (found && (i > fi || (i == fi && j > bi)))
                    return;
                float dd = 0.0f, cc = 0.0f;
                if (CurvedCross(fwd[i], b, dd, cc)) {
                    found = true;
                    fi = i;
                    bi = j;
                    d = dd;
                    c = cc;
                }
            });
        }
        // New forward pieces against every backward one, in order.
        for (int i = fDone; i < fwd.size() && !found; ++i) {
            const OffsetSegment& f = fwd[i];
            backwardIndex.ForEachNear(CurvedBoundsOf(f.offset0, f.offset1), [&](int j) {
                if (found && j > bi)
                    return;
                float dd = 0.0f, cc = 0.0f;
                if (CurvedCross(f, bwd[j], dd, cc)) {
                    found = true;
                    fi = i;
                    bi = j;
                    d = dd;
                    c = cc;
                }
            });
        }
        // The new forward pieces go in last, because the first loop must be offered only the old
        // ones; a new one found there would break the list order between the two loops.
        for (int i = fDone; i < fwd.size(); ++i)
            forwardIndex.Add(i, CurvedBoundsOf(fwd[i].offset0, fwd[i].offset1));
        return found;
    }

private:
    OffsetCrossingIndex forwardIndex, backwardIndex;
};
}  // namespace

void FilletTool::FlattenBezierWithParams(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3,
                                         float tolerance, float ta, float tb, QVector<Point2>& points,
                                         QVector<float>& params)
{
    // At least three points come out, since the top level adds its midpoint whether or not the
    // curve is flat. ta may be greater than tb for a walk against the curve's direction.
    points << p0;
    params << ta;
    CurvedSubdivide(Bezier(p0, c1, c2, p3), ta, tb, tolerance, 0, points, params);
    points << p3;
    params << tb;
}

// Takes the turn from the outgoing direction to the direction back along the incoming prim. With
// the corner at (0,0), the outgoing end at (1,0) and the incoming start at (0,1), the cross
// product is 1 and the side is false; a straight or zero-length corner is false too.
bool FilletTool::CornerSide(Shape* shape, int u, int w)
{
    PathShape* path = shape->GetPath();
    const Matrix2x3 m = shape->GetWorldMatrix();
    const CurvedPrimPoints out = CurvedPointsOf(path, m, u);
    const CurvedPrimPoints in = CurvedPointsOf(path, m, w);
    const Point2 V = out.s;
    // A curve is sampled 15 percent away from the corner, as its tangent right at the corner
    // vanishes when the handle lies on the vertex.
    const Point2 dOut =
        CurvedUnit((out.bezier ? BezierPointAt(out.s, out.c1, out.c2, out.e, 0.15f) : out.e) - V);
    const Point2 dIn = CurvedUnit((in.bezier ? BezierPointAt(in.s, in.c1, in.c2, in.e, 0.85f) : in.s) - V);
    return dOut.x * dIn.y - dOut.y * dIn.x < 0.0f;
}

// Appends the pieces of prim p in walking order away from the corner. Walking backward swaps the
// ends and handles but keeps the prim's own parameters, which then run from 1 to 0, so a crossing
// maps straight back to a split position.
void FilletTool::OffsetPrim(Shape* shape, int p, float r, bool side, bool backward, QVector<OffsetSegment>& list)
{
    PathShape* path = shape->GetPath();
    const CurvedPrimPoints pp = CurvedPointsOf(path, shape->GetWorldMatrix(), p);
    QVector<Point2> points;
    QVector<float> params;
    if (!pp.bezier) {
        points << (backward ? pp.e : pp.s) << (backward ? pp.s : pp.e);
        params << (backward ? 1.0f : 0.0f) << (backward ? 0.0f : 1.0f);
    } else if (!backward) {
        FlattenBezierWithParams(pp.s, pp.c1, pp.c2, pp.e, kCurvedFlattenTolerance, 0.0f, 1.0f, points, params);
    } else {
        FlattenBezierWithParams(pp.e, pp.c2, pp.c1, pp.s, kCurvedFlattenTolerance, 1.0f, 0.0f, points, params);
    }
    // The normal (d.y, -d.x) follows the walking direction, so the two walks need opposite signs
    // to land on the same side. With side false, a forward walk along (1,0) moves by (0,r) and a
    // backward walk along (0,1) by (r,0): both go inside and meet at (r,r).
    const float R = side == backward ? -r : r;
    auto normalAt = [&](float t, float other) {
        Point2 d = BezierTangentAt(pp.s, pp.c1, pp.c2, pp.e, t);
        // A handle on its own end makes the tangent zero there; a step of a tenth towards the
        // other end of the piece gives a usable direction.
        if (d.Length() < 0.0001f)
            d = BezierTangentAt(pp.s, pp.c1, pp.c2, pp.e, t + 0.1f * (other - t));
        if (backward)
            d = d * -1.0f;
        d = CurvedUnit(d);
        return Point2(d.y, -d.x);
    };
    for (int k = 0; k + 1 < points.size(); ++k) {
        const Point2 q0 = points[k], q1 = points[k + 1];
        Point2 n0, n1;
        if (!pp.bezier) {
            const Point2 d = CurvedUnit(q1 - q0);
            n0 = n1 = Point2(d.y, -d.x);
        } else {
            n0 = normalAt(params[k], params[k + 1]);
            n1 = normalAt(params[k + 1], params[k]);
        }
        OffsetSegment seg;
        seg.source0 = q0;
        seg.source1 = q1;
        seg.offset0 = q0 + n0 * R;
        seg.offset1 = q1 + n1 * R;
        seg.t0 = params[k];
        seg.t1 = params[k + 1];
        seg.prim = p;
        list.append(seg);
    }
}

// Walks away from the corner on both sides, one more forward prim per round, and searches the
// offsets after each round. Only a return of Fits writes the solution; after any other result it
// still holds older values.
int FilletTool::SolveCurvedCorner(Shape* shape, int vertex, float r)
{
    if (!shape)
        return FilletStatus::NotApplicable;
    const int type = shape->GetType();
    if (type != ShapeType::Path && type != ShapeType::Rect && type != ShapeType::Polygon)
        return FilletStatus::NotApplicable;
    PathShape* path = shape->GetPath();
    if (!path || path->prims.Size() < 2 || path->verts.Size() < 2 || !(r > 0.0f))
        return FilletStatus::NotApplicable;
    const int count = path->prims.Size();
    const bool closed = path->IsClosed();
    int u = -1;
    for (int k = 0; k < count && u < 0; ++k)
        if (path->prims[k].p0 == vertex)
            u = k;
    if (u < 0)
        return FilletStatus::NoSpace;
    int w = u - 1;
    if (u == 0) {
        // The first vertex of an open path has no incoming prim, as its last vertex has no
        // outgoing one; neither can be rounded.
        if (!closed)
            return FilletStatus::NoSpace;
        w = count - 1;
    }
    const bool side = CornerSide(shape, u, w);
    QVector<OffsetSegment> forward, backward;
    int nf = 0, nb = 0;
    bool forwardOpen = true, backwardOpen = true;
    int fDone = 0, bDone = 0;
    // The offsets stay within the radius of the outline (the curves' within
    // their control points): the index covers that, anything outside lands
    // in its border cells.
    Rect2 area = shape->GetBounds();
    area.Inflate(r);
    CurvedSearch search(area, count);
    for (;;) {
        OffsetPrim(shape, u, r, side, false, forward);
        ++nf;
        int nextU = u + 1;
        if (nextU == count) {
            if (closed)
                nextU = 0;
            else
                forwardOpen = false;
        }
        if (backwardOpen) {
            for (;;) {
                OffsetPrim(shape, w, r, side, true, backward);
                ++nb;
                int nextW = w - 1;
                if (nextW < 0) {
                    if (closed) {
                        nextW = count - 1;
                    } else {
                        backwardOpen = false;
                        w = nextW;
                        break;
                    }
                }
                w = nextW;
                if (nf + nb >= count)
                    break;
                const OffsetSegment& lf = forward.last();
                const OffsetSegment& lb = backward.last();
                // The smallest of the four end-to-segment distances is the gap between the newest
                // source pieces, if they don't cross. Points on one circle are at most 2r apart,
                // so with r = 5 and a gap of 10 or more the walk back can pause until the forward
                // side has moved on.
                const float D = std::min(std::min(DistancePointToSegment(lf.source0, lb.source0, lb.source1),
                                                  DistancePointToSegment(lf.source1, lb.source0, lb.source1)),
                                         std::min(DistancePointToSegment(lb.source0, lf.source0, lf.source1),
                                                  DistancePointToSegment(lb.source1, lf.source0, lf.source1)));
                if (D >= 2.0f * r)
                    break;
            }
        }
        int fi = -1, bi = -1;
        float d = 0.0f, c = 0.0f;
        if (search.Find(forward, backward, fDone, bDone, fi, bi, d, c)) {
            const OffsetSegment& f = forward[fi];
            const OffsetSegment& b = backward[bi];
            solution.centre = f.offset0 + (f.offset1 - f.offset0) * d;
            solution.outgoingPrim = f.prim;
            // On a line the offset is a parallel copy, so the fraction along it is the fraction
            // along the source: t0 = 1, t1 = 0 and c = 0.25 give 0.75. On a curve the chord's
            // parameter is only approximate, so the point nearest the centre is looked up.
            solution.outgoingT = path->prims[f.prim].IsBezier()
                                     ? PathShape::NearestParamOnPrim(shape, f.prim, solution.centre)
                                     : f.t0 + d * (f.t1 - f.t0);
            solution.incomingPrim = b.prim;
            solution.incomingT = path->prims[b.prim].IsBezier()
                                     ? PathShape::NearestParamOnPrim(shape, b.prim, solution.centre)
                                     : b.t0 + c * (b.t1 - b.t0);
            solution.side = side;
            return FilletStatus::Fits;
        }
        fDone = forward.size();
        bDone = backward.size();
        if (nf + nb >= count || !forwardOpen)
            return FilletStatus::NoSpace;
        u = nextU;
    }
}

// Builds the rounded path on a clone, from the solution of the last solver call that returned Fits
// for this corner. The document changes only through the undo record pushed at the end, so each
// early return leaves it untouched.
bool FilletTool::FilletCurvedCorner()
{
    const float r = Radius();
    if (!(r > 0.0f) || !targetShape)
        return false;
    PathShape* source = targetShape->GetPath();
    if (!source)
        return false;
    std::unique_ptr<PathShape> P = source->ClonePath();
    const bool closed = P->IsClosed();
    // The solution is in page coordinates, so the clone's transform has to go into its vertices
    // before points and angles are compared with the centre.
    P->BakeTransform(0);
    int I = solution.outgoingPrim, J = solution.incomingPrim;
    const int count = P->prims.Size();
    if (I < 0 || J < 0 || I >= count || J >= count || I == J)
        return false;
    const int XI = PathShape::SplitPrimAt(*P, I, solution.outgoingT);
    P->prims.Edit(I).p0 = XI;
    const int XJ = PathShape::SplitPrimAt(*P, J, solution.incomingT);
    P->prims.Edit(J).p1 = XJ;
    const Point2 C = solution.centre;
    const Point2 pI = P->verts[XI].Pos(), pJ = P->verts[XJ].Pos();
    float aI = std::atan2(pI.y - C.y, pI.x - C.x);
    float aJ = std::atan2(pJ.y - C.y, pJ.x - C.x);
    // The arc runs from the incoming touch point to the outgoing one, with rising angles for side
    // false and falling ones for true. With aI = -90 and aJ = 180 degrees, aJ becomes -180, which
    // leaves the quarter turn instead of three quarters.
    if (!solution.side) {
        if (aJ > aI)
            aJ -= float(2 * M_PI);
    } else if (aI > aJ) {
        aI -= float(2 * M_PI);
    }
    QVector<Point2> arc;
    ArcToBeziers(C, r, aJ, aI, arc);
    if (arc.isEmpty())
        return false;
    // In a closed path the corner may lie across the start of the list. With 4 prims, I = 0 and J
    // = 3, the rotation brings the incoming prim to 0 and the outgoing one to 1, so the prims
    // between them are contiguous.
    if (closed && I < J) {
        P->RotatePrims(J);
        I = (I - J + count) % count;
        J = 0;
    }
    if (I < J)
        return false;  // an open path never wraps
    QVector<PathPrim>& prims = P->prims.Edit();
    // Drops the prims the arc spans completely: J = 1 and I = 4 remove 2 and 3. For direct
    // neighbours the range is empty.
    prims.erase(prims.begin() + J + 1, prims.begin() + I);
    I = J + 1;
    const int pieces = arc.size() / 4;
    int from = XJ;
    QVector<PathPrim> inserted;
    for (int k = 0; k < pieces; ++k) {
        const Point2* q = arc.constData() + 4 * k;
        // The arc holds four points per piece. The first piece starts on the incoming split vertex
        // and the last ends on the outgoing one; only the joints between pieces need new vertices.
        P->verts.Edit(from).SetC0(q[1]);
        int to = XI;
        if (k + 1 < pieces) {
            to = P->AddVertex(PathVertex::Line(q[3]));
        }
        P->verts.Edit(to).SetC1(q[2]);
        PathPrim pr;
        pr.type = PathPrim::BezierType;
        pr.p0 = from;
        pr.p1 = to;
        inserted << pr;
        from = to;
    }
    QVector<PathPrim>& list = P->prims.Edit();
    for (int k = 0; k < inserted.size(); ++k)
        list.insert(J + 1 + k, inserted[k]);
    P->Compact();
    P->MarkGeometryDirty();
    std::vector<std::unique_ptr<Shape>> replacement;
    replacement.push_back(std::move(P));
    SelectionToolShared::Push(std::make_unique<UndoReplaceShapes>(
        QVector<Shape*>{targetShape}, std::move(replacement), QCoreApplication::translate("QObject", "Round Corner")));
    return true;
}
