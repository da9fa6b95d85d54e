/*
 * Places evenly spaced points along an outline, and turns the tabs of a line outline into cut,
 * skipped and pulsed pieces. The point walk stands alone. The tab work takes two steps:
 * TabGapLengths matches tabs to prims and returns signed lengths between them, then
 * TabPieceSequence turns that list into pieces in path order. Both steps need the same tab width,
 * and negative lengths carry the overlaps across, so they must not be clamped in between.
 */
#include "document/tabpoints.h"

#include <algorithm>
#include <cmath>

#include "document/pathshape.h"
#include "document/pathwalker.h"
#include "foundation/curvemath.h"

QVector<Point2> PointsAlongPath(Shape* path, float spacing, float startOffset, const Matrix2x3& m)
{
    QVector<Point2> points;
    PathWalker walker(path);
    if (!walker.path || walker.path->prims.Size() == 0)
        return points;
    Point2 point;
    walker.GetPoint(point);
    if (startOffset == 0.0f)
        points.append(point);
    // With no positive step the walk could not move on; a start point added above is still
    // returned. The negated tests stop a NaN here too.
    if (!(spacing > 0.0f) && !(startOffset > 0.0f))
        return points;
    // The walker measures as the outline's length does, so a point that
    // falls on the very end (within rounding) is kept rather than lost when
    // the walk runs out there.
    const Matrix2x3 world = path->GetWorldMatrix();
    const double total = walker.path->GetLength(&world);
    constexpr double slack = 1e-4;
    // The offset replaces the first step only: offset 3 and spacing 10 on a length of 25 give 3,
    // 13 and 23.
    float step = startOffset > 0.0f ? startOffset : spacing;
    double at = step;
    while (points.size() < MaxPointsAlongPath && at <= total + slack) {
        if (!walker.AdvanceOnCurves(step)) {
            Point2 tangent;
            walker.GetEndPointAndTangent(point, tangent);
            points.append(point);
            break;
        }
        walker.GetPoint(point);
        points.append(point);
        if (!(spacing > 0.0f))
            break;
        step = spacing;
        at += spacing;
    }
    for (Point2& p : points)
        p = m.Map(p);
    return points;
}

QVector<float> TabGapLengths(Shape* shape, float w)
{
    PathShape* path = shape->GetPath();
    if (!path)
        return {};
    const Matrix2x3 world = shape->GetWorldMatrix();
    const int n = path->prims.Size();
    QVector<Point2> a(n), b(n);
    for (int i = 0; i < n; ++i) {
        a[i] = world.Map(path->verts[path->prims[i].p0].Pos());
        b[i] = world.Map(path->verts[path->prims[i].p1].Pos());
    }
    // Near prims by their bounding boxes grown by the search radius; the
    // chosen one is the closest within the tab width.
    const float radius = PathShape::CurveTolerance() * 0.5f + w * 0.5f;
    // At least `w`, so the box test cannot drop a tab lying beside the prim within the tab width.
    const float reach = std::max(radius, w);
    QVector<QVector<float>> onPrim(n);
    for (const Point2& local : shape->GetTabs(false, false)) {
        const Point2 p = world.Map(local);
        int best = -1;
        float bestDistance = 0.0f;
        float bestT = 0.0f;
        for (int i = 0; i < n; ++i) {
            if (p.x < std::min(a[i].x, b[i].x) - reach || p.x > std::max(a[i].x, b[i].x) + reach
                || p.y < std::min(a[i].y, b[i].y) - reach || p.y > std::max(a[i].y, b[i].y) + reach)
                continue;
            float t = 0.0f;
            const float d = ProjectPointToLine(p, a[i], b[i], t);
            // The strict comparison keeps the earlier prim on a tie, so a tab on a shared corner
            // is counted once.
            if (d <= w && t >= -0.05f && t <= 1.05f && (best < 0 || d < bestDistance)) {
                best = i;
                bestDistance = d;
                bestT = t;
            }
        }
        if (best >= 0)
            onPrim[best].append(bestT);
    }
    QVector<float> lengths;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float e = (b[i] - a[i]).Length();
        QVector<float>& ts = onPrim[i];
        if (ts.isEmpty()) {
            sum += e;
            continue;
        }
        std::sort(ts.begin(), ts.end());
        float previousEnd = 0.0f;
        for (float t : ts) {
            // For a first prim 100 long, `w` 10 and tabs at 0.3 and 0.7, the entries are 25 and
            // 30, and 25 is carried on to the next prim. Tabs at 0.3 and 0.35 overlap, and the
            // second entry is 35 - 35 - 5 = -5.
            lengths.append(sum + t * e - previousEnd - w * 0.5f);
            sum = 0.0f;
            previousEnd = t * e + w * 0.5f;
        }
        sum = (1.0f - ts.last()) * e - w * 0.5f;
    }
    lengths.append(sum);
    return lengths;
}

namespace {

void AppendTab(QVector<TabPiece>& out, float g, float cutPower, float pulseWidth)
{
    const bool pulses = cutPower > 0.0f && pulseWidth > 0.0f;
    if (!pulses) {
        if (g > 0.0f)
            out.append({TabPiece::Skipped, g});
        return;
    }
    constexpr float slack = 1e-6f;
    float remaining = g;
    qint32 kind = TabPiece::Skipped;
    while (remaining > slack) {
        const float piece = kind == TabPiece::Skipped ? pulseWidth - cutPower * pulseWidth
                                                      : cutPower * pulseWidth;
        // A piece that is not positive would never use up the remainder, so it takes all of it.
        // With power 0.25 and pulse width 4, a tab of 10 becomes skip 3, cut 1, skip 3, cut 1,
        // skip 2.
        if (remaining <= piece + slack || !(piece > 0.0f)) {
            out.append({kind, remaining});
            return;
        }
        out.append({kind, piece});
        remaining -= piece;
        kind = kind == TabPiece::Skipped ? TabPiece::TabCut : TabPiece::Skipped;
    }
}

} // namespace

QVector<TabPiece> TabPieceSequence(QVector<float> lengths, float w, bool singleClosedLoop, float p, float c)
{
    QVector<TabPiece> out;
    // A single entry means that no tab was found.
    if (lengths.size() < 2)
        return out;
    float firstTab = -1.0f; // width of a tab the sequence opens with
    float lastTab = -1.0f;  // width of a tab the sequence closes with
    if (lengths.first() < 0.0f) {
        if (singleClosedLoop)
            lengths.last() += lengths.first();
        firstTab = w + lengths.first();
        lengths.removeFirst();
    } else if (singleClosedLoop && lengths.last() < 0.0f) {
        // With `w` 10 and the last tab centred 2 before the end, the last entry is -3: the tab
        // reaches 3 past the seam, so the sequence opens with 3 of it and closes with 7.
        const float over = -lengths.last();
        lengths.removeLast();
        lengths.first() -= over;
        firstTab = over;
        // The last tab still covers the path up to its end.
        lastTab = w - over;
    }
    if (firstTab >= 0.0f)
        AppendTab(out, firstTab, p, c);
    for (int i = 0; i < lengths.size(); ++i) {
        const float len = lengths[i];
        if (len > 0.0f)
            out.append({TabPiece::Cut, len});
        // An overlap of -5 with `w` 10 leaves only 5 of the next tab to add.
        if (i + 1 < lengths.size())
            AppendTab(out, len < 0.0f ? w + len : w, p, c);
    }
    if (lastTab > 0.0f)
        AppendTab(out, lastTab, p, c);
    return out;
}
