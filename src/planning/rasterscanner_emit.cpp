/*
 * Turns the crossing rows of a raster scan into path vertices and line prims, either as burned
 * segments (EmitLines, with EmitRampSegment for softened edges) or as single dots (EmitDots). The
 * emitters read crossings and linePositions, which must already be filled for lineCount lines, and
 * append to the path they are given. Positions stay in the scan frame until ScanLineMapper carries
 * them through inverseMatrix into the document. On bidirectional scans the direction flips with
 * the number of lines emitted so far, not with the line number, so blank lines do not disturb the
 * alternation.
 */
#include <QProgressDialog>
#include <QSet>
#include <algorithm>
#include <utility>
#include <vector>
#include <cmath>

#include "document/pathshape.h"
#include "foundation/curvemath.h"
#include "geometry/spatialquery.h"
#include "planning/rasterscanner.h"
#include "planning/rasterscanner_output.h"

namespace {

// Lead-in, lead-out and corner points: one vertex at full value and a prim
// that starts and ends on it.
void AddPoint(PathShape* path, const Point2& p, bool lineStart)
{
    const int v = path->AddVertex(ScanVertex(p, 1.0f, lineStart));
    path->AddPrim(PathPrim::LineType, v, v);
}

// One burned stretch in scan-frame x, after shift and dot correction. from is below to whatever
// the travel direction; reversal is applied only on output.
struct Segment {
    float from = 0.0f;
    float to = 0.0f;
    float value = 1.0f;
};

} // namespace

PathVertex ScanVertex(const Point2& p, float value, bool lineStart)
{
    return PathVertex{p.x, p.y, value, 0.0f, value, 0.0f, quint8(lineStart ? 1 : 0)};
}

// The matrix is kept by reference, so it must outlive the mapper; the emitters pass the scanner's
// own member and build one mapper per line.
ScanLineMapper::ScanLineMapper(const Matrix2x3& inverse, float lineY, bool horizontal, bool vertical)
    : inverse(inverse), y(lineY), horizontal(horizontal), vertical(vertical)
{
    const Point2 p = inverse.Map(Point2(0.0f, lineY));
    // With neither flag set this holds p.x, but operator() then never reads it.
    fixed = horizontal ? p.y : p.x;
}

Point2 ScanLineMapper::operator()(float x) const
{
    Point2 p = inverse.Map(Point2(x, y));
    if (horizontal)
        p.y = fixed;
    else if (vertical)
        p.x = fixed;
    return p;
}

void RasterScanner::EmitLines(PathShape* path, float yOffset, bool bidirectional, bool ramp, float rampLength,
                              SpatialQuery* query)
{
    if (!path)
        return;
    int emitted = 0;
    std::vector<Segment> segments;
    for (int line = 0; line < lineCount; ++line) {
        if (line % 128 == 127)
            MoveProgress(line, lineCount);
        const std::vector<ScanCrossing>& row = crossings[size_t(line)];
        if (row.size() < 2)
            continue;
        const bool reversed = bidirectional && emitted % 2 == 1;
        // The line shift changes sign with the direction: with lineShift 0.1, forward lines move
        // by +0.1 and reversed ones by -0.1. A one-way scan is moved by startAdjust alone.
        const float s = bidirectional ? (reversed ? -lineShift : lineShift) : 0.0f;
        const float shift = startAdjust + s;
        // An odd trailing crossing is ignored: 5 crossings give 2 pairs, and lastX below also
        // comes from the last full pair.
        const size_t pairs = row.size() / 2;
        segments.clear();
        for (size_t k = 0; k < pairs; ++k) {
            // Half the dot width comes off each end: a pair at 2.0 and 5.0 with dotWidthHalf 0.1
            // and no shift burns from 2.1 to 4.9. Pairs no wider than the dot vanish.
            const Segment g{row[2 * k].x + shift + dotWidthHalf, row[2 * k + 1].x + shift - dotWidthHalf,
                            row[2 * k].value};
            if (g.from < g.to)
                segments.push_back(g);
        }
        // A line whose segments all vanished is not burned, so it gets no
        // overscan points and does not count for the alternation.
        if (segments.empty())
            continue;
        ++emitted;

        const ScanLineMapper map(inverseMatrix, linePositions[size_t(line)] + yOffset, horizontal, vertical);
        // Overscan is measured from the outer crossings before dot correction, so the lead points
        // do not depend on which segments vanished.
        const float firstX = row.front().x + shift;
        const float lastX = row[2 * pairs - 1].x + shift;
        // The start flag goes to the lead-in point when there is overscan, otherwise to the first
        // vertex of the first plain segment. Ramp segments do not carry it.
        bool flagNext = !ramp;
        if (overscan > 0.0f) {
            const Point2 leadIn = map(reversed ? lastX + overscan : firstX - overscan);
            // The corner has the new x at the old y, so the change of line runs along the old line
            // first and then straight across. An empty path has nothing to join.
            if (squareLineChanges && horizontal && !path->verts.IsEmpty())
                AddPoint(path, Point2(leadIn.x, path->verts.Last().y), false);
            AddPoint(path, leadIn, true);
            flagNext = false;
        }
        // The direction-dependent shift as a document vector. EmitRampSegment takes it off its
        // sample points again, so edge distances are measured without it; startAdjust is not part
        // of it.
        const Point2 documentShift = inverseMatrix.MapVector(Point2(s, 0.0f));
        for (size_t i = 0; i < segments.size(); ++i) {
            // Reversed lines walk the segments from the last one and swap the ends of each, so the
            // path runs steadily the other way.
            const Segment& g = reversed ? segments[segments.size() - 1 - i] : segments[i];
            const Point2 from = map(reversed ? g.to : g.from);
            const Point2 to = map(reversed ? g.from : g.to);
            if (ramp) {
                EmitRampSegment(from, to, documentShift, g.value, rampLength, query, path);
                continue;
            }
            const int a = path->AddVertex(ScanVertex(from, g.value, flagNext));
            const int b = path->AddVertex(ScanVertex(to, g.value, false));
            path->AddPrim(PathPrim::LineType, a, b);
            flagNext = false;
        }
        if (overscan > 0.0f)
            AddPoint(path, map(reversed ? firstX - overscan : lastX + overscan), false);
    }
}

