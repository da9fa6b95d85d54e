// Finding the crossings along a clicked sub-path and storing the piece
// between the nearest two (Prepare). Cutting is pathtrimmer_cut.cpp.
#include "geometry/pathtrimmer.h"

#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/intersections.h"
#include "services/preferences.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// Slack for the bounds tests: 0.05 between two prims, doubled to 0.1 between a prim and a whole
// shape.
constexpr float BoundsMargin = 0.05f;
// Tested on each axis separately, in document coordinates, so a hit up to 0.0004 away in both x
// and y still counts as the shared vertex.
constexpr float SharedVertexReach = 4e-4f;

// Falls back to 0.05 when there is no application state or no preferences. The curve searches use
// a quarter of the result, 0.0125 for the fallback.
float OutputTolerance()
{
    AppState* app = AppState::Current();
    return app && app->preferences ? app->preferences->OutputTolerance : 0.05f;
}

using DocPrim = PathTrimmer::DocPrim;

// Maps one prim through `m`. `out` is reset first, so a bad index or an unknown prim type leaves
// `valid` false; OutlineOf ignores the return value and relies on that flag.
bool GetDocPrim(PathShape* path, const Matrix2x3& m, int index, DocPrim& out)
{
    out = DocPrim();
    if (index < 0 || index >= path->prims.Size())
        return false;
    const PathPrim& pr = path->prims[index];
    if (pr.p0 < 0 || pr.p1 < 0 || pr.p0 >= path->verts.Size() || pr.p1 >= path->verts.Size())
        return false;
    const PathVertex& a = path->verts[pr.p0];
    const PathVertex& e = path->verts[pr.p1];
    if (pr.type == PathPrim::LineType) {
        // A line repeats its ends as control points, so code reading only p0 and p3 works for both
        // kinds of prim.
        out.b = Bezier(m.Map(a.Pos()), m.Map(a.Pos()), m.Map(e.Pos()), m.Map(e.Pos()));
    } else if (pr.type == PathPrim::BezierType) {
        out.curve = true;
        out.b = Bezier(m.Map(a.Pos()), m.Map(a.C0()), m.Map(e.C1()), m.Map(e.Pos()));
    } else {
        return false;
    }
    out.valid = true;
    // Measured on the unmapped vertices, so the scale of the matrix has no influence.
    out.degenerate = a.Pos().IsNear(e.Pos());
    out.bounds = Rect2::FromPoints(out.b.p0, out.b.p3);
    // A Bezier lies inside the hull of its four points, so this box can be larger than the curve
    // but does not cut any of it off.
    if (out.curve) {
        out.bounds.IncludePoint(out.b.c1);
        out.bounds.IncludePoint(out.b.c2);
    }
    return true;
}

bool Overlap(const Rect2& a, const Rect2& b, float margin) { return a.IntersectsWithMargin(b, margin); }

// The map entry for a prim comes into being with its first hit, which is why Prepare can take an
// empty map to mean that nothing was crossed.
void AddHit(TrimHitMap& hits, int prim, double t, const Point2& p, Shape* owner)
{
    hits[prim].append(TrimHit{prim, t, p, owner});
}

// The meeting point of two neighbouring prims of the same path is no
// crossing.
bool IsSharedVertexHit(PathShape* tested, PathShape* target, const PathPrim& targetPrim, const Point2& s,
                       const Point2& e, const PathPrim& other, const Point2& hit)
{
    if (tested != target)
        return false;
    auto near = [&hit](const Point2& v) {
        return std::fabs(hit.x - v.x) < SharedVertexReach && std::fabs(hit.y - v.y) < SharedVertexReach;
    };
    // Neighbours are recognised by vertex index, while the hit is compared by position with `s`
    // and `e`, the mapped ends of the target prim. A crossing elsewhere on a neighbouring prim
    // therefore still counts.
    if (other.p0 == targetPrim.p1)
        return near(e);
    if (other.p1 == targetPrim.p0 || other.p0 == targetPrim.p0)
        return near(s);
    if (other.p1 == targetPrim.p1)
        return near(e);
    return false;
}

