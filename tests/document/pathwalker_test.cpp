#include <gtest/gtest.h>

#include <cmath>

#include "document/pathwalker.h"
#include "foundation/bezier.h"
#include "pathtestsupport.h"

namespace {

// The usual four-point approximation of a quarter circle of radius 10 about
// the origin, from (10, 0) to (0, 10).
constexpr float Kappa = 0.5522847f;

std::unique_ptr<PathShape> QuarterCircle(float radius = 10.0f, Point2 centre = Point2())
{
    auto path = std::make_unique<PathShape>();
    PathVertex a = PathVertex::Line(centre + Point2(radius, 0));
    PathVertex b = PathVertex::Line(centre + Point2(0, radius));
    a.SetC0(centre + Point2(radius, radius * Kappa));
    b.SetC1(centre + Point2(radius * Kappa, radius));
    path->AddVertex(a);
    path->AddVertex(b);
    path->AddPrim(PathPrim::BezierType, 0, 1);
    return path;
}

} // namespace

TEST(BezierLength, QuarterCircleAndAdvanceByLength)
{
    const Bezier b(Point2(10, 0), Point2(10, 10 * Kappa), Point2(10 * Kappa, 10), Point2(0, 10));
    EXPECT_NEAR(b.Length(), 15.70796f, 0.01f);

    float t = 0.0f;
    const float half = b.Length() / 2.0f;
    EXPECT_FLOAT_EQ(b.AdvanceByLength(t, half), half);
    EXPECT_NEAR(t, 0.5f, 0.01f);

    // Past the end: the curve's remaining length is moved and t is 1.
    const float rest = b.AdvanceByLength(t, 100.0f);
    EXPECT_NEAR(rest, half, 0.01f);
    EXPECT_EQ(t, 1.0f);
    // Nothing moves for distances that are not above zero.
    t = 0.25f;
    EXPECT_EQ(b.AdvanceByLength(t, 0.0f), 0.0f);
    EXPECT_EQ(b.AdvanceByLength(t, -1.0f), 0.0f);
    EXPECT_EQ(t, 0.25f);
}

TEST(BezierLength, FarFromTheOriginStillEnds)
{
    // Float rounding this far out never lets the flatness test pass; the
    // bounded step rule still measures the curve and walks it to the end.
    const Point2 o(3.0e6f, -2.0e6f);
    const Bezier b(o, o + Point2(0.001f, 0.002f), o + Point2(-0.001f, 0.003f), o + Point2(0.002f, 0.0f));
    const float length = b.Length();
    EXPECT_TRUE(std::isfinite(length));
    float t = 0.0f;
    b.AdvanceByLength(t, 1.0f);
    EXPECT_EQ(t, 1.0f);
    // The outline's length shares the rule.
    auto path = QuarterCircle(10.0f, o);
    const Bezier q(o + Point2(10, 0), o + Point2(10, 10 * Kappa), o + Point2(10 * Kappa, 10), o + Point2(0, 10));
    EXPECT_NEAR(path->GetLength(&Matrix2x3::Identity), q.Length(), 1e-3);
}

TEST(PathWalker, DefaultAndConstructedState)
{
    const PathWalker none;
    EXPECT_EQ(none.path, nullptr);
    EXPECT_TRUE(none.jumped);
    EXPECT_FALSE(none.wrap);
    EXPECT_EQ(none.primIndex, 0);

    auto path = Polyline({{0, 0}, {10, 0}});
    PathWalker w(path.get());
    EXPECT_EQ(w.path, path.get());
    EXPECT_TRUE(w.jumped);
    EXPECT_EQ(w.distanceWalked, 0.0f);
}

TEST(PathWalker, AdvanceOnChordsWrapsAndRefusesNegative)
{
    // Open L: 10 along X, then 5 up; a walk of 17 wraps past the end and
    // keeps the remainder 2 beyond prim 0's start.
    auto path = Polyline({{0, 0}, {10, 0}, {10, 5}});
    PathWalker w(path.get());
    EXPECT_TRUE(w.Advance(4.0f));
    EXPECT_EQ(w.primIndex, 0);
    EXPECT_FLOAT_EQ(w.fraction, 0.4f);
    EXPECT_FALSE(w.jumped);
    EXPECT_FALSE(w.Advance(13.0f));
    EXPECT_EQ(w.primIndex, 0);
    EXPECT_FLOAT_EQ(w.alongPrim, 2.0f);
    EXPECT_FLOAT_EQ(w.distanceWalked, 17.0f);

    w.jumped = true;
    EXPECT_TRUE(w.Advance(0.0f));
    EXPECT_TRUE(w.jumped) << "a move of 0 leaves jumped alone";
    EXPECT_FALSE(w.Advance(-1.0f));
    EXPECT_FLOAT_EQ(w.alongPrim, 2.0f);
    EXPECT_TRUE(w.Advance(-1.0f, true));
}

