// Rectangle, ellipse and polygon outlines.
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "document/cutsetting.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "foundation/curvemath.h"
#include "pathtestsupport.h"
#include "shapetestsupport.h"

namespace {

// Handle length per unit of radius for a quarter circle as one cubic Bezier. The ellipse test
// below checks it against (sqrt(2) - 1) * 4 / 3.
constexpr float kKappa = 0.5522847f;

// The point at t = 0.5, where a quarter circle built with this handle factor meets the true arc
// again between its ends. A line prim fails the EXPECT, but that does not stop the function, so
// prim must name a Bezier.
Point2 BezierMid(const PathShape& path, int prim)
{
    Point2 b[4];
    EXPECT_TRUE(path.GetBezierOfPrim(prim, b));
    return BezierPointAt(b[0], b[1], b[2], b[3], 0.5f);
}

} // namespace

TEST(Primitives, SquareRectangleIsFourLineNodes)
{
    // The first two arguments are half extents, so the corners lie at x = 5 or -5 and y = 3 or -3.
    RectShape r(5, 3, 0);
    PathShape* path = r.GetPath();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->verts.Size(), 4);
    EXPECT_EQ(path->verts[0].Pos(), Point2(5, -3));
    EXPECT_EQ(path->verts[1].Pos(), Point2(-5, -3));
    EXPECT_EQ(path->verts[2].Pos(), Point2(-5, 3));
    EXPECT_EQ(path->verts[3].Pos(), Point2(5, 3));
    for (const PathVertex& v : path->verts) {
        // Nodes between straight edges carry the fixed value (1, 0) in both handles; it is not a
        // place on the outline.
        EXPECT_EQ(v.C0(), Point2(1, 0));
        EXPECT_EQ(v.C1(), Point2(1, 0));
        EXPECT_EQ(v.sm, 0);
    }
    EXPECT_TRUE(path->HasOnlyLines());
    EXPECT_TRUE(path->IsClosed());
    EXPECT_LT(path->GetSignedArea(), 0.0f) << "clockwise with y up";
    EXPECT_FALSE(r.HasCacheBits(Shape::OutlineStale));
    EXPECT_EQ(r.GetPath(), path) << "kept until the geometry changes";
}

