// The geometry of the shape maker: the selected outlines as pieces, where
// the pieces cross, the faces traced between crossings, the outline of a
// face and the merging of faces that share edges. Every point here is a
// page point: the pieces carry their shapes' transforms baked in.
#include "canvas/shapemakertool.h"

#include <QDebug>

#include <cmath>
#include <limits>

#include "document/layerentry.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/bezier.h"
#include "foundation/curvemath.h"
#include "foundation/intersections.h"
#include "foundation/rect2.h"

namespace {

// Turns selected outlines into closed regions that can be picked and merged. CollectPieces has to
// run first to fill the pieces, then FindCrossings records where two different pieces meet, then
// BuildFaces sends TraceFace out from each crossing and keeps the walks that enclose area the
// right way round. Crossings hold bare pointers to pieces, and walk steps hold crossing indices as
// well, so pieces must stay alive and crossings must keep their order while faces are in use.
// Merging works on walks alone, and BuildFacePath turns a walk into points.
constexpr float SmkPrimMargin = 0.005f;
constexpr float SmkBezierTolerance = 0.001f;
constexpr float SmkCloseDistance = 0.001f;
// Two reports of one crossing on the same pair of prims (a segment meeting a
// curve at an end point may be reported twice) count once.
constexpr float SmkDuplicateDistance = 1e-4f;

// Gives the zero vector when the length is zero or overflows, so callers never divide by zero; a
// cross product with that result is then zero too.
Point2 SmkUnit(const Point2& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f && std::isfinite(length) ? Point2(v.x / length, v.y / length) : Point2(0.0f, 0.0f);
}

float SmkCross(const Point2& u, const Point2& v) { return u.x * v.y - u.y * v.x; }

bool SmkFinite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

Bezier SmkBezierOf(const PathShape* piece, int prim)
{
    const PathPrim& pr = piece->prims[prim];
    const PathVertex& a = piece->verts[pr.p0];
    const PathVertex& b = piece->verts[pr.p1];
    return Bezier(a.Pos(), a.C0(), b.C1(), b.Pos());
}

// A curve lies inside the hull of its four control points, so this rectangle may be larger than
// the curve but never cuts any of it off.
Rect2 SmkPrimRect(const PathShape* piece, int prim)
{
    const PathPrim& pr = piece->prims[prim];
    const PathVertex& a = piece->verts[pr.p0];
    const PathVertex& b = piece->verts[pr.p1];
    Rect2 r = Rect2::FromPoints(a.Pos(), b.Pos());
    if (pr.IsBezier()) {
        r.IncludePoint(a.C0());
        r.IncludePoint(b.C1());
    }
    return r;
}

// The first prim's rectangle is assigned, not included, so the default rectangle cannot stretch
// the result. A piece without prims gives the default rectangle.
Rect2 SmkPieceRect(const PathShape* piece)
{
    Rect2 r;
    for (int i = 0; i < piece->prims.Size(); ++i) {
        const Rect2 p = SmkPrimRect(piece, i);
        if (i == 0)
            r = p;
        else
            r.IncludeRect(p);
    }
    return r;
}

Point2 SmkPrimStart(const PathShape* piece, int prim) { return piece->verts[piece->prims[prim].p0].Pos(); }
Point2 SmkPrimEnd(const PathShape* piece, int prim) { return piece->verts[piece->prims[prim].p1].Pos(); }

// NaN fails both comparisons and comes back unchanged, so callers test for finite values first.
float SmkClamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Builds a face outline vertex by vertex.
struct SmkPathBuilder {
    QVector<PathVertex> verts;
    QVector<PathPrim> prims;

