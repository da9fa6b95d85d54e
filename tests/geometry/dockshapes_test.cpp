// DockShapes: selected shapes slide towards one side of the work area and
// pile up against the wall and each other; padding, moving as one block,
// inner shapes, skipped shapes, obstacles behind or ahead, undo and cancel.
#include <gtest/gtest.h>

#include "booleanoracle.h"
#include "geometrytestsupport.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <limits>

#include "document/arrayshape.h"
#include "document/document.h"
#include "document/gridarray.h"
#include "foundation/appstate.h"
#include "geometry/dockshapes.h"
#include "services/preferences.h"
#include "undo/undolist.h"

namespace {

// Outlines as Clipper paths at the scale of the Boolean operations (4096
// units per millimetre), so that float rounding far below a unit vanishes.
ClipperLib::Paths DockCheckPaths(Shape* shape)
{
    // Rounding to whole units closes contact gaps left by float arithmetic: an edge at 20.00001 mm
    // scales to 81920.04 and becomes 81920, the same coordinate as an edge at exactly 20 mm.
    // Shapes that merely touch then share no area.
    QVector<oracle::Ring> rings;
    oracle::AppendRings(shape, rings);
    ClipperLib::Paths out;
    for (const oracle::Ring& ring : rings) {
        ClipperLib::Path path;
        for (const oracle::P& p : ring)
            path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(p.x * 4096.0)),
                                                ClipperLib::cInt(std::llround(p.y * 4096.0))));
        out.push_back(path);
    }
    return out;
}

// Intersects the two outlines under the nonzero rule and returns the shared area in square
// millimetres. Ring areas are added as absolute values, so the result does not depend on the
// orientation of the rings; callers use it only to tell no overlap from some overlap.
double DockCheckOverlapArea(Shape* a, Shape* b)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(DockCheckPaths(a), ClipperLib::ptSubject, true);
    clipper.AddPaths(DockCheckPaths(b), ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0.0;
    for (const ClipperLib::Path& p : solution)
        area += std::fabs(ClipperLib::Area(p));
    // Both axes carry the scale of 4096, so the area is divided by its square.
    return area / (4096.0 * 4096.0);
}

// The gap along direction `dir` from a shape's bounds to the nearest bounds
// ahead of it that overlap it across the movement, or to the wall.
float DockCheckGapAhead(const Rect2& s, const QVector<Rect2>& others, int dir, float W, float H)
{
    // The wall is the farthest a shape can go, so its distance is the starting value and the
    // others can only lower it.
    float gap = dir == 0 ? W - s.Right() : dir == 1 ? s.x : dir == 2 ? H - s.Bottom() : s.y;
    for (const Rect2& o : others) {
        // Strict comparisons: boxes that only touch sideways do not block each other. A box
        // spanning y 40 to 50 and one spanning 50 to 60 may slide past one another in x.
        const bool across = dir < 2 ? (o.y < s.Bottom() && s.y < o.Bottom()) : (o.x < s.Right() && s.x < o.Right());
        if (!across)
            continue;
        const float g = dir == 0 ? o.x - s.Right() : dir == 1 ? s.x - o.Right() : dir == 2 ? o.y - s.Bottom() : s.y - o.Bottom();
        // A box up to 0.001 past contact still counts as touched, so rounding cannot hide it.
        // Anything further back lies behind: moving left from x 20, a box ending at 10 gives 10,
        // while one ending at 110 gives -90 and is ignored.
        if (g > -1e-3f)
            gap = std::min(gap, g);
    }
    return gap;
}