TEST(Primitives, RoundedCornersAreQuarterCircles)
{
    // 10 x 6: radius 5 is limited to the smaller half extent, 3; radius -2
    // gives concave corners centred on the rectangle's corners.
    struct Case {
        float radius;
        // The radius after limiting: its size is capped at the smaller half extent, 3, and its
        // sign only selects the shape, so 5 and -9 both end up at 3.
        float expected;
        bool convex;
    };
    const Case cases[] = {{5, 3, true}, {1, 1, true}, {-2, 2, false}, {-9, 3, false}};
    const Point2 corners[4] = {{5, -3}, {-5, -3}, {-5, 3}, {5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        RectShape r(5, 3, c.radius);
        PathShape& path = *r.GetPath();
        ASSERT_EQ(path.verts.Size(), 8);
        ASSERT_EQ(path.prims.Size(), 8);
        EXPECT_TRUE(path.IsClosed());
        // Straight edges and corners alternate, starting with an edge: even prims are lines, odd
        // ones curves.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(path.prims[i].type, (i & 1) ? PathPrim::BezierType : PathPrim::LineType);
        for (int corner = 0; corner < 4; ++corner) {
            // Corners 1, 2 and 3 sit on prims 1, 3 and 5. The same formula would give -1 for
            // corner 0, whose curve closes the outline as the last prim.
            const int prim = corner == 0 ? 7 : 2 * corner - 1; // prim 7 rounds corner 0
            const Point2 cornerPoint = corners[corner];
            // Signs that lead from the corner towards the middle. For (5, -3) this is (-1, 1), so
            // with radius 3 a convex arc is centred at (2, 0), while a concave one is centred on
            // the corner itself.
            const Point2 inward(cornerPoint.x > 0 ? -1.0f : 1.0f, cornerPoint.y > 0 ? -1.0f : 1.0f);
            const Point2 centre = c.convex ? cornerPoint + inward * c.expected : cornerPoint;
            const Point2 mid = BezierMid(path, prim);
            // Both ends and the middle of the curve must be one radius away from the centre. The
            // ends alone would not tell an arc bulging outwards from one cut inwards.
            EXPECT_NEAR((mid - centre).Length(), c.expected, c.expected * 3e-4) << "corner " << corner;
            Point2 b[4];
            path.GetBezierOfPrim(prim, b);
            EXPECT_NEAR((b[0] - centre).Length(), c.expected, 1e-5);
            EXPECT_NEAR((b[3] - centre).Length(), c.expected, 1e-5);
        }
        for (const PathVertex& v : path.verts)
            EXPECT_EQ(v.sm, c.convex ? 1 : 0);
        // The outline's extent is the rectangle's.
        EXPECT_TRUE(RectNear(path.GetBounds(), QRectF(-5, -3, 10, 6), 0.06));
    }
    // Half extents reached: the straight edges on that side have zero length.
    RectShape full(5, 3, 3);
    PathShape& path = *full.GetPath();
    EXPECT_EQ(path.verts[2].Pos(), path.verts[3].Pos());
}

TEST(Primitives, RectangleBoundsFollowTheOutlineUnderAnyMatrix)
{
    // The box of the outline flattened finely (its Bezier corners sampled)
    // against the shape's bounds: square corners must not stand in for
    // rounded ones once the rectangle is turned.
    auto flattenedBox = [](RectShape& r, const Matrix2x3& m) {
        const PathShape& path = *r.GetPath();
        // Starts from a point of the outline. A rectangle starting at (0, 0) would drag the origin
        // into the box of a shape that lies elsewhere.
        Rect2 box = Rect2::FromPoint(m.Map(path.verts[0].Pos()));
        for (int i = 0; i < path.prims.Size(); ++i) {
            Point2 b[4];
            if (path.GetBezierOfPrim(i, b)) {
                // Runs up to and including 400, so that t reaches 1 and the end of the curve is
                // sampled too.
                for (int k = 0; k <= 400; ++k)
                    box.IncludePoint(m.Map(BezierPointAt(b[0], b[1], b[2], b[3], float(k) / 400.0f)));
            } else {
                // A matrix of this kind keeps straight lines straight, so the two ends of an edge
                // are enough for its box.
                box.IncludePoint(m.Map(path.verts[path.prims[i].p0].Pos()));
                box.IncludePoint(m.Map(path.verts[path.prims[i].p1].Pos()));
            }
        }
        return box;
    };
    auto rotation = [](float degrees, float sx, float sy, float shear) {
        const float a = degrees * float(M_PI) / 180.0f;
        const Matrix2x3 scale(sx, 0, shear, sy, 0, 0);
        return scale.Multiply(Matrix2x3(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 12.5f, -40));
    };
    struct Case {
        float radius;
        float degrees, sx, sy, shear;
    };
    // 60 x 45 with 8 mm corners turned 30 degrees was boxed 1.07 mm too
    // wide on each side.
    const Case cases[] = {
        {8, 30, 1, 1, 0},     {8, 0, 1, 1, 0},       {8, 45, 1, 1, 0},   {8, 137, 1, 1, 0},
        {22.5f, 30, 1, 1, 0}, {30, 200, 1, 1, 0},    {8, 30, 2, 0.5f, 0}, {8, 20, 1, 1, 0.7f},
        {8, 30, -1, 1, 0},    {0, 30, 1, 1, 0},      {-8, 30, 1, 1, 0},  {0.5f, 300, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", " << c.degrees << " degrees, scale " << c.sx
                                        << " " << c.sy << ", shear " << c.shear);
        RectShape r(30, 22.5f, c.radius);
        // AccumulateBounds leaves out a path that has no layer, so the rectangle is given one
        // before valid is asserted.
        CutSetting layer;
        r.layer = &layer;
        const Matrix2x3 m = rotation(c.degrees, c.sx, c.sy, c.shear);
        r.SetTransform(m);
        // The nodes are in the rectangle's own frame, so m is applied here by hand and the answer
        // does not depend on the bounds code under test.
        const Rect2 want = flattenedBox(r, m);
        const QRectF expected(want.x, want.y, want.w, want.h);
        // The Bezier quarter circles bulge up to 0.03 % of the radius past
        // the true arcs the bounds take: 7 micrometres here.
        EXPECT_TRUE(RectNear(r.GetBounds(), expected, 0.02));
        // The matrix passed in is the identity, so this second route has to arrive at the same box
        // as GetBounds.
        Rect2 accumulated;
        bool valid = false;
        r.AccumulateBounds(Matrix2x3(), accumulated, valid, true, true);
        ASSERT_TRUE(valid);
        EXPECT_TRUE(RectNear(accumulated, expected, 0.02));
    }
}

TEST(Primitives, CornerRadiusThatIsNotANumberGivesSquareCorners)
{
    RectShape r(5, 3, std::numeric_limits<float>::quiet_NaN());
    PathShape& path = *r.GetPath();
    // Radius 0 gives four nodes, but NaN keeps the eight-node layout of a rounded rectangle, here
    // with finite positions.
    ASSERT_EQ(path.verts.Size(), 8);
    for (const PathVertex& v : path.verts) {
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.c0x) || std::isnan(v.c1y));
        // Each node must lie on one of the lines x = 5, x = -5, y = 3 or y = -3, which NaN could
        // not satisfy.
        EXPECT_TRUE(std::fabs(v.x) == 5 || std::fabs(v.y) == 3);
    }
}