    void Start(const Point2& p, bool bezier)
    {
        PathVertex v = PathVertex::Line(p);
        if (bezier)
            v.c1x = v.c1y = 0.0f;
        verts << v;
    }
    // A prim from the last vertex to p; a curve gives the last vertex its
    // outgoing handle and the new one its incoming handle.
    void Add(bool bezier, const Point2& c1, const Point2& c2, const Point2& p)
    {
        PathVertex v = PathVertex::Line(p);
        if (bezier) {
            // The handle goes to the previous vertex, so this must happen before the new vertex is
            // appended and becomes the last one.
            verts.last().SetC0(c1);
            v.SetC1(c2);
            // Holds zero until a following curve sets the real outgoing handle through its own
            // Add.
            v.c0x = v.c0y = 0.0f;
        }
        verts << v;
        prims << PathPrim{bezier ? PathPrim::BezierType : PathPrim::LineType, qint32(verts.size() - 2),
                          qint32(verts.size() - 1)};
    }
    // The part of a prim between two parameters (reversed when t0 > t1).
    void AddPart(const PathShape* piece, int prim, float t0, float t1, bool first)
    {
        const bool bezier = piece->prims[prim].IsBezier();
        Point2 a, c1, c2, b;
        if (bezier) {
            const Bezier part = SmkBezierOf(piece, prim).SubCurve(t0, t1);
            a = part.p0;
            c1 = part.c1;
            c2 = part.c2;
            b = part.p3;
        } else {
            const Point2 s = SmkPrimStart(piece, prim), e = SmkPrimEnd(piece, prim);
            a = Point2::Lerp(s, e, t0);
            b = Point2::Lerp(s, e, t1);
        }
        if (first || verts.isEmpty())
            Start(a, bezier);
        Add(bezier, c1, c2, b);
    }
};

}  // namespace

// Closed means that the last prim ends on the very vertex index the first one starts from. End
// points that merely have equal coordinates leave the piece open, and null or empty pieces count
// as open.
bool ShapeMakerTool::IsClosedPiece(const PathShape* piece)
{
    const int n = piece ? piece->prims.Size() : 0;
    return n > 0 && piece->prims[n - 1].p1 == piece->prims[0].p0;
}

// Adds to the pieces rather than replacing them. Null shapes, shapes of the four types tested
// below and outlines that are empty or have bad indices are passed over.
void ShapeMakerTool::CollectPieces(const QVector<Shape*>& selection)
{
    for (Shape* s : selection) {
        if (!s)
            continue;
        const int type = s->GetType();
        if (type == ShapeType::Bitmap || type == ShapeType::Model || type == ShapeType::Group
            || type == ShapeType::Array)
            continue;
        PathShape* outline = s->GetPath();
        if (!outline || outline->prims.IsEmpty() || !outline->HasValidIndices())
            continue;
        const Matrix2x3 m = s->GetWorldMatrix();
        std::vector<std::unique_ptr<PathShape>> split;
        outline->SplitSubpaths(split);
        for (std::unique_ptr<PathShape>& piece : split) {
            // The transform goes into the points, so that every later step
            // works in page coordinates.
            QVector<PathVertex> vs = piece->verts.Items();
            bool finite = true;
            for (PathVertex& v : vs) {
                v.SetPos(m.Map(v.Pos()));
                v.SetC0(m.Map(v.C0()));
                v.SetC1(m.Map(v.C1()));
                finite = finite && SmkFinite(v.Pos()) && SmkFinite(v.C0()) && SmkFinite(v.C1());
            }
            // One bad point drops the whole piece, because NaN or infinity would spread into the
            // bounds and the crossing parameters.
            if (!finite)
                continue;
            piece->verts.Replace(vs);
            piece->transform = Matrix2x3::Identity;
            piece->MarkGeometryDirty();
            // Gives closed pieces one common orientation, with a signed area that is not positive,
            // which is also the sign BuildFaces asks of a face. It is tested after the points are
            // mapped, since a mirroring transform flips the sign.
            if (IsClosedPiece(piece.get()) && piece->GetSignedArea(&Matrix2x3::Identity) > 0.0f)
                piece->Reverse();
            pieces.push_back(std::move(piece));
        }
    }
}

