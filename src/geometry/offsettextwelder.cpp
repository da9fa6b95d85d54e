#include "geometry/offsettextwelder.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "geometry/offsetengine.h"

namespace {

// One contour of the outline: `count` prims from position `start` of the
// walk that begins at prim `first` and wraps past the end, the walk
// PathShape::SplitSubpaths takes, so the contours come in its order.
struct WeldContour
{
    int start = 0;
    int count = 0;
};

std::vector<WeldContour> WeldContours(const PathShape& outline, int& first)
{
    std::vector<WeldContour> out;
    const int n = outline.prims.Size();
    int previous = 0;
    first = 0;
    if (!outline.FindSubpathStart(first, previous))
        first = 0;
    for (int k = 0; k < n; ++k) {
        const int c = (first + k) % n;
        if (k > 0 && outline.prims[c].p0 == outline.prims[(c + n - 1) % n].p1)
            ++out.back().count;
        else
            out.push_back(WeldContour{k, 1});
    }
    return out;
}

// The box of a contour's points and the handles of its curves: it holds
// the contour.
Rect2 ContourBox(const PathShape& p, const WeldContour& contour, int first)
{
    Rect2 box;
    bool empty = true;
    auto include = [&](const Point2& q) {
        if (empty)
            box = Rect2::FromPoint(q);
        else
            box.IncludePoint(q);
        empty = false;
    };
    const int n = p.prims.Size();
    for (int k = contour.start; k < contour.start + contour.count; ++k) {
        const PathPrim& prim = p.prims[(first + k) % n];
        include(p.verts[prim.p0].Pos());
        include(p.verts[prim.p1].Pos());
        if (prim.IsBezier()) {
            include(p.verts[prim.p0].C0());
            include(p.verts[prim.p1].C1());
        }
    }
    return box;
}

// The contour as segments: lines as they are, curves in eight chords
// (a chord lies within the curve's handles, which is all the test needs).
std::vector<std::pair<Point2, Point2>> Segments(const PathShape& p, const WeldContour& contour, int first)
{
    std::vector<std::pair<Point2, Point2>> out;
    const int n = p.prims.Size();
    for (int k = contour.start; k < contour.start + contour.count; ++k) {
        const PathPrim& prim = p.prims[(first + k) % n];
        const PathVertex& a = p.verts[prim.p0];
        const PathVertex& b = p.verts[prim.p1];
        if (!prim.IsBezier()) {
            out.emplace_back(a.Pos(), b.Pos());
            continue;
        }
        Point2 last = a.Pos();
        for (int step = 1; step <= 8; ++step) {
            const float t = float(step) / 8.0f, u = 1.0f - t;
            const Point2 q = a.Pos() * (u * u * u) + a.C0() * (3 * u * u * t) + b.C1() * (3 * u * t * t)
                + b.Pos() * (t * t * t);
            out.emplace_back(last, q);
            last = q;
        }
    }
    return out;
}

int Side(const Point2& a, const Point2& b, const Point2& c)
{
    const float d = (b - a).Cross(c - a);
    return d > 0.0f ? 1 : d < 0.0f ? -1 : 0;
}

bool SegmentsMeet(const std::pair<Point2, Point2>& s, const std::pair<Point2, Point2>& t)
{
    const int a = Side(s.first, s.second, t.first), b = Side(s.first, s.second, t.second);
    const int c = Side(t.first, t.second, s.first), d = Side(t.first, t.second, s.second);
    if (a * b > 0 || c * d > 0)
        return false;
    if (a == 0 && b == 0) // on one line: they meet where their boxes do
        return Rect2::FromPoints(s.first, s.second).Intersects(Rect2::FromPoints(t.first, t.second));
    return true;
}

int Root(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

// Unions the contours with the offset engine: distance 0 and corner style
// 2 unite what overlaps.
std::unique_ptr<Shape> Unite(PathShape& outline)
{
    OffsetEngine engine;
    engine.distance = 0.0f;
    engine.cornerStyle = 2;
    engine.unionByCluster = true;
    engine.inputs.append(&outline);
    engine.Compute(false, 1);
    return std::move(engine.result);
}

void AppendResult(PathShape& out, Shape* result)
{
    if (!result)
        return;
    if (result->GetType() == ShapeType::Group) {
        auto* group = static_cast<GroupShape*>(result);
        for (Shape* child = group->FirstChild(); child; child = child->Next())
            if (PathShape* p = child->GetPath())
                out.AppendPath(*p);
    } else if (PathShape* p = result->GetPath()) {
        out.AppendPath(*p);
    }
}

} // namespace

std::unique_ptr<Shape> OffsetTextWelder::Weld(PathShape& outline)
{
    // The contours are looked at where they lie in the outline; only when
    // some must be united are they copied out as paths of their own.
    int first = 0;
    const std::vector<WeldContour> spans = WeldContours(outline, first);
    const int n = int(spans.size());
    if (n < 2)
        return nullptr;
    std::vector<Rect2> boxes(static_cast<size_t>(n));
    std::vector<float> sizes;
    sizes.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        boxes[size_t(i)] = ContourBox(outline, spans[size_t(i)], first);
        sizes.push_back(std::max(boxes[size_t(i)].w, boxes[size_t(i)].h));
    }
    // Contours whose outlines cross (two glyphs running into each other)
    // form one cluster with the contours nested in them (their counters);
    // only such clusters need the union. A glyph with its own counters, and
    // every glyph standing free, is kept as drawn, curves and all. Pairs
    // are looked for in a grid of cells about a glyph wide, and only the
    // segments inside both boxes are compared, so a long text costs what
    // its glyphs cost one by one.
    std::nth_element(sizes.begin(), sizes.begin() + n / 2, sizes.end());
    const float cell = std::max(2.0f * sizes[size_t(n / 2)], 1e-3f);
    std::vector<int> parent(static_cast<size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<char> crossing(static_cast<size_t>(n), 0);
    std::vector<std::vector<std::pair<Point2, Point2>>> segments(static_cast<size_t>(n));
    std::vector<char> segmented(static_cast<size_t>(n), 0);
    // The segments of a pair inside both boxes; the two lists are kept
    // from pair to pair (a long text has tens of thousands of pairs).
    std::vector<std::pair<Point2, Point2>> nearI, nearJ;
    auto near = [&](int i, const Rect2& clip, std::vector<std::pair<Point2, Point2>>& out) {
        if (!segmented[size_t(i)]) {
            segments[size_t(i)] = Segments(outline, spans[size_t(i)], first);
            segmented[size_t(i)] = 1;
        }
        out.clear();
        for (const auto& seg : segments[size_t(i)])
            if (Rect2::FromPoints(seg.first, seg.second).Intersects(clip))
                out.push_back(seg);
    };
    auto cross = [&](int i, int j) {
        const Rect2& a = boxes[size_t(i)];
        const Rect2& b = boxes[size_t(j)];
        const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        const Rect2 clip(x0, y0, std::min(a.x + a.w, b.x + b.w) - x0, std::min(a.y + a.h, b.y + b.h) - y0);
        near(i, clip, nearI);
        if (nearI.empty())
            return false;
        near(j, clip, nearJ);
        for (const auto& t : nearJ)
            for (const auto& u : nearI)
                if (SegmentsMeet(t, u))
                    return true;
        return false;
    };
    QHash<quint64, std::vector<int>> grid;
    std::vector<int> seen(static_cast<size_t>(n), -1);
    auto key = [](qint64 cx, qint64 cy) { return (quint64(quint32(cx)) << 32) | quint32(cy); };
    for (int i = 0; i < n; ++i) {
        const Rect2& b = boxes[size_t(i)];
        if (!(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.w) && std::isfinite(b.h)))
            return nullptr;
        const qint64 x0 = qint64(std::floor(b.x / cell)), x1 = qint64(std::floor((b.x + b.w) / cell));
        const qint64 y0 = qint64(std::floor(b.y / cell)), y1 = qint64(std::floor((b.y + b.h) / cell));
        // A contour spanning a great many cells (one glyph far larger than
        // the rest) is welded with everything, as before.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > 4096)
            return Unite(outline);
        for (qint64 cx = x0; cx <= x1; ++cx) {
            for (qint64 cy = y0; cy <= y1; ++cy) {
                std::vector<int>& here = grid[key(cx, cy)];
                for (int j : here) {
                    // A pair sharing several cells is looked at once.
                    if (seen[size_t(j)] == i)
                        continue;
                    seen[size_t(j)] = i;
                    const Rect2& o = boxes[size_t(j)];
                    if (!b.Intersects(o))
                        continue;
                    const int ri = Root(parent, i), rj = Root(parent, j);
                    const bool crosses = cross(i, j);
                    if (!crosses && !b.ContainsRect(o) && !o.ContainsRect(b))
                        continue;
                    if (ri != rj) {
                        parent[size_t(ri)] = rj;
                        crossing[size_t(rj)] = char(crossing[size_t(rj)] | crossing[size_t(ri)] | crosses);
                    } else if (crosses) {
                        crossing[size_t(rj)] = 1;
                    }
                }
                here.push_back(i);
            }
        }
    }
    bool any = false;
    for (int i = 0; i < n; ++i)
        any = any || (parent[size_t(i)] == i && crossing[size_t(i)]);
    // Nothing runs into anything: the outline stays as it is.
    if (!any)
        return nullptr;
    std::vector<std::unique_ptr<PathShape>> contours;
    outline.SplitSubpaths(contours);
    if (int(contours.size()) != n)
        return Unite(outline);
    auto out = std::make_unique<PathShape>();
    out->layer = outline.layer;
    PathShape welded;
    welded.layer = outline.layer;
    for (int i = 0; i < n; ++i) {
        PathShape& contour = *contours[size_t(i)];
        if (crossing[size_t(Root(parent, i))])
            welded.AppendPath(contour);
        else
            out->AppendPath(contour);
    }
    const std::unique_ptr<Shape> united = Unite(welded);
    if (!united)
        return nullptr;
    AppendResult(*out, united.get());
    return out;
}
