/*
 * Compares the prims of each path with those of nearby shapes, and either lists the covered ones
 * or takes them out of the paths. Both passes put `inputs` into a grid by bounds, take a shape's
 * neighbours in list order and test pairs of prims, first by their ends and then by projecting
 * one's ends onto the other. FindOverlaps maps points through the world matrices and edits no
 * path; RemoveOverlaps compares stored positions, so its paths must already share one coordinate
 * system, and it edits while it walks. Place in the list decides between equal prims: the listing
 * names the earlier shape's, the removal deletes the later shape's.
 */
#include "geometry/overlapfinder.h"

#include <QHash>
#include <QProgressDialog>
#include <QSet>
#include <algorithm>

#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/curvemath.h"
#include "geometry/shapegrid.h"

namespace {

// A shape entered twice keeps its first place, and null entries get none.
QHash<Shape*, int> FirstPositions(const QVector<Shape*>& inputs)
{
    QHash<Shape*, int> map;
    for (int i = 0; i < inputs.size(); ++i)
        if (inputs[i] && !map.contains(inputs[i]))
            map.insert(inputs[i], i);
    return map;
}

// Takes the squared tolerance, which saves a root per pair. The comparison is strict, so at
// tolerance 0 even identical points do not match.
bool Near(const Point2& a, const Point2& b, float tol2)
{
    return (a - b).LengthSquared() < tol2;
}

// Candidates of a query in input order, so that edits do not depend on hashing.
QVector<Shape*> Candidates(const ShapeGrid& grid, Shape* s, float tolerance, const QHash<Shape*, int>& pos)
{
    Rect2 r = s->GetBounds();
    // Widened so that a shape lying within the tolerance is met even when the two bounds do not
    // touch. The result can hold the shape itself, which the callers skip.
    r.Inflate(tolerance);
    QSet<Shape*> found;
    grid.QueryOverlapping(r, found);
    QVector<Shape*> list(found.begin(), found.end());
    std::sort(list.begin(), list.end(),
              [&pos](Shape* a, Shape* b) { return pos.value(a, -1) < pos.value(b, -1); });
    return list;
}

// Maps the shape's place onto the caller's part of the bar: from 20 to 60, shape 5 of 10 gives 20
// + 5 * 40 / 10 = 40. The count check keeps the division from meeting zero.
void SetProgress(QProgressDialog* progress, int from, int to, int s, int count)
{
    if (progress && count > 0)
        progress->setValue(from + s * (to - from) / count);
}

} // namespace

