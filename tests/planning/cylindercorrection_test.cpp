#include <gtest/gtest.h>

#include <QList>
#include <QStringList>
#include <cmath>
#include <limits>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "planning/cylindercorrection.h"
#include "logcapture.h"
#include "plantestsupport.h"

namespace {

// Where the beam from the mirror through a surface point crosses the focal
// plane, worked out in double precision straight from the set-up: the
// independent oracle for MapPoint.
Point2 RayTraced(const CylinderCorrection& cc, const Point2& p)
{
    const double r = cc.radius;
    const double circumference = 2.0 * M_PI * r;
    const double t = cc.axis == 0 ? p.x : p.y;
    const double u = cc.axis == 0 ? p.y : p.x;
    const double c = cc.axis == 0 ? cc.designCentre.first : cc.designCentre.second;
    const double c2 = cc.axis == 0 ? cc.designCentre.second : cc.designCentre.first;
    const double theta = (t - c) / circumference * 2.0 * M_PI;
    const double h = cc.convex ? r * std::cos(theta) : 2.0 * r - r * std::cos(theta);
    const double mx = cc.mirrorPos.first;
    const double my = cc.mirrorDistance + r;
    auto cross = [&](double sx, double sy, double mxRel) {
        return sx + (r - sy) * (mxRel - sx) / (my - sy);
    };
    const double along = c + cross(r * std::sin(theta), h, mx - c);
    const double other = c2 + cross(u - c2, h, mx - c2);
    return cc.axis == 0 ? Point2(float(along), float(other)) : Point2(float(other), float(along));
}

} // namespace

