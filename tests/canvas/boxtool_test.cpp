// The rectangle, ellipse and polygon tools: the box drag with its modifiers,
// the threshold, the new shape's step and selection, the status texts and
// the guides under Alt.
#include "drawtoolfixture.h"

#include "canvas/boxtool.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "foundation/displayunits.h"

namespace {

class BoxTools : public DrawToolFixture
{
protected:
    BoxTool* Box() const { return dynamic_cast<BoxTool*>(canvas->Tool()); }
};

TEST_F(BoxTools, DragsSpanTheBoxByTheModifiers)
{
    const struct {
        const char* name;
        int tool;
        Point2 from, to;
        Qt::KeyboardModifiers mods;
        QString status;  // read before the release
        Point2 center, size;
        const char* step;
        int type;
    } cases[] = {
        {"corner", 3, {10, 10}, {50, 20}, Qt::NoModifier, "w: 40.00,  h: 10.00", {30, 15}, {40, 10}, "Create Rect",
         ShapeType::Rect},
        {"upper left", 3, {50, 60}, {10, 80}, Qt::NoModifier, "w: 40.00,  h: 20.00", {30, 70}, {40, 20},
         "Create Rect", ShapeType::Rect},
        {"down left", 3, {50, 60}, {20, 40}, Qt::NoModifier, "w: 30.00,  h: 20.00", {35, 50}, {30, 20},
         "Create Rect", ShapeType::Rect},
        {"square", 3, {10, 10}, {50, 20}, Qt::ShiftModifier, "s: 40.00", {30, 30}, {40, 40}, "Create Rect",
         ShapeType::Rect},
        {"square towards the mouse", 3, {50, 50}, {40, 20}, Qt::ShiftModifier, "s: 30.00", {35, 35}, {30, 30},
         "Create Rect", ShapeType::Rect},
        {"centred", 3, {10, 10}, {50, 20}, Qt::ControlModifier, "w: 80.00,  h: 20.00", {10, 10}, {80, 20},
         "Create Rect", ShapeType::Rect},
        {"centred square", 3, {10, 10}, {50, 20}, Qt::ControlModifier | Qt::ShiftModifier, "s: 80.00", {10, 10},
         {80, 80}, "Create Rect", ShapeType::Rect},
        {"ellipse", 4, {10, 10}, {50, 20}, Qt::NoModifier, "rx: 20.00,  ry: 5.00", {30, 15}, {40, 10},
         "Create Ellipse", ShapeType::Ellipse},
        {"circle", 4, {10, 10}, {50, 20}, Qt::ShiftModifier, "r: 20.00", {30, 30}, {40, 40}, "Create Ellipse",
         ShapeType::Ellipse},
        {"polygon", 5, {10, 10}, {50, 20}, Qt::NoModifier, "w: 40.00,  h: 10.00", {30, 15}, {40, 10},
         "Create Polygon", ShapeType::Polygon},
    };
    for (const auto& c : cases) {
        ClearDocument();
        host.SetToolMode(c.tool);
        QString status;
        Drag(At(c.from.x, c.from.y), At(c.to.x, c.to.y), c.mods, [&] { status = ToolStatus(); });
        EXPECT_EQ(status, c.status) << c.name;
        ASSERT_EQ(ShapeCount(), 1) << c.name;
        Shape* s = state.document->GetFirstShape();
        EXPECT_EQ(s->GetType(), c.type) << c.name;
        const Rect2 b = s->GetBounds();
        if (c.type != ShapeType::Polygon) {
            EXPECT_NEAR(b.x + b.w / 2, c.center.x, 1e-4) << c.name;
            EXPECT_NEAR(b.y + b.h / 2, c.center.y, 1e-4) << c.name;
            EXPECT_NEAR(b.w, c.size.x, 1e-4) << c.name;
            EXPECT_NEAR(b.h, c.size.y, 1e-4) << c.name;
        } else {
            auto* poly = static_cast<PolygonShape*>(s);
            EXPECT_EQ(poly->sides, 6) << c.name;
            EXPECT_NEAR(poly->rx, c.size.x / 2, 1e-4) << c.name;
            EXPECT_NEAR(poly->ry, c.size.y / 2, 1e-4) << c.name;
            EXPECT_NEAR(s->transform.Map(Point2()).x, c.center.x, 1e-4) << c.name;
        }
        EXPECT_EQ(s->layer, GetCutSetting(GetCurrentLayerEntry()->index, false)) << c.name;
        EXPECT_EQ(Selected(), QVector<Shape*>{s}) << c.name;
        EXPECT_EQ(UndoNames(), QStringList{c.step}) << c.name;
        EXPECT_FALSE(Box()->Dragging()) << c.name;
        // One step takes the shape and the selection back.
        state.undoList->Undo();
        EXPECT_EQ(ShapeCount(), 0) << c.name;
        EXPECT_TRUE(Selected().isEmpty()) << c.name;
    }
}

TEST_F(BoxTools, ShortDragsMakeNothing)
{
    prefs().SetGridSnapEnabled(false);
    prefs().DragSelThreshold = 2.0f;
    host.SetToolMode(3);
    const QPoint p(400, 300);
    const struct {
        QPoint to;
        int shapes;
    } cases[] = {{p, 0}, {p + QPoint(1, 0), 0}, {p + QPoint(2, 0), 1}, {p + QPoint(0, -2), 1}};
    for (const auto& c : cases) {
        ClearDocument();
        driver.Press(p);
        driver.Move(c.to, Qt::LeftButton);
        driver.Release(c.to);
        EXPECT_EQ(ShapeCount(), c.shapes) << c.to.x() << "," << c.to.y();
        EXPECT_EQ(state.undoList->GetUndoCount(), c.shapes);
    }
    // The tool stays active for the next shape.
    EXPECT_STREQ(canvas->Tool()->GetName(), "Rectangle");
}

TEST_F(BoxTools, StatusInInches)
{
    // A one-inch grid puts the points on whole inches.
    prefs().SetGridSnap(25.4f);
    SetDisplayUnits(2);
    host.SetToolMode(4);
    QString ellipse, rect;
    Drag(At(25.4f, 25.4f), At(76.2f, 50.8f), Qt::NoModifier, [&] { ellipse = ToolStatus(); });
    host.SetToolMode(3);
    Drag(At(25.4f, 25.4f), At(76.2f, 50.8f), Qt::NoModifier, [&] { rect = ToolStatus(); });
    SetDisplayUnits(0);
    EXPECT_EQ(ellipse, "rx: 1.000,  ry: 0.500");
    EXPECT_EQ(rect, "w: 2.00,  h: 1.00");
}

TEST_F(BoxTools, AltPressedMidDragAlignsTheCornerToAnotherShape)
{
    prefs().SetGridSnapEnabled(false);
    prefs().SetObjSnapEnabled(true);  // the guides come with object snapping
    AddSquare(100, 100, 20);  // edges at 100 and 120
    host.SetToolMode(3);
    const QPoint from = At(10, 10);
    const QPoint to = At(120.6f, 60);  // a little right of the square's right edge
    driver.Press(from);
    driver.Move(to, Qt::LeftButton);
    EXPECT_FALSE(Box()->GuideActive());
    // Alt arrives after the press, as it does where the window manager
    // takes Alt+press: the key brings the guides with the next update.
    // X reports the state before the key; Qt turns Alt on for its press.
    driver.KeyPress(Qt::Key_Alt, Qt::NoModifier);
    DeliverPosted();
    EXPECT_TRUE(Box()->GuideActive());
    EXPECT_TRUE(Box()->VerticalGuide());
    driver.Release(to, Qt::LeftButton, Qt::AltModifier);
    ASSERT_EQ(ShapeCount(), 2);
    const Rect2 b = state.document->GetLastShape()->GetBounds();
    EXPECT_NEAR(b.x + b.w, 120.0f, 1e-3);
    EXPECT_FALSE(Box()->GuideActive());
}

}  // namespace
