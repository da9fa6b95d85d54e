/*
 * Cleans a path in three stages: short prims are cut out and a neighbour is stretched over the
 * gap, the path is compacted, and then straight runs are merged pass by pass until a pass finds
 * nothing. IsSimplified applies the same two tests without changing the path, so a change to
 * either test affects both functions alike.
 */
#include "document/simplifypath.h"

#include <QDebug>

#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"

namespace {

// Whether the node between prims a and b lies on the straight line between
// their outer nodes, so that the two merge into one.
bool MergesWithNext(const PathShape& path, const PathPrim& a, const PathPrim& b)
{
    if (a.p1 != b.p0 || a.p1 == path.startVertex)
        return false;
    const QVector<PathVertex>& verts = path.verts.Items();
    float t = 0.0f;
    const float d = ProjectPointToLine(verts[a.p1].Pos(), verts[a.p0].Pos(), verts[b.p1].Pos(), t);
    // The range of t keeps nodes that lie on the line but outside the two outer nodes. With outer
    // nodes at x = 0 and x = 10, a node at x = 12 has distance 0 but t = 1.2, so a path that
    // doubles back keeps its turning point.
    return d < 0.001f && t >= 0.0f && t <= 1.0f;
}

bool IsShort(const PathShape& path, const PathPrim& p, float minimumLength)
{
    // Measures the straight distance between the end nodes, not the length along a curve. The
    // negated comparison also counts a length equal to the minimum as short, so a minimum of 0
    // still removes prims of zero length.
    return !((path.verts[p.p1].Pos() - path.verts[p.p0].Pos()).Length() > minimumLength);
}

} // namespace

bool IsSimplified(const PathShape& path, float minimumLength)
{
    const int n = path.prims.Size();
    // Starts at 1 to match the removal loop in SimplifyPath; the two have to change together.
    for (int i = 1; i < n; ++i)
        if (IsShort(path, path.prims[i], minimumLength))
            return false;
    if (!path.IsCompact())
        return false;
    for (int i = 0; i + 1 < n; ++i)
        if (MergesWithNext(path, path.prims[i], path.prims[i + 1]))
            return false;
    return true;
}

bool SimplifyPath(PathShape& path, float minimumLength)
{
    bool removedShort = false;
    {
        QVector<PathPrim> prims = path.prims.Items();
        QVector<bool> drop(prims.size(), false);
        // Going backwards lets a prim be measured again after it has taken over the end of a
        // dropped one. With a minimum of 1 and nodes at x = 0, 5, 5.6 and 6.2, prim 2 is dropped,
        // prim 1 then runs from 5 to 6.2, and its length of 1.2 keeps it.
        for (int i = prims.size() - 1; i >= 1; --i) {
            // Read through at(): the copy shares the path's list and is
            // copied only once something changes.
            const PathPrim p = prims.at(i);
            if (!IsShort(path, p, minimumLength))
                continue;
            // The previous prim takes over the end node if the two are chained; otherwise the next
            // one takes over the start node. With neither chained, the prim goes and no neighbour
            // changes.
            if (prims.at(i - 1).p1 == p.p0)
                prims[i - 1].p1 = p.p1;
            else if (i + 1 < prims.size() && prims.at(i + 1).p0 == p.p1)
                prims[i + 1].p0 = p.p0;
            drop[i] = true;
            removedShort = true;
        }
        if (removedShort) {
            QVector<PathPrim> kept;
            kept.reserve(prims.size());
            for (int i = 0; i < prims.size(); ++i)
                if (!drop[i])
                    kept.append(prims[i]);
            path.prims.Replace(kept);
        }
    }

    const int vertexCount = path.verts.Size();
    path.Compact();
    const bool compacted = path.verts.Size() != vertexCount;

    int merges = 0;
    // Each pass merges separate pairs only. For four prims on one line, the first pass merges 2
    // with 3 and 0 with 1, the second merges the two results, and the third finds nothing and ends
    // the loop.
    for (bool again = true; again;) {
        again = false;
        QVector<PathPrim> prims = path.prims.Items();
        QVector<bool> drop(prims.size(), false);
        for (int i = prims.size() - 2; i >= 0; --i) {
            const PathPrim a = prims.at(i);
            const PathPrim b = prims.at(i + 1);
            if (!drop[i + 1] && MergesWithNext(path, a, b)) {
                prims[i].p1 = b.p1;
                drop[i + 1] = true;
                ++merges;
                again = true;
                --i; // the pair below waits for the next pass
            }
        }
        if (again) {
            QVector<PathPrim> kept;
            for (int i = 0; i < prims.size(); ++i)
                if (!drop[i])
                    kept.append(prims[i]);
            path.prims.Replace(kept);
        }
    }
    if (merges > 0 && AppState::DebugLogging)
        qDebug().noquote() << "removed" << merges << "linear segs";
    return removedShort || merges > 0 || compacted;
}
