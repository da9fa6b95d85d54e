/*
 * Checks the PathShape methods that decide whether one outline lies inside another, along with the
 * convexity, side-of-segment and duplicate tests. Small helpers build the outlines, and tables
 * pair them up as functions that make fresh shapes for each run. Where the answer is clear-cut,
 * both shapes are turned into QPainterPaths and Qt's contains() supplies the expected result.
 * Touching edges, tiny gaps and the narrower rules of the convex tests have their answers written
 * out by hand.
 */
#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>
#include <functional>
#include <memory>

#include "document/pathshape.h"
#include "pathtestsupport.h"

namespace {

using PathPtr = std::unique_ptr<PathShape>;

PathPtr Box(float x, float y, float w, float h)
{
    // The nodes start at (x, y) and go along x first. InsideBesideSegment addresses the prims by
    // number and depends on this order.
    return Polyline({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true);
}

// A box drawn clockwise (in y-down terms the other way round).
PathPtr BoxReversed(float x, float y, float w, float h)
{
    return Polyline({{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}, true);
}

// A circle of four quarter Beziers.
PathPtr ContainmentCircle(float cx, float cy, float r)
{
    // The usual handle length for a quarter circle, 4/3 * (sqrt(2) - 1) times the radius. For r =
    // 10 the handles are about 5.52 long.
    const float k = 0.5522847f * r;
    auto path = std::make_unique<PathShape>();
    const Point2 pos[4] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
    const Point2 tangent[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        // A Bezier prim leaves its first node by C0 and reaches its second by C1, so C0 points
        // along the tangent and C1 against it. The first quarter of a circle around the origin has
        // its handles at (r, k) and (k, r).
        PathVertex v = PathVertex::Line(pos[i]);
        v.SetC0(pos[i] + tangent[i] * k);
        v.SetC1(pos[i] - tangent[i] * k);
        path->AddVertex(v);
    }
    // The modulo leads the last quarter back to node 0, which closes the circle without a fifth
    // node.
    for (int i = 0; i < 4; ++i)
        path->AddPrim(PathPrim::BezierType, i, (i + 1) % 4);
    return path;
}

// Outer box with a box-shaped hole (two closed sub-paths).
PathPtr Ring(float x, float y, float w, float h, float border)
{
    // Both loops run the same way round, so the inner one is a hole under an odd-even count but
    // would be filled under a nonzero winding rule. The border must be less than half of w and h,
    // or the inner box turns inside out. Ring(0, 0, 20, 20, 4) has its hole from 4 to 16 on both
    // axes.
    auto path = Box(x, y, w, h);
    auto hole = Box(x + border, y + border, w - 2 * border, h - 2 * border);
    path->AppendPath(*hole);
    return path;
}

// A U opening upwards (y up): two arms of width 2 joined at the bottom.
PathPtr U(float x, float y)
{
    // The gap lies between x + 2 and x + 8, above y + 2. A bar may have both ends in the arms and
    // still cross it, so testing nodes alone would not be enough.
    return Polyline({{x, y}, {x + 10, y}, {x + 10, y + 10}, {x + 8, y + 10}, {x + 8, y + 2}, {x + 2, y + 2},
                     {x + 2, y + 10}, {x, y + 10}},
                    true);
}

// A star-like outline with many nodes (exercises the quick corner accept).
PathPtr Gear(float cx, float cy, float rOuter, float rInner, int teeth)
{
    // Nodes alternate between the two radii, at steps of pi / teeth. Twelve teeth give 24 nodes 15
    // degrees apart. With equal radii the result is a regular polygon, which is how
    // ConvexPolygonTest gets its hexagon from three teeth.
    auto path = std::make_unique<PathShape>();
    const int n = teeth * 2;
    for (int i = 0; i < n; ++i) {
        const float a = float(i) * 3.14159265f / float(teeth);
        const float r = (i % 2) ? rInner : rOuter;
        path->AddVertex(PathVertex::Line(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    for (int i = 0; i < n; ++i)
        path->AddPrim(PathPrim::LineType, i, (i + 1) % n);
    return path;
}

PathPtr Triangle(Point2 a, Point2 b, Point2 c) { return Polyline({a, b, c}, true); }

// The shapes are held as functions, so setting up the table builds no paths and each run works on
// shapes that no earlier test has changed or measured.
struct Row {
    const char* name;
    std::function<PathPtr()> container;
    std::function<PathPtr()> other;
};

// Rows where the answer is clear-cut (no shared edges), so QPainterPath's
// own containment test is a fair oracle.
const Row kRows[] = {
    {"square in square", [] { return Box(0, 0, 10, 10); }, [] { return Box(2, 2, 3, 3); }},
    {"reversed square in square", [] { return Box(0, 0, 10, 10); }, [] { return BoxReversed(2, 2, 3, 3); }},
    {"square around square", [] { return Box(2, 2, 3, 3); }, [] { return Box(0, 0, 10, 10); }},
    {"partial overlap", [] { return Box(0, 0, 10, 10); }, [] { return Box(5, 5, 10, 10); }},
    {"disjoint", [] { return Box(0, 0, 10, 10); }, [] { return Box(20, 20, 2, 2); }},
    {"square in ring's hole", [] { return Ring(0, 0, 20, 20, 4); }, [] { return Box(8, 8, 4, 4); }},
    {"square in ring's band", [] { return Ring(0, 0, 20, 20, 4); }, [] { return Box(1, 1, 2, 2); }},
    {"square across ring's band", [] { return Ring(0, 0, 20, 20, 4); }, [] { return Box(2, 2, 4, 4); }},
    {"bar across the U's gap", [] { return U(0, 0); }, [] { return Box(1, 6, 8, 1); }},
    {"square in the U's arm", [] { return U(0, 0); }, [] { return Box(0.5f, 3, 1, 5); }},
    {"square in the U's gap", [] { return U(0, 0); }, [] { return Box(4, 4, 2, 2); }},
    {"square in circle", [] { return ContainmentCircle(0, 0, 10); }, [] { return Box(-5, -5, 10, 10); }},
    {"square poking out of circle", [] { return ContainmentCircle(0, 0, 10); }, [] { return Box(-7.5f, -7.5f, 15, 15); }},
    {"circle in square", [] { return Box(-10, -10, 20, 20); }, [] { return ContainmentCircle(0, 0, 9); }},
    {"circle bulging out of square", [] { return Box(-10, -10, 20, 20); }, [] { return ContainmentCircle(0, 9, 2); }},
    {"circle in circle", [] { return ContainmentCircle(0, 0, 10); }, [] { return ContainmentCircle(1, 1, 5); }},
    {"circles overlapping", [] { return ContainmentCircle(0, 0, 10); }, [] { return ContainmentCircle(8, 0, 5); }},
    {"triangle in triangle", [] { return Triangle({0, 0}, {20, 0}, {10, 20}); },
     [] { return Triangle({8, 2}, {12, 2}, {10, 6}); }},
    {"square corner outside triangle", [] { return Triangle({0, 0}, {20, 0}, {10, 20}); },
     [] { return Box(1, 1, 5, 5); }},
    {"square in gear", [] { return Gear(0, 0, 20, 15, 12); }, [] { return Box(-5, -5, 10, 10); }},
    {"gear in gear", [] { return Gear(0, 0, 20, 15, 12); }, [] { return Gear(0, 0, 10, 8, 12); }},
    {"square between gear teeth", [] { return Gear(0, 0, 20, 15, 12); }, [] { return Box(-18, -2, 6, 4); }},
    {"square over gear's edge", [] { return Gear(0, 0, 20, 15, 12); }, [] { return Box(10, -2, 15, 4); }},
    {"big gear in small gear", [] { return Gear(0, 0, 10, 8, 12); }, [] { return Gear(0, 0, 20, 15, 12); }},
};

} // namespace

TEST(PathContainment, TableAgreesWithQPainterPath)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        PathPtr container = row.container();
        PathPtr other = row.other();
        // The expected answer is computed here and not stored in the row, so a new row needs only
        // its two shapes. It must keep clear of shared edges, though, where the two
        // implementations may differ.
        const bool expected = ToPainterPath(*container).contains(ToPainterPath(*other));
        EXPECT_EQ(container->ContainsShape(other.get()), expected) << "ContainsShape";
        // The two polygon methods are compared only when both outlines consist of straight lines;
        // rows with a circle skip them.
        if (container->HasOnlyLines() && other->HasOnlyLines()) {
            EXPECT_EQ(container->ContainsPolygon(other.get()), expected) << "ContainsPolygon";
            EXPECT_EQ(container->EnclosesBoundingBoxOf(other.get()), expected) << "EnclosesBoundingBoxOf";
        }
        // ConvexContainsShape relies on a convex container with a single outline. Boxes and the
        // acute triangle get here, while the U, the gears, the circles and the ring do not.
        if (container->IsConvexPolygon() && !container->HasMultipleSubpaths()) {
            EXPECT_EQ(container->ConvexContainsShape(other.get(), true), expected) << "ConvexContainsShape";
        }
    }
}

TEST(PathContainment, PlacedByWorldMatrices)
{
    // The same square moved away by its transform is no longer inside; moved
    // back by the container's own transform it is.
    auto container = Box(0, 0, 10, 10);
    auto other = Box(2, 2, 3, 3);
    // The inner square now spans x = 52 to 55 in the world, against 0 to 10 for the container,
    // although its own vertices are unchanged.
    other->SetTransform(Matrix2x3{1, 0, 0, 1, 50, 0});
    EXPECT_FALSE(container->ContainsShape(other.get()));
    EXPECT_FALSE(container->ConvexContainsShape(other.get(), true));
    // The container moves to 50 to 60 after it has already been tested once, so a result kept from
    // the old placement would show up here.
    container->SetTransform(Matrix2x3{1, 0, 0, 1, 50, 0});
    EXPECT_TRUE(container->ContainsShape(other.get()));
    EXPECT_TRUE(container->ConvexContainsShape(other.get(), true));
    EXPECT_TRUE(ToPainterPath(*container).contains(ToPainterPath(*other)));
}

TEST(PathContainment, TouchingFromInsideCounts)
{
    auto container = Box(0, 0, 10, 10);
    // In turn: part of one side shared, the corner at the origin, the opposite corner, and the
    // container's own outline, where all four sides coincide.
    const PathPtr inside[] = {Box(0, 2, 3, 3), Box(0, 0, 3, 3), Box(7, 7, 3, 3), Box(0, 0, 10, 10)};
    for (const PathPtr& other : inside) {
        EXPECT_TRUE(container->ContainsShape(other.get()));
        EXPECT_TRUE(container->ContainsPolygon(other.get()));
        EXPECT_TRUE(container->EnclosesBoundingBoxOf(other.get()));
        EXPECT_TRUE(container->ConvexContainsShape(other.get(), true));
    }
    // Touching from outside is not inside.
    auto outside = Box(10, 2, 3, 3);
    // This box shares only the line x = 10 with the container and lies wholly beyond it.
    EXPECT_FALSE(container->ContainsShape(outside.get()));
    EXPECT_FALSE(container->ConvexContainsShape(outside.get(), false));
}

TEST(PathContainment, CloseRunningCurvesAreToldApartOnTheCurves)
{
    // Outlines that run within the flattening tolerance of each other: the
    // answer is the curves' own, as QPainterPath gives it, whichever way the
    // gap goes; and a chord-based test near a shared node ignores crossings
    // closer than 0.001 to it.
    struct Case {
        const char* name;
        std::function<PathPtr()> container;
        std::function<PathPtr()> other;
    };
    // The gaps follow from centre and radius: a circle of 9.95 around x = 0.03 reaches 9.98, and
    // around x = 0.1 it reaches 10.05, past the outer circle. The square's corners are about 9.97
    // from the centre, just within radius 10.
    const Case cases[] = {
        {"circle 0.05 inside a circle", [] { return ContainmentCircle(0, 0, 10); }, [] { return ContainmentCircle(0, 0, 9.95f); }},
        {"circle 0.02 inside, off centre", [] { return ContainmentCircle(0, 0, 10); }, [] { return ContainmentCircle(0.03f, 0, 9.95f); }},
        {"circle 0.05 outside a circle", [] { return ContainmentCircle(0, 0, 9.95f); }, [] { return ContainmentCircle(0, 0, 10); }},
        {"circle bulging 0.05 out", [] { return ContainmentCircle(0, 0, 10); }, [] { return ContainmentCircle(0.1f, 0, 9.95f); }},
        {"square 0.02 inside a circle", [] { return ContainmentCircle(0, 0, 10); },
         [] { return Box(-7.05f, -7.05f, 14.1f, 14.1f); }},
        {"circle 0.05 inside a square", [] { return Box(-10, -10, 20, 20); }, [] { return ContainmentCircle(0, 0, 9.95f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathPtr container = c.container();
        PathPtr other = c.other();
        const bool expected = ToPainterPath(*container).contains(ToPainterPath(*other));
        EXPECT_EQ(container->ContainsShape(other.get()), expected);
    }
    // Two of the answers are also fixed by hand, so a mistake in converting the paths for the
    // oracle cannot pass unnoticed.
    EXPECT_TRUE(ContainmentCircle(0, 0, 10)->ContainsShape(ContainmentCircle(0, 0, 9.95f).get()));
    EXPECT_FALSE(ContainmentCircle(0, 0, 10)->ContainsShape(ContainmentCircle(0.1f, 0, 9.95f).get()));

    // An edge that cuts the inner corner of an L by 0.0001, its nodes all
    // inside: crossings this close to the container's node are rounding.
    auto ell = Polyline({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}, true);
    struct Cut {
        Point2 a, b;
        bool contained;
    };
    // The notch of the L is where x and y both exceed 5. The first edge lies on x + y = 10.0002
    // and crosses the notch's sides 0.0002 from the corner, within the 0.001 that is ignored. The
    // second lies on x + y = 10.02 and crosses them 0.02 away, so it counts as leaving the L.
    for (const Cut& k : {Cut{{4.9996f, 5.0006f}, {5.0006f, 4.9996f}, true},
                         Cut{{4.99f, 5.03f}, {5.03f, 4.99f}, false}}) {
        auto inner = Polyline({{1, 1}, k.b, k.a}, true);
        EXPECT_EQ(ell->ContainsShape(inner.get()), k.contained) << k.a.x;
        EXPECT_EQ(ell->EnclosesBoundingBoxOf(inner.get()), k.contained) << k.a.x;
    }
}

TEST(PathContainment, ConvexTestWithoutBoundsAndEmptyOther)
{
    auto container = Box(0, 0, 10, 10);
    PathShape empty;
    // An empty path has no point that could lie outside, so it counts as contained.
    EXPECT_TRUE(container->ConvexContainsShape(&empty, false));
    // A curve whose control points stay inside is inside; one whose handles
    // reach out is rejected although the curve stays in (the hull is tested).
    auto circle = ContainmentCircle(5, 5, 4);
    EXPECT_TRUE(container->ConvexContainsShape(circle.get(), false));
    // Left open on purpose: three straight prims join nodes 0 to 3, and the Bezier added below
    // closes the outline from node 3 back to node 0.
    auto bulge = Polyline({{2, 8}, {2, 2}, {8, 2}, {8, 8}});
    PathVertex& last = bulge->verts.Edit(3);
    last.SetC0(Point2(7, 10.5f));
    PathVertex& first = bulge->verts.Edit(0);
    first.SetC1(Point2(3, 10.5f));
    // This prim uses C0 of node 3 and C1 of node 0, the two handles set above. At its middle y is
    // (8 + 3 * 10.5 + 3 * 10.5 + 8) / 8 = 9.875, so the curve stays below 10 while its handles do
    // not.
    bulge->AddPrim(PathPrim::BezierType, 3, 0);
    ASSERT_TRUE(ToPainterPath(*container).contains(ToPainterPath(*bulge))) << "the curve peaks below 10";
    EXPECT_FALSE(container->ConvexContainsShape(bulge.get(), false)) << "handles reach past y = 10";
    EXPECT_TRUE(container->ContainsShape(bulge.get()));
}

TEST(PathContainment, ConvexPolygonTest)
{
    // The test is narrower than geometric convexity. A corner wider than a right angle is refused,
    // so the obtuse triangle and the hexagon with its 120 degree corners give false although both
    // are convex. Right angles alone are not enough either, since the U and the L also turn the
    // other way. A false answer therefore does not prove a path concave.
    struct Case {
        const char* name;
        std::function<PathPtr()> path;
        bool expected;
    } cases[] = {
        {"rectangle", [] { return Box(0, 0, 10, 4); }, true},
        {"reversed rectangle", [] { return BoxReversed(0, 0, 10, 4); }, true},
        {"acute triangle", [] { return Triangle({0, 0}, {10, 0}, {5, 7}); }, true},
        {"obtuse triangle", [] { return Triangle({0, 0}, {10, 0}, {1, 1}); }, false},
        {"regular hexagon", [] { return Gear(0, 0, 10, 10, 3); }, false},
        {"U of right angles", [] { return U(0, 0); }, false},
        {"L of right angles", [] { return Polyline({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}}, true); }, false},
        {"circle of curves", [] { return ContainmentCircle(0, 0, 5); }, false},
        {"no prims", [] { return std::make_unique<PathShape>(); }, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.path()->IsConvexPolygon(), c.expected) << c.name;
}

TEST(PathContainment, InsideBesideSegment)
{
    // Box prims: 0 bottom (y = 0), 1 right (x = 10), 2 top (y = 10), 3 left (x = 0).
    auto box = Box(0, 0, 10, 10);
    // Each method asks whether the inside begins just beyond the prim in the named direction.
    // Above the bottom edge is inside, below it is not. A prim parallel to the asked axis has no
    // side in that direction and gives false.
    EXPECT_TRUE(box->IsInsideAtSegmentPlusY(0));
    EXPECT_FALSE(box->IsInsideAtSegmentMinusY(0));
    EXPECT_FALSE(box->IsInsideAtSegmentPlusX(0)) << "horizontal prim";
    EXPECT_TRUE(box->IsInsideAtSegmentMinusX(1));
    EXPECT_FALSE(box->IsInsideAtSegmentPlusX(1));
    EXPECT_FALSE(box->IsInsideAtSegmentPlusY(1)) << "vertical prim";
    EXPECT_TRUE(box->IsInsideAtSegmentMinusY(2));
    EXPECT_TRUE(box->IsInsideAtSegmentPlusX(3));
    EXPECT_FALSE(box->IsInsideAtSegmentMinusX(3));

    // A slanted prim answers in both axes.
    auto tri = Triangle({0, 0}, {10, 0}, {0, 10});
    // Prim 1 runs from (10, 0) to (0, 10), so a step towards smaller x or smaller y leads into the
    // triangle.
    EXPECT_TRUE(tri->IsInsideAtSegmentMinusX(1));
    EXPECT_TRUE(tri->IsInsideAtSegmentMinusY(1));
    EXPECT_FALSE(tri->IsInsideAtSegmentPlusX(1));

    auto open = Polyline({{0, 0}, {0, 10}, {10, 10}});
    // Prim 0 is vertical here, and in the closed box a vertical prim gave false for Y. The rule
    // for open paths thus takes precedence over the one for parallel prims.
    EXPECT_TRUE(open->IsInsideAtSegmentPlusY(0)) << "open paths answer true";
    EXPECT_TRUE(open->IsInsideAtSegmentMinusX(1));
}

TEST(PathContainment, Duplicates)
{
    auto original = Box(0, 0, 10, 10);
    // Start node and direction must not matter: both renumbered squares begin at (10, 10), one
    // going backwards and one forwards. The row with one prim fewer has the same four nodes but
    // lacks the closing side.
    struct Case {
        const char* name;
        std::function<PathPtr()> copy;
        bool expected;
    } cases[] = {
        {"same", [] { return Box(0, 0, 10, 10); }, true},
        {"reversed from another node",
         [] { return Polyline({{10, 10}, {10, 0}, {0, 0}, {0, 10}}, true); }, true},
        {"forwards from another node",
         [] { return Polyline({{10, 10}, {0, 10}, {0, 0}, {10, 0}}, true); }, true},
        {"within tolerance", [] { return Box(0.005f, 0, 10, 10); }, true},
        {"beyond tolerance", [] { return Box(0.05f, 0, 10, 10); }, false},
        {"one prim fewer", [] { return Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}); }, false},
        {"other shape", [] { return Box(0, 0, 10, 11); }, false},
    };
    for (const Case& c : cases) {
        // With a tolerance of 0.01, a shift of 0.005 still matches and one of 0.05 does not. Each
        // pair is tried both ways round, because the answer must not depend on which path is
        // asked.
        EXPECT_EQ(original->IsDuplicateOf(*c.copy(), 0.01f), c.expected) << c.name;
        EXPECT_EQ(c.copy()->IsDuplicateOf(*original, 0.01f), c.expected) << c.name << " (swapped)";
    }

    // Curves must match their handles, also when drawn the other way round.
    auto circle = ContainmentCircle(0, 0, 5);
    auto reversedCircle = ContainmentCircle(0, 0, 5);
    reversedCircle->Reverse();
    // Now both the direction and the first prim differ from the original, so a match has to find
    // the right offset and compare the C0 of one path with the C1 of the other.
    reversedCircle->RotatePrims(2);
    EXPECT_TRUE(circle->IsDuplicateOf(*reversedCircle, 0.001f));
    auto flatter = ContainmentCircle(0, 0, 5);
    PathVertex& v = flatter->verts.Edit(0);
    // All four nodes stay where they were and a single handle moves by 0.5, so comparing node
    // positions alone would wrongly report a duplicate.
    v.SetC0(v.C0() + Point2(0, -0.5f));
    EXPECT_FALSE(circle->IsDuplicateOf(*flatter, 0.001f));

    // Placement counts: a moved copy is no duplicate until moved back.
    auto moved = Box(0, 0, 10, 10);
    moved->SetTransform(Matrix2x3{1, 0, 0, 1, 3, 0});
    EXPECT_FALSE(original->IsDuplicateOf(*moved, 0.01f));
    auto shifted = Box(-3, 0, 10, 10);
    // The vertices span x = -3 to 7 and the transform adds 3, which puts the square on the
    // original's 0 to 10. Equality is judged after placement, not on the stored vertices.
    shifted->SetTransform(Matrix2x3{1, 0, 0, 1, 3, 0});
    EXPECT_TRUE(original->IsDuplicateOf(*shifted, 0.01f));
}