// Reads the vertices without a range check; Prepare calls HasValidIndices before it gets here.
bool PrimEndsMeet(PathShape* path, int k)
{
    const PathPrim& pr = path->prims[k];
    return path->verts[pr.p0].Pos().IsNear(path->verts[pr.p1].Pos());
}

}  // namespace

// Drops the cached outlines too, since they hold path pointers and coordinates mapped with the
// matrix of that moment. The two points keep their old values and mean something only while
// `target` is set.
void PathTrimmer::Reset()
{
    outlines.clear();
    target = nullptr;
    targetPath = nullptr;
    chain.clear();
    touching.clear();
    startPos = endPos = clickedPos = -1;
    startT = endT = 0.0f;
    closed = false;
}

// Builds the outline on the first request and answers the cached one until Reset. The returned
// reference survives later insertions because the map holds each outline through a pointer. A
// shape without a path gets its bounds only, with `path` null and no prims.
const PathTrimmer::Outline& PathTrimmer::OutlineOf(Shape* shape)
{
    std::unique_ptr<Outline>& slot = outlines[shape];
    if (slot)
        return *slot;
    slot = std::make_unique<Outline>();
    Outline& o = *slot;
    o.bounds = shape->GetBounds();
    o.path = shape->GetPath();
    if (!o.path)
        return o;
    o.open = !o.path->IsClosed();
    const Matrix2x3 m = shape->GetWorldMatrix();
    // One entry per prim of the path, including those that could not be mapped, so that an index
    // into the path also fits this list.
    o.prims.resize(o.path->prims.Size());
    for (int k = 0; k < o.prims.size(); ++k)
        GetDocPrim(o.path, m, k, o.prims[k]);
    return o;
}

int PathTrimmer::FindPrimIntersections(Shape* shape, Shape* owner, PathShape* path, Shape* placed, int prim,
                                       TrimHitMap& hits)
{
    DocPrim dp;
    if (!GetDocPrim(path, placed->GetWorldMatrix(), prim, dp))
        return 0;
    return IntersectPrimWithShape(shape, owner, path, placed, prim, dp.bounds, hits);
}

