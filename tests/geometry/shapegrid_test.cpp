#include <gtest/gtest.h>

#include "foundation/appstate.h"

#include <QStringList>
#include <cmath>
#include <initializer_list>

#include "geometry/shapegrid.h"
#include "geometry/spatialquery.h"
#include "geometrytestsupport.h"

namespace {

QStringList* capturedLines = nullptr;

void CaptureHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLines)
        capturedLines->append(message);
}

// Collects debug lines written while it lives.
struct LogCapture {
    LogCapture()
    {
        capturedLines = &lines;
        previous = qInstallMessageHandler(CaptureHandler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        capturedLines = nullptr;
    }
    QStringList lines;
    QtMessageHandler previous;
};

int CellsHolding(const ShapeGrid& grid, Shape* s)
{
    int n = 0;
    for (const QSet<Shape*>& c : grid.cells)
        n += c.contains(s) ? 1 : 0;
    return n;
}

struct SpanCase {
    float w, h;
    bool floats;
    int cells;
};

// A 63 mm frame sets the extent of a grid of `side` cells; each case adds an
// open L of its size from (0.2, 0.2) and checks whether it floats, how many
// cells hold it, and that a query inside its bounds finds it either way.
void ExpectSpans(int side, float cellWidth, std::initializer_list<SpanCase> cases)
{
    TestLayers layers;
    auto frame = SquarePath(0, 0, 63, layers[0]);
    for (const SpanCase& c : cases) {
        auto shape = PolylinePath({{0.2f, 0.2f}, {0.2f + c.w, 0.2f}, {0.2f + c.w, 0.2f + c.h}}, true, layers[0]);
        ShapeGrid grid(side);
        grid.BuildQuiet({frame.get(), shape.get()}, ShapeGrid::Bounds);
        ASSERT_FLOAT_EQ(grid.cellWidth, cellWidth);
        EXPECT_EQ(grid.floaters.contains(shape.get()), c.floats) << c.w << " x " << c.h;
        EXPECT_EQ(CellsHolding(grid, shape.get()), c.cells) << c.w << " x " << c.h;
        QSet<Shape*> found;
        grid.QueryContaining(Rect2(1, 0.4f, 0.5f, 0.1f), found);
        EXPECT_TRUE(found.contains(shape.get())) << c.w << " x " << c.h;
    }
}

} // namespace

TEST(ShapeGridTest, TenMillimetreSquareFloatsAndIsFoundByContainment)
{
    TestLayers layers;
    auto square = SquarePath(0, 0, 10, layers[0]);
    ShapeGrid grid;
    LogCapture log;
    AppState::DebugLogging = true; // the count is a detail line of the debug log
    grid.Build({square.get()}, ShapeGrid::Bounds);
    AppState::DebugLogging = false;
    EXPECT_FLOAT_EQ(grid.cellWidth, 11.0f / 64.0f);
    EXPECT_EQ(grid.columns, 64);
    EXPECT_TRUE(grid.floaters.contains(square.get()));
    EXPECT_EQ(CellsHolding(grid, square.get()), 0);
    EXPECT_TRUE(log.lines.contains("1 floaters"));

    QSet<Shape*> found;
    grid.QueryContaining(Rect2(2, 2, 1, 1), found);
    EXPECT_TRUE(found.contains(square.get()));
    grid.QueryContaining(Rect2(8, 8, 5, 5), found); // sticks out: not contained
    EXPECT_FALSE(found.contains(square.get()));
    grid.QueryOverlapping(Rect2(8, 8, 5, 5), found);
    EXPECT_TRUE(found.contains(square.get()));
    grid.QueryNear(Point2(10.5f, 5), 0.6f, found);
    EXPECT_TRUE(found.contains(square.get()));
    grid.QueryNear(Point2(10.5f, 5), 0.4f, found);
    EXPECT_FALSE(found.contains(square.get()));

    grid.RemoveShape(square.get());
    grid.QueryContaining(Rect2(2, 2, 1, 1), found);
    EXPECT_TRUE(found.isEmpty());
}

TEST(ShapeGridTest, CellSpanDecidesBetweenCellsAndFloaters)
{
    // The standard grid over the 63 mm frame: cells of 1 mm (64 / 64).
    ExpectSpans(ShapeGrid::Side, 1.0f,
                {
                    {16.5f, 16.5f, false, 17 * 17}, // columns 0..16, rows 0..16
                    {17.5f, 16.5f, true, 0},        // columns 0..17
                    {16.5f, 17.5f, true, 0},
                    {2.5f, 0.5f, false, 3},
                });
}