TEST(CylinderCorrectionTest, UsableArc50mm)
{
    // Mirror straight above the design centre: each arc is r (90 deg - alpha)
    // with alpha = asin(r / (r + mirror distance)).
    const double closedForm = 25.0 * (M_PI / 2.0 - std::asin(25.0 / 125.0));
    struct Case {
        const char* name;
        bool galvo;
        int axis;
        float field;
        Point2 a, b; // the design, centred under the mirror
    } cases[] = {
        {"not galvo, X", false, 0, 0, {-10, 3}, {10, 7}},
        {"not galvo, Y", false, 1, 0, {3, -10}, {7, 10}},
        {"galvo 200 field, X", true, 0, 200, {90, 40}, {110, 60}},
        {"galvo 200 field, Y", true, 1, 200, {40, 90}, {60, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CylinderCorrection cc;
        cc.Setup(c.galvo, c.axis, 50, true, 100, c.field);
        auto path = plantest::Polyline({c.a, c.b}, false);
        float outMin = -1, outMax = -1;
        EXPECT_TRUE(cc.CheckDesign({path.get()}, outMin, outMax));
        EXPECT_EQ(outMin, -1);
        EXPECT_EQ(outMax, -1);
        EXPECT_NEAR(cc.arcLow, 34.24, 0.01);
        EXPECT_NEAR(cc.arcHigh, 34.24, 0.01);
        EXPECT_NEAR(cc.arcLow, closedForm, 1e-3);
        const float centre = c.axis == 0 ? cc.designCentre.first : cc.designCentre.second;
        EXPECT_NEAR(cc.validMin, centre - closedForm, 1e-3);
        EXPECT_NEAR(cc.validMax, centre + closedForm, 1e-3);
    }
}

TEST(CylinderCorrectionTest, OffCentreMirrorReachesFurtherOnTheSideItLeansOver)
{
    // A galvo with a 40 mm field has its mirror at x = 20. The band ends
    // where the beam grazes the cylinder: there the line from the mirror to
    // the surface point is at right angles to the surface normal. Beyond
    // that point the surface faces away from the mirror. (The lean is kept
    // small enough that both grazing points lie above the cylinder's
    // equator.)
    struct Case {
        const char* name;
        float designX; // centre of the design
        bool mirrorRight;
    } cases[] = {{"mirror right of the design", 0.0f, true}, {"mirror left of the design", 40.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CylinderCorrection cc;
        cc.Setup(true, 0, 50, true, 100, 40);
        auto design = plantest::Polyline({Point2(c.designX - 5, 0), Point2(c.designX + 5, 0)}, false);
        float outMin = 0, outMax = 0;
        ASSERT_TRUE(cc.CheckDesign({design.get()}, outMin, outMax));
        if (c.mirrorRight)
            EXPECT_GT(cc.arcHigh, cc.arcLow + 5.0f);
        else
            EXPECT_GT(cc.arcLow, cc.arcHigh + 5.0f);
        EXPECT_NEAR(cc.validMax - c.designX, cc.arcHigh, 1e-3);
        EXPECT_NEAR(c.designX - cc.validMin, cc.arcLow, 1e-3);

        // The mirror in the cross-section, relative to the top line.
        const double mx = double(cc.mirrorPos.first) - c.designX;
        const double my = 100.0 + 25.0;
        auto facing = [&](double arc) {
            const double theta = arc / 25.0;
            const double nx = std::sin(theta), ny = std::cos(theta);
            return (mx - 25.0 * nx) * nx + (my - 25.0 * ny) * ny; // (mirror - surface) . normal
        };
        EXPECT_NEAR(facing(cc.arcHigh), 0.0, 0.05);
        EXPECT_NEAR(facing(-cc.arcLow), 0.0, 0.05);
        EXPECT_GT(facing(cc.arcHigh - 1.0), 0.0);
        EXPECT_LT(facing(cc.arcHigh + 1.0), 0.0);
        EXPECT_GT(facing(-cc.arcLow + 1.0), 0.0);
        EXPECT_LT(facing(-cc.arcLow - 1.0), 0.0);
    }
}

TEST(CylinderCorrectionTest, DesignWiderThanTheReachableBand)
{
    CylinderCorrection cc;
    cc.Setup(false, 0, 50, true, 100, 0);
    auto wide = plantest::Polyline({Point2(-40, 0), Point2(40, 10)}, false);
    float outMin = 0, outMax = 0;
    EXPECT_FALSE(cc.CheckDesign({wide.get()}, outMin, outMax));
    EXPECT_TRUE(cc.impossible);
    EXPECT_NEAR(outMin, -34.24, 0.01);
    EXPECT_NEAR(outMax, 34.24, 0.01);
    const Rect2 valid = cc.GetValidBounds(300, 200);
    EXPECT_NEAR(valid.x, -34.24, 0.01);
    EXPECT_NEAR(valid.w, 68.47, 0.01);
    EXPECT_EQ(valid.y, 0);
    EXPECT_EQ(valid.h, 200);

    cc.axis = 1;
    const Rect2 alongY = cc.GetValidBounds(300, 200);
    EXPECT_EQ(alongY.x, 0);
    EXPECT_EQ(alongY.w, 300);
    EXPECT_NEAR(alongY.y, -34.24, 0.01);

    // The mirror off to the side of larger coordinates sees further round
    // that side.
    CylinderCorrection offset;
    offset.Setup(true, 0, 50, true, 100, 100); // mirror at x = 50
    auto design = plantest::Polyline({Point2(-10, 0), Point2(10, 0)}, false);
    EXPECT_TRUE(offset.CheckDesign({design.get()}, outMin, outMax));
    EXPECT_GT(offset.arcHigh, offset.arcLow);
    EXPECT_NEAR(offset.arcLow, 25.0 * std::acos(25.0 / std::hypot(50.0, 125.0)) - 25.0 * std::atan(50.0 / 125.0) , 0.01);

    QList<Shape*> none;
    EXPECT_TRUE(cc.CheckDesign(none, outMin, outMax));
}

TEST(CylinderCorrectionTest, MapPointFollowsTheBeam)
{
    for (bool convex : {true, false}) {
        for (int axis : {0, 1}) {
            for (bool galvo : {false, true}) {
                SCOPED_TRACE(testing::Message() << "convex " << convex << " axis " << axis << " galvo " << galvo);
                CylinderCorrection cc;
                cc.Setup(galvo, axis, 50, convex, 100, 120);
                auto design = plantest::Polyline({Point2(40, 50), Point2(80, 70)}, false);
                cc.ComputeLimits({design.get()});
                // The top line stays.
                const Point2 top = axis == 0 ? Point2(60, 52) : Point2(66, 60);
                const Point2 mappedTop = cc.MapPoint(top);
                EXPECT_NEAR(mappedTop.x, top.x, 1e-4);
                EXPECT_NEAR(mappedTop.y, top.y, 1e-4);
                for (float t : {-20.0f, -5.0f, 3.0f, 12.5f, 25.0f}) {
                    const Point2 p = axis == 0 ? Point2(60 + t, 55) : Point2(63, 60 + t);
                    const Point2 want = RayTraced(cc, p);
                    const Point2 got = cc.MapPoint(p);
                    EXPECT_NEAR(got.x, want.x, 2e-3) << t;
                    EXPECT_NEAR(got.y, want.y, 2e-3) << t;
                }
            }
        }
    }
}

TEST(CylinderCorrectionTest, BeamParallelToTheFocalPlaneKeepsThePoint)
{
    // Concave, with the mirror at the height of the surface a quarter turn
    // away: that beam never meets the focal plane.
    CylinderCorrection cc;
    cc.Setup(false, 0, 50, false, 25, 0);
    auto design = plantest::Polyline({Point2(-1, 0), Point2(1, 0)}, false);
    cc.ComputeLimits({design.get()});
    const Point2 p(cc.circumference / 4.0f, 3.0f);
    plantest::LogCapture log;
    EXPECT_EQ(cc.MapPoint(p), p);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines.front().startsWith(QStringLiteral("No X int:"))) << log.lines.front().toStdString();
}

TEST(CylinderCorrectionTest, ApplySubdividesAlongTheCorrectedAxis)
{
    CylinderCorrection cc;
    cc.Setup(false, 0, 50, true, 100, 0);
    // Centre of the design at x = 0; a 10 mm run next to the top line, and a
    // run far round the cylinder.
    auto nearTop = plantest::Polyline({Point2(-5, 2), Point2(5, 4)}, false);
    auto farOut = plantest::Polyline({Point2(-30, 0), Point2(-25, 0)}, false);
    auto otherSide = plantest::Polyline({Point2(25, 0), Point2(30, 0)}, false);
    GroupShape group;
    QList<Shape*> shapes{nearTop.get(), farOut.get(), otherSide.get(), &group};
    const Point2 nearStart = nearTop->verts[0].Pos();
    const Point2 nearEnd = nearTop->verts[1].Pos();
    CylinderCorrection oracle = cc;
    oracle.ComputeLimits(shapes);
    ASSERT_TRUE(cc.ApplyToShapes(shapes));

    EXPECT_GE(nearTop->prims.Size(), 10);
    EXPECT_LE(nearTop->prims.Size(), 11);
    // Consecutive prims share their vertex again, and every one is a line.
    for (int i = 0; i < nearTop->prims.Size(); ++i) {
        EXPECT_EQ(nearTop->prims[i].type, PathPrim::LineType);
        if (i > 0) {
            EXPECT_EQ(nearTop->prims[i].p0, nearTop->prims[i - 1].p1);
        }
    }
    EXPECT_EQ(nearTop->verts.Size(), nearTop->prims.Size() + 1);
    const Point2 first = nearTop->verts[nearTop->prims[0].p0].Pos();
    const Point2 last = nearTop->verts[nearTop->prims.Last().p1].Pos();
    const Point2 wantFirst = RayTraced(oracle, nearStart);
    const Point2 wantLast = RayTraced(oracle, nearEnd);
    EXPECT_NEAR(first.x, wantFirst.x, 2e-3);
    EXPECT_NEAR(first.y, wantFirst.y, 2e-3);
    EXPECT_NEAR(last.x, wantLast.x, 2e-3);
    EXPECT_NEAR(last.y, wantLast.y, 2e-3);

    // Far round the cylinder the steps shrink with the cosine of the angle.
    // (cos(25 mm / 25 mm) < 0.55, so 5 mm there takes at least ten steps.)
    EXPECT_GE(farOut->prims.Size(), 10);
    EXPECT_GE(otherSide->prims.Size(), 10);
}

TEST(CylinderCorrectionTest, SubdivisionStepsAndFlatRuns)
{
    CylinderCorrection cc;
    cc.Setup(false, 1, 50, true, 100, 0);
    auto design = plantest::Polyline({Point2(0, -5), Point2(0, 5)}, false);
    cc.ComputeLimits({design.get()});

    // Across the corrected axis nothing is added.
    auto flat = plantest::Polyline({Point2(-20, 1), Point2(20, 1.00005f)}, false);
    cc.SubdividePath(*flat);
    EXPECT_EQ(flat->prims.Size(), 1);

    // Along it, no piece advances more than 1 mm, nor less than the floor.
    auto run = plantest::Polyline({Point2(0, 0), Point2(4, 30)}, false);
    cc.SubdividePath(*run);
    ASSERT_GT(run->prims.Size(), 30);
    for (int i = 0; i < run->prims.Size(); ++i) {
        const Point2 a = run->verts[run->prims[i].p0].Pos();
        const Point2 b = run->verts[run->prims[i].p1].Pos();
        EXPECT_LE(b.y - a.y, 1.0f + 1e-5f);
        EXPECT_GT(b.y - a.y, 0.0f);
        // On the original segment.
        EXPECT_NEAR(a.x, a.y * 4.0f / 30.0f, 1e-4);
    }
    EXPECT_EQ(run->verts[run->prims.Last().p1].Pos(), Point2(4, 30));
}

TEST(CylinderCorrectionTest, SetupWithoutACylinderIsSkippedAndReported)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float diameter;
        float mirror;
    } cases[] = {{0, 100}, {-50, 100}, {50, 0}, {50, -10}, {nan, 100}, {50, nan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.diameter << " / " << c.mirror);
        CylinderCorrection cc;
        cc.Setup(true, 0, c.diameter, true, c.mirror, 200);
        EXPECT_FALSE(cc.IsUsable());
        EXPECT_FALSE(cc.Problem().isEmpty());
        auto path = plantest::Polyline({Point2(-10, 0), Point2(10, 5)}, false);
        float outMin = 1, outMax = 2;
        plantest::LogCapture log;
        EXPECT_TRUE(cc.CheckDesign({path.get()}, outMin, outMax));
        EXPECT_EQ(outMin, 1);
        EXPECT_EQ(outMax, 2);
        EXPECT_FALSE(cc.ApplyToShapes({path.get()}));
        ASSERT_EQ(path->verts.Size(), 2);
        EXPECT_EQ(path->verts[0].Pos(), Point2(-10, 0));
        EXPECT_EQ(path->verts[1].Pos(), Point2(10, 5));
        ASSERT_FALSE(log.lines.isEmpty());
        EXPECT_TRUE(log.lines.last().contains(QStringLiteral("Cylinder correction skipped")));
    }
    CylinderCorrection fine;
    fine.Setup(false, 0, 50, true, 100, 0);
    EXPECT_TRUE(fine.IsUsable());
    EXPECT_TRUE(fine.Problem().isEmpty());
}