// Tests each pair of pieces once, with i below j, so a piece is never crossed with itself and both
// sides of a crossing are different pieces. PositionOn and TraceFace rely on that to tell the
// sides apart.
void ShapeMakerTool::FindCrossings()
{
    const int count = int(pieces.size());
    QVector<Rect2> bounds;
    for (const auto& p : pieces)
        bounds << SmkPieceRect(p.get());
    QVector<Point2> points;
    QVector<float> params;
    for (int i = 0; i < count; ++i) {
        PathShape* pi = pieces[size_t(i)].get();
        const bool closedI = IsClosedPiece(pi);
        for (int j = i + 1; j < count; ++j) {
            PathShape* pj = pieces[size_t(j)].get();
            const bool closedJ = IsClosedPiece(pj);
            if (!bounds[i].Intersects(bounds[j]))
                continue;
            for (int a = 0; a < pi->prims.Size(); ++a) {
                const Rect2 ra = SmkPrimRect(pi, a);
                const bool bezierA = pi->prims[a].IsBezier();
                for (int b = 0; b < pj->prims.Size(); ++b) {
                    // A horizontal or vertical line has a rectangle of no height or width; the
                    // margin keeps pairs that only just touch from being lost to rounding.
                    if (!ra.IntersectsWithMargin(SmkPrimRect(pj, b), SmkPrimMargin))
                        continue;
                    const bool bezierB = pj->prims[b].IsBezier();
                    // Each entry is the parameter on pi, the parameter on pj and the point, in
                    // that order whichever of the two is the curve.
                    QVector<std::tuple<float, float, Point2>> found;
                    if (!bezierA && !bezierB) {
                        Point2 at;
                        float tA = 0.0f, tB = 0.0f;
                        if (IntersectSegmentsT(SmkPrimStart(pi, a), SmkPrimEnd(pi, a), SmkPrimStart(pj, b),
                                               SmkPrimEnd(pj, b), at, tA, tB))
                            found << std::make_tuple(tA, tB, at);
                    } else if (!bezierA || !bezierB) {
                        const PathShape* linePiece = bezierA ? pj : pi;
                        const int linePrim = bezierA ? b : a;
                        const Bezier curve = bezierA ? SmkBezierOf(pi, a) : SmkBezierOf(pj, b);
                        const Point2 s = SmkPrimStart(linePiece, linePrim), e = SmkPrimEnd(linePiece, linePrim);
                        points.clear();
                        params.clear();
                        IntersectSegmentBezier(s, e, curve, points, params);
                        for (int k = 0; k < points.size() && k < params.size(); ++k) {
                            float tLine = 0.0f;
                            // The intersection reports parameters along the curve only, so the
                            // line's own parameter is recovered by projecting the point back onto
                            // it.
                            ProjectPointToLine(points[k], s, e, tLine);
                            const float tCurve = params[k];
                            found << (bezierA ? std::make_tuple(tCurve, tLine, points[k])
                                              : std::make_tuple(tLine, tCurve, points[k]));
                        }
                    } else {
                        const Bezier ca = SmkBezierOf(pi, a), cb = SmkBezierOf(pj, b);
                        points.clear();
                        params.clear();
                        IntersectBeziers(ca, cb, SmkBezierTolerance, points, params);
                        for (int k = 0; k < points.size() && k < params.size(); ++k)
                            found << std::make_tuple(params[k],
                                                     NearestBezierParam(points[k], cb.p0, cb.c1, cb.c2, cb.p3),
                                                     points[k]);
                    }
                    QVector<Point2> taken;
                    for (const auto& f : found) {
                        const float tA = std::get<0>(f), tB = std::get<1>(f);
                        const Point2 at = std::get<2>(f);
                        if (!std::isfinite(tA) || !std::isfinite(tB) || !SmkFinite(at))
                            continue;
                        // Clamping turns a slight overshoot such as 1.00001 into exactly 1, which
                        // makes the equality test below dependable.
                        const float ca = SmkClamp01(tA), cb = SmkClamp01(tB);
                        // The same point is found again at the start of the
                        // next prim.
                        if ((ca == 1.0f && closedI) || (cb == 1.0f && closedJ))
                            continue;
                        bool duplicate = false;
                        for (const Point2& q : taken)
                            duplicate = duplicate || (std::fabs(q.x - at.x) < SmkDuplicateDistance
                                                      && std::fabs(q.y - at.y) < SmkDuplicateDistance);
                        if (duplicate)
                            continue;
                        taken << at;
                        crossings << ShapeMakerCrossing{pi, pj, a, b, ca, cb, at.x, at.y};
                    }
                }
            }
        }
    }
}