TEST(Primitives, EllipseIsFourBeziersMatchingQPainterPath)
{
    EllipseShape e(4, 2);
    PathShape& path = *e.GetPath();
    ASSERT_EQ(path.verts.Size(), 4);
    ASSERT_EQ(path.prims.Size(), 4);
    EXPECT_EQ(path.verts[0].Pos(), Point2(4, 0));
    EXPECT_EQ(path.verts[1].Pos(), Point2(0, -2));
    // The first quarter runs from (4, 0) down to (0, -2), clockwise with y up. The leaving handle
    // drops by 0.5522847 * 2 = 1.10, and the arriving one lies 0.5522847 * 4 = 2.21 to the right
    // of node 1.
    EXPECT_EQ(path.verts[0].C0(), Point2(4, -kKappa * 2));
    EXPECT_EQ(path.verts[1].C1(), Point2(kKappa * 4, -2));
    EXPECT_FLOAT_EQ(kKappa, float((std::sqrt(2.0) - 1.0) * 4.0 / 3.0));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(path.verts[i].sm, 1);
        EXPECT_EQ(path.prims[i], (PathPrim{1, i, (i + 1) % 4}));
    }
    // Qt draws ellipses with the same handle factor.
    QPainterPath qt;
    qt.addEllipse(QPointF(0, 0), 4, 2);
    // Length and width do not depend on where an outline starts or which way round it goes, so the
    // two ellipses can be compared without matching their nodes.
    EXPECT_NEAR(ToPainterPath(path).length(), qt.length(), 1e-3);
    EXPECT_NEAR(std::fabs(ToPainterPath(path).boundingRect().width()), 8, 1e-5);

    // Without radii the outline still has its four nodes and prims, all on the origin, instead of
    // being empty.
    EllipseShape zero;
    PathShape& dot = *zero.GetPath();
    EXPECT_EQ(dot.verts.Size(), 4);
    EXPECT_EQ(dot.prims.Size(), 4);
    for (const PathVertex& v : dot.verts)
        EXPECT_EQ(v.Pos(), Point2(0, 0));
}

TEST(Primitives, EllipsePathBoundsHoldTheHandles)
{
    EllipseShape e(4, 2);
    e.SetTransform(Matrix2x3(0, 1, -1, 0, 10, 10)); // a quarter turn
    PathShape& path = *e.GetPath();
    QPolygonF handles;
    for (const PathVertex& v : path.verts)
        handles << QPointF(v.x, v.y) << QPointF(v.c0x, v.c0y) << QPointF(v.c1x, v.c1y);
    // The handles of an unturned ellipse lie on the sides of its 8 x 4 box, so after the quarter
    // turn the expected box is 4 wide and 8 high.
    const QRectF expected = e.transform.ToQTransform().map(handles).boundingRect();
    EXPECT_TRUE(RectNear(e.GetPathBounds(), expected));
}

