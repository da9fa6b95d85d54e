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
#include <random>

namespace {

using Segment = QVector<Point2>;

struct Outcome {
    int paths;        // non-null entries of the result
    int closedPaths;
    int longest;      // most prims in one result path
};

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
            owned.push_back(PolylinePath(segments[i], false, layers[layerOf.value(i, 0)]));
            input.append(owned.back().get());
        }
        if (shuffle)
            std::shuffle(input.begin(), input.end(), *shuffle);
        JoinShapesParams params;
        params.showProgress = false;
        params.recordUndo = false;
        params.tolerance = tolerance;
        params.SetShapes(input);
        EXPECT_TRUE(::JoinShapes(params));
        made = params.TakeCreated();
        Outcome o{0, 0, 0};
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

TEST_F(JoinShapes, AtEqualDistanceTheStraighterContinuationWins)
{
    // The first path's end meets a straight continuation and a turn.
    Join({{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 0}, {20, 0}}}, 0.25f);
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
        input.append(path.get());
        state.document->AddShape(std::move(path), false);
    }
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
    params.SetShapes(input);
    EXPECT_TRUE(::JoinShapes(params));
    EXPECT_TRUE(params.changed);
    EXPECT_EQ(shapes(), 2);
    EXPECT_EQ(state.undoList->GetUndoNames(), QStringList{"Join shapes"});
    state.undoList->Undo();
    EXPECT_EQ(shapes(), 3);
    state.undoList->Redo();
    EXPECT_EQ(shapes(), 2);

    // Nothing left to join: no step.
    QVector<Shape*> now;
    for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
        now.append(s);
    JoinShapesParams again;
    again.showProgress = false;
    again.tolerance = 0.05f;
    again.SetShapes(now);
    EXPECT_TRUE(::JoinShapes(again));
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    state.undoList.reset();
}

}  // namespace
