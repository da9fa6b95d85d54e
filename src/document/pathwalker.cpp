/*
 * Moves a cursor along an outline by distance and reports the position and direction there. A prim
 * index, a distance along that prim and a fraction of it form the state: the moving methods change
 * them, and the point and tangent queries read the index and the fraction. Lengths and positions
 * go through MappedPoints and so are in document coordinates, except in Advance, which measures
 * chords between the unmapped vertices. Distances along a prim therefore differ in unit between
 * the two ways of walking when the world matrix scales.
 */
#include "document/pathwalker.h"

#include <cmath>

#include "document/pathshape.h"
#include "foundation/bezier.h"
#include "foundation/curvemath.h"

namespace {

// In double, so long straight runs keep their length exactly.
float HypotDistance(const Point2& a, const Point2& b)
{
    return float(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
}

// Near the end of a curve whose incoming handle sits on its end point the
// derivative vanishes; the direction is then taken a little before the end.
float TangentParameter(const Point2 b[4], float f)
{
    // The 0.01 is compared with a squared length, so a handle within 0.1 of the end point counts
    // as sitting on it.
    if (f > 0.98f && (b[2] - b[3]).LengthSquared() < 0.01f)
        return 0.98f;
    return f;
}

} // namespace

PathWalker::PathWalker(Shape* shape)
{
    // Without a shape or path, PrimCount gives 0, which keeps the other methods from reading
    // through the null path.
    if (!shape)
        return;
    path = shape->GetPath();
    if (path)
        matrix = shape->GetWorldMatrix();
}

int PathWalker::PrimCount() const
{
    return path ? path->prims.Size() : 0;
}

int PathWalker::MappedPoints(int prim, Point2 out[4]) const
{
    if (prim < 0 || prim >= PrimCount())
        return 0;
    const PathPrim& p = path->prims[prim];
    const PathVertex& a = path->verts[p.p0];
    const PathVertex& b = path->verts[p.p1];
    if (p.type == PathPrim::LineType) {
        out[0] = matrix.Map(a.Pos());
        out[1] = matrix.Map(b.Pos());
        return 2;
    }
    if (p.type == PathPrim::BezierType) {
        out[0] = matrix.Map(a.Pos());
        out[1] = matrix.Map(a.C0());
        out[2] = matrix.Map(b.C1());
        out[3] = matrix.Map(b.Pos());
        return 4;
    }
    return 0;
}

bool PathWalker::IsGap(int from, int to) const
{
    const PathPrim& a = path->prims[from];
    const PathPrim& b = path->prims[to];
    // Prims that share a vertex are joined, and so are two separate vertices at exactly the same
    // position. Both indices must be in range.
    if (b.p0 == a.p1)
        return false;
    return !path->verts[b.p0].SamePosition(path->verts[a.p1]);
}

bool PathWalker::Advance(float distance, bool allowNegative)
{
    if (distance < 0.0f && !allowNegative)
        return false;
    // Returns before jumped is cleared, so a move of zero keeps what the last move reported.
    if (distance == 0.0f)
        return true;
    jumped = false;
    bool result = true;
    float remaining = distance;
    const int count = PrimCount();
    while (remaining > 1e-9f && primIndex < count) {
        const PathPrim& p = path->prims[primIndex];
        const float d = HypotDistance(path->verts[p.p0].Pos(), path->verts[p.p1].Pos());
        // With a chord of 10, 8 already walked and 5 to go, 2 are used up here and the next prim
        // starts with 3 left. Landing exactly on the end also moves on to the next prim. The
        // strict comparison keeps the division below from meeting a zero length.
        if (alongPrim + remaining < d) {
            alongPrim += remaining;
            distanceWalked += remaining;
            fraction = alongPrim / d;
            break;
        }
        distanceWalked += d - alongPrim;
        remaining -= d - alongPrim;
        alongPrim = fraction = 0.0f;
        const int old = primIndex;
        if (++primIndex >= count) {
            primIndex = 0;
            result = false;
        }
        // One gap anywhere in the move is enough. The step from the last prim back to prim 0 is
        // checked too, and is a gap in an open outline.
        if (IsGap(old, primIndex))
            jumped = true;
    }
    return result;
}

bool PathWalker::AdvanceOnCurves(float distance, bool allowNegative)
{
    if (distance < 0.0f && !allowNegative)
        return false;
    const int count = PrimCount();
    Point2 b[4];
    if (distance == 0.0f) {
        // Step over prims of no length, so that the walker stands on one it
        // can move along.
        while (primIndex < count) {
            const int n = MappedPoints(primIndex, b);
            if (n == 0)
                return false;
            const Point2 end = b[n - 1];
            if (b[0] != end)
                return true;
            // A curve that ends where it starts still has length when a handle is pulled away from
            // its end.
            if (n == 4 && (b[1] - b[0]).Length() + (b[3] - b[2]).Length() > 0.0f)
                return true;
            ++primIndex;
            alongPrim = fraction = 0.0f;
        }
        // Nothing with length is left before the end; this counts as the end of the outline even
        // when wrap is set.
        primIndex = 0;
        return false;
    }
    float remaining = distance;
    // Prims passed without moving: a wrapping walk over an outline with
    // nothing of any length would otherwise never end.
    int idle = 0;
    while (remaining > 1e-9f && primIndex < count) {
        const int n = MappedPoints(primIndex, b);
        if (n == 0)
            return false;
        bool nextPrim = false;
        if (n == 2) {
            const float d = HypotDistance(b[0], b[1]);
            if (d > alongPrim + remaining) {
                alongPrim += remaining;
                distanceWalked += remaining;
                fraction = alongPrim / d;
                return true;
            }
            if (d - alongPrim > 0.0f)
                idle = 0;
            distanceWalked += d - alongPrim;
            remaining -= d - alongPrim;
            alongPrim = fraction = 0.0f;
            nextPrim = true;
        } else {
            // The curve's parameter is moved directly and the length covered comes back; alongPrim
            // plays no part on curves.
            const float moved = Bezier(b[0], b[1], b[2], b[3]).AdvanceByLength(fraction, remaining);
            if (moved > 0.0f)
                idle = 0;
            remaining -= moved;
            if (fraction >= 1.0f) {
                fraction = 0.0f;
                nextPrim = true;
            }
        }
        if (nextPrim) {
            // The count includes the leaving of a prim that was just walked on, hence more than
            // count: a full round without movement must follow before the walk gives up.
            if (++idle > count)
                return false;
            // Landing exactly on the end of a straight last prim leaves it too, so without wrap
            // such a walk returns false.
            if (++primIndex >= count) {
                primIndex = 0;
                if (!wrap)
                    return false;
            }
        }
    }
    return true;
}

bool PathWalker::NextPrim()
{
    const int count = PrimCount();
    if (count == 0)
        return false;
    distanceWalked += PrimLength() - alongPrim;
    alongPrim = fraction = 0.0f;
    const int old = primIndex;
    bool result = true;
    if (++primIndex >= count) {
        primIndex = 0;
        result = false;
    }
    // The index is public and may have been set out of range; IsGap would then read past the prim
    // list.
    if (old >= 0 && old < count && IsGap(old, primIndex))
        jumped = true;
    return result;
}

float PathWalker::PrimLength() const
{
    Point2 b[4];
    const int n = MappedPoints(primIndex, b);
    if (n == 2)
        return HypotDistance(b[0], b[1]);
    if (n == 4)
        return Bezier(b[0], b[1], b[2], b[3]).Length();
    return 0.0f;
}

void PathWalker::PointAndTangentOn(int prim, float f, Point2& point, Point2* tangent) const
{
    Point2 b[4];
    const int n = MappedPoints(prim, b);
    if (n == 2) {
        point = Point2::Lerp(b[0], b[1], f);
        if (tangent)
            *tangent = b[1] - b[0];
    } else if (n == 4) {
        point = BezierPointAt(b[0], b[1], b[2], b[3], f);
        // Only the direction uses the parameter moved back from the end; the point above stays
        // exactly at f.
        if (tangent)
            *tangent = BezierTangentAt(b[0], b[1], b[2], b[3], TangentParameter(b, f));
    }
}

void PathWalker::GetPoint(Point2& out) const
{
    PointAndTangentOn(primIndex, fraction, out, nullptr);
}

void PathWalker::GetPointAndTangent(Point2& point, Point2& tangent) const
{
    PointAndTangentOn(primIndex, fraction, point, &tangent);
}

void PathWalker::GetEndPointAndTangent(Point2& point, Point2& tangent) const
{
    // Without prims the index is -1, which MappedPoints refuses, so both outputs keep their
    // values.
    PointAndTangentOn(PrimCount() - 1, 1.0f, point, &tangent);
}