void OverlapFinder::FindOverlaps(float tolerance, QProgressDialog* progress, int from, int to)
{
    overlaps.clear();
    ShapeGrid grid;
    grid.Build(inputs, ShapeGrid::Bounds);
    const QHash<Shape*, int> positions = FirstPositions(inputs);
    const float tol2 = tolerance * tolerance;

    for (int s = 0; s < inputs.size(); ++s) {
        Shape* shapeS = inputs[s];
        PathShape* outS = shapeS ? shapeS->GetPath() : nullptr;
        if (!outS) {
            SetProgress(progress, from, to, s, inputs.size());
            continue;
        }
        // Shapes may carry different transforms, so ends and handles are compared only after
        // mapping.
        const Matrix2x3 ws = shapeS->GetWorldMatrix();
        const QVector<Shape*> candidates = Candidates(grid, shapeS, tolerance, positions);
        // Filled in rising order of k, the order RemovePrims needs for its indices.
        QVector<int> found;
        for (int k = 0; k < outS->prims.Size(); ++k) {
            const PathPrim& P = outS->prims[k];
            const PathVertex& pv0 = outS->verts[P.p0];
            const PathVertex& pv1 = outS->verts[P.p1];
            const Point2 P0 = ws.Map(pv0.Pos());
            const Point2 P1 = ws.Map(pv1.Pos());
            bool overlapped = false;
            for (Shape* c : candidates) {
                if (overlapped)
                    break;
                if (c == shapeS)
                    continue;
                PathShape* outC = c->GetPath();
                if (!outC)
                    continue;
                const int posC = positions.value(c, -1);
                const Matrix2x3 wc = c->GetWorldMatrix();
                for (int l = 0; l < outC->prims.Size() && !overlapped; ++l) {
                    const PathPrim& Q = outC->prims[l];
                    const PathVertex& qv0 = outC->verts[Q.p0];
                    const PathVertex& qv1 = outC->verts[Q.p1];
                    const Point2 Q0 = wc.Map(qv0.Pos());
                    const Point2 Q1 = wc.Map(qv1.Pos());
                    const bool same = Near(P0, Q0, tol2) && Near(P1, Q1, tol2);
                    // Direction does not matter to a match, but it decides below which handles are
                    // paired.
                    const bool opposite = !same && Near(P0, Q1, tol2) && Near(P1, Q0, tol2);
                    if (same || opposite) {
                        // Of an equal pair only the earlier shape's prim goes on. The later one
                        // must skip the line test below too: its ends project to 0 and 1 on its
                        // twin, so it would be listed as well and both would be lost.
                        if (P.type != Q.type || s >= posC)
                            continue;
                        if (P.IsBezier()) {
                            const Point2 pc0 = ws.Map(pv0.C0());
                            const Point2 pc1 = ws.Map(pv1.C1());
                            // Run the other way, a curve has its ends and its handles swapped, so
                            // they are compared crosswise.
                            const bool handles = same
                                ? Near(pc0, wc.Map(qv0.C0()), tol2) && Near(pc1, wc.Map(qv1.C1()), tol2)
                                : Near(pc0, wc.Map(qv1.C1()), tol2) && Near(pc1, wc.Map(qv0.C0()), tol2);
                            if (!handles)
                                continue;
                        }
                        overlapped = true;
                        break;
                    }
                    // A line lying along another line (a curve's chord is not its path).
                    if (P.IsBezier() || Q.IsBezier())
                        continue;
                    float t0 = 0.0f;
                    float t1 = 0.0f;
                    // Both ends must fall within Q, whichever shape comes first. With Q from 0 to
                    // 10, a P from 2 to 5 gives 0.2 and 0.5 and is listed; one from 8 to 12 gives
                    // 0.8 and 1.2 and is not.
                    if (ProjectPointToLine(P0, Q0, Q1, t0) < tolerance && ProjectPointToLine(P1, Q0, Q1, t1) < tolerance
                        && t0 >= 0.0f && t0 <= 1.0f && t1 >= 0.0f && t1 <= 1.0f)
                        overlapped = true;
                }
            }
            if (overlapped)
                found.append(k);
        }
        if (!found.isEmpty())
            overlaps.append(ShapePrims(shapeS, found));
        SetProgress(progress, from, to, s, inputs.size());
    }
}

void OverlapFinder::Find(QVector<ShapePrims>& output, float tolerance, QProgressDialog* progress, int from, int to)
{
    FindOverlaps(tolerance, progress, from, to);
    output = overlaps;
}

