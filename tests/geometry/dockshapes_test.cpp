// DockShapes: selected shapes slide towards one side of the work area and
// pile up against the wall and each other; padding, moving as one block,
// inner shapes, skipped shapes, obstacles behind or ahead, undo and cancel.
#include <gtest/gtest.h>

#include "geometrytestsupport.h"

#include "document/document.h"
#include "foundation/appstate.h"
#include "geometry/dockshapes.h"
#include "services/preferences.h"
#include "undo/undolist.h"

namespace {

class DockShapesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.workArea.width = 200.0f;
        state.workArea.height = 100.0f;
        prefs.DockMoveAsGroup = false;
        prefs.DockLockInner = false;
        prefs.DockPadding = 0.0f;
    }

    Shape* Square(float x, float y, float side = 10.0f)
    {
        auto path = SquarePath(x, y, side, layers[0]);
        Shape* s = path.get();
        state.document->AddShape(std::move(path), false);
        return s;
    }

    void Dock(const QVector<Shape*>& shapes, int dir, int cancelAtDockingStep = -1)
    {
        DockShapesContext context;
        context.report = [this](const QString& line) { lines << line; };
        context.progress = [cancelAtDockingStep](int stage, int value, int) {
            return stage == 2 && cancelAtDockingStep >= 0 && value >= cancelAtDockingStep;
        };
        DockShapes(shapes, dir, prefs, context);
    }

    static float Left(Shape* s) { return s->GetBounds().x; }
    static float Bottom(Shape* s) { return s->GetBounds().y; }

    TestLayers layers;
    AppState state;
    Preferences prefs;
    QStringList lines;
};

TEST_F(DockShapesTest, ShapesPileUpAgainstTheWallAndEachOtherWithThePadding)
{
    struct Case {
        float padding;
        float expected[3];
    };
    const Case cases[] = {{0.0f, {0.0f, 10.0f, 20.0f}}, {2.0f, {2.0f, 14.0f, 26.0f}}};
    for (const Case& c : cases) {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        lines.clear();
        prefs.DockPadding = c.padding;
        Shape* a = Square(30, 40);
        Shape* b = Square(55, 40);
        Shape* d = Square(80, 40);
        // The list order does not decide: the nearest stops first.
        Dock({d, b, a}, 1);
        EXPECT_NEAR(Left(a), c.expected[0], 0.02f) << c.padding;
        EXPECT_NEAR(Left(b), c.expected[1], 0.02f) << c.padding;
        EXPECT_NEAR(Left(d), c.expected[2], 0.02f) << c.padding;
        EXPECT_NEAR(Bottom(a), 40.0f, 0.001f);
        EXPECT_EQ(lines, QStringList({"Docking 3 objects", "3 shapes docked"}));

        // One undo step puts everything back.
        ASSERT_TRUE(state.undoList->CanUndo());
        state.undoList->Undo();
        EXPECT_FALSE(state.undoList->CanUndo());
        EXPECT_NEAR(Left(a), 30.0f, 0.001f);
        EXPECT_NEAR(Left(d), 80.0f, 0.001f);
    }
}

TEST_F(DockShapesTest, EveryDirectionMeetsItsOwnWall)
{
    struct Case {
        int dir;
        float x, y;
    };
    const Case cases[] = {{0, 190, 40}, {1, 0, 40}, {2, 50, 90}, {3, 50, 0}};
    for (const Case& c : cases) {
        Shape* s = Square(50, 40);
        Dock({s}, c.dir);
        EXPECT_NEAR(Left(s), c.x, 0.02f) << c.dir;
        EXPECT_NEAR(Bottom(s), c.y, 0.02f) << c.dir;
    }
}

TEST_F(DockShapesTest, AsOneBlockTheSelectionMovesByItsNearestMemberOnlyOnce)
{
    prefs.DockMoveAsGroup = true;
    Shape* a = Square(30, 40);
    Shape* b = Square(55, 20);
    Dock({a, b}, 1);
    EXPECT_NEAR(Left(a), 0.0f, 0.02f);
    EXPECT_NEAR(Left(b), 25.0f, 0.02f);

    // A member already touching an obstacle holds the block where it is.
    Shape* wall = Square(100, 60);
    Shape* c = Square(110, 60);
    Shape* d = Square(150, 10);
    state.undoList = MakeOwned<UndoList>();
    Dock({c, d}, 1);
    EXPECT_NEAR(Left(c), 110.0f, 0.001f);
    EXPECT_NEAR(Left(d), 150.0f, 0.001f);
    EXPECT_FALSE(state.undoList->CanUndo());
    EXPECT_NEAR(Left(wall), 100.0f, 0.001f);
}

TEST_F(DockShapesTest, InnerShapesMoveWithTheirFrame)
{
    prefs.DockLockInner = true;
    Shape* frame = Square(50, 20, 40);
    Shape* hole = Square(60, 30, 10);
    Dock({frame, hole}, 1);
    EXPECT_NEAR(Left(frame), 0.0f, 0.02f);
    EXPECT_NEAR(Left(hole), 10.0f, 0.02f);
    EXPECT_EQ(lines.first(), "Docking 1 objects");
}

TEST_F(DockShapesTest, ObstaclesAheadStopAndThoseBehindOrAsideDoNot)
{
    Square(100, 40);     // behind a shape docked left
    Square(20, 80);      // ahead, but outside its band
    Shape* stopper = Square(10, 45);
    Shape* s = Square(60, 40);
    Dock({s}, 1);
    EXPECT_NEAR(Left(s), 20.0f, 0.02f);
    EXPECT_NEAR(Left(stopper), 10.0f, 0.001f);
}

TEST_F(DockShapesTest, ShapesOutsideTheWorkAreaAcrossTheMovementAreSkipped)
{
    Shape* outside = Square(50, -5);
    Shape* inside = Square(80, 40);
    Dock({outside, inside}, 1);
    EXPECT_NEAR(Left(outside), 50.0f, 0.001f);
    EXPECT_NEAR(Left(inside), 0.0f, 0.02f);
    EXPECT_EQ(lines.last(), "1 shapes docked, 1 skipped");
}

TEST_F(DockShapesTest, ACancelledRunLeavesEveryShapeWhereItWasAndCanBeRedone)
{
    Shape* a = Square(30, 40);
    Shape* b = Square(55, 40);
    Dock({a, b}, 1, 1);
    EXPECT_NEAR(Left(a), 30.0f, 0.001f);
    EXPECT_NEAR(Left(b), 55.0f, 0.001f);
    EXPECT_EQ(lines.last(), "Docking operation cancelled");
    EXPECT_FALSE(state.undoList->CanUndo());
    EXPECT_TRUE(state.undoList->CanRedo());
}

} // namespace