// Each crossing can be left in four ways. Bit 0 of the code picks piece B over piece A and bit 1
// picks forward, so code 3 leaves along B forward and code 0 along A backward.
void ShapeMakerTool::BuildFaces()
{
    for (int c = 0; c < crossings.size(); ++c) {
        for (int code = 0; code < 4; ++code) {
            ShapeMakerWalk walk;
            if (!TraceFace(c, code, walk) || walk.isEmpty())
                continue;
            std::unique_ptr<PathShape> path = BuildFacePath(walk);
            if (!path || path->prims.IsEmpty())
                continue;
            const float area = path->GetSignedArea(&Matrix2x3::Identity);
            // Written as a negated comparison so that a NaN area is rejected too. Walks of zero or
            // positive area, such as one round the outside, do not become faces.
            if (!(area < 0.0f) || !std::isfinite(area))
                continue;
            ShapeMakerFace face;
            face.walk = walk;
            face.shape = path.release();  // linked into the document by ShowFaces
            faces << face;
        }
    }
}

// Puts a crossing on a single scale along the piece: prim 2 at t 0.25 gives 2.25. Minus one says
// that the crossing is not on this piece, which is unambiguous because real positions are never
// negative.
double ShapeMakerTool::PositionOn(const ShapeMakerCrossing& c, const PathShape* piece) const
{
    if (c.pieceA == piece)
        return double(c.primA) + double(c.tA);
    if (c.pieceB == piece)
        return double(c.primB) + double(c.tB);
    return -1.0;
}

// Walks from crossing a to the nearest next crossing on the current piece, changes to the other
// piece there, always turning to the same side, and stops on reaching a again. The steps enter
// walkedSteps only on success, so a failed attempt blocks no later one. It also returns true when
// an open piece ends the walk, even with no steps, so the caller checks for an empty walk.
bool ShapeMakerTool::TraceFace(int a, int code, ShapeMakerWalk& walk)
{
    walk.clear();
    if (a < 0 || a >= crossings.size())
        return false;
    const ShapeMakerCrossing& start = crossings[a];
    const bool onB = (code & 1) != 0;
    PathShape* piece = onB ? start.pieceB : start.pieceA;
    int prim = onB ? start.primB : start.primA;
    float t = onB ? start.tB : start.tA;
    int current = a;
    bool forward = (code & 2) != 0;
    // A walk that never comes back to its start would otherwise go round a
    // loop of other crossings for ever.
    const int limit = 4 * crossings.size() + 4;
    std::set<StepKey> own;
    while (walk.size() < limit) {
        const double here = double(prim) + double(t);
        const double primCount = double(piece->prims.Size());
        const bool closed = IsClosedPiece(piece);
        int next = -1;
        double best = double(1 << 30);
        for (int k = 0; k < crossings.size(); ++k) {
            if (k == current)
                continue;
            const double there = PositionOn(crossings[k], piece);
            if (there < 0.0)
                continue;
            // Distance in the walking direction, negative when the crossing lies behind. On a
            // closed piece of 4 prims, going forward from 3.5 to 0.25 gives -3.25, and adding 4
            // makes it 0.75. On an open piece a crossing behind cannot be reached.
            double d = forward ? there - here : here - there;
            if (d < 0.0) {
                if (!closed)
                    continue;
                d += primCount;
            }
            if (d < best) {
                best = d;
                next = k;
            }
        }
        if (next < 0)
            break;  // the end of an open piece
        const StepKey key(piece, current, next, forward);
        // A step in walkedSteps means this face was already traced from another crossing; one in
        // own means the walk is circling without meeting its start.
        if (walkedSteps.count(key) || own.count(key))
            return false;
        own.insert(key);
        const ShapeMakerCrossing& n = crossings[next];
        const bool nextOnB = n.pieceB == piece;
        ShapeMakerStep step;
        step.piece = piece;
        step.fromPrim = prim;
        step.fromT = t;
        step.fromCrossing = current;
        step.toPrim = nextOnB ? n.primB : n.primA;
        step.toT = nextOnB ? n.tB : n.tA;
        step.toCrossing = next;
        step.forward = forward;
        walk << step;
        if (next == a)
            break;
        const Point2 d1 = DirectionAtCrossing(next, nextOnB, forward);
        const Point2 d2 = DirectionAtCrossing(next, !nextOnB, true);
        const Point2 d3 = DirectionAtCrossing(next, !nextOnB, false);
        // Takes whichever way along the other piece has the smaller cross product with the
        // direction of travel. Travelling along (1, 0), a piece whose forward direction is (0, -1)
        // gives -1 against 1 and is followed forward; if its forward direction is (0, 1) it is
        // followed backward, so the walk heads for (0, -1) both times.
        forward = SmkCross(d1, d3) > SmkCross(d1, d2);
        piece = nextOnB ? n.pieceA : n.pieceB;
        prim = nextOnB ? n.primA : n.primB;
        t = nextOnB ? n.tA : n.tB;
        current = next;
    }
    if (walk.size() >= limit)
        return false;
    for (const ShapeMakerStep& s : walk)
        walkedSteps.insert(StepKey(s.piece, s.fromCrossing, s.toCrossing, s.forward));
    return true;
}

