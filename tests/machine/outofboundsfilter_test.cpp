// Leaving out what lies outside the machine's work area (Absolute Coords).
#include <gtest/gtest.h>

#include <memory>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/rectshape.h"
#include "machine/outofboundsfilter.h"

namespace {

// A rectangle on `layer` from (x, y) of the given size.
std::unique_ptr<RectShape> Box(CutSetting* layer, float x, float y, float w, float h)
{
    auto r = std::make_unique<RectShape>(w / 2, h / 2);
    r->SetTransform(Matrix2x3::FromTranslation(Point2(x + w / 2, y + h / 2)));
    r->layer = layer;
    return r;
}

// On a 100 x 100 bed: one shape inside, one straddling the right edge, one
// wholly outside, and a group that straddles with one member inside, one
// crossing and one outside.
struct Design {
    CutSetting layer;
    std::unique_ptr<RectShape> inside, straddling, outside;
    std::unique_ptr<GroupShape> group;
    Shape* memberInside = nullptr;

    Design()
    {
        inside = Box(&layer, 10, 10, 20, 20);
        straddling = Box(&layer, 90, 10, 20, 20);
        outside = Box(&layer, 150, 10, 20, 20);
        group = std::make_unique<GroupShape>();
        auto a = Box(&layer, 40, 40, 10, 10);
        memberInside = a.get();
        group->AddChild(std::move(a), false);
        group->AddChild(Box(&layer, 95, 40, 10, 10), false);
        group->AddChild(Box(&layer, 200, 40, 10, 10), false);
    }
    QList<Shape*> List() const { return {inside.get(), straddling.get(), outside.get(), group.get()}; }
};

} // namespace

TEST(OutOfBounds, KeepsInsideShapesAndGroupMembersAndCountsWhatCrosses)
{
    Design d;
    QList<Shape*> shapes = d.List();
    const int crossing = OutOfBounds::LeaveOutShapes(shapes, Rect2(0, 0, 100, 100), Matrix2x3());
    EXPECT_EQ(shapes, (QList<Shape*>{d.inside.get(), d.memberInside}));
    EXPECT_EQ(crossing, 2) << "the straddling shape and the group's crossing member; the outside ones go silently";
}

TEST(OutOfBounds, AnUnboundedRotaryAxisLeavesNothingOut)
{
    // A gantry rotary replaces Y: the design is beyond the bed's height.
    Design d;
    d.inside->SetTransform(Matrix2x3::FromTranslation(Point2(20, 500)));
    QList<Shape*> shapes{d.inside.get()};
    const Rect2 rotaryArea(0, -1e10f, 100, 2e10f);
    EXPECT_EQ(OutOfBounds::LeaveOutShapes(shapes, rotaryArea, Matrix2x3()), 0);
    EXPECT_EQ(shapes.size(), 1);
}

TEST(OutOfBounds, AShapeOnTheEdgeWithinToleranceStays)
{
    CutSetting layer;
    auto edge = Box(&layer, 0, 0, 100.0001f, 50);
    QList<Shape*> shapes{edge.get()};
    EXPECT_EQ(OutOfBounds::LeaveOutShapes(shapes, Rect2(0, 0, 100, 100), Matrix2x3()), 0);
    EXPECT_EQ(shapes.size(), 1);
}

TEST(OutOfBounds, OutsideMeansPastAnySide)
{
    const Rect2 area(0, 0, 100, 50);
    const struct {
        Rect2 r;
        bool outside;
    } cases[] = {
        {Rect2(0, 0, 100, 50), false},
        {Rect2(-0.1f, 0, 10, 10), true},
        {Rect2(95, 0, 10, 10), true},
        {Rect2(0, -1, 10, 10), true},
        {Rect2(0, 45, 10, 10), true},
        {Rect2(10, 10, 10, 10), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutOfBounds::IsOutside(c.r, area), c.outside) << c.r.x << "," << c.r.y;
}

#include "machine/framingshapes.h"

TEST(FramingShapes, GroupsOpenAndOnlyFramedLayersCount)
{
    CutSetting out;
    CutSetting off;
    off.doOutput = false;
    GroupShape group;
    auto a = Box(&out, 10, 10, 10, 10);
    Shape* inside = a.get();
    group.AddChild(std::move(a), false);
    group.AddChild(Box(&out, 90, 10, 20, 10), false);  // pokes out of the area
    group.AddChild(Box(&off, 10, 40, 10, 10), false);  // not output: not framed
    QList<Shape*> shapes;
    QSet<Shape*> generated;
    std::vector<std::unique_ptr<Shape>> later;
    bool outside = false;
    CollectFramingShapes(&group, Rect2(0, 0, 100, 100), shapes, generated, later, outside);
    EXPECT_EQ(shapes, QList<Shape*>{inside});
    EXPECT_TRUE(outside);
    EXPECT_TRUE(generated.isEmpty());
    EXPECT_TRUE(later.empty());
}