// Rejects by bounds in two stages, shape then prim, and then picks a search by the kinds of the
// two prims: curve with curve, line with curve, curve with line, or line with line. The result
// counts hits added, not distinct points; a free end and a crossing at the same place count twice.
int PathTrimmer::IntersectPrimWithShape(Shape* shape, Shape* owner, PathShape* path, Shape* placed, int prim,
                                        const Rect2& primBounds, TrimHitMap& hits)
{
    if (!shape)
        return 0;
    const int type = shape->GetType();
    if (type == ShapeType::Group) {
        int n = 0;
        // Members go back through FindPrimIntersections, so nested groups are followed to any
        // depth while `owner` stays the shape passed in at the top.
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            n += FindPrimIntersections(c, owner, path, placed, prim, hits);
        return n;
    }
    if (type == ShapeType::Bitmap || type == ShapeType::BarCode || type == ShapeType::Model ||
        type == ShapeType::Array)
        return 0;
    const Outline& outline = OutlineOf(shape);
    if (!Overlap(primBounds, outline.bounds, 2.0f * BoundsMargin))
        return 0;
    DocPrim tp;
    // When the path is tested against its own outline the mapped prim is already cached; otherwise
    // it is mapped here.
    if (placed == shape && path == outline.path && prim < outline.prims.size())
        tp = outline.prims[prim];
    else if (!GetDocPrim(path, placed->GetWorldMatrix(), prim, tp))
        return 0;
    if (!tp.valid)
        return 0;
    PathShape* other = outline.path;
    if (!other || other->prims.IsEmpty())
        return 0;
    const PathPrim targetPrim = path->prims[prim];
    const Point2 s = tp.b.p0, e = tp.b.p3;
    const bool otherOpen = outline.open;
    const int n = other->prims.Size();
    const float bezierTolerance = OutputTolerance() / 4.0f;
    int added = 0;
    QVector<Point2> points;
    QVector<float> params;

    for (int k = 0; k < n; ++k) {
        // A prim is not tested against itself. Prepare adds the self-crossings of a single curve
        // separately.
        if (other == path && k == prim)
            continue;
        const DocPrim& kp = outline.prims[k];
        if (!kp.valid || kp.degenerate || !Overlap(kp.bounds, primBounds, BoundsMargin))
            continue;
        const PathPrim& kPrim = other->prims[k];

        // Free ends of an open outline that come within the tolerance.
        if (otherOpen) {
            // An end that stops just short of the prim, or just touches it, counts as a crossing
            // if it lies nearer than `tolerance`. The hit stores the end itself, not its foot on
            // the prim.
            auto tryEnd = [&](const Point2& end) {
                float t = 0.0f;
                float d = 0.0f;
                if (tp.curve)
                    d = DistanceToBezier(end, tp.b.p0, tp.b.c1, tp.b.c2, tp.b.p3, t);
                else
                    d = ProjectPointToLine(end, tp.b.p0, tp.b.p3, t);
                if (d < tolerance && t >= 0.0f && t <= 1.0f) {
                    AddHit(hits, prim, t, end, owner);
                    ++added;
                }
            };
            const PathPrim& next = other->prims[(k + 1) % n];
            const PathPrim& before = other->prims[(k + n - 1) % n];
            // An end is free when the cyclic neighbour does not use the same vertex index. With
            // three prims, the one before prim 0 is prim 2.
            if (kPrim.p1 != next.p0)
                tryEnd(kp.b.p3);
            if (kPrim.p0 != before.p1)
                tryEnd(kp.b.p0);
        }

        points.clear();
        params.clear();
        if (tp.curve && kp.curve) {
            IntersectBeziers(tp.b, kp.b, bezierTolerance, points, params);
            for (int j = 0; j < points.size(); ++j) {
                if (IsSharedVertexHit(other, path, targetPrim, s, e, kPrim, points[j]))
                    continue;
                AddHit(hits, prim, params[j], points[j], owner);
                ++added;
            }
        } else if (!tp.curve && kp.curve) {
            // The parameters returned here belong to the other curve, so the one on the target
            // line is found by projecting the point. The clamp removes rounding just outside 0 to
            // 1.
            IntersectSegmentBezier(s, e, kp.b, points, params);
            for (const Point2& p : points) {
                if (IsSharedVertexHit(other, path, targetPrim, s, e, kPrim, p))
                    continue;
                float t = 0.0f;
                ProjectPointToLine(p, s, e, t);
                AddHit(hits, prim, std::clamp(double(t), 0.0, 1.0), p, owner);
                ++added;
            }
        } else if (tp.curve && !kp.curve) {
            // The target is the curve argument this time, so `params` can be stored directly.
            IntersectSegmentBezier(kp.b.p0, kp.b.p3, tp.b, points, params);
            for (int j = 0; j < points.size(); ++j) {
                if (IsSharedVertexHit(other, path, targetPrim, s, e, kPrim, points[j]))
                    continue;
                AddHit(hits, prim, params[j], points[j], owner);
                ++added;
            }
        } else {
            const Point2 ka = kp.b.p0, kb = kp.b.p3;
            // Lines that share an end exactly, in whichever shape, are not intersected; such a
            // contact counts only through the free-end test above.
            if (ka == s || ka == e || kb == s || kb == e)
                continue;
            Vec2d x;
            const Vec2d ts(s.x, s.y), te(e.x, e.y), tka(ka.x, ka.y), tkb(kb.x, kb.y);
            if (!IntersectLinesD(ts, te, tka, tkb, x))
                continue;
            double p = 0.0, q = 0.0;
            ProjectPointToLineD(x, ts, te, p);
            ProjectPointToLineD(x, tka, tkb, q);
            double w = 0.0, v = 0.0;
            const double klen = std::hypot(double(kb.x - ka.x), double(kb.y - ka.y));
            // Lets the outer ends of an open outline fall short of the target by `tolerance`,
            // expressed as a fraction of the line. With a length of 10 and a tolerance of 0.05,
            // `w` is 0.005 and q is accepted from -0.005. The target prim itself gets no such
            // slack.
            if (otherOpen && klen > 0.0) {
                if (k == 0)
                    w = tolerance / klen;
                if (k == n - 1 && k != 0)
                    v = tolerance / klen;
            }
            if (p >= 0.0 && p <= 1.0 && q >= -w && q <= 1.0 + v) {
                AddHit(hits, prim, p, Point2(float(x.x), float(x.y)), owner);
                ++added;
            }
        }
    }
    return added;
}

