// JoinShapes: chains of touching open paths become one path each, whatever
// the order and direction of the input; tolerance, closing, layers, the
// straighter continuation at equal distance, undo, and cancel.
#include <gtest/gtest.h>

#include "geometrytestsupport.h"

#include "document/document.h"
#include "foundation/appstate.h"
#include "geometry/joinshapes.h"
#include "undo/undolist.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using Segment = QVector<Point2>;

// The case tables fill the fields in this order, so {1, 0, 2} means one path left, none closed,
// two prims in the longest.
struct Outcome {
    int paths;        // non-null entries of the result
    int closedPaths;
    int longest;      // most prims in one result path
};

// Keeps both sides of a run alive: `owned` holds the input paths and `made` the joined ones,
// because the shape lists themselves are bare pointers. Another call to Join replaces both, so
// pointers from an earlier call must not be used after it.
class JoinShapes : public ::testing::Test
{
protected:
    // Runs a join without undo over the segments (each given as a polyline
    // on the layer of the same index in `layerOf`, default 0).
    Outcome Join(const QVector<Segment>& segments, float tolerance, std::mt19937* shuffle = nullptr,
                 const QVector<int>& layerOf = {})
    {
        owned.clear();
        QVector<Shape*> input;
        for (int i = 0; i < segments.size(); ++i) {
            // An index missing from layerOf falls back to layer 0, so an empty list puts all the
            // segments on one layer.
            owned.push_back(PolylinePath(segments[i], false, layers[layerOf.value(i, 0)]));
            input.append(owned.back().get());
        }
        // Reorders the pointers alone; `owned` keeps the given order. The generator advances in
        // the caller, so successive calls go on with new random numbers.
        if (shuffle)
            std::shuffle(input.begin(), input.end(), *shuffle);
        JoinShapesParams params;
        params.showProgress = false;
        params.recordUndo = false;
        params.tolerance = tolerance;
        params.SetShapes(input);
        // The leading :: reaches the function under test, since inside the fixture the plain name
        // means the fixture class.
        EXPECT_TRUE(::JoinShapes(params));
        made = params.TakeCreated();
        Outcome o{0, 0, 0};
        // When nothing was joined the input itself is the outcome. A null entry in the result
        // holds no path and is not counted.
        const QVector<Shape*> out = params.changed ? params.result : input;
        for (Shape* s : out) {
            if (!s)
                continue;
            ++o.paths;
            if (s->IsClosed())
                ++o.closedPaths;
            o.longest = std::max(o.longest, s->GetPath()->prims.Size());
        }
        return o;
    }

    TestLayers layers{2};
    std::vector<std::unique_ptr<PathShape>> owned;
    std::vector<std::unique_ptr<Shape>> made;
};

TEST_F(JoinShapes, ChainsInAnyOrder)
{
    const Point2 a(0, 0), b(10, 0), c(10, 10), d(20, 10);
    // One generator drives the reversals here and the shuffle in Join, so the rounds sample the 48
    // possible arrangements: 6 orders times 8 choices of direction.
    std::mt19937 random(51);
    for (int round = 0; round < 12; ++round) {
        // Segments in random order and random direction.
        QVector<Segment> segments = {{a, b}, {b, c}, {c, d}};
        for (Segment& s : segments)
            if (random() & 1)
                std::reverse(s.begin(), s.end());
        const Outcome o = Join(segments, 0.25f, &random);
        EXPECT_EQ(o.paths, 1) << "round " << round;
        EXPECT_EQ(o.longest, 3) << "round " << round;
        EXPECT_EQ(o.closedPaths, 0) << "round " << round;
    }
}

TEST_F(JoinShapes, EdgeCases)
{
    // Join builds each list as an open polyline, even one that returns to its first point. In the
    // last case the piece through (0, 0), (10, 0), (10, 10), (0, 0) therefore still has free ends
    // at the origin, and its three prims join the single segment there: one open path of four
    // prims.
    const struct {
        const char* name;
        QVector<Segment> segments;
        float tolerance;
        QVector<int> layers;
        Outcome want;
    } cases[] = {
        {"a gap of 0.2 joins at 0.25", {{{0, 0}, {10, 0}}, {{10.2f, 0}, {20, 0}}}, 0.25f, {}, {1, 0, 2}},
        {"a gap of 0.2 stays at 0.05", {{{0, 0}, {10, 0}}, {{10.2f, 0}, {20, 0}}}, 0.05f, {}, {2, 0, 1}},
        {"a chain back to its start closes",
         {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0.002f}}},
         0.25f,
         {},
         {1, 1, 4}},
        {"a chain whose ends stay apart stays open",
         {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0.1f}}},
         0.05f,
         {},
         {1, 0, 4}},
        {"different layers stay apart", {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}}, 0.25f, {0, 1}, {2, 0, 1}},
        {"closed paths stay as they are", {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}, {{0, 0}, {-10, 0}}}, 0.25f, {},
         {1, 0, 4}},
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        const Outcome o = Join(c.segments, c.tolerance, &random, c.layers);
        EXPECT_EQ(o.paths, c.want.paths) << c.name;
        EXPECT_EQ(o.closedPaths, c.want.closedPaths) << c.name;
        EXPECT_EQ(o.longest, c.want.longest) << c.name;
    }
}

