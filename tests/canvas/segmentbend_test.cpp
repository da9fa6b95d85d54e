// Bending a segment: the grabbed point follows the mouse, the weight shares
// the drag between the two handles, smooth neighbours stay smooth, and one
// undo of the pending record gives the segment back.
#include <gtest/gtest.h>

#include "canvas/segmentbend.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "undo/undogroup.h"
#include "undo/undolist.h"

#include <random>

namespace {

// Evaluates a segment at t on its own, so that the tests can check where SegmentBend puts the
// grabbed point without relying on its arithmetic. A line is interpolated; a curve uses the cubic
// Bernstein weights, at t 0.5 these are 1/8, 3/8, 3/8 and 1/8. The handles involved are C0 of the
// start vertex and C1 of the end vertex.
Point2 CurvePoint(const PathShape& p, int segment, float t)
{
    const PathPrim& pr = p.prims[segment];
    const PathVertex& a = p.verts[pr.p0];
    const PathVertex& b = p.verts[pr.p1];
    if (!pr.IsBezier())
        return a.Pos() + (b.Pos() - a.Pos()) * t;
    const float u = 1 - t;
    return a.Pos() * (u * u * u) + a.C0() * (3 * u * u * t) + b.C1() * (3 * u * t * t) + b.Pos() * (t * t * t);
}

// Both shapes share the same three vertices and two prims; curved changes the first segment only.
// Handles are written through Edit(), while the tests read through Items() or the index operator.
std::unique_ptr<PathShape> TwoSegments(bool curved)
{
    auto p = std::make_unique<PathShape>();
    p->AddVertex(PathVertex::Line(10, 10));
    p->AddVertex(PathVertex::Line(50, 20));
    p->AddVertex(PathVertex::Line(70, 60));
    p->AddPrim(PathPrim::LineType, 0, 1);
    p->AddPrim(PathPrim::LineType, 1, 2);
    if (curved) {
        QVector<PathVertex>& v = p->verts.Edit();
        v[0].SetC0(Point2(20, 40));
        v[1].SetC1(Point2(35, -5));
        p->prims.Edit()[0].type = PathPrim::BezierType;
    }
    return p;
}

// The fixed seed repeats the same sequence on every run, and odd rounds use the curved shape. t
// stays off 0 and 1, where both handles have zero weight and no handle movement could carry the
// point along.
TEST(SegmentBend, PointAtTFollowsTheMouse)
{
    std::mt19937 random(138);
    std::uniform_real_distribution<float> tAt(0.03f, 0.97f), dAt(-20.0f, 20.0f);
    for (int i = 0; i < 200; ++i) {
        const bool curved = i % 2 == 1;
        auto path = TwoSegments(curved);
        // Copies of the arrays, so that the bend cannot change what the undo is compared with.
        const QVector<PathVertex> before = path->verts.Items();
        const QVector<PathPrim> primsBefore = path->prims.Items();
        const float t = tAt(random);
        const Point2 d(dAt(random), dAt(random));
        // The point grabbed, on the segment as a curve.
        auto asCurve = TwoSegments(curved);
        // Bending a line turns it into a curve first, which shifts the point at t. With quarter
        // handles, t 0.25 lies about 0.227 of the way along instead of 0.25, so the reference has
        // to be converted as well.
        SegmentBend::MakeSegmentCurve(asCurve.get(), 0, nullptr);
        const Point2 grabbed = CurvePoint(*asCurve, 0, t);

        // The record is handed back to the caller and not pushed, so the test owns it and can undo
        // it directly.
        std::unique_ptr<UndoNode> pending = SegmentBend::Bend(path.get(), 0, t, SegmentBend::BendWeight(t), d);
        ASSERT_NE(pending, nullptr);
        const Point2 moved = CurvePoint(*path, 0, t);
        EXPECT_NEAR(moved.x, grabbed.x + d.x, 1e-4) << "t " << t << (curved ? " curve" : " line");
        EXPECT_NEAR(moved.y, grabbed.y + d.y, 1e-4) << "t " << t << (curved ? " curve" : " line");
        EXPECT_EQ(path->prims[0].type, PathPrim::BezierType);
        // Here the weight is 0, and from 5/6 on it is 1, so the handle at the other end must equal
        // the reference exactly.
        if (t <= 1.0f / 6.0f) {
            EXPECT_EQ(path->verts[1].C1(), asCurve->verts[1].C1()) << "only the start's handle moves, t " << t;
        } else if (t >= 5.0f / 6.0f) {
            EXPECT_EQ(path->verts[0].C0(), asCurve->verts[0].C0()) << "only the end's handle moves, t " << t;
        }
        EXPECT_EQ(pending->GetName(), curved ? "Edit Vertices" : "Edit Line");
        // Taking the pending record back restores the segment exactly.
        pending->Undo();
        EXPECT_EQ(path->verts.Items(), before);
        EXPECT_EQ(path->prims.Items(), primsBefore);
    }
}

// The weight is the end handle's share of the drag: none up to 1/6, half in the middle, all of it
// from 5/6.
TEST(SegmentBend, WeightSharesTheDrag)
{
    const struct {
        float t, w;
    } cases[] = {{0.0f, 0.0f}, {1.0f / 6.0f, 0.0f}, {0.5f, 0.5f}, {5.0f / 6.0f, 1.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(SegmentBend::BendWeight(c.t), c.w, 1e-6) << c.t;
    // Symmetric about the middle.
    for (float t = 0.2f; t < 0.5f; t += 0.05f)
        EXPECT_NEAR(SegmentBend::BendWeight(t) + SegmentBend::BendWeight(1 - t), 1.0f, 1e-5) << t;
}

// The handles at the middle vertex do not start in line: the converted line would give an incoming
// direction of (-10, -2.5) against (10, 20) going out. The bend has to turn the outgoing one.
TEST(SegmentBend, ASmoothNeighbourKeepsItsHandlesInLine)
{
    auto path = TwoSegments(false);
    QVector<PathVertex>& v = path->verts.Edit();
    v[1].sm = 1;
    v[1].SetC0(Point2(60, 40));  // 10 * sqrt(5) long, on the far side
    path->prims.Edit()[1].type = PathPrim::BezierType;
    const float farLength = (path->verts[1].C0() - path->verts[1].Pos()).Length();
    // 0.7 lies between 1/6 and 5/6, so both handles of the segment take part and the end's handle
    // really moves.
    auto pending = SegmentBend::Bend(path.get(), 0, 0.7f, SegmentBend::BendWeight(0.7f), Point2(0, 15));
    ASSERT_NE(pending, nullptr);
    const PathVertex& b = path->verts[1];
    const Point2 in = (b.C1() - b.Pos()).Normalized(), out = (b.C0() - b.Pos()).Normalized();
    // A dot product of -1 between unit vectors means exactly opposite directions.
    EXPECT_NEAR(in.x * out.x + in.y * out.y, -1.0f, 1e-5);
    EXPECT_NEAR((b.C0() - b.Pos()).Length(), farLength, 1e-4);
}

// The handles sit a quarter of the way in from each end: 10 + 40/4 and 10 + 10/4 for the start, 50
// - 40/4 and 20 - 10/4 for the end. The undo step arrives in the list of the AppState made here,
// although only the path is passed.
TEST(SegmentBend, LineToCurveGivesQuarterHandlesAsOneStep)
{
    AppState state;
    state.undoList = MakeOwned<UndoList>();
    auto path = TwoSegments(false);
    const QVector<PathVertex> before = path->verts.Items();
    EXPECT_TRUE(SegmentBend::MakeSegmentCurve(path.get(), 0, nullptr));
    EXPECT_EQ(path->prims[0].type, PathPrim::BezierType);
    EXPECT_EQ(path->verts[0].C0(), Point2(20, 12.5f));
    EXPECT_EQ(path->verts[1].C1(), Point2(40, 17.5f));
    EXPECT_EQ(state.undoList->GetUndoNames(), QStringList{"Smooth Line"});
    // A curve stays as it is.
    EXPECT_FALSE(SegmentBend::MakeSegmentCurve(path.get(), 0, nullptr));
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    state.undoList->Undo();
    EXPECT_EQ(path->prims[0].type, PathPrim::LineType);
    EXPECT_EQ(path->verts.Items(), before);
    state.undoList.reset();
}

}  // namespace