// Unit direction of one of the two pieces at a crossing. A line uses its whole length, a curve the
// chord to a point 0.05 further along in parameter. Backward is the exact opposite of forward,
// which lets TraceFace compare the two as mirror images.
Point2 ShapeMakerTool::DirectionAtCrossing(int crossing, bool sideB, bool forward) const
{
    const ShapeMakerCrossing& c = crossings[crossing];
    const PathShape* piece = sideB ? c.pieceB : c.pieceA;
    const int prim = sideB ? c.primB : c.primA;
    const float t = sideB ? c.tB : c.tA;
    Point2 d;
    if (piece->prims[prim].IsBezier()) {
        const Point2 ahead = SmkBezierOf(piece, prim).PointAt(t + 0.05f);
        d = SmkUnit(Point2(ahead.x - c.x, ahead.y - c.y));
    } else {
        const Point2 s = SmkPrimStart(piece, prim), e = SmkPrimEnd(piece, prim);
        d = SmkUnit(Point2(e.x - s.x, e.y - s.y));
    }
    return forward ? d : Point2(-d.x, -d.y);
}

std::unique_ptr<PathShape> ShapeMakerTool::BuildFacePath(const ShapeMakerWalk& original) const
{
    auto path = std::make_unique<PathShape>();
    const LayerEntry* entry = GetCurrentLayerEntry();
    path->layer = GetCutSetting(entry ? entry->index : 0, false);
    // MergeSteps edits the walk in place, so it gets a copy and the face keeps its single steps.
    // MergeFaces needs those to find shared edges.
    ShapeMakerWalk walk = original;
    MergeSteps(walk);
    if (walk.isEmpty())
        return path;
    SmkPathBuilder out;
    // TraceFace never steps from a crossing to itself, so such a step comes only from merging. The
    // piece is copied whole, without cutting its prim at the crossing.
    if (walk.size() == 1 && walk[0].fromCrossing == walk[0].toCrossing) {
        // Round the whole piece and back to the same crossing.
        const PathShape* piece = walk[0].piece;
        out.verts = piece->verts.Items();
        for (PathVertex& v : out.verts)
            v.sm = v.sm ? 1 : 0;
        out.prims = piece->prims.Items();
    } else {
        for (int s = 0; s < walk.size(); ++s) {
            const ShapeMakerStep& step = walk[s];
            const PathShape* piece = step.piece;
            const int n = piece->prims.Size();
            if (n == 0 || step.fromPrim < 0 || step.fromPrim >= n || step.toPrim < 0 || step.toPrim >= n)
                continue;
            const int p = step.fromPrim;
            const bool wholeLoop = step.fromCrossing == step.toCrossing && step.fromT == step.toT;
            // True when the target lies ahead on the same prim. Forward from 0.2 to 0.7 is one
            // part; forward from 0.7 to 0.2 must run to the prim's end, round the other prims and
            // back in as far as 0.2. A whole loop has equal parameters and would otherwise shrink
            // to a part of no length.
            const bool within = step.toPrim == p && !wholeLoop
                && (step.forward ? step.fromT <= step.toT : step.fromT >= step.toT);
            out.AddPart(piece, p, step.fromT, within ? step.toT : (step.forward ? 1.0f : 0.0f), s == 0);
            if (within)
                continue;
            int i = p;
            // At most n moves bring i back to where it began, so toPrim is met within the guard
            // even if it is the starting prim. Adding n before subtracting keeps the backward
            // index from going negative.
            for (int guard = 0; guard <= n; ++guard) {
                i = step.forward ? (i + 1) % n : (i + n - 1) % n;
                if (i == step.toPrim) {
                    out.AddPart(piece, i, step.forward ? 0.0f : 1.0f, step.toT, false);
                    break;
                }
                out.AddPart(piece, i, step.forward ? 0.0f : 1.0f, step.forward ? 1.0f : 0.0f, false);
            }
        }
        // Closing: the last vertex is the first one again.
        if (out.verts.size() > 1 && !out.prims.isEmpty()) {
            const PathVertex& first = out.verts.first();
            const PathVertex& last = out.verts.last();
            if (std::fabs(first.x - last.x) <= SmkCloseDistance && std::fabs(first.y - last.y) <= SmkCloseDistance
                && std::hypot(first.x - last.x, first.y - last.y) <= SmkCloseDistance) {
                // The first vertex takes over the incoming handle of the last before that one is
                // removed, and the last prim is led back to index 0. Five vertices and four prims
                // become four and four, which IsClosedPiece recognises as closed. Ends further
                // apart leave the outline open.
                out.verts.first().SetC1(last.C1());
                out.prims.last().p1 = 0;
                out.verts.removeLast();
            }
        }
    }
    path->verts.Replace(out.verts);
    path->prims.Replace(out.prims);
    path->MarkGeometryDirty();
    return path;
}

