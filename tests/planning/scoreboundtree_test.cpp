#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "planning/scoreboundtree.h"

namespace {

// Items of a search with what a scorer would make of them: a kind, an
// offset of their own not below their kind's, a backlash penalty by the
// head's side of their box, and something on top that no bound sees.
struct BoundFixture {
    std::vector<Rect2> boxes;
    std::vector<char> empty;
    std::vector<int> kindOf;
    std::vector<ScoreBoundTree::Penalties> penalties;
    std::vector<float> own;
    std::vector<float> hidden;
    std::vector<float> kindOffset{0.0f, -250.0f, -40.0f};
    float wx = 1.0f;
    float wy = 1.5f;

    static int Side(float at, float low, float high) { return at < low ? 2 : (at > high ? 0 : 1); }

    float Travel(int i, const Point2& from) const
    {
        if (empty[size_t(i)])
            return 0.0f;
        const Rect2& b = boxes[size_t(i)];
        const float dx = std::max({0.0f, b.x - from.x, from.x - (b.x + b.w)}) * wx;
        const float dy = std::max({0.0f, b.y - from.y, from.y - (b.y + b.h)}) * wy;
        return std::sqrt(dx * dx + dy * dy);
    }
    float Offset(int i, const Point2& from) const
    {
        const Rect2& b = boxes[size_t(i)];
        const int ix = Side(from.x, b.x, b.x + b.w);
        const int iy = Side(from.y, b.y, b.y + b.h);
        return own[size_t(i)] + penalties[size_t(i)][size_t(ix * 3 + iy)];
    }
    float Score(int i, const Point2& from) const { return Travel(i, from) + Offset(i, from) + hidden[size_t(i)]; }

    void Add(const Rect2& box, bool isEmpty, int kind, const ScoreBoundTree::Penalties& p, float extraOwn,
             float extraHidden)
    {
        boxes.push_back(box);
        empty.push_back(isEmpty ? 1 : 0);
        kindOf.push_back(kind);
        penalties.push_back(isEmpty ? ScoreBoundTree::Penalties{} : p);
        own.push_back(kindOffset[size_t(kind)] + extraOwn);
        hidden.push_back(extraHidden);
    }
};

} // namespace

// Step after step, as items leave and some come back, the tree chooses the
// item a look at every live one chooses: the least score, the smaller item
// on a tie. The boxes lie in rows and columns with gaps between them,
// the head stops in the gaps, on box edges and inside boxes, the penalties
// make items on some sides cheaper than nearer ones on others, and the
// scores sit on whole numbers so that many tie.
TEST(ScoreBoundTreeTest, ChoosesWhatALookAtEveryItemChooses)
{
    // Seed 5: no penalties at all. Seed 6: narrow boxes close together,
    // more ranges than a node keeps, the gaps between them of many widths,
    // each side outside a box costing the same for every box.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        BoundFixture f;
        const float levels[] = {0.0f, 1500.0f, 3000.0f};
        for (int i = 0; i < 400; ++i) {
            // Mostly 3 x 3 boxes on a 4 mm lattice (seed 4: all of them),
            // else points and boxes of any size anywhere.
            Rect2 box;
            const int shape = seed == 4u ? 0 : pick(5);
            if (seed == 6u)
                box = Rect2(0.1f * float(i % 200) + 0.01f * float(pick(5)), float(i / 200) * 3.0f, 0.03f,
                            1.0f + float(pick(2)));
            else if (shape <= 2)
                box = Rect2(float(i % 20) * 4.0f, float(i / 20) * 4.0f, 3.0f, 3.0f);
            else if (shape == 3)
                box = Rect2::FromPoint(Point2(float(pick(80)), float(pick(80))));
            else
                box = Rect2(float(pick(80)), float(pick(80)), float(pick(30)), float(pick(6)));
            ScoreBoundTree::Penalties p{};
            for (int ix = 0; ix < 3; ++ix)
                for (int iy = 0; iy < 3; ++iy) {
                    // Within a range costs less than outside it, as a
                    // backlash penalty does; some items pay nothing.
                    const int outside = (ix != 1) + (iy != 1);
                    if (seed == 6u) {
                        p[size_t(ix * 3 + iy)] = levels[outside];
                        continue;
                    }
                    const bool none = seed == 5u || pick(4) == 0;
                    p[size_t(ix * 3 + iy)] = none ? 0.0f : levels[std::min(2, outside + pick(2))];
                }
            f.Add(box, pick(50) == 0, pick(3), p, float(pick(3) * 20), pick(3) == 0 ? float(pick(40)) : 0.0f);
        }
        ScoreBoundTree tree(f.boxes, f.empty, f.kindOf, 3, f.penalties, f.wx, f.wy);
        const int n = int(f.boxes.size());
        std::vector<char> live(size_t(n), 0);
        for (int i = 0; i < n; ++i)
            if (pick(8) != 0)
                live[size_t(i)] = tree.Insert(i) ? 1 : 0;
        Point2 head(float(pick(80)), float(pick(80)));
        int steps = 0;
        for (;;) {
            int want = -1;
            float wantScore = 0.0f;
            for (int i = 0; i < n; ++i) {
                if (!live[size_t(i)])
                    continue;
                const float s = f.Score(i, head);
                if (want < 0 || s < wantScore) {
                    want = i;
                    wantScore = s;
                }
            }
            bool refused = false;
            const int got = tree.Best(
                head, f.kindOffset, [&](int i, const Point2& from) { return f.Offset(i, from); },
                [&](int i, float& score) {
                    score = f.Score(i, head);
                    return true;
                },
                refused);
            EXPECT_FALSE(refused);
            ASSERT_EQ(got, want) << "at step " << steps << ", head " << head.x << "," << head.y;
            if (got < 0)
                break;
            ++steps;
            EXPECT_TRUE(tree.Remove(got));
            live[size_t(got)] = 0;
            // The next head: a corner of the chosen box, a gap between
            // lattice rows, a box edge, or a box's inside.
            const Rect2& b = f.boxes[size_t(got)];
            switch (pick(4)) {
            case 0: head = Point2(b.x + (pick(2) ? b.w : 0.0f), b.y + (pick(2) ? b.h : 0.0f)); break;
            case 1: head = Point2(float(pick(20)) * 4.0f + 3.5f, float(pick(20)) * 4.0f + 3.5f); break;
            case 2: head = Point2(float(pick(20)) * 4.0f + 3.0f, float(pick(20)) * 4.0f + 1.0f); break;
            default: head = Point2(b.x + 0.5f * b.w, b.y + 0.5f * b.h); break;
            }
            // Now and then an item comes back (a path freed again).
            if (pick(10) == 0) {
                const int back = pick(n);
                if (!live[size_t(back)])
                    live[size_t(back)] = tree.Insert(back) ? 1 : 0;
            }
        }
        EXPECT_GT(steps, 300);
        EXPECT_EQ(tree.SearchStats().searches, steps + 1);
    }
}