TEST(Primitives, EllipseBoundsAreItsSamplesToTheBit)
{
    // Where an import centres its drawing comes from these bounds: they
    // stay those of the sampled quarter turns, worked out here step by step,
    // to the bit, whatever the ellipse and its matrix.
    struct Case {
        float rx, ry;
        Matrix2x3 m;
    };
    const float a = 0.6f;
    const Case cases[] = {
        {4, 2, Matrix2x3()},
        {4, 2, Matrix2x3(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 12.5f, -40)},
        {250.3f, 0.7f, Matrix2x3(0.2f, -0.98f, 0.98f, 0.2f, 1e4f, 3.3f)},
        {0.01f, 0.003f, Matrix2x3(1, 0, 0.4f, -1, 917.25f, -812.5f)},
        {3, 3, Matrix2x3(-2, 0, 0, 0.5f, 0, 0)},
        {0, 5, Matrix2x3(std::cos(2.0f), std::sin(2.0f), -std::sin(2.0f), std::cos(2.0f), 1, 1)},
        // Far from the origin, where each widening rounds the far edge.
        {7.25f, 3.1f, Matrix2x3(1, 0, 0, 1, 123456.7f, -98765.4f)},
        {1e-3f, 2e-3f, Matrix2x3(1, 0, 0, 1, 3.0e6f, 1.5e6f)},
        {1e30f, 1e30f, Matrix2x3(1e10f, 0, 0, 1e10f, 0, 0)},
        {2, 1, Matrix2x3(1, 0, 0, 1, std::numeric_limits<float>::quiet_NaN(), 0)},
        {2, std::numeric_limits<float>::infinity(), Matrix2x3()},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Ellipses as a drawing brings them: any size, turned, mirrored,
    // sheared, anywhere on a large page.
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int k = 0; k < 200; ++k) {
        // From -3.2 to 3.2 radians, slightly more than half a turn each way, so all directions can
        // occur.
        const float turn = 3.2f * unit(random);
        // Scales lie between 0.5 and 1.5. For k = 0, 3, 6 and so on the y scale is negative, which
        // mirrors the ellipse.
        const float sx = 1.0f + 0.5f * unit(random), sy = (k % 3 == 0 ? -1.0f : 1.0f) * (1.0f + 0.5f * unit(random));
        all.push_back(Case{std::fabs(50.0f * unit(random)), std::fabs(20.0f * unit(random)),
                           Matrix2x3(sx * std::cos(turn), sx * std::sin(turn), -sy * std::sin(turn) + 0.1f * unit(random),
                                     sy * std::cos(turn), 2000.0f * unit(random), 2000.0f * unit(random))});
    }
    // Comparing bit patterns lets a NaN match the same NaN, which == never does, and tells 0 from
    // -0. One of the fixed cases has a NaN in its matrix.
    auto bits = [](float f) {
        std::uint32_t b = 0;
        memcpy(&b, &f, sizeof b);
        return b;
    };
    auto sampled = [](const Case& c, const Matrix2x3& m) {
        // The box grows from the mapped centre, not from the first sample. With rounding at each
        // widening the starting point can change the last bits, so it belongs to the expected
        // result.
        Rect2 want = Rect2::FromPoint(m.Map(Point2()));
        const double step = M_PI / (2.0 * EllipseShape::QuarterSteps);
        for (int i = 0; i <= EllipseShape::QuarterSteps; ++i) {
            // The product is formed in double and rounded to float once. Doing the arithmetic in
            // float would give other last bits and fail the comparison.
            const float sx = float(c.rx * std::sin(i * step));
            const float cy = float(c.ry * std::cos(i * step));
            // Mirroring each sample into all four quadrants lets one quarter turn of angles cover
            // the ellipse. The order of the points matters as well, since each widening may round.
            for (const Point2& p : {Point2(sx, cy), Point2(-sx, cy), Point2(sx, -cy), Point2(-sx, -cy)})
                want.IncludePoint(m.Map(p));
        }
        return want;
    };
    for (const Case& c : all) {
        SCOPED_TRACE(testing::Message() << c.rx << " x " << c.ry);
        Rect2 want = sampled(c, c.m);
        EllipseShape e(c.rx, c.ry);
        CutSetting layer;
        e.layer = &layer;
        e.SetTransform(c.m);
        const Rect2 got = e.GetBounds();
        EXPECT_EQ(bits(got.x), bits(want.x));
        EXPECT_EQ(bits(got.y), bits(want.y));
        EXPECT_EQ(bits(got.w), bits(want.w));
        EXPECT_EQ(bits(got.h), bits(want.h));
        Rect2 accumulated;
        bool valid = false;
        e.AccumulateBounds(Matrix2x3(), accumulated, valid, true, true);
        ASSERT_TRUE(valid);
        // Through the world matrix times the one given.
        want = sampled(c, c.m.Multiply(Matrix2x3()));
        // The expected box was sampled again with the multiplied matrix, so whatever that
        // multiplication does to NaN or infinite entries is in both sides.
        EXPECT_EQ(bits(accumulated.x), bits(want.x));
        EXPECT_EQ(bits(accumulated.y), bits(want.y));
        EXPECT_EQ(bits(accumulated.w), bits(want.w));
        EXPECT_EQ(bits(accumulated.h), bits(want.h));
    }
}