void RasterScanner::EmitRampSegment(const Point2& from, const Point2& to, const Point2& shiftOffset, float value,
                                    float rampLength, SpatialQuery* query, PathShape* path)
{
    const Point2 along = to - from;
    // Samples are at most about one interval long: a length of 1.0 at interval 0.3 gives 4. A
    // zero-length segment still gets one.
    const int n = std::max(1, int(std::ceil(double(along.Length()) / interval)));
    // Neighbouring samples mostly read the same block of cells: the edges
    // found there are kept until the block changes.
    QSet<ShapeElement> found;
    std::vector<std::pair<Point2, Point2>> near;
    SpatialQuery::CellWindow window;
    bool haveWindow = false;
    // Distance to the nearest outline edge, as a fraction of the ramp length.
    auto factorAt = [&](int k) {
        // Samples sit in the middle of their step: with n = 4 at 1/8, 3/8, 5/8 and 7/8 of the
        // segment.
        const Point2 p = from + along * (float(k + 0.5) / float(n)) - shiftOffset;
        // Starting from rampLength caps the factor at 1 where no edge is in reach. rampLength must
        // be above 0, since it divides below.
        float best = rampLength;
        if (!query)
            return 1.0f;
        const SpatialQuery::CellWindow w = query->NearCells(p, rampLength);
        if (!haveWindow || w != window) {
            window = w;
            haveWindow = true;
            query->FindNear(p, rampLength, found);
            near.clear();
            for (const ShapeElement& e : found) {
                const PathPrim& prim = e.path->prims[e.index];
                near.emplace_back(e.path->verts[prim.p0].Pos(), e.path->verts[prim.p1].Pos());
            }
        }
        for (const auto& [a, b] : near)
            best = std::min(best, DistancePointToSegment(p, a, b));
        return best / rampLength;
    };
    int runStart = 0;
    float runFactor = factorAt(0);
    for (int k = 1; k <= n; ++k) {
        // The extra step at k == n flushes the last run. Samples are compared with the factor that
        // opened the run, not with their neighbour, so a slow drift cannot build up unnoticed.
        const float factor = k < n ? factorAt(k) : 0.0f;
        if (k < n && std::abs(factor - runFactor) < 1e-4f)
            continue;
        const Point2 a = from + along * (float(runStart) / float(n));
        // The final run ends on the given point itself rather than on a recomputed one that could
        // differ by rounding.
        const Point2 b = k == n ? to : from + along * (float(k) / float(n));
        const int va = path->AddVertex(ScanVertex(a, value * runFactor, false));
        const int vb = path->AddVertex(ScanVertex(b, value * runFactor, false));
        path->AddPrim(PathPrim::LineType, va, vb);
        runStart = k;
        runFactor = factor;
    }
}

// Crossings are single dots here, not pairs, so one entry is enough for a line to count. Each
// becomes a prim that starts and ends on the same vertex, and neither shift, dot correction nor
// overscan is applied.
void RasterScanner::EmitDots(PathShape* path, float yOffset, bool bidirectional)
{
    if (!path)
        return;
    int emitted = 0;
    for (int line = 0; line < lineCount; ++line) {
        if (line % 128 == 127)
            MoveProgress(line, lineCount);
        const std::vector<ScanCrossing>& row = crossings[size_t(line)];
        if (row.empty())
            continue;
        const bool reversed = bidirectional && emitted % 2 == 1;
        ++emitted;
        const ScanLineMapper map(inverseMatrix, linePositions[size_t(line)] + yOffset, horizontal, vertical);
        for (size_t i = 0; i < row.size(); ++i) {
            const ScanCrossing& c = reversed ? row[row.size() - 1 - i] : row[i];
            // i counts in travel order, so the flag lands on the first dot burned, which on a
            // reversed line is the last one of the row.
            const int v = path->AddVertex(ScanVertex(map(c.x), c.value, i == 0));
            path->AddPrim(PathPrim::LineType, v, v);
        }
    }
}