// Joins neighbouring steps that run on along the same piece in the same direction, treating the
// walk as a ring so that the last step can absorb the first. After a join i stays on the same
// step, as its new neighbour may fit as well.
void ShapeMakerTool::MergeSteps(ShapeMakerWalk& walk)
{
    int i = 0;
    while (i < walk.size()) {
        const int n = (i + 1) % walk.size();
        if (n == i)
            break;
        const ShapeMakerStep& a = walk[i];
        const ShapeMakerStep& b = walk[n];
        if (b.fromCrossing == a.toCrossing && b.forward == a.forward && b.piece == a.piece) {
            // The end is copied before the removal because b refers to an element inside the walk.
            walk[i].toPrim = b.toPrim;
            walk[i].toT = b.toT;
            walk[i].toCrossing = b.toCrossing;
            walk.remove(n);
            // Happens when the last step absorbed step 0: everything has moved down one place, and
            // i follows it.
            if (n < i)
                --i;
        } else {
            ++i;
        }
    }
}

// The opposite directions matter: two crossings split a closed piece into two arcs. From 1 to 2
// forward and from 2 to 1 backward is the same arc, while from 2 to 1 forward is the other one.
bool ShapeMakerTool::SameEdgeBothWays(const ShapeMakerStep& a, const ShapeMakerStep& b)
{
    return a.piece == b.piece && a.fromCrossing == b.toCrossing && a.toCrossing == b.fromCrossing
        && a.forward != b.forward;
}