// All three pieces touch at (10, 0), so distance cannot decide and direction must. The input is
// not shuffled, which keeps the horizontal piece first.
TEST_F(JoinShapes, AtEqualDistanceTheStraighterContinuationWins)
{
    // The first path's end meets a straight continuation and a turn.
    Join({{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 0}, {20, 0}}}, 0.25f);
    // The joined path ends at (0, 0) and (20, 0), out of reach of the turning piece, so there is
    // one join. Had the turn won, the box would be 10 by 10 instead of 20 by 0.
    ASSERT_EQ(made.size(), 1u);
    const Rect2 b = made[0]->GetBounds();
    EXPECT_NEAR(b.w, 20.0f, 1e-4);
    EXPECT_NEAR(b.h, 0.0f, 1e-4);
}

TEST_F(JoinShapes, WithUndoOneStepAndCancelLeavesAllAsItWas)
{
    AppState state;
    state.document = MakeOwned<Document>();
    state.undoList = MakeOwned<UndoList>();
    QVector<Shape*> input;
    for (const Segment& s : QVector<Segment>{{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{30, 0}, {40, 0}}}) {
        auto path = PolylinePath(s, false, layers[0]);
        // The pointer has to be taken before the move below, which leaves `path` null as the
        // document becomes the owner.
        input.append(path.get());
        state.document->AddShape(std::move(path), false);
    }
    // Counts what the document itself holds, independent of what the params report.
    auto shapes = [&] {
        int n = 0;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            ++n;
        return n;
    };

    {
        JoinShapesParams cancelled;
        cancelled.tolerance = 0.05f;
        cancelled.SetShapes(input);
        int calls = 0;
        // Returning false asks for the cancel. The calls are counted to show that the join really
        // consulted the callback before it gave up.
        cancelled.progressSeam = [&calls](int) {
            ++calls;
            return false;
        };
        EXPECT_FALSE(::JoinShapes(cancelled));
        EXPECT_GE(calls, 1);
        EXPECT_TRUE(cancelled.created.empty());
        EXPECT_EQ(shapes(), 3);
        EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    }

    JoinShapesParams params;
    params.tolerance = 0.05f;
    params.progressSeam = [](int) { return true; };
    // Uses the same pointers again, which relies on the cancelled run having left the three shapes
    // in the document.
    params.SetShapes(input);
    EXPECT_TRUE(::JoinShapes(params));
    EXPECT_TRUE(params.changed);
    EXPECT_EQ(shapes(), 2);
    // Comparing the whole list shows that the join recorded exactly one step, however many changes
    // it took.
    EXPECT_EQ(state.undoList->GetUndoNames(), QStringList{"Join shapes"});
    state.undoList->Undo();
    EXPECT_EQ(shapes(), 3);
    state.undoList->Redo();
    EXPECT_EQ(shapes(), 2);

    // Nothing left to join: no step.
    QVector<Shape*> now;
    // `input` dates from before the join, so the list is gathered afresh from the shapes now in
    // the document.
    for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
        now.append(s);
    JoinShapesParams again;
    again.showProgress = false;
    again.tolerance = 0.05f;
    again.SetShapes(now);
    // True with `changed` false: the return value tells whether the run went through, not whether
    // it joined anything.
    EXPECT_TRUE(::JoinShapes(again));
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    // Destroys the undo list while the document still exists, whatever order AppState destroys its
    // members in.
    state.undoList.reset();
}

