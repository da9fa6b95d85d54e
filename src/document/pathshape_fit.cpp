/*
 * Thins out a path in two ways: FitArcs replaces runs of lines by Beziers along a fitted circle,
 * and LineFit turns nearly straight curves into lines, then merges lines that stay close to one
 * chord. Both grow a run from prim `i` while the fit holds and collect the outcome in a Rebuild,
 * so the path's own lists stay readable under their old indices. The rebuilt lists are swapped in
 * only at the end, and only if a run was replaced. On a closed path the first run may also grow
 * backwards over index 0, so the list's start need not split an arc or line.
 */
#include <QDebug>
#include <QVector>
#include <algorithm>
#include <cmath>

#include "document/pathshape.h"
#include "foundation/curvemath.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// The new lists one fitting pass builds, with the map from old vertex
// indices to new ones.
struct Rebuild {
    const PathShape& path;
    QVector<PathVertex> verts;
    QVector<PathPrim> prims;
    // Indexed by old vertex; -1 means the vertex has no new index yet.
    QVector<int> placed;

    explicit Rebuild(const PathShape& p) : path(p), placed(p.verts.Size(), -1)
    {
        verts.reserve(p.verts.Size());
        prims.reserve(p.prims.Size());
    }

    // Copies an old vertex on its first use and returns the same new index from then on, so prims
    // that shared a vertex still share it. A vertex that is never asked for drops out, which is
    // how the inside of a replaced run disappears.
    int Place(int v)
    {
        if (placed[v] < 0) {
            placed[v] = verts.size();
            verts.append(path.verts[v]);
        }
        return placed[v];
    }
    void CopyPrim(const PathPrim& p)
    {
        const int a = Place(p.p0);
        const int b = Place(p.p1);
        prims.append(PathPrim{p.type, a, b});
    }
};

// atan2 gives -pi to pi. The added full turn makes the result positive, so the fmod in FitArcs
// lands in 0 to 2 pi instead of keeping a negative sign.
double AngleAround(const Point2& c, const Point2& p)
{
    return std::atan2(double(p.y) - c.y, double(p.x) - c.x) + kTwoPi;
}

// A circle fitted to a run of points.
struct CircleFit {
    Point2 centre;
    float radius = 0.0f;
};

// Whether an arc within the tolerance runs through the points; if so, its
// circle is left in `fit` (untouched otherwise).
bool ArcFits(const QVector<Point2>& pts, float tolerance, CircleFit& fit)
{
    Point2 centre;
    float radius = 0.0f;
    float deviation = 0.0f;
    if (FitCircleToPoints(pts, centre, radius, deviation) >= kNoCircleFit)
        return false;
    // The comparisons are negated so that a NaN deviation or radius is rejected as well.
    if (!(deviation <= tolerance) || !(radius > 0.1f))
        return false;
    // At most a quarter turn between the run's ends; an exact quarter turn
    // must not fail on the rounding of its cosine.
    const Point2 u = (pts.first() - centre).Normalized();
    const Point2 v = (pts.last() - centre).Normalized();
    // The dot product of two unit vectors is the cosine of the angle between them: 60 degrees
    // gives 0.5 and passes, 120 degrees gives -0.5 and fails.
    if (!(u.x * v.x + u.y * v.y >= -1e-5f))
        return false;
    fit.centre = centre;
    fit.radius = radius;
    return true;
}

} // namespace