// Collects all hits along the clicked sub-path, sorts them by position and stores the nearest one
// on either side of the click. Each failure leaves the trimmer reset, so a set `target` means that
// a piece is stored.
bool PathTrimmer::Prepare(Shape* shape, int prim, float t)
{
    Reset();
    if (!shape || !shape->IsPlainVectorShape())
        return false;
    PathShape* path = shape->GetPath();
    if (!path || prim < 0 || prim >= path->prims.Size() || !path->HasValidIndices())
        return false;
    AppState* app = AppState::Current();
    Document* doc = app ? app->document.get() : nullptr;
    if (!doc)
        return false;
    target = shape;
    targetPath = path;

    Rect2 area = shape->GetBounds();
    // Widened so that paths ending just short of the shape are still among the candidates.
    if (area.w > 0.0f || area.h > 0.0f)
        area.Inflate(tolerance);
    QVector<Shape*> candidates;
    doc->GetShapesTouchingRect(area, candidates, false);

    // The clicked sub-path: prims joined end to start, exactly.
    auto startPos2 = [path](int k) { return path->verts[path->prims[k].p0].Pos(); };
    auto endPos2 = [path](int k) { return path->verts[path->prims[k].p1].Pos(); };
    // The walk goes both ways from the clicked prim. Prims whose ends meet are left out of the
    // chain but do not stop the walk; the clicked prim is always in it.
    chain.append(prim);
    for (int j = prim + 1; j < path->prims.Size() && startPos2(j) == endPos2(j - 1); ++j)
        if (!PrimEndsMeet(path, j))
            chain.append(j);
    for (int j = prim - 1; j >= 0 && endPos2(j) == startPos2(j + 1); --j)
        if (!PrimEndsMeet(path, j))
            chain.append(j);
    // The backward walk appended in falling order: a click on prim 3 may give 3, 4, 5, 2, 1.
    // Sorted, a place in the chain follows the direction of the path.
    std::sort(chain.begin(), chain.end());
    closed = endPos2(chain.last()) == startPos2(chain.first());

    TrimHitMap hits;
    const Matrix2x3 m = shape->GetWorldMatrix();
    // Each candidate's outline and bounds are read once; a prim meets only
    // the candidates whose bounds it comes near.
    QVector<QPair<Shape*, Rect2>> near;
    near.reserve(candidates.size());
    // A group needs only its bounds here, as its members get outlines of their own when they are
    // searched.
    for (Shape* k : candidates)
        near.append({k, k->GetType() == ShapeType::Group ? k->GetBounds() : OutlineOf(k).bounds});
    const float bezierTolerance = OutputTolerance() / 4.0f;
    for (int j : chain) {
        DocPrim dp;
        if (!GetDocPrim(path, m, j, dp))
            continue;
        if (dp.curve) {
            QVector<Point2> points;
            QVector<float> params;
            dp.b.FindSelfIntersections(bezierTolerance, points, params);
            for (int q = 0; q < points.size(); ++q)
                AddHit(hits, j, params[q], points[q], shape);
        }
        for (const auto& k : near)
            if (Overlap(dp.bounds, k.second, 2.0f * BoundsMargin))
                IntersectPrimWithShape(k.first, k.first, path, shape, j, dp.bounds, hits);
    }
    if (hits.empty()) {
        Reset();
        return false;
    }

    std::map<double, Point2> byPosition;
    for (const auto& entry : hits) {
        for (const TrimHit& h : entry.second) {
            // The key is prim index plus parameter. A hit at the end of prim 2 becomes 2.999999
            // rather than 3.0, since its whole part must still name prim 2 in chainPosOf. Hits
            // with equal keys collapse into one.
            const double u = h.t >= 1.0 ? 0.999999 : std::max(0.0, h.t);
            byPosition[double(h.prim) + u] = h.point;
            if (h.owner)
                touching.insert(h.owner);
        }
    }
    const double click = double(prim) + double(std::clamp(t, 0.0f, 1.0f));
    auto chainPosOf = [this](double position) { return chain.indexOf(int(std::floor(position))); };
    auto worldStart = [&](int k) { return m.Map(path->verts[path->prims[k].p0].Pos()); };
    auto worldEnd = [&](int k) { return m.Map(path->verts[path->prims[k].p1].Pos()); };

    // With hits at 1.25, 2.5 and 4.75, a click at 3.1 gives a = 2.5 and b = 4.75. On a closed
    // chain a click at 0.5 wraps back to a = 4.75 with b = 1.25, so the start can lie after the
    // end. A hit exactly at the click serves neither side.
    auto below = byPosition.lower_bound(click);  // first >= click
    double a = click, b = click;
    if (below != byPosition.begin()) {
        auto it = std::prev(below);
        a = it->first;
        startPoint = it->second;
        startPos = chainPosOf(a);
    } else if (closed) {
        auto it = std::prev(byPosition.end());
        a = it->first;
        startPoint = it->second;
        startPos = chainPosOf(a);
    } else {
        // With no hit before the click on an open chain, `a` stays at the click and only the point
        // moves to the chain's first vertex. That end must therefore be recognised by
        // `startPoint`, not by `startT`; the far end works alike.
        startPoint = worldStart(chain.first());
        startPos = 0;
    }
    auto above = byPosition.upper_bound(click);
    if (above != byPosition.end()) {
        b = above->first;
        endPoint = above->second;
        endPos = chainPosOf(b);
    } else if (closed) {
        b = byPosition.begin()->first;
        endPoint = byPosition.begin()->second;
        endPos = chainPosOf(b);
    } else {
        endPoint = worldEnd(chain.last());
        endPos = chain.size() - 1;
    }
    clickedPos = chainPosOf(click);
    // Happens on a closed chain with a single crossing, which is found on both sides of the click
    // and so bounds no piece.
    if (a == b) {
        qDebug() << "Two identical offsets invalid";
        Reset();
        return false;
    }
    startT = float(a - std::floor(a));
    endT = float(b - std::floor(b));
    return true;
}

bool PathTrimmer::PieceIsWholePath() const
{
    if (!target || chain.isEmpty())
        return false;
    // An open chain without a crossing before the click starts at its first
    // vertex; likewise at the end.
    const Matrix2x3 m = target->GetWorldMatrix();
    const Point2 first = m.Map(targetPath->verts[targetPath->prims[chain.first()].p0].Pos());
    const Point2 last = m.Map(targetPath->verts[targetPath->prims[chain.last()].p1].Pos());
    const bool fromStart = startPos == 0 && (startT == 0.0f || startPoint.IsNear(first));
    const bool toEnd = endPos == chain.size() - 1 && (endT >= 0.999999f || endPoint.IsNear(last));
    return fromStart && toEnd;
}

// The prepared state is kept afterwards. Cutting again needs a new Prepare, as TrimPath answers
// false once the target is no longer in the document.
bool PathTrimmer::Trim(bool join)
{
    if (!target || !targetPath)
        return false;
    return TrimPath(join);
}