TEST(PathWalker, JumpedOnlyWhereEndsDiffer)
{
    // Prim 0 ends at (10, 0); prim 1 starts on another vertex at the same
    // place (no jump); prim 2 starts elsewhere (a jump).
    auto path = MakePath({{0, 0}, {10, 0}, {10, 0}, {20, 0}, {30, 5}, {40, 5}},
                         {{PathPrim::LineType, 0, 1}, {PathPrim::LineType, 2, 3}, {PathPrim::LineType, 4, 5}});
    PathWalker w(path.get());
    EXPECT_TRUE(w.Advance(15.0f));
    EXPECT_EQ(w.primIndex, 1);
    EXPECT_FALSE(w.jumped);
    EXPECT_TRUE(w.Advance(10.0f));
    EXPECT_EQ(w.primIndex, 2);
    EXPECT_TRUE(w.jumped);

    PathWalker n(path.get());
    n.jumped = false;
    EXPECT_TRUE(n.NextPrim());
    EXPECT_FALSE(n.jumped);
    EXPECT_TRUE(n.NextPrim());
    EXPECT_TRUE(n.jumped);
    EXPECT_FLOAT_EQ(n.distanceWalked, 20.0f);
    EXPECT_FALSE(n.NextPrim()) << "wraps to prim 0";
    EXPECT_EQ(n.primIndex, 0);
}

TEST(PathWalker, AdvanceOnCurvesAlongLinesAndCurves)
{
    auto arc = QuarterCircle();
    PathWalker w(arc.get());
    EXPECT_NEAR(w.PrimLength(), 15.708f, 0.01f);
    EXPECT_TRUE(w.AdvanceOnCurves(w.PrimLength() / 2.0f));
    EXPECT_NEAR(w.fraction, 0.5f, 0.01f);
    Point2 p, tangent;
    w.GetPointAndTangent(p, tangent);
    EXPECT_NEAR(p.x, 7.071f, 0.02f);
    EXPECT_NEAR(p.y, 7.071f, 0.02f);
    EXPECT_LT(tangent.x, 0.0f);
    EXPECT_GT(tangent.y, 0.0f);
    // Curve steps leave the straight-walk counters as they were.
    EXPECT_EQ(w.distanceWalked, 0.0f);
    EXPECT_EQ(w.alongPrim, 0.0f);

    // Without wrap the walk stops at the end with false and stands on prim 0.
    auto square = Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    PathWalker s(square.get());
    EXPECT_TRUE(s.AdvanceOnCurves(25.0f));
    EXPECT_EQ(s.primIndex, 2);
    s.GetPoint(p);
    EXPECT_EQ(p, Point2(5, 10));
    EXPECT_FALSE(s.AdvanceOnCurves(20.0f));
    EXPECT_EQ(s.primIndex, 0);
    // With wrap it goes round.
    PathWalker r(square.get());
    r.wrap = true;
    EXPECT_TRUE(r.AdvanceOnCurves(45.0f));
    r.GetPoint(p);
    EXPECT_EQ(p, Point2(5, 0));
}

TEST(PathWalker, DegeneratePrimsAndTheirEnds)
{
    // A walk by 0 steps off a prim of no length onto one with length.
    auto path = MakePath({{0, 0}, {0, 0}, {10, 0}}, {{PathPrim::LineType, 0, 1}, {PathPrim::LineType, 1, 2}});
    PathWalker w(path.get());
    EXPECT_TRUE(w.AdvanceOnCurves(0.0f));
    EXPECT_EQ(w.primIndex, 1);

    // A wrapping walk over nothing of any length ends instead of spinning.
    auto dot = MakePath({{3, 3}, {3, 3}}, {{PathPrim::LineType, 0, 1}, {PathPrim::LineType, 1, 0}});
    PathWalker d(dot.get());
    d.wrap = true;
    EXPECT_FALSE(d.AdvanceOnCurves(1.0f));

    // A curve whose incoming handle sits on its end still has a direction
    // there.
    auto path2 = std::make_unique<PathShape>();
    PathVertex a = PathVertex::Line(Point2(0, 0));
    PathVertex b = PathVertex::Line(Point2(10, 10));
    a.SetC0(Point2(10, 0));
    b.SetC1(Point2(10, 10));
    path2->AddVertex(a);
    path2->AddVertex(b);
    path2->AddPrim(PathPrim::BezierType, 0, 1);
    PathWalker c(path2.get());
    c.fraction = 1.0f;
    Point2 p, t;
    c.GetPointAndTangent(p, t);
    EXPECT_GT(t.LengthSquared(), 1e-3f);
    c.GetEndPointAndTangent(p, t);
    EXPECT_EQ(p, Point2(10, 10));
    EXPECT_GT(t.y, 0.0f);
}

TEST(PathWalker, FollowsTheWorldMatrixAndPrimBounds)
{
    auto path = QuarterCircle();
    path->SetTransform(Matrix2x3::FromTranslation(Point2(100, 50)));
    PathWalker w(path.get());
    Point2 p;
    w.GetPoint(p);
    EXPECT_EQ(p, Point2(110, 50));

    Rect2 r;
    ASSERT_TRUE(path->GetPrimBounds(0, r));
    EXPECT_FLOAT_EQ(r.x, 100.0f);
    EXPECT_FLOAT_EQ(r.y, 50.0f);
    EXPECT_FLOAT_EQ(r.w, 10.0f);
    EXPECT_FLOAT_EQ(r.h, 10.0f);
    EXPECT_FALSE(path->GetPrimBounds(1, r));

    auto line = Polyline({{5, 8}, {1, 2}});
    ASSERT_TRUE(line->GetPrimBounds(0, r));
    EXPECT_EQ(r.x, 1.0f);
    EXPECT_EQ(r.y, 2.0f);
    EXPECT_EQ(r.w, 4.0f);
    EXPECT_EQ(r.h, 6.0f);
}