void OverlapFinder::RemoveOverlaps(float tolerance, QProgressDialog* progress, int from, int to)
{
    ShapeGrid grid;
    // Built once for the whole pass: the edits below only remove prims or shorten them, so a shape
    // does not grow out of the bounds it was entered with.
    grid.Build(inputs, ShapeGrid::Bounds);
    const QHash<Shape*, int> positions = FirstPositions(inputs);
    const float tol2 = tolerance * tolerance;

    for (int s = 0; s < inputs.size(); ++s) {
        Shape* shapeS = inputs[s];
        PathShape* outS = shapeS ? shapeS->GetPath() : nullptr;
        if (!outS) {
            SetProgress(progress, from, to, s, inputs.size());
            continue;
        }
        const QVector<Shape*> candidates = Candidates(grid, shapeS, tolerance, positions);
        int k = 0;
        while (k < outS->prims.Size()) {
            const Point2 P0 = outS->verts[outS->prims[k].p0].Pos();
            const Point2 P1 = outS->verts[outS->prims[k].p1].Pos();
            bool restart = false;
            for (Shape* c : candidates) {
                // Each pair is handled once, from its earlier shape.
                if (c == shapeS || positions.value(c, -1) <= s)
                    continue;
                PathShape* outC = c->GetPath();
                if (!outC)
                    continue;
                QVector<int> remove;
                for (int l = 0; l < outC->prims.Size(); ++l) {
                    // A copy, because moveEnd edits the list it comes from while still reading the
                    // old vertex numbers.
                    const PathPrim Q = outC->prims[l];
                    const Point2 Q0 = outC->verts[Q.p0].Pos();
                    const Point2 Q1 = outC->verts[Q.p1].Pos();
                    if ((Near(P0, Q0, tol2) && Near(P1, Q1, tol2)) || (Near(P0, Q1, tol2) && Near(P1, Q0, tol2))) {
                        remove.append(l);
                        break;
                    }
                    float t0 = 0.0f;
                    float t1 = 0.0f;
                    if (!(ProjectPointToLine(P0, Q0, Q1, t0) < tolerance && ProjectPointToLine(P1, Q0, Q1, t1) < tolerance))
                        continue;
                    const bool in0 = t0 >= 0.0f && t0 <= 1.0f;
                    const bool in1 = t1 >= 0.0f && t1 <= 1.0f;
                    // Tested before the reverse case, so when both hold (0 and 1 exactly) the
                    // later shape loses its prim. With Q from 0 to 10, a P from -2 to 12 gives
                    // -0.2 and 1.2.
                    if ((t0 <= 0.0f && t1 >= 1.0f) || (t0 >= 1.0f && t1 <= 0.0f)) {
                        remove.append(l); // P covers Q
                        continue;
                    }
                    // The prims gathered so far are removed here, since the restart skips the
                    // removal after the loop.
                    if (in0 && in1) {
                        // Q covers P: P goes from S, and S is walked again.
                        RemovePrims(c, remove);
                        remove.clear();
                        RemovePrims(shapeS, QVector<int>{k});
                        // Removing a prim can rotate the order of S, so k no longer marks how far
                        // the walk has come. Each restart costs S one prim, so the walk ends.
                        restart = true;
                        break;
                    }
                    if (!remove.isEmpty())
                        break; // partial overlap: the prims taken so far go below
                    // Cut the covered end off Q.
                    auto moveEnd = [&](bool start, float t) {
                        // Lines that only touch end to end keep their shared vertex.
                        if (start ? !(t > 0.0f) : !(t < 1.0f))
                            return;
                        // The cut end gets a vertex of its own; moving the old one would drag
                        // along a neighbouring prim that shares it.
                        PathVertex v = outC->verts[start ? Q.p0 : Q.p1];
                        v.SetPos(Point2::Lerp(Q0, Q1, t));
                        const int index = outC->AddVertex(v);
                        PathPrim& edited = outC->prims.Edit(l);
                        (start ? edited.p0 : edited.p1) = index;
                        outC->SetCacheBits(Shape::ContentChangeBits);
                        outC->MarkChanged();
                    };
                    // With Q from 0 to 10, a P from -3 to 4 gives -0.3 and 0.4, so Q's start moves
                    // to 4; a P from 7 to 12 gives 0.7 and 1.2, so its end moves to 7. When both
                    // ends of P lie beyond the same end of Q, no branch applies and Q stays whole.
                    if (t0 < 0.0f && in1)
                        moveEnd(true, t1);
                    else if (t1 < 0.0f && in0)
                        moveEnd(true, t0);
                    else if (in0 && t1 > 1.0f)
                        moveEnd(false, t0);
                    else if (in1 && t0 > 1.0f)
                        moveEnd(false, t1);
                }
                if (restart)
                    break;
                RemovePrims(c, remove);
            }
            k = restart ? 0 : k + 1;
        }
        SetProgress(progress, from, to, s, inputs.size());
    }
}

void OverlapFinder::RemovePrims(Shape* shape, const QVector<int>& indices)
{
    if (!shape || shape->GetType() != ShapeType::Path || indices.isEmpty())
        return;
    PathShape* path = static_cast<PathShape*>(shape);
    QVector<PathPrim>& prims = path->prims.Edit();
    int rotateTo = -1;
    // From the back, so that a removal does not shift the indices still to come. `rotateTo`
    // follows the prim after the highest gap, moving down one for each lower removal: taking 2 and
    // 3 out of six leaves 0, 1, 4, 5 and `rotateTo` at 2, the old prim 4.
    for (int n = indices.size() - 1; n >= 0; --n) {
        const int index = indices[n];
        if (index < 0 || index >= prims.size())
            continue;
        prims.remove(index);
        if (rotateTo < 0)
            rotateTo = index;
        else
            --rotateTo;
    }
    // At 0, or at the new size, the gap lies at the list's start or end, and the chain already
    // begins after it.
    if (rotateTo > 0 && rotateTo < path->prims.Size())
        path->RotatePrims(rotateTo);
    path->Compact();
    path->SetCacheBits(Shape::ContentChangeBits);
    path->MarkChanged();
    path->NotifyParents();
}