TEST_F(JoinShapes, LongChainsKeepEverySegmentAndItsHandles)
{
    // A wavy chain of 120 segments, every third a curve, given shuffled and
    // in random directions; the last variant comes back to its start. The
    // joined path must hold each segment once, with its handles, in one run
    // of prims, and no vertex that no prim uses.
    struct Piece {
        Point2 a, c0, c1, b;
        bool curve;
    };
    std::mt19937 random(4110);
    for (const bool loop : {false, true}) {
        const int n = 120;
        QVector<Piece> pieces;
        for (int i = 0; i < n; ++i) {
            // The radius alternates between 50 and 55. Because n is even, the last end has radius
            // 50 again and meets the start; an odd n would leave it 5 away. Neighbouring pieces
            // compute their shared point from the same expressions, so those ends agree exactly.
            const float angle0 = 6.2831853f * float(i) / n, angle1 = 6.2831853f * float(i + 1) / n;
            const float r0 = 50.0f + 5.0f * float(i % 2), r1 = 50.0f + 5.0f * float((i + 1) % 2);
            Point2 a(r0 * std::cos(angle0), r0 * std::sin(angle0));
            Point2 b(r1 * std::cos(angle1), r1 * std::sin(angle1));
            if (!loop && i == n - 1)
                b = b * 0.9f;  // the end stays away from the start
            const bool curve = i % 3 == 0;
            pieces.append({a, a + Point2(0.5f, 1.0f), b - Point2(1.0f, 0.5f), b, curve});
        }
        owned.clear();
        QVector<Shape*> input;
        for (const Piece& piece : pieces) {
            auto path = std::make_unique<PathShape>();
            path->layer = layers[0];
            const bool reversed = random() & 1;
            PathVertex a{piece.a.x, piece.a.y, piece.c0.x, piece.c0.y, 1, 0, 0};
            PathVertex b{piece.b.x, piece.b.y, 1, 0, piece.c1.x, piece.c1.y, 0};
            // Walking a curve the other way swaps the roles of its handles: what arrived at b now
            // leaves it. Both vertices swap c0 and c1, and b is added first, so the prim from 0 to
            // 1 draws the same curve from b to a.
            if (reversed) {
                std::swap(a.c0x, a.c1x);
                std::swap(a.c0y, a.c1y);
                std::swap(b.c0x, b.c1x);
                std::swap(b.c0y, b.c1y);
            }
            path->AddVertex(reversed ? b : a);
            path->AddVertex(reversed ? a : b);
            path->AddPrim(piece.curve ? PathPrim::BezierType : PathPrim::LineType, 0, 1);
            input.append(path.get());
            owned.push_back(std::move(path));
        }
        std::shuffle(input.begin(), input.end(), random);
        JoinShapesParams params;
        params.showProgress = false;
        params.recordUndo = false;
        params.SetShapes(input);
        ASSERT_TRUE(::JoinShapes(params));
        made = params.TakeCreated();
        ASSERT_EQ(made.size(), 1u) << "loop " << loop;
        PathShape* joined = made[0]->GetPath();
        ASSERT_EQ(joined->prims.Size(), n) << "loop " << loop;
        EXPECT_EQ(joined->IsClosed(), loop);
        EXPECT_EQ(joined->verts.Size(), loop ? n : n + 1) << "every vertex is used";
        // Each prim continues the one before and is one of the pieces,
        // forwards or backwards, with its handles.
        QVector<bool> seen(n, false);
        for (int k = 0; k < n; ++k) {
            const PathPrim& pr = joined->prims[k];
            if (k > 0) {
                EXPECT_EQ(pr.p0, joined->prims[k - 1].p1) << "prim " << k;
            }
            const PathVertex& s = joined->verts[pr.p0];
            const PathVertex& e = joined->verts[pr.p1];
            int match = -1;
            for (int i = 0; i < n && match < 0; ++i) {
                // Points next to each other on the chain differ by 5 in radius, far more than
                // 1e-3, so a prim cannot match a neighbouring piece by accident.
                const Piece& p = pieces[i];
                // The closing end takes the position of the start it meets.
                auto near = [](const Point2& u, const Point2& v) { return (u - v).Length() < 1e-3f; };
                const bool forwards = near(s.Pos(), p.a) && near(e.Pos(), p.b);
                const bool backwards = near(s.Pos(), p.b) && near(e.Pos(), p.a);
                if (!forwards && !backwards)
                    continue;
                match = i;
                EXPECT_EQ(pr.IsBezier(), p.curve) << "prim " << k;
                if (p.curve) {
                    // A backwards match leaves from b, so the handle after the prim's start must
                    // be the piece's c1 and the one before its end c0.
                    EXPECT_EQ(s.C0(), forwards ? p.c0 : p.c1) << "prim " << k;
                    EXPECT_EQ(e.C1(), forwards ? p.c1 : p.c0) << "prim " << k;
                }
            }
            ASSERT_GE(match, 0) << "prim " << k << " is no piece";
            // With n prims, each matched to a piece not seen before, all n pieces are accounted
            // for.
            EXPECT_FALSE(seen[match]) << "piece " << match << " twice";
            seen[match] = true;
        }
    }
}

}  // namespace