// Fixture with an empty document, a fresh undo list and a 200 by 100 work area for each test. The
// helpers hand shapes over to the document and return plain pointers, which should be used only
// until Reset or a test replaces that document.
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
        // Taken before the move below, which leaves path empty.
        Shape* s = path.get();
        state.document->AddShape(std::move(path), false);
        return s;
    }

    // Runs one docking: dir 0 goes towards the right wall, 1 towards x 0, 2 towards the far y wall
    // and 3 towards y 0. Reported lines are appended to the member list, not replaced, so a test
    // that compares the whole list has to clear it between runs.
    void Dock(const QVector<Shape*>& shapes, int dir, int cancelAtDockingStep = -1, bool linear = false)
    {
        DockShapesContext context;
        context.linearSearch = linear;
        context.report = [this](const QString& line) { lines << line; };
        // Returning true asks for cancellation. It happens only in stage 2, once the value reaches
        // the given step; the default of -1 fails the second condition, so such a run is never
        // cancelled.
        context.progress = [cancelAtDockingStep](int stage, int value, int) {
            return stage == 2 && cancelAtDockingStep >= 0 && value >= cancelAtDockingStep;
        };
        DockShapes(shapes, dir, prefs, context);
    }

    Shape* Box(float x, float y, float w, float h)
    {
        auto path = PolylinePath({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true, layers[0]);
        Shape* s = path.get();
        state.document->AddShape(std::move(path), false);
        return s;
    }

    // A virtual array over one source, added to the document.
    ArrayShape* Array(Shape* source, int cols, int rows)
    {
        auto array = std::make_unique<ArrayShape>();
        array->AddSources({source});
        array->grid.numCols = cols;
        array->grid.numRows = rows;
        ArrayShape* raw = array.get();
        state.document->AddShape(std::move(array), false);
        // Comes after the row and column counts are set, so that the generated copies match them.
        // The source is not among the copies: one column by two rows yields a single copy.
        raw->Refresh(true);
        return raw;
    }

    // The bounds of every outline of the document: its leaves and the
    // generated copies of its arrays.
    QVector<Shape*> Outlines(std::vector<std::unique_ptr<Shape>>& copies)
    {
        QVector<Shape*> out;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next()) {
            if (s->GetType() == ShapeType::Array) {
                // Ownership of the copies passes to the caller's vector while the result holds
                // plain pointers to them, so that vector must outlive any use of the result.
                for (auto& c : static_cast<ArrayShape*>(s)->TakeGeneratedShapes()) {
                    out << c.get();
                    copies.push_back(std::move(c));
                }
            } else {
                out << s;
            }
        }
        return out;
    }

    // What docking must leave, measured from the outlines alone: no two
    // overlap, and each shape that moved touches what it stopped against
    // (the wall or another outline) within the padding.
    void ExpectSound(const QVector<Shape*>& moved, int dir, const QString& name)
    {
        std::vector<std::unique_ptr<Shape>> copies;
        const QVector<Shape*> all = Outlines(copies);
        // The limit of 1e-6 square millimetres is about 17 square units at the Clipper scale. An
        // overlap one unit deep along a 10 mm edge is 40960 square units, so even that fails.
        for (int i = 0; i < all.size(); ++i)
            for (int j = i + 1; j < all.size(); ++j)
                EXPECT_LT(DockCheckOverlapArea(all[i], all[j]), 1e-6) << name.toStdString() << " outlines " << i << ", " << j;
        for (Shape* m : moved) {
            QVector<Rect2> others;
            for (Shape* o : all)
                if (o != m)
                    others << o->GetBounds();
            // Checked from both sides: with a padding of 2 the gap has to lie between 1.999 and
            // 2.001, so stopping short fails as well as coming too close. The gap is taken between
            // bounds, which equals the true distance only for upright boxes such as those used
            // here.
            const float gap = DockCheckGapAhead(m->GetBounds(), others, dir, state.workArea.width, state.workArea.height);
            EXPECT_LE(gap, prefs.DockPadding + 1e-3f) << name.toStdString();
            EXPECT_GE(gap, prefs.DockPadding - 1e-3f) << name.toStdString();
        }
        // Last, because the list of outlines still points into these copies.
        GridArray::DiscardCopies(copies);
    }

    // Starts over with an empty document, undo list and report. Preferences and the work area keep
    // their values, so tests that vary them set them again for each case.
    void Reset()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        lines.clear();
    }

    static float Left(Shape* s) { return s->GetBounds().x; }
    static float Bottom(Shape* s) { return s->GetBounds().y; }

    // Declared before state and therefore destroyed after it, so the layers outlast the document
    // whose shapes were given them.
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
    // With a padding of 2 each square of side 10 starts 2 past the previous end: the first covers
    // 2 to 12, the second 14 to 24, and the third begins at 26.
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
    // The squares of earlier cases stay in the document, but none gets in the way: the one at the
    // right wall lies behind the leftward move, and the two vertical moves run in the column x 50
    // to 60, where the only other square is behind the last mover.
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
    // The first square is 30 from the wall and the second 55. The block takes the smaller
    // distance, so the second goes from 55 to 25 and does not continue to the wall by itself.
    Dock({a, b}, 1);
    EXPECT_NEAR(Left(a), 0.0f, 0.02f);
    EXPECT_NEAR(Left(b), 25.0f, 0.02f);

    // A member already touching an obstacle holds the block where it is.
    Shape* wall = Square(100, 60);
    Shape* c = Square(110, 60);
    Shape* d = Square(150, 10);
    // Drops the undo step of the first run, so that the check below speaks for the second run
    // alone.
    state.undoList = MakeOwned<UndoList>();
    // The first member touches the square ending at 110, so its gap is 0 and the whole block moves
    // by 0, although the other member has free space ahead. A run that moves nothing leaves no
    // undo step.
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
    // Lies wholly inside the frame, which covers x 50 to 90 and y 20 to 60. Both shift by 50,
    // keeping the inner offset of 10, and the report counts them as one object.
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
    // Covers y 45 to 55 and so shares only half the band of the moving square, y 40 to 50. Partial
    // overlap is enough to stop it at the right edge, x 20.
    Shape* stopper = Square(10, 45);
    Shape* s = Square(60, 40);
    Dock({s}, 1);
    EXPECT_NEAR(Left(s), 20.0f, 0.02f);
    EXPECT_NEAR(Left(stopper), 10.0f, 0.001f);
}