// Returns false with the path unchanged when no run was converted. Old vertex and prim indices are
// no longer valid after a true result, since both lists are replaced.
bool PathShape::FitArcs(float tolerance)
{
    const int n = prims.Size();
    if (n < 3)
        return false;
    const bool closed = IsClosed();
    Rebuild out(*this);
    // Marks prims already copied or replaced. The first run can take prims from the tail of the
    // list, and without the marks the walk would write those a second time.
    QVector<bool> consumed(n, false);
    auto line = [this](int i) { return !prims[i].IsBezier(); };
    auto start = [this](int i) { return verts[prims[i].p0].Pos(); };
    auto end = [this](int i) { return verts[prims[i].p1].Pos(); };

    bool converted = false;
    bool firstRun = true;
    int i = 0;
    // One buffer for every run's points and one for its arc's Beziers.
    QVector<Point2> pts;
    pts.reserve(std::min(n + 1, 64));
    QVector<Point2> bez;
    // Each pass uses up at least prim `i`, so n + 1 passes are enough; the usual way out is the
    // consumed test at the bottom.
    for (int guard = 0; guard <= n; ++guard) {
        int last = i;
        bool done = false;
        if (line(i) && !consumed[i]) {
            int first = i;
            pts.clear();
            pts.append(start(i));
            pts.append(end(i));
            int runEnd = prims[i].p1;
            bool lastFitOk = false;
            // The circle of the last points that fitted. A point that does
            // not fit is taken off again, so the run's points at the end are
            // those of this fit.
            CircleFit fit;
            for (int j = i + 1;; ++j) {
                if (j == n) {
                    if (!closed)
                        break;
                    j = 0;
                }
                // Prims connect only through the same vertex index, not through equal positions.
                // Coming back to `i` means the run has gone once round the outline.
                if (j == i || !line(j) || prims[j].p0 != runEnd)
                    break;
                pts.append(end(j));
                if (consumed[j] || !ArcFits(pts, tolerance, fit)) {
                    pts.removeLast();
                    break;
                }
                last = j;
                runEnd = prims[j].p1;
                lastFitOk = true;
            }
            // A later run starts where the one before it stopped, so only the first can have
            // unused prims behind it. If the forward search found no circle, prim `i` is copied
            // alone and nothing is tried backwards.
            if (firstRun && closed && lastFitOk) {
                for (int k = (first + n - 1) % n; k != last && line(k) && prims[k].p1 == prims[first].p0;
                     k = (k + n - 1) % n) {
                    pts.prepend(start(k));
                    if (consumed[k] || !ArcFits(pts, tolerance, fit)) {
                        pts.removeFirst();
                        break;
                    }
                    first = k;
                }
            }
            // A run of two or more prims had a fit (runLength counts the
            // points that fitted), which already passed the lower radius bound.
            const int runLength = (last - first + n) % n + 1;
            const Point2 centre = fit.centre;
            const float radius = fit.radius;
            // If this test fails, only prim `i` is copied below and the next pass starts afresh at
            // the prim after it.
            if (runLength >= 2 && radius > 0.1f && radius < 5000.0f) {
                const int s = prims[first].p0;
                const int e = prims[last].p1;
                if (s == e) {
                    // A whole closed piece stays as it is.
                    for (int k = first;; k = (k + 1) % n) {
                        consumed[k] = true;
                        out.CopyPrim(prims[k]);
                        if (k == last)
                            break;
                    }
                } else {
                    for (int k = first;; k = (k + 1) % n) {
                        consumed[k] = true;
                        if (k == last)
                            break;
                    }
                    double a0 = AngleAround(centre, pts.first());
                    double a1 = AngleAround(centre, pts[1]);
                    // The step from the first to the second point gives the turning direction.
                    // Points at practically the same angle say nothing about it, so later ones are
                    // tried.
                    for (int k = 2; std::fabs(a1 - a0) < 0.0001 && k < pts.size(); ++k)
                        a1 = AngleAround(centre, pts[k]);
                    double aN = AngleAround(centre, pts.last());
                    a0 = std::fmod(a0, kTwoPi);
                    a1 = std::fmod(a1, kTwoPi);
                    aN = std::fmod(aN, kTwoPi);
                    // Unwraps the angles so that a0 to aN runs the way the points turn. With a0 =
                    // 6.2, a1 = 0.1 and aN = 0.5, a1 becomes 6.38, the turn is positive and aN
                    // becomes 6.78: a sweep of 0.58 rather than -5.7. For a negative turn a0 is
                    // raised instead.
                    if (a1 - a0 > kPi)
                        a1 -= kTwoPi;
                    else if (a0 - a1 > kPi)
                        a1 += kTwoPi;
                    if (a1 - a0 < 0.0) {
                        if (a0 < aN)
                            a0 += kTwoPi;
                    } else if (aN < a0) {
                        aN += kTwoPi;
                    }
                    bez.clear();
                    ArcToBeziers(centre, radius, float(a0), float(aN), bez);
                    // When the preceding prim already placed `s`, that vertex is kept so the
                    // outline stays joined.
                    if (out.placed[s] < 0) {
                        PathVertex v = verts[s];
                        v.SetPos(pts.first());
                        v.sm = 0;
                        out.placed[s] = out.verts.size();
                        out.verts.append(v);
                    }
                    if (bez.size() < 4) {
                        qDebug().noquote() << "oops";
                        // No Bezier is added here. Mapping `e` to the start's new vertex keeps a
                        // following prim attached to it.
                        if (out.placed[e] < 0 && verts[e].SamePosition(verts[s]))
                            out.placed[e] = out.placed[s];
                    } else {
                        // The fitted circle passes near the end points, not exactly through them.
                        // Pinning both ends keeps the neighbours joined and lets the exact
                        // position comparisons below succeed.
                        bez.first() = pts.first();
                        bez.last() = pts.last();
                        // Each Bezier takes four points of its own, so the joint between two
                        // pieces is in the list twice. The piece starts at the newest vertex if
                        // that lies on bez[k]; otherwise a new start vertex is added.
                        for (int k = 0; k + 3 < bez.size(); k += 4) {
                            int a = out.verts.size() - 1;
                            if (!(out.verts[a].Pos() == bez[k])) {
                                a = out.verts.size();
                                out.verts.append(PathVertex::Line(bez[k]));
                                out.verts.last().sm = 0;
                            }
                            // A curve's handles live on its vertices: C0 of the start vertex leads
                            // out, C1 of the end vertex leads in.
                            out.verts[a].SetC0(bez[k + 1]);
                            PathVertex endVertex = PathVertex::Line(bez[k + 3]);
                            endVertex.SetC1(bez[k + 2]);
                            endVertex.sm = 0;
                            out.verts.append(endVertex);
                            out.prims.append(PathPrim{PathPrim::BezierType, a, out.verts.size() - 1});
                        }
                        // Registers the arc's end as the new `e`, so the prim that follows picks
                        // up this vertex instead of copying the old one.
                        if (out.placed[e] < 0 && out.verts.last().Pos() == pts.last())
                            out.placed[e] = out.verts.size() - 1;
                        // The arc's end vertex was built from a position and an incoming handle
                        // only. A curve that starts at `e` still needs the old outgoing handle.
                        out.verts.last().SetC0(verts[e].C0());
                    }
                    converted = true;
                }
                done = true;
            }
        }
        if (!done) {
            last = i;
            consumed[i] = true;
            out.CopyPrim(prims[i]);
        }
        firstRun = false;
        // For an open path this wraps to prim 0, which is consumed by then, and so ends the walk.
        // For a closed one it stops at the first prim the first run took.
        i = (last + 1) % n;
        if (consumed[i])
            break;
    }
    if (!converted)
        return false;

    // A closing arc may end on a copy of the first vertex.
    const int lastIndex = out.verts.size() - 1;
    if (lastIndex > 0 && out.verts[lastIndex].Pos() == out.verts[0].Pos() && !out.prims.isEmpty()) {
        PathPrim& lastPrim = out.prims.last();
        bool merged = false;
        if (lastPrim.p1 == lastIndex) {
            lastPrim.p1 = 0;
            // Vertex 0 takes over the incoming handle, or the last curve would change shape when
            // its end moves there.
            out.verts[0].SetC1(out.verts[lastIndex].C1());
            merged = true;
        } else if (lastPrim.p0 == lastIndex && lastPrim.p1 == 0 && out.prims.size() >= 2) {
            // Here the last prim merely joins the copy to vertex 0, so it has no length. The prim
            // before it is led straight to vertex 0 and this one is dropped.
            out.verts[0].SetC1(out.verts[lastIndex].C1());
            out.prims[out.prims.size() - 2].p1 = 0;
            out.prims.removeLast();
            merged = true;
        }
        if (merged) {
            // References to the copy must be gone before it is removed, or they would point past
            // the end of the list.
            for (PathPrim& p : out.prims) {
                if (p.p0 == lastIndex)
                    p.p0 = 0;
                if (p.p1 == lastIndex)
                    p.p1 = 0;
            }
            out.verts.removeLast();
        }
    }
    verts.Replace(out.verts);
    prims.Replace(out.prims);
    MarkGeometryDirty();
    return true;
}