// A tree whose items came and went bounds its nodes as one that only ever
// had the items left: the same choices from every head, reached by looking
// at the same nodes and items. (Bounds left low by items that went would
// still choose right, but look at more of the tree at every step.)
TEST(ScoreBoundTreeTest, ItemsThatLeaveTakeTheirPenaltiesWithThem)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        BoundFixture f;
        const float levels[] = {0.0f, 1500.0f, 3000.0f};
        for (int i = 0; i < 400; ++i) {
            ScoreBoundTree::Penalties p{};
            for (float& v : p)
                v = levels[pick(3)];
            const Rect2 box(float(i % 20) * 4.0f, float(i / 20) * 4.0f, 3.0f, 3.0f);
            f.Add(box, false, pick(3), p, 0.0f, 0.0f);
        }
        const int n = int(f.boxes.size());
        ScoreBoundTree changed(f.boxes, f.empty, f.kindOf, 3, f.penalties, f.wx, f.wy);
        ScoreBoundTree fresh(f.boxes, f.empty, f.kindOf, 3, f.penalties, f.wx, f.wy);
        // Most items leave again, and some of them come back.
        std::vector<char> stays(size_t(n), 1);
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(changed.Insert(i));
            if (pick(4) != 0)
                stays[size_t(i)] = 0;
        }
        for (int i = 0; i < n; ++i) {
            if (!stays[size_t(i)]) {
                EXPECT_TRUE(changed.Remove(i));
            }
        }
        for (int i = 0; i < n; ++i)
            if (!stays[size_t(i)] && pick(10) == 0) {
                stays[size_t(i)] = 1;
                EXPECT_TRUE(changed.Insert(i));
            }
        for (int i = n - 1; i >= 0; --i) {
            if (stays[size_t(i)]) {
                EXPECT_TRUE(fresh.Insert(i));
            }
        }
        for (int step = 0; step < 50; ++step) {
            const Point2 head(float(pick(80)), float(pick(80)));
            auto best = [&](const ScoreBoundTree& tree) {
                bool refused = false;
                return tree.Best(
                    head, f.kindOffset, [&](int i, const Point2& from) { return f.Offset(i, from); },
                    [&](int i, float& score) {
                        score = f.Score(i, head);
                        return true;
                    },
                    refused);
            };
            ASSERT_EQ(best(changed), best(fresh)) << "at step " << step;
            const ScoreBoundTree::Stats& a = changed.SearchStats();
            const ScoreBoundTree::Stats& b = fresh.SearchStats();
            ASSERT_EQ(a.nodes, b.nodes) << "at step " << step;
            ASSERT_EQ(a.items, b.items) << "at step " << step;
            ASSERT_EQ(a.scored, b.scored) << "at step " << step;
        }
    }
}