TEST_F(DockShapesTest, ShapesOutsideTheWorkAreaAcrossTheMovementAreSkipped)
{
    // Covers y -5 to 5, so it straddles the border of the work area; being partly inside does not
    // save it from being skipped.
    Shape* outside = Square(50, -5);
    Shape* inside = Square(80, 40);
    Dock({outside, inside}, 1);
    EXPECT_NEAR(Left(outside), 50.0f, 0.001f);
    EXPECT_NEAR(Left(inside), 0.0f, 0.02f);
    EXPECT_EQ(lines.last(), "1 shapes docked, 1 skipped");
    ExpectSound({inside}, 1, "outside the area");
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
    // The cancelled moves were taken back by undoing them, which is why a redo is available but no
    // undo.
    EXPECT_TRUE(state.undoList->CanRedo());
    ExpectSound({}, 1, "cancelled");
    // Redone, the run's moves are whole.
    state.undoList->Redo();
    // Passes only if the redo brings both squares to their final stops, the first at the wall and
    // the second against the first.
    ExpectSound({a, b}, 1, "cancelled and redone");
}

TEST_F(DockShapesTest, DockedOutlinesNeitherOverlapNorStopShort)
{
    struct Layout {
        const char* name;
        float padding;
        QVector<Rect2> boxes; // x, y, w, h; all docked
    };
    const QVector<Layout> layouts = {
        {"row", 0.0f, {{30, 40, 10, 10}, {55, 40, 10, 10}, {80, 40, 10, 10}}},
        {"row with padding", 2.0f, {{30, 40, 10, 10}, {55, 40, 10, 10}, {80, 40, 10, 10}}},
        {"staggered", 0.0f,
         {{20, 5, 7, 9}, {41.3f, 11, 13.1f, 4}, {67.9f, 2, 5.5f, 17}, {90.1f, 15.5f, 3.3f, 3.3f}, {120, 8, 20, 6},
          {150.7f, 1, 9, 30}, {33, 40, 10, 10}, {72.2f, 44.4f, 6.6f, 12}, {101, 38, 17, 9}, {140.1f, 47, 4, 4}}},
        {"stacked", 1.5f, {{10, 10, 30, 10}, {15, 25, 10, 10}, {12, 41, 25, 3}, {30, 60, 10.1f, 10.1f}}},
    };
    for (const Layout& layout : layouts) {
        for (int dir = 0; dir < 4; ++dir) {
            // Each direction starts from the layout's own boxes, not from where the previous
            // direction left them.
            Reset();
            prefs.DockPadding = layout.padding;
            QVector<Shape*> shapes;
            for (const Rect2& b : layout.boxes)
                shapes << Box(b.x, b.y, b.w, b.h);
            Dock(shapes, dir);
            ExpectSound(shapes, dir, QString("%1 dir %2").arg(layout.name).arg(dir));
        }
    }
}