// Returns true if either step changed the path: straightening single curves or merging runs of
// lines.
bool PathShape::LineFit(float tolerance)
{
    bool straightened = false;
    int lines = 0;
    {
        // The list is copied only once a curve is straightened: most
        // curves of an imported drawing stay as they are, and a copy for
        // each would be written and thrown away.
        const QVector<PathPrim>& items = prims.Items();
        QVector<PathPrim> list;
        for (int k = 0; k < items.size(); ++k) {
            const PathPrim& p = items[k];
            if (!p.IsBezier()) {
                ++lines;
                continue;
            }
            const PathVertex& a = verts[p.p0];
            const PathVertex& b = verts[p.p1];
            const Point2 p0 = transform.Map(a.Pos());
            const Point2 p3 = transform.Map(b.Pos());
            // A Bezier stays within the hull of its four points, so if both handles are within the
            // tolerance of the chord, the whole curve is too.
            if (DistancePointToSegment(transform.Map(a.C0()), p0, p3) <= tolerance
                && DistancePointToSegment(transform.Map(b.C1()), p0, p3) <= tolerance) {
                if (!straightened)
                    list = QVector<PathPrim>(items.constBegin(), items.constEnd());
                list[k].type = PathPrim::LineType;
                straightened = true;
                ++lines;
            }
        }
        if (straightened) {
            // Stored before the merge step, which reads the prim types from `prims`; a curve
            // straightened here can then merge with the lines beside it.
            prims.Replace(list);
            MarkGeometryDirty();
        }
    }
    const int n = prims.Size();
    // Only a run of two lines or more can merge: a path of curves with
    // at most one line among them stays as it is.
    if (n < 3 || lines < 2)
        return straightened;

    const bool closed = IsClosed();
    const int vertexCount = verts.Size();
    Rebuild out(*this);
    // Indexed by vertex, unlike in FitArcs: set for the start vertex of a copied prim and for the
    // vertices of a merged run except its end, which remains free to start the next prim.
    QVector<bool> consumed(vertexCount, false);
    auto line = [this](int i) { return !prims[i].IsBezier(); };
    auto pos = [this](int v) { return verts[v].Pos(); };
    auto copy = [&](int k) {
        consumed[prims[k].p0] = true;
        out.CopyPrim(prims[k]);
    };

    bool merged = false;
    bool firstRun = true;
    int i = 0;
    for (int guard = 0; guard <= n; ++guard) {
        int last = i;
        bool done = false;
        if (line(i)) {
            int first = i;
            QVector<Point2> pts{pos(prims[i].p0), pos(prims[i].p1)};
            int runEnd = prims[i].p1;
            for (int j = i + 1;; ++j) {
                if (j == n) {
                    if (!closed)
                        break;
                    j = 0;
                }
                if (j == i || !line(j) || prims[j].p0 != runEnd)
                    break;
                pts.append(pos(prims[j].p1));
                // A run may end on a node that an earlier run kept (the
                // corner where a closed outline began) but never runs on
                // through the inside of a merged run.
                const int endNode = prims[j].p1;
                // Consumed but not placed means the vertex was swallowed by a merged run and has
                // no new index. A consumed vertex that was placed is a kept corner and may end
                // this run.
                const bool blocked = consumed[endNode] && out.placed[endNode] < 0;
                if (blocked || MaxDeviationFromChord(pts) > tolerance) {
                    pts.removeLast();
                    break;
                }
                last = j;
                runEnd = prims[j].p1;
            }
            // No consumed test is needed going backwards, because nothing has been consumed before
            // the first run.
            if (firstRun && closed) {
                for (int k = (first + n - 1) % n; k != last && line(k) && prims[k].p1 == prims[first].p0;
                     k = (k + n - 1) % n) {
                    pts.prepend(pos(prims[k].p0));
                    if (MaxDeviationFromChord(pts) > tolerance) {
                        pts.removeFirst();
                        break;
                    }
                    first = k;
                }
            }
            if ((last - first + n) % n + 1 >= 2) {
                const int s = prims[first].p0;
                const int e = prims[last].p1;
                if (s == e) {
                    qDebug().noquote() << "LineFit: How did we get here?";
                    for (int k = first;; k = (k + 1) % n) {
                        copy(k);
                        if (k == last)
                            break;
                    }
                } else {
                    // Steps through vertex indices, not prims, and so relies on a run's vertices
                    // being numbered in order, wrapping to 0. With 8 vertices, s = 6 and e = 1
                    // mark 6, 7 and 0.
                    for (int v = s; v != e; v = (v + 1) % vertexCount)
                        consumed[v] = true;
                    const int a = out.Place(s);
                    const int b = out.Place(e);
                    out.prims.append(PathPrim{PathPrim::LineType, a, b});
                    merged = true;
                }
                done = true;
            }
        }
        if (!done) {
            last = i;
            copy(i);
        }
        firstRun = false;
        i = (last + 1) % n;
        // The walk is complete once the next prim starts at a vertex that has been dealt with.
        if (consumed[prims[i].p0])
            break;
    }
    // Without a merge the rebuilt lists are discarded; straightened curves were stored earlier.
    if (merged) {
        verts.Replace(out.verts);
        prims.Replace(out.prims);
        MarkGeometryDirty();
    }
    return straightened || merged;
}