TEST(ShapeGridTest, FinerGridsFloatShapesOfTheSameSize)
{
    // Lists of many shapes get more cells, up to 512 a side.
    const int sides[][2] = {{0, 64}, {4096, 64}, {16384, 128}, {65536, 256}, {1000000, 512}};
    for (const auto& c : sides)
        EXPECT_EQ(ShapeGrid::SideFor(c[0]), c[1]) << c[0] << " shapes";

    // 128 cells of 0.5 mm over the 63 mm frame: a shape floats once it
    // spans as much of the extent as on the standard grid, 33 x 33 cells.
    ExpectSpans(128, 0.5f,
                {
                    {16.5f, 16.5f, true, 0},        // columns 0..33
                    {15.7f, 15.7f, false, 32 * 32}, // columns 0..31
                    {2.5f, 0.5f, false, 6 * 2},
                });
}

TEST(ShapeGridTest, OppositeCornersDoNotMeetAndOpenEndsAreEntered)
{
    TestLayers layers;
    auto a = SquarePath(0, 0, 1, layers[0]);
    auto b = SquarePath(99, 99, 1, layers[0]);
    ShapeGrid grid;
    grid.BuildQuiet({a.get(), b.get()}, ShapeGrid::Bounds);
    QSet<Shape*> found;
    grid.QueryOverlapping(Rect2(-1, -1, 3, 3), found);
    EXPECT_EQ(found, QSet<Shape*>{a.get()});

    // Open ends: a closed outline enters nothing, an open one both its ends.
    auto open = PolylinePath({{0.5f, 0.5f}, {50, 50}, {99.5f, 0.5f}}, false, layers[0]);
    grid.BuildQuiet({a.get(), b.get(), open.get()}, ShapeGrid::OpenEnds);
    EXPECT_EQ(CellsHolding(grid, a.get()), 0);
    EXPECT_EQ(CellsHolding(grid, open.get()), 2);
    grid.QueryNear(Point2(99.5f, 0.5f), 0.1f, found);
    EXPECT_TRUE(found.contains(open.get()));
    grid.QueryNear(Point2(50, 50), 0.1f, found);
    EXPECT_FALSE(found.contains(open.get()));
}

TEST(ShapeGridTest, EmptyListsFindNothing)
{
    ShapeGrid grid;
    grid.Build({}, ShapeGrid::Bounds);
    EXPECT_EQ(grid.columns, 0);
    QSet<Shape*> found;
    grid.QueryOverlapping(Rect2(0, 0, 10, 10), found);
    EXPECT_TRUE(found.isEmpty());
    grid.Build({nullptr}, ShapeGrid::Bounds);
    EXPECT_EQ(grid.columns, 0);

    // The union of no shapes is the empty rectangle rather than a read past the list.
    EXPECT_EQ(ShapeListBounds({}), Rect2());
    TestLayers layers;
    auto a = SquarePath(1, 2, 3, layers[0]);
    auto b = SquarePath(-4, 5, 1, layers[0]);
    EXPECT_EQ(ShapeListBounds({nullptr, a.get(), b.get()}), Rect2(-4, 2, 8, 4));
}

// Cells an exact walk along the segment visits, sampled densely.
static QSet<QPair<int, int>> SampledCells(const SpatialQuery& q, Point2 a, Point2 b)
{
    QSet<QPair<int, int>> cells;
    for (int i = 0; i <= 20000; ++i) {
        const Point2 p = Point2::Lerp(a, b, float(i) / 20000.0f);
        cells.insert({int((p.x - q.originX) / q.cellWidth), int((p.y - q.originY) / q.cellHeight)});
    }
    return cells;
}

static QSet<QPair<int, int>> CellsWith(const SpatialQuery& q, const ShapeElement& e)
{
    QSet<QPair<int, int>> cells;
    for (int r = 0; r < q.rows; ++r)
        for (int c = 0; c < q.columns; ++c)
            if (q.cells[r * q.cellsPerSide + c].contains(e))
                cells.insert({c, r});
    return cells;
}