TEST_F(DockShapesTest, TheEdgeTreeDocksExactlyAsTheEndToEndSearch)
{
    const QVector<Rect2> boxes = {{20, 5, 7, 9},      {41.3f, 11, 13.1f, 4}, {67.9f, 2, 5.5f, 17}, {90.1f, 15.5f, 3.3f, 3.3f},
                                  {120, 8, 20, 6},    {150.7f, 1, 9, 30},    {33, 40, 10, 10},    {72.2f, 44.4f, 6.6f, 12},
                                  {101, 38, 17, 9},   {140.1f, 47, 4, 4}};
    for (int dir = 0; dir < 4; ++dir) {
        QVector<QVector<Rect2>> results;
        for (bool linear : {false, true}) {
            Reset();
            QVector<Shape*> shapes;
            for (const Rect2& b : boxes)
                shapes << Box(b.x, b.y, b.w, b.h);
            // Not in the docked list, so it stays put. For direction 2 it stands in the way of the
            // box at 101, 38, which is 9 high and stops below it at y 51.
            Square(100, 60);  // an obstacle
            Dock(shapes, dir, -1, linear);
            QVector<Rect2> bounds;
            for (Shape* s : shapes)
                bounds << s->GetBounds();
            results << bounds;
        }
        // Compared for exact equality, without a tolerance: both searches must arrive at the very
        // same float gaps, so the first result, from the tree, and the second, from the linear
        // search, may not differ in the last bit.
        for (int i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(results[0][i].x, results[1][i].x) << dir << " shape " << i;
            EXPECT_EQ(results[0][i].y, results[1][i].y) << dir << " shape " << i;
        }
    }
}

TEST_F(DockShapesTest, AColumnStopsAtABarItReachesByASharedDistance)
{
    // Shapes of one column move by the same measured gap; a float
    // translation can leave their edge a hair past the bar, which must
    // still stop them.
    const float offsets[] = {10.1f, 3.3f, 0.7f, 1.9f, 7.3f, 12.9f, 21.7f, 33.1f, 5.5f, 2.2f, 17.3f, 44.4f, 0.3f, 6.1f};
    const float bar = 3.3f;
    for (float offset : offsets) {
        for (float size : {5.0f, 3.3f, 10.1f}) {
            Reset();
            // The bar's right edge is at 3.3 and it spans the full height of the work area, so it
            // stands ahead of every row.
            Box(bar - 2.0f, 0.0f, 2.0f, 100.0f);
            QVector<Shape*> column;
            // Rows are 14 apart and the largest box is 10.1, so the boxes never touch each other.
            // The last row ends at 95.1 at most, inside the area's height of 100.
            for (int row = 0; row < 7; ++row)
                column << Box(bar + offset, 1.0f + float(row) * 14.0f, size, size);
            Dock(column, 1);
            for (Shape* s : column)
                EXPECT_NEAR(Left(s), bar, 1e-3f) << offset << " " << size;
            ExpectSound(column, 1, QString("offset %1 size %2").arg(offset).arg(size));
        }
    }
}

TEST_F(DockShapesTest, AnArraySourceDocksWithItsCopiesAsOneBody)
{
    Shape* source = Box(50, 10, 10, 10);
    ArrayShape* array = Array(source, 1, 2);
    std::vector<std::unique_ptr<Shape>> copies = array->TakeGeneratedShapes();
    ASSERT_EQ(copies.size(), 1u);
    const Rect2 copy = copies[0]->GetBounds();
    GridArray::DiscardCopies(copies);
    // Without separate bands the obstacle below could stop the source directly, and the test would
    // prove nothing about the copy.
    ASSERT_FALSE(copy.y < 20.0f && copy.Bottom() > 10.0f); // the copy lies in a band of its own
    // An obstacle in the copy's band only: the body stops where the copy meets it.
    Box(20, copy.y, 10, copy.h);
    // Alone, the source would reach the wall at 0. The copy has the same x and meets the
    // obstacle's right edge at 30, which holds the source there too.
    Dock({source}, 1);
    EXPECT_NEAR(Left(source), 30.0f, 0.02f);
    // No shape is listed as moved because the source itself touches nothing: its own gap ahead is
    // 30. Only the absence of overlaps is checked.
    ExpectSound({}, 1, "array body");
}

