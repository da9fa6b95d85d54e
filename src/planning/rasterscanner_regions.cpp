/*
 * Orders the crossing pairs of a raster scan by area instead of sweeping whole lines. EmitRegions
 * peels one region at a time off a working copy, puts it into crossings and hands it to EmitLines.
 * EmitSnake walks from one span to an overlapping one on another line, changing direction each
 * time, and searches for a near line when nothing overlaps. Both write to outputPath, creating it
 * when needed, and both use crossings as working storage, so afterwards the rows may no longer
 * hold the full scan.
 */
#include <QDebug>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <algorithm>
#include <cmath>

#include "document/pathshape.h"
#include "planning/rasterscanner.h"
#include "planning/rasterscanner_output.h"

namespace {

// Moves segment `index` (a crossing pair) of `from` into the sorted line
// vector `to`. Segments of one line never overlap, so sorting by x keeps
// the pairs together.
void TakeSegment(std::vector<ScanCrossing>& from, size_t index, std::vector<ScanCrossing>& to)
{
    // index counts pairs, so the two crossings sit at 2 * index and 2 * index + 1.
    const auto at = from.begin() + std::ptrdiff_t(2 * index);
    // Both crossings are copied before the erase below, which invalidates the iterators. from and
    // to must be different vectors.
    for (auto it = at; it != at + 2; ++it)
        to.insert(std::upper_bound(to.begin(), to.end(), *it), *it);
    from.erase(at, at + 2);
}

// How badly a segment continues the span of the line before: the distances
// by which it sticks out on either side and its centre's offset, on a
// logarithmic scale.
double RegionScore(float t, float v, float f, float g)
{
    // t and v are the segment's ends, f and g those of the earlier span; an end inside f..g adds
    // nothing. For span 10..20, a segment 8..18 scores log 2 for the overhang plus log 4 for the
    // centre, about 2.08.
    double score = 0.0;
    if (t < f)
        score += std::log(double(f) - t);
    if (t > g)
        score += std::log(double(t) - g);
    if (v < f)
        score += std::log(double(f) - v);
    if (v > g)
        score += std::log(double(v) - g);
    // The difference of the sums is twice the centre offset. Offsets below 0.5 make this term
    // negative, and an equal centre gives minus infinity, which beats any segment with another
    // centre.
    return score + std::log(std::abs(double(t) + v - (double(f) + g)));
}

} // namespace

void RasterScanner::EmitRegions(float yOffset, bool bidirectional, bool ramp, float rampLength,
                                SpatialQuery* query)
{
    std::vector<std::vector<ScanCrossing>> work = crossings;
    size_t remaining = 0;
    for (auto& row : work) {
        // Only whole pairs take part. remaining counts crossings, so it stays even and drops by 2
        // with each segment taken.
        row.resize(row.size() / 2 * 2);
        remaining += row.size();
    }
    // While crossings remain, some row still holds a pair and the pass over the lines takes at
    // least one, so the loop ends.
    while (remaining > 0) {
        if (!outputPath)
            outputPath = NewOutputPath();
        // EmitLines reads its input from crossings, so the rows are emptied and refilled with just
        // the segments of this region.
        for (auto& row : crossings)
            row.clear();
        bool started = false;
        float f = 0.0f;
        float g = 0.0f;
        for (int line = 0; line < lineCount; ++line) {
            std::vector<ScanCrossing>& w = work[size_t(line)];
            // A used-up line does not end the region: f and g keep describing the last line that
            // gave a segment.
            if (w.empty())
                continue;
            std::vector<ScanCrossing>& out = crossings[size_t(line)];
            const int count = int(w.size() / 2);
            // A region opens with the last segment of its first row, and the rank below favours
            // later segments on the following lines too.
            int pick = count - 1;
            if (started) {
                double best = 0.0;
                for (int j = count - 1, rank = 1; j >= 0; --j, ++rank) {
                    // Rank adds 2 for each place from the end: with three segments, j = 2, 1, 0
                    // are charged 2, 4 and 6. An earlier segment must fit clearly better to win.
                    const double score = RegionScore(w[size_t(2 * j)].x, w[size_t(2 * j + 1)].x, f, g) + 2.0 * rank;
                    if (j == count - 1 || score < best) {
                        best = score;
                        pick = j;
                    }
                }
            }
            started = true;
            f = w[size_t(2 * pick)].x;
            g = w[size_t(2 * pick + 1)].x;
            TakeSegment(w, size_t(pick), out);
            remaining -= 2;
            // Neighbours within the gap belong to the same area.
            for (bool took = true; took;) {
                // Taking a segment widens f..g and may bring another into reach, so passes repeat
                // until one takes nothing. With gap 1 and span 10..12, 12.5..14 joins in the first
                // pass and 14.8..16 in the second.
                took = false;
                // Going downwards keeps the smaller indices valid after TakeSegment erases a pair.
                for (int j = int(w.size() / 2) - 1; j >= 0; --j) {
                    const float t = w[size_t(2 * j)].x;
                    const float v = w[size_t(2 * j + 1)].x;
                    if (std::abs(t - g) <= gap || std::abs(v - f) <= gap) {
                        TakeSegment(w, size_t(j), out);
                        remaining -= 2;
                        f = std::min(f, t);
                        g = std::max(g, v);
                        took = true;
                    }
                }
            }
        }
        // The regions share one path, but the alternation inside EmitLines starts afresh with each
        // call.
        EmitLines(outputPath, yOffset, bidirectional, ramp, rampLength, query);
    }
}