// Works on copies that carry only the walk and the kept flag, so the picked faces stay as they are
// and no shape is built here. Faces that share no edge with another come out separately.
QVector<ShapeMakerFace> ShapeMakerTool::MergeFaces(const QVector<ShapeMakerFace>& picked) const
{
    QVector<ShapeMakerFace> result;
    for (const ShapeMakerFace& f : picked) {
        ShapeMakerFace copy;
        copy.walk = f.walk;
        copy.kept = true;
        result << copy;
    }
    // A join removes face j and rewrites walk i, so all four indices are stale and the search
    // starts over. Each round leaves one face fewer, so it ends.
    bool joined = true;
    while (joined) {
        joined = false;
        for (int i = 0; !joined && i < result.size(); ++i)
            for (int j = i + 1; !joined && j < result.size(); ++j)
                for (int k = 0; !joined && k < result[i].walk.size(); ++k)
                    for (int l = 0; !joined && l < result[j].walk.size(); ++l)
                        if (SameEdgeBothWays(result[i].walk[k], result[j].walk[l])) {
                            JoinWalks(result[i].walk, k, result[j].walk, l);
                            result.remove(j);
                            joined = true;
                        }
    }
    return result;
}

// Step k of a and step l of b are the same edge walked in opposite ways. The whole shared run
// around it is dropped and what is left of both rings is linked into one. With 4 and 3 steps and a
// single shared edge, 3 + 2 = 5 steps remain.
void ShapeMakerTool::JoinWalks(ShapeMakerWalk& a, int k, const ShapeMakerWalk& b, int l) const
{
    const int la = a.size(), lb = b.size();
    if (la == 0 || lb == 0)
        return;
    const auto at = [](const ShapeMakerWalk& w, int i) -> const ShapeMakerStep& {
        const int n = w.size();
        // The remainder of a negative index is negative in C++, so n is added before the second
        // remainder: index -1 in a ring of 4 becomes 3.
        return w[((i % n) + n) % n];
    };
    const int most = qMin(la, lb);
    int e = 1;
    // The rings run opposite ways along the shared edges, so going ahead in a means going back in
    // b. Here e counts the run from k onward, k included, and c below counts the run before it;
    // together they never exceed the shorter ring.
    while (e < most && SameEdgeBothWays(at(a, k + e), at(b, l - e)))
        ++e;
    int c = 0;
    while (e + c < most && SameEdgeBothWays(at(a, k - 1 - c), at(b, l + 1 + c)))
        ++c;
    ShapeMakerWalk joined;
    // The rest of a ends where the shared run began, which is where the rest of b starts, so the
    // new ring has no gap. It is empty if both rings were shared entirely.
    for (int i = 0; i < la - e - c; ++i)
        joined << at(a, k + e + i);
    for (int i = 0; i < lb - e - c; ++i)
        joined << at(b, l + c + 1 + i);
    if (AppState::DebugLogging.load()) {
        qDebug() << "Merging:";
        DumpWalk(a);
        DumpWalk(b);
        qDebug() << "Result:";
        DumpWalk(joined);
    }
    // Assigned last, since the loops and the dump above still read the old a.
    a = joined;
}

// The pieces have no names, so five bits of the address serve as a short tag; two pieces may
// happen to show the same one. A crossing index out of range prints zero coordinates instead of
// being looked up.
void ShapeMakerTool::DumpWalk(const ShapeMakerWalk& walk) const
{
    qDebug() << "Shape: " << walk.size() << "segs";
    for (const ShapeMakerStep& s : walk)
        qDebug() << "from" << s.fromCrossing << "to" << s.toCrossing << "on"
                 << int((quintptr(s.piece) >> 3) & 0x1f) << (s.forward ? "CW" : "CCW") << "pt:"
                 << (s.fromCrossing >= 0 && s.fromCrossing < crossings.size() ? crossings[s.fromCrossing].x : 0.0f)
                 << (s.fromCrossing >= 0 && s.fromCrossing < crossings.size() ? crossings[s.fromCrossing].y : 0.0f);
    qDebug() << "";
}