TEST_F(DockShapesTest, TheCopiesOfAnUnselectedArrayStopAMovingShape)
{
    Shape* source = Box(0, 40, 10, 10);
    ArrayShape* array = Array(source, 3, 1);
    std::vector<std::unique_ptr<Shape>> copies = array->TakeGeneratedShapes();
    float right = 10.0f;
    for (auto& c : copies)
        right = std::max(right, c->GetBounds().Right());
    GridArray::DiscardCopies(copies);
    // Makes sure the copies reach well past the source, which ends at 10, so that a stop at the
    // array's far edge can only be due to a copy.
    ASSERT_GT(right, 20.0f);
    Shape* mover = Box(150, 42, 10, 5);
    Dock({mover}, 1);
    EXPECT_NEAR(Left(mover), right, 0.02f);
    EXPECT_NEAR(Left(source), 0.0f, 1e-4f);
    ExpectSound({mover}, 1, "array obstacle");
}

TEST_F(DockShapesTest, ShapesWithoutUsableOutlinesOrAreaStayWithoutHarm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float areaW, areaH;
        QVector<Point2> points; // empty: a path without prims
        QStringList expected; // one line: the first only is sure
    };
    const QVector<Case> cases = {
        {"no prims", 200, 100, {}, {"Docking 0 objects", "0 shapes docked"}},
        {"zero area", 200, 100, {{50, 50}, {60, 50}, {70, 50}}, {"Docking 0 objects", "0 shapes docked"}},
        // Its bounds may or may not count it as lying in the work area.
        {"not a number", 200, 100, {{50, 50}, {nan, 50}, {60, 60}, {50, 60}}, {"Docking 0 objects"}},
        {"zero work area", 0, 0, {{50, 50}, {60, 50}, {60, 60}, {50, 60}}, {"Docking 0 objects", "0 shapes docked, 1 skipped"}},
        {"no work area height", 200, nan, {{50, 50}, {60, 50}, {60, 60}, {50, 60}}, {"Docking 0 objects", "0 shapes docked, 1 skipped"}},
    };
    for (const Case& c : cases) {
        for (bool asGroup : {false, true}) {
            Reset();
            prefs.DockMoveAsGroup = asGroup;
            // Set after Reset, which leaves the work area of the previous case in place.
            state.workArea.width = c.areaW;
            state.workArea.height = c.areaH;
            Shape* other = Square(100, 45);
            auto path = c.points.isEmpty() ? std::make_unique<PathShape>() : PolylinePath(c.points, true, layers[0]);
            // Needed for the bare path without points; the polyline was already built with this
            // layer.
            path->layer = layers[0];
            Shape* s = path.get();
            state.document->AddShape(std::move(path), false);
            for (int dir = 0; dir < 4; ++dir) {
                lines.clear();
                Dock({s}, dir);
                // The full report is compared only when shapes move one by one and the case lists
                // more than its first line; group mode is held to the first line alone.
                if (!asGroup && c.expected.size() > 1) {
                    EXPECT_EQ(lines, c.expected) << c.name << " dir " << dir;
                }
                // Stops the test here if nothing was reported, since first() must not be called on
                // an empty list.
                ASSERT_FALSE(lines.isEmpty());
                EXPECT_EQ(lines.first(), c.expected.first()) << c.name << " dir " << dir;
                // The same shape goes through all four directions without a reset, so an undo step
                // left by any of them would show up here.
                EXPECT_FALSE(state.undoList->CanUndo()) << c.name << " dir " << dir;
            }
            EXPECT_NEAR(Left(other), 100.0f, 1e-4f) << c.name;
        }
    }
}

} // namespace