int RasterScanner::NextLineWithSegments(int line, int step) const
{
    // A step of 0 would stay on one line for ever.
    if (step == 0)
        return -1;
    for (int l = line + step; l >= 0 && l < lineCount; l += step)
        if (crossings[size_t(l)].size() >= 2)
            return l;
    return -1;
}

// An offer is the distance from x to a segment's centre plus one lineInterval for each line walked
// past the adjacent one. At 0.1, a segment 3 away on the adjacent line offers 3.0, while one 1
// away on the fifth line offers 1.4 and wins.
int RasterScanner::FindNearestLine(int line, int step, float x, float lineInterval) const
{
    if (step == 0)
        return -1;
    int found = -1;
    double best = 0.0;
    int walked = 0;
    for (int l = line + step; l >= 0 && l < lineCount; l += step, ++walked) {
        const double penalty = double(lineInterval) * walked;
        // The penalty limit applies only once something is found; until then the walk goes on to
        // the last line, so a distant segment is not missed.
        if (found >= 0 && penalty > 50.0)
            break;
        const std::vector<ScanCrossing>& row = crossings[size_t(l)];
        for (size_t j = 0; j + 1 < row.size(); j += 2) {
            const double offer = std::abs((double(row[j].x) + row[j + 1].x) / 2.0 - x) + penalty;
            if (found < 0 || offer < best) {
                best = offer;
                found = l;
            }
        }
    }
    return found;
}

void RasterScanner::EmitSnake(float yOffset, bool connect)
{
    size_t total = 0;
    for (auto& row : crossings) {
        row.resize(row.size() / 2 * 2);
        total += row.size();
    }
    if (total == 0)
        return;
    if (!outputPath)
        outputPath = NewOutputPath();
    PathShape* path = outputPath;

    bool search = true;
    int step = 1;
    int current = -1;
    bool forward = true;
    bool hasSpan = false;
    float low = 0.0f;
    float high = 0.0f;
    float currentX = 0.0f;
    int previousExit = -1;
    size_t done = 0;
    QElapsedTimer sinceProgress;
    sinceProgress.start();

    while (done < total) {
        int line;
        if (search) {
            const int m = FindNearestLine(current, step, currentX, interval);
            const int l = FindNearestLine(current, -step, currentX, interval);
            if (m < 0 && l < 0) {
                qDebug() << "Done? (snake fill terminated early)";
                return;
            }
            // At equal distance the present direction wins. Choosing the other side turns step
            // round, so the lines after it are followed that way too.
            if (m >= 0 && (l < 0 || std::abs(m - current) <= std::abs(l - current))) {
                line = m;
            } else {
                line = l;
                step = -step;
            }
            search = false;
        } else {
            line = NextLineWithSegments(current, step);
            if (line < 0) {
                line = NextLineWithSegments(current, -step);
                step = -step;
            }
            if (line < 0) {
                qDebug() << "Done? (snake fill terminated early)";
                return;
            }
        }

        std::vector<ScanCrossing>& row = crossings[size_t(line)];
        int pick = -1;
        float pickDistance = 0.0f;
        for (size_t j = 0; j + 1 < row.size(); j += 2) {
            const float t = row[j].x;
            const float v = row[j + 1].x;
            // Spans that merely touch do not overlap. Without a span to follow, every segment on
            // the line qualifies.
            if (hasSpan && !(v > low && t < high))
                continue;
            // Distance is measured to the end the burn would enter by: the first crossing going
            // forward, the second going back.
            const float d = std::abs((forward ? t : v) - currentX);
            if (pick < 0 || d < pickDistance) {
                pick = int(j / 2);
                pickDistance = d;
            }
        }
        // Nothing overlaps, so the old span is forgotten. The next round searches from the same
        // current line and can then pick on whichever line it finds.
        if (pick < 0) {
            search = true;
            hasSpan = false;
            continue;
        }

        // These refer into row, so entry, exit and value are copied out before the pair is erased.
        const ScanCrossing& start = row[size_t(2 * pick)];
        const ScanCrossing& end = row[size_t(2 * pick + 1)];
        const float entry = forward ? start.x : end.x;
        const float exit = forward ? end.x : start.x;
        const float value = forward ? start.value : end.value;
        const float y = linePositions[size_t(line)] + yOffset;
        const int a = path->AddVertex(ScanVertex(inverseMatrix.Map(Point2(entry, y)), value, false));
        // Spans are joined only without a search in between, on the same or an adjacent line and
        // across at most 10 intervals: at interval 0.1, a jump of up to 1.0.
        if (connect && hasSpan && previousExit >= 0 && std::abs(entry - currentX) <= 10.0f * interval
            && std::abs(line - current) <= 1)
            path->AddPrim(PathPrim::LineType, previousExit, a);
        const int b = path->AddVertex(ScanVertex(inverseMatrix.Map(Point2(exit, y)), value, false));
        path->AddPrim(PathPrim::LineType, a, b);
        previousExit = b;
        hasSpan = true;
        low = std::min(entry, exit);
        high = std::max(entry, exit);
        currentX = exit;
        current = line;
        forward = !forward;
        row.erase(row.begin() + 2 * pick, row.begin() + 2 * pick + 2);
        done += 2;

        // The dialog is updated at most every 100 ms. Cancelling keeps what has been written to
        // the path so far.
        if (progress && sinceProgress.elapsed() >= 100) {
            sinceProgress.restart();
            MoveProgress(int(done / 2), int(total / 2));
            if (progress->wasCanceled())
                return;
        }
    }
}