TEST(Primitives, PolygonNodesStartHalfAStepFromTheTop)
{
    PolygonShape triangle(10, 4, 3);
    PathShape& path = *triangle.GetPath();
    ASSERT_EQ(path.verts.Size(), 3);
    // Three sides make a step of 120 degrees, so node 0 lies 60 degrees from the top: x = 10 * sin
    // 60 = 8.66 and y = 4 * cos 60 = 2. Node 1 is then at 180 degrees, the lowest point (0, -4).
    EXPECT_NEAR(path.verts[0].x, 0.8660254f * 10, 1e-4);
    EXPECT_NEAR(path.verts[0].y, 0.5f * 4, 1e-4);
    EXPECT_NEAR(path.verts[1].x, 0, 1e-4);
    EXPECT_NEAR(path.verts[1].y, -4, 1e-4);
    EXPECT_NEAR(path.verts[2].x, -0.8660254f * 10, 1e-4);
    EXPECT_NEAR(path.verts[2].y, 0.5f * 4, 1e-4);
    EXPECT_TRUE(path.IsClosed());
    for (const PathVertex& v : path.verts)
        EXPECT_EQ(v.C0(), Point2(1, 0));

    struct Case {
        int sides;
        int verts;
        std::vector<PathPrim> prims;
    };
    // One side gives a node with a line onto itself, two sides a line there and back, and zero or
    // a negative count an empty outline.
    const Case small[] = {
        {1, 1, {{0, 0, 0}}},
        {2, 2, {{0, 0, 1}, {0, 1, 0}}},
        {0, 0, {}},
        {-4, 0, {}},
    };
    for (const Case& c : small) {
        SCOPED_TRACE(c.sides);
        PolygonShape p(3, 3, c.sides);
        PathShape& o = *p.GetPath();
        EXPECT_EQ(o.verts.Size(), c.verts);
        EXPECT_EQ(std::vector<PathPrim>(o.prims.begin(), o.prims.end()), c.prims);
    }
    EXPECT_EQ(PolygonShape().sides, 6);
}

TEST(Primitives, PolygonSideCountFromAFileIsCapped)
{
    PolygonShape p(5, 5, 2000000000);
    PathShape& path = *p.GetPath();
    EXPECT_EQ(path.verts.Size(), PolygonShape::MaxSides);
    EXPECT_EQ(path.prims.Size(), PolygonShape::MaxSides);
    EXPECT_TRUE(path.IsClosed());
    // The width is still twice the half extent of 5, so the capped nodes go all the way round
    // instead of covering only the first part of the turn.
    const Rect2 b = p.GetBounds();
    EXPECT_NEAR(b.w, 10, 1e-3);
    EXPECT_EQ(p.sides, 2000000000) << "the stored value is left for the file reader to report";
}

TEST(Primitives, PolygonBoundsHoldEveryOutlineNode)
{
    for (int n : {3, 5, 8, 40}) {
        PolygonShape p(7, 3, n);
        p.SetTransform(Matrix2x3(0.8f, 0.6f, -0.6f, 0.8f, 2, 1));
        QPolygonF nodes;
        for (const PathVertex& v : p.GetPath()->verts)
            nodes << QPointF(v.x, v.y);
        // The centre lies inside a polygon of three or more sides, so adding it cannot widen the
        // expected box.
        nodes << QPointF(0, 0);
        EXPECT_TRUE(RectNear(p.GetBounds(), p.transform.ToQTransform().map(nodes).boundingRect()));
    }
}

