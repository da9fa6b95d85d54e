// The fillet solver's crossing index must offer every filed piece whose
// bounds meet the query's (Rect2::Intersects), or the solver would miss a
// crossing the full comparison finds; each piece at most once per query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "canvas/offsetcrossingindex.h"

namespace {

struct IndexCase {
    const char* name;
    Rect2 area;
    int pieces;
    float spread;   // the pieces' corners lie in [-spread, area + spread]
    float maxSize;  // largest piece width and height
    bool oddOnes;   // add non-finite, huge, zero-sized and edge-touching pieces
};

std::vector<Rect2> Pieces(const IndexCase& c, int count, std::mt19937& rng)
{
    std::uniform_real_distribution<float> x(c.area.x - c.spread, c.area.x + c.area.w + c.spread);
    std::uniform_real_distribution<float> y(c.area.y - c.spread, c.area.y + c.area.h + c.spread);
    std::uniform_real_distribution<float> size(0.0f, c.maxSize);
    std::vector<Rect2> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Rect2(x(rng), y(rng), size(rng), size(rng)));
    if (c.oddOnes) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        out.push_back(Rect2(nan, 1.0f, 1.0f, 1.0f));
        out.push_back(Rect2(1.0f, 1.0f, inf, 1.0f));
        out.push_back(Rect2(-inf, -inf, inf, inf));
        out.push_back(Rect2(-1e30f, -1e30f, 2e30f, 2e30f));
        out.push_back(Rect2(c.area.x, c.area.y, c.area.w, c.area.h));
        // Touching a neighbour's edge exactly, on a cell line and off one.
        const float cx = c.area.x + c.area.w / 2.0f, cy = c.area.y + c.area.h / 2.0f;
        out.push_back(Rect2(cx - 1.0f, cy, 1.0f, 1.0f));
        out.push_back(Rect2(cx, cy, 1.0f, 1.0f));
        out.push_back(Rect2(cx, cy, 0.0f, 0.0f));
        out.push_back(Rect2(c.area.x + c.area.w, c.area.y + c.area.h, 0.0f, 0.0f));
    }
    return out;
}

TEST(OffsetCrossingIndex, OffersEveryPieceWhoseBoundsMeetOnce)
{
    const IndexCase cases[] = {
        {"dense, small pieces", Rect2(0, 0, 400, 300), 3000, 0.0f, 4.0f, false},
        {"pieces outside the area", Rect2(10, 20, 50, 40), 500, 40.0f, 6.0f, true},
        {"pieces larger than the cells", Rect2(0, 0, 100, 100), 400, 5.0f, 60.0f, true},
        {"flat area", Rect2(0, 5, 100, 0), 200, 2.0f, 3.0f, true},
        {"empty area", Rect2(0, 0, 0, 0), 100, 10.0f, 3.0f, true},
        {"area not finite", Rect2(std::numeric_limits<float>::quiet_NaN(), 0, 10, 10), 100, 10.0f, 3.0f, true},
        {"one piece", Rect2(-5, -5, 10, 10), 1, 1.0f, 1.0f, false},
    };
    std::mt19937 rng(90);
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rect2> filed = Pieces(c, c.pieces, rng);
        // Enough queries that some meet even a single filed piece.
        const std::vector<Rect2> queries = Pieces(c, std::max(c.pieces, 300), rng);
        OffsetCrossingIndex index;
        index.Reset(c.area, int(filed.size()));
        for (size_t i = 0; i < filed.size(); ++i)
            index.Add(int(i), filed[i]);
        int meetings = 0;
        for (const Rect2& q : queries) {
            std::multiset<int> offered;
            index.ForEachNear(q, [&](int id) { offered.insert(id); });
            for (const int id : offered)
                ASSERT_EQ(offered.count(id), 1u) << "piece " << id << " offered twice";
            for (size_t i = 0; i < filed.size(); ++i) {
                if (!q.Intersects(filed[i]))
                    continue;
                ++meetings;
                ASSERT_EQ(offered.count(int(i)), 1u) << "piece " << i << " meets the query but was not offered";
            }
        }
        EXPECT_GT(meetings, 0);
    }
}

TEST(OffsetCrossingIndex, ResetForgetsFiledPieces)
{
    OffsetCrossingIndex index;
    index.Reset(Rect2(0, 0, 10, 10), 4);
    index.Add(0, Rect2(1, 1, 1, 1));
    index.Add(1, Rect2(std::numeric_limits<float>::quiet_NaN(), 0, 1, 1));
    index.Reset(Rect2(0, 0, 10, 10), 4);
    int offered = 0;
    index.ForEachNear(Rect2(0, 0, 10, 10), [&](int) { ++offered; });
    index.ForEachNear(Rect2(std::numeric_limits<float>::quiet_NaN(), 0, 1, 1), [&](int) { ++offered; });
    EXPECT_EQ(offered, 0);
}

}  // namespace