TEST(SpatialQueryTest, SegmentModeEntersTheCellsTheLineCrosses)
{
    TestLayers layers;
    // 4 x 4 cells over a 7 x 7 extent: cells of 2 mm.
    auto frame = SquarePath(0, 0, 7, layers[0]);
    struct Case {
        Point2 a, b;
    } cases[] = {
        {{0.5f, 0.5f}, {7.0f, 2.5f}},  // from cell (0, 0) to (3, 1)
        {{6.9f, 0.2f}, {0.3f, 6.7f}},  // anti-diagonal
        {{1.0f, 0.1f}, {2.5f, 6.9f}},  // steep: steps by rows
        {{0.2f, 3.0f}, {6.8f, 3.0f}},  // one row
    };
    for (const Case& c : cases) {
        auto line = PolylinePath({c.a, c.b}, false, layers[0]);
        SpatialQuery q(4);
        q.Build({frame.get(), line.get()}, SpatialQuery::Segments);
        ASSERT_FLOAT_EQ(q.cellWidth, 2.0f);
        EXPECT_EQ(CellsWith(q, ShapeElement{line.get(), 0}), SampledCells(q, c.a, c.b))
            << c.a.x << "," << c.a.y << " - " << c.b.x << "," << c.b.y;
    }
}

TEST(SpatialQueryTest, FindNearSearchesUpToTheRoundedUpCell)
{
    TestLayers layers;
    auto frame = SquarePath(0, 0, 7, layers[0]);
    SpatialQuery q(4);
    q.Build({frame.get()}, SpatialQuery::Vertices);
    // Vertex entries: (0,0) in cell (0,0), (7,0) in (3,0), (7,7) in (3,3), (0,7) in (0,3).
    QSet<ShapeElement> found;
    q.FindNear(Point2(5.0f, 1.0f), 0.0f, found); // inside cell (2, 0): searches columns 2..3, rows 0..1
    EXPECT_EQ(found, (QSet<ShapeElement>{ShapeElement{frame.get(), 1}}));
    q.FindNear(Point2(4.0f, 1.0f), 0.0f, found); // on the boundary of columns 1 and 2: column 2 only
    EXPECT_TRUE(found.isEmpty());
    q.FindNear(Point2(1.0f, 1.0f), 0.0f, found);
    EXPECT_EQ(found, (QSet<ShapeElement>{ShapeElement{frame.get(), 0}}));
    q.FindNear(Point2(3.5f, 3.5f), 10.0f, found);
    EXPECT_EQ(found.size(), 4);
    q.FindNear(Point2(1e30f, -1e30f), 1.0f, found); // far outside: nothing, no overflow
    EXPECT_TRUE(found.isEmpty());
}

TEST(SpatialQueryTest, SegmentsOfAMovedOutlineStayInsideTheGrid)
{
    TestLayers layers;
    // The world bounds lie at 100..110, but segment mode reads the outline's
    // own coordinates (0..10): every entry must still land in a grid cell.
    auto moved = SquarePath(0, 0, 10, layers[0]);
    moved->SetTransform(Matrix2x3::FromTranslation(Point2(100, 100)));
    SpatialQuery q(8);
    q.Build({moved.get()}, SpatialQuery::Segments);
    int entries = 0;
    for (const QSet<ShapeElement>& c : q.cells)
        entries += c.size();
    EXPECT_GT(entries, 0);
    QSet<ShapeElement> found;
    q.FindNear(Point2(100, 100), 0.5f, found);
    EXPECT_FALSE(found.isEmpty());
}

TEST(SpatialQueryTest, TimedBuildStartsFromFreshCells)
{
    TestLayers layers;
    auto first = SquarePath(0, 0, 7, layers[0]);
    auto second = SquarePath(0, 0, 7, layers[0]);
    SpatialQuery q(4);
    q.BuildTimed({first.get()}, SpatialQuery::Segments);
    q.BuildTimed({second.get()}, SpatialQuery::Segments);
    QSet<ShapeElement> found;
    q.FindNear(Point2(3.5f, 3.5f), 10.0f, found);
    ASSERT_EQ(found.size(), 4);
    for (const ShapeElement& e : found)
        EXPECT_EQ(e.path, second.get()) << "entries of the earlier build are gone";

    q.BuildTimed({}, SpatialQuery::Segments);
    EXPECT_EQ(q.columns, 0);
    q.FindNear(Point2(3.5f, 3.5f), 10.0f, found);
    EXPECT_TRUE(found.isEmpty());
    // A later build after an empty one works again.
    q.Build({first.get()}, SpatialQuery::Segments);
    q.FindNear(Point2(3.5f, 3.5f), 10.0f, found);
    EXPECT_EQ(found.size(), 4);
}