TEST(Primitives, MovingFollowsWithoutRebuilding)
{
    CutSetting layer;
    RectShape r(5, 3, 0);
    r.layer = &layer;
    r.cutOrder = 4;
    PathShape* path = r.GetPath();
    EXPECT_EQ(path->layer, &layer);
    EXPECT_EQ(path->cutOrder, 4u);
    // Taken before the move. Equal contents would also pass after a rebuild, so the identity of
    // the array is kept as well to show that none took place.
    const auto verts = path->verts.Items();
    const void* array = path->verts.ArrayIdentity();
    // Has the outline work out its box at the old place, so that the check after the move would
    // notice a box kept from before.
    path->GetBounds();

    // The outline's nodes are in the rectangle's own frame, so a move changes only the matrix,
    // which the outline takes over. The box from -5 to 5 and -3 to 3 becomes 5 to 15 and 17 to 23.
    r.Translate(Point2(10, 20));
    EXPECT_FALSE(r.HasCacheBits(Shape::OutlineStale));
    EXPECT_EQ(r.GetPath(), path);
    EXPECT_EQ(path->verts.ArrayIdentity(), array) << "not rebuilt";
    EXPECT_EQ(path->verts.Items(), verts);
    EXPECT_EQ(path->transform, r.transform);
    EXPECT_TRUE(RectNear(path->GetBounds(), QRectF(5, 17, 10, 6)))
        << "the outline's own bounds follow the move";

    // A geometry change rebuilds, keeping the outline's own fields.
    path->startVertex = 2;
    // Writing the field marks nothing by itself. Without the SetCacheBits call after it GetPath
    // would go on returning the old nodes.
    r.halfWidth = 8;
    r.SetCacheBits(Shape::ContentChangeBits);
    // The rebuild fills the same path object, so pointers from earlier GetPath calls stay good and
    // startVertex survives.
    EXPECT_EQ(r.GetPath(), path);
    EXPECT_EQ(path->verts[0].x, 8.0f);
    EXPECT_EQ(path->startVertex, 2);
}

TEST(Primitives, OutlineBoundsInsideAGroupAreItsOwn)
{
    GroupShape group;
    group.SetTransform(Matrix2x3::FromTranslation(Point2(100, 0)));
    RectShape* r = AddTo<RectShape>(group, 2, 2);
    PathShape& path = *r->GetPath();
    EXPECT_TRUE(RectNear(r->GetBounds(), QRectF(98, -2, 4, 4)));
    // The outline has no parent: its bounds are in the rectangle's frame.
    EXPECT_TRUE(RectNear(path.GetBounds(), QRectF(-2, -2, 4, 4)));
}

TEST(Primitives, ClonesTakeTheOutlineOnlyWhenBuilt)
{
    RectShape fresh(2, 2, 1);
    auto noOutline = fresh.Clone();
    // Asked before GetPath, which builds an outline on demand and would make the question
    // pointless.
    EXPECT_FALSE(static_cast<RectShape&>(*noOutline).HasOutline());
    EXPECT_EQ(noOutline->GetPath()->verts.Size(), 8) << "builds its own on first use";

    EllipseShape built(3, 1);
    PathShape* original = built.GetPath();
    auto copy = built.Clone();
    auto& e = static_cast<EllipseShape&>(*copy);
    ASSERT_TRUE(e.HasOutline());
    // The copy has a path object of its own, but its vertex list still refers to the same array as
    // the original's.
    EXPECT_NE(e.GetPath(), original);
    EXPECT_TRUE(e.GetPath()->verts.SharesArrayWith(original->verts));

    PolygonShape poly(3, 3, 5);
    // Builds the outline first, so that Clone has one to take over.
    poly.GetPath();
    auto pc = poly.Clone();
    EXPECT_EQ(pc->GetPath()->verts.Items(), poly.GetPath()->verts.Items());
}

TEST(Primitives, CountOutlinePrimsAddsUpGroups)
{
    GroupShape outer;
    AddTo<RectShape>(outer, 1, 1, 0);      // 4
    AddTo<RectShape>(outer, 1, 1, 0.5f);   // 8
    // The count must descend into nested groups: 4 + 8 = 12 from the outer level and 4 + 7 = 11
    // from this one make 23.
    GroupShape* inner = AddTo<GroupShape>(outer);
    AddTo<EllipseShape>(*inner, 1, 1);     // 4
    AddTo<PolygonShape>(*inner, 1, 1, 7);  // 7
    EXPECT_EQ(outer.CountOutlinePrims(), 23);
    EXPECT_EQ(GroupShape().CountOutlinePrims(), 0);
}
