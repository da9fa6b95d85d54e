#include "document/groupshape.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The centres not yet taken, in a uniform grid, for the nearest-centre
// search: the same choice as comparing every remaining centre (least
// squared distance, the earliest child on a tie), found near the current
// point instead.
class CentreGrid {
public:
    explicit CentreGrid(const std::vector<Point2>& points)
        : centres(points)
        , alive(points.size(), 1)
        , live(int(points.size()))
    {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (size_t i = 0; i < centres.size(); ++i) {
            const Point2& p = centres[i];
            if (i == 0) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
            }
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        origin = Point2(x0, y0);
        const double area = std::max(1e-6, double(x1 - x0) * double(y1 - y0));
        cell = float(std::sqrt(area * 2.0 / double(std::max<size_t>(1, centres.size()))));
        cell = std::max({cell, (x1 - x0) / 1024.0f, (y1 - y0) / 1024.0f, 1e-3f});
        cols = int((x1 - x0) / cell) + 1;
        rows = int((y1 - y0) / cell) + 1;
        cells.resize(size_t(cols) * size_t(rows));
        // Each cell lists its centres in child order.
        for (size_t i = 0; i < centres.size(); ++i)
            cells[size_t(CellOf(centres[i]))].push_back(int(i));
    }

    // The nearest remaining centre, which is then taken.
    int TakeNearest(const Point2& from)
    {
        int best = -1;
        float bestDistance = 0.0f;
        auto consider = [&](int i) {
            const float d = (centres[size_t(i)] - from).LengthSquared();
            if (best < 0 || d < bestDistance || (d == bestDistance && i < best)) {
                best = i;
                bestDistance = d;
            }
        };
        const float fx = (from.x - origin.x) / cell;
        const float fy = (from.y - origin.y) / cell;
        const int cx = std::min(cols - 1, std::max(0, int(std::floor(fx))));
        const int cy = std::min(rows - 1, std::max(0, int(std::floor(fy))));
        // How far the point lies outside its (clamped) cell.
        const float ox = std::max({0.0f, float(cx) - fx, fx - float(cx + 1)}) * cell;
        const float oy = std::max({0.0f, float(cy) - fy, fy - float(cy + 1)}) * cell;
        const float outside = std::sqrt(ox * ox + oy * oy);
        const int maxRing = std::max({cx, cols - 1 - cx, cy, rows - 1 - cy});
        long visited = 0;
        const long budget = 4L * long(live) + 64;
        for (int r = 0; r <= maxRing; ++r) {
            // Every centre in ring r is at least (r - 1) cells from the
            // point's cell; the margin keeps rounding from hiding a tie.
            const float reach = (float(r - 1) * cell - outside) * 0.9999f;
            if (best >= 0 && reach > 0.0f && reach * reach > bestDistance * 1.0001f + 1e-6f)
                break;
            if (visited > budget) {
                // Few centres left far apart: looking at each is cheaper.
                best = -1;
                for (size_t i = 0; i < centres.size(); ++i)
                    if (alive[i])
                        consider(int(i));
                break;
            }
            const int y0 = cy - r, y1 = cy + r, x0 = cx - r, x1 = cx + r;
            auto visit = [&](int x, int y) {
                ++visited;
                auto& list = cells[size_t(y) * size_t(cols) + size_t(x)];
                for (int i : list)
                    consider(i);
            };
            for (int y = std::max(0, y0); y <= std::min(rows - 1, y1); ++y) {
                if (y == y0 || y == y1) {
                    for (int x = std::max(0, x0); x <= std::min(cols - 1, x1); ++x)
                        visit(x, y);
                } else {
                    if (x0 >= 0)
                        visit(x0, y);
                    if (x1 < cols)
                        visit(x1, y);
                }
            }
        }
        if (best >= 0) {
            auto& list = cells[size_t(CellOf(centres[size_t(best)]))];
            list.erase(std::find(list.begin(), list.end(), best));
            alive[size_t(best)] = 0;
            --live;
        }
        return best;
    }

private:
    int CellOf(const Point2& p) const
    {
        const int cx = std::min(cols - 1, std::max(0, int((p.x - origin.x) / cell)));
        const int cy = std::min(rows - 1, std::max(0, int((p.y - origin.y) / cell)));
        return cy * cols + cx;
    }

    std::vector<Point2> centres;
    std::vector<char> alive;
    int live = 0;
    Point2 origin;
    float cell = 1.0f;
    int cols = 1;
    int rows = 1;
    std::vector<std::vector<int>> cells;
};

} // namespace

void GroupShape::SortChildrenByProximity(GroupShape& group, float fromRight, float fromBottom)
{
    const Rect2 area = group.GetBounds();
    // Centres are taken while the children are still in the group, so that
    // they and the group's bounds are in the same (world) frame.
    std::vector<Point2> centres;
    for (Shape* c = group.FirstChild(); c; c = c->Next())
        centres.push_back(c->GetBounds().Center());
    std::vector<std::unique_ptr<Shape>> rest;
    rest.reserve(centres.size());
    while (Shape* child = group.FirstChild())
        rest.push_back(group.RemoveChild(child, false));
    if (rest.empty())
        return;

    CentreGrid grid(centres);
    Point2 current(fromRight > 0.0f ? area.Right() : area.x,
                   fromBottom > 0.0f ? area.y + area.h : area.y);
    for (size_t k = 0; k < rest.size(); ++k) {
        const int best = grid.TakeNearest(current);
        current = centres[size_t(best)];
        group.AddChild(std::move(rest[size_t(best)]), false);
    }
}
