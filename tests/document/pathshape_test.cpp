// The path data model: topology queries, reversal, bounds, length, area,
// splitting and cloning.
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/curvemath.h"
#include "pathtestsupport.h"
#include "shapetestsupport.h"

namespace {

// Handle length per unit of radius that makes one cubic Bezier follow a quarter circle: 4/3 *
// (sqrt(2) - 1).
constexpr float K = 0.5522847f;

// A circle of radius r around (cx, cy) as four Beziers.
std::unique_ptr<PathShape> Circle(float r, float cx = 0, float cy = 0)
{
    auto path = std::make_unique<PathShape>();
    // Each row starts with the position, then the handle for the prim that leaves the node, then
    // the one for the prim that arrives. With r = 5 at the origin node 0 is (5, 0) with handles
    // (5, 2.76) and (5, -2.76), so the outline runs counter-clockwise with y up.
    const PathVertex nodes[4] = {
        {cx + r, cy, cx + r, cy + K * r, cx + r, cy - K * r, 1},
        {cx, cy + r, cx - K * r, cy + r, cx + K * r, cy + r, 1},
        {cx - r, cy, cx - r, cy - K * r, cx - r, cy + K * r, 1},
        {cx, cy - r, cx + K * r, cy - r, cx - K * r, cy - r, 1},
    };
    for (const PathVertex& v : nodes)
        path->AddVertex(v);
    for (int i = 0; i < 4; ++i)
        path->AddPrim(PathPrim::BezierType, i, (i + 1) % 4);
    return path;
}

// QTransform applies the call made last first, so a point is scaled, then rotated, then moved.
// With 90 degrees, sx 2 and dx 100, (10, 0) goes to (20, 0), then (0, 20), then (100, 20).
Matrix2x3 Placed(float degrees, float sx, float sy, float dx, float dy)
{
    QTransform t;
    t.translate(dx, dy);
    t.rotate(degrees);
    t.scale(sx, sy);
    return Matrix2x3::FromQTransform(t);
}

} // namespace

// ---- topology table ------------------------------------------------------------

struct TopologyCase {
    const char* name;
    std::vector<Point2> nodes;
    std::vector<PathPrim> prims;
    // Expected from IsClosed and from IsFillable. In the table a chain of lines whose ends only
    // share a position is not closed, yet a single Bezier between two nodes at one position is.
    bool closed;
    // Not proof that there is just one piece: two closed loops in a row expect true as well, and
    // so does a chain whose last end meets its start only by position.
    bool singleLoop;
    // Whether a prim after the first starts away from the end of the one before it. The wrap from
    // the last prim to the first does not count here, and a duplicate node at the same place is no
    // break.
    bool multiple;
    int subpathStart; // first prim not continuing from the one before it (wrapping); -1: none
};

TEST(PathShape, PrimTopologyTable)
{
    const Point2 A(0, 0), B(10, 0), C(10, 10), D(20, 20), E(30, 20), F(30, 30);
    // Prims are {type, p0, p1}, with 0 for a line, 1 for a Bezier and indices into the row's own
    // nodes. In the row listed from its middle, prim 0 starts at B where prim 1 ends, so the wrap
    // is no break; prim 1 starts at A although prim 0 ended at C, so the subpath start is 1. In
    // the row closed only by content the last prim ends on node 3 while prim 0 starts on node 0,
    // and that counts as a break although both lie at A.
    const std::vector<TopologyCase> cases = {
        {"no prims", {}, {}, false, false, false, -1},
        {"one Bezier from a point to itself", {A, A}, {{1, 0, 1}}, true, true, false, 0},
        {"one line from a point to itself", {A, A}, {{0, 0, 1}}, false, false, false, 0},
        {"one line back onto its own node", {A}, {{0, 0, 0}}, false, false, false, -1},
        {"open chain ABC", {A, B, C}, {{0, 0, 1}, {0, 1, 2}}, false, false, false, 0},
        {"closed ABCA", {A, B, C}, {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}}, true, true, false, -1},
        {"ABCA then DEFD",
         {A, B, C, D, E, F},
         {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}, {0, 3, 4}, {0, 4, 5}, {0, 5, 3}},
         true, true, true, 0},
        {"open AB before closed DEFD",
         {A, B, D, E, F},
         {{0, 0, 1}, {0, 2, 3}, {0, 3, 4}, {0, 4, 2}},
         false, false, true, 0},
        {"closed DEFD before open AB",
         {D, E, F, A, B},
         {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}, {0, 3, 4}},
         false, false, true, 0},
        {"loop closed only by content", // ABC then a second node at A
         {A, B, C, A},
         {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}},
         false, true, false, 0},
        {"chain listed from its middle", {A, B, C}, {{0, 1, 2}, {0, 0, 1}}, false, false, true, 1},
        {"chain continued through duplicate nodes",
         {A, B, B, C},
         {{0, 0, 1}, {0, 2, 3}},
         false, false, false, 0},
    };
    for (const TopologyCase& c : cases) {
        SCOPED_TRACE(c.name);
        PathShape path;
        for (const Point2& p : c.nodes)
            path.AddVertex(PathVertex::Line(p));
        for (const PathPrim& p : c.prims)
            path.AddPrim(p.type, p.p0, p.p1);
        EXPECT_EQ(path.IsClosed(), c.closed);
        EXPECT_EQ(path.IsClosed(), c.closed) << "cached answer";
        // The IsClosed calls above have left a cached answer. Marking both answers stale makes the
        // next query work from the prims.
        path.SetCacheBits(Shape::ClosedStale | Shape::SingleLoopStale);
        EXPECT_EQ(path.IsSingleClosedLoop(), c.singleLoop);
        EXPECT_EQ(path.HasMultipleSubpaths(), c.multiple);
        int first = -1, previous = -1;
        EXPECT_EQ(path.FindSubpathStart(first, previous), c.subpathStart >= 0);
        if (c.subpathStart >= 0) {
            EXPECT_EQ(first, c.subpathStart);
            const int n = path.prims.Size();
            // The prim before the first one is the last: with six prims and first = 0 this is (0 +
            // 6 - 1) % 6 = 5. Adding n keeps the left operand of % from going negative.
            EXPECT_EQ(previous, (first + n - 1) % n);
        }
        EXPECT_EQ(path.IsFillable(), c.closed);
    }
}

TEST(PathShape, ClosednessIsCachedUntilGeometryChanges)
{
    auto path = Polyline({{0, 0}, {10, 0}, {10, 10}}, true);
    EXPECT_TRUE(path->IsClosed());
    // Edit writes into the list without touching the cache bits, so code that changes prims this
    // way has to call MarkGeometryDirty itself or go on reading the old answer.
    path->prims.Edit(2).p1 = 1; // no longer back at the start
    EXPECT_TRUE(path->IsClosed()) << "still the cached answer";
    path->MarkGeometryDirty();
    EXPECT_FALSE(path->IsClosed());
}

TEST(PathShape, CountsQueriesAndBezierAccess)
{
    auto path = Circle(5);
    path->AddVertex(PathVertex::Line(20, 0));
    // Prim 4 is a line from node 0 to the new node 4. Node 0 is then used by Beziers 0 and 3 and
    // by this line, three in all.
    path->AddPrim(PathPrim::LineType, 0, 4);
    EXPECT_EQ(path->CountPrimsUsingVertex(0), 3);
    EXPECT_EQ(path->CountPrimsUsingVertex(4), 1);
    EXPECT_FALSE(path->HasOnlyLines());
    // With no prims there is no curve to find, so an empty path counts as lines only.
    EXPECT_TRUE(PathShape().HasOnlyLines());
    Point2 b[4];
    // The two inner control points come from different nodes: the second from the start node's C0,
    // the third from the end node's C1. A line or an index past the end gives false instead of
    // points.
    ASSERT_TRUE(path->GetBezierOfPrim(0, b));
    EXPECT_EQ(b[0], Point2(5, 0));
    EXPECT_EQ(b[1], path->verts[0].C0());
    EXPECT_EQ(b[2], path->verts[1].C1());
    EXPECT_EQ(b[3], Point2(0, 5));
    EXPECT_FALSE(path->GetBezierOfPrim(4, b)) << "a line";
    EXPECT_FALSE(path->GetBezierOfPrim(9, b));
}

TEST(PathShape, ReversingTwiceRestoresEverything)
{
    auto path = Circle(5);
    // All six coordinates differ, so a swap that mixed up the handles (3, 4) and (5, 6) or touched
    // the position would show.
    path->AddVertex({1, 2, 3, 4, 5, 6, 0});
    path->AddPrim(PathPrim::LineType, 2, 4);
    const auto verts = path->verts.Items();
    const auto prims = path->prims.Items();
    path->Reverse();
    EXPECT_NE(path->prims.Items(), prims);
    // The order of the prims is turned round along with each prim's direction: the line from 2 to
    // 4 was last and now comes first, running from 4 to 2. The vertices keep their indices.
    EXPECT_EQ(path->prims[0], (PathPrim{0, 4, 2}));
    EXPECT_EQ(path->verts[4].C0(), Point2(5, 6)) << "handles swap with the direction";
    path->Reverse();
    EXPECT_EQ(path->verts.Items(), verts);
    EXPECT_EQ(path->prims.Items(), prims);
}

TEST(PathShape, AppendAndInsertKeepPrimsOnTheirNodes)
{
    auto a = Polyline({{0, 0}, {1, 0}});
    auto b = Polyline({{5, 5}, {6, 5}, {7, 5}});
    a->startVertex = 1;
    // Brings the bounds up to date, so that the stale bit checked below comes from AppendPath.
    a->GetBounds();
    a->AppendPath(*b);
    ASSERT_EQ(a->verts.Size(), 5);
    // The appended prims are shifted by the two nodes already there: b's {0, 1} becomes {2, 3} and
    // its {1, 2} becomes {3, 4}.
    EXPECT_EQ(a->prims[1], (PathPrim{0, 2, 3}));
    EXPECT_EQ(a->prims[2], (PathPrim{0, 3, 4}));
    EXPECT_TRUE(a->HasCacheBits(Shape::BoundsStale));

    // Indices from 1 upwards move up by one. Prim 0 ended on 1 and now ends on 2, prim 2 goes from
    // {3, 4} to {4, 5}, and startVertex goes from 1 to 2.
    a->InsertVertex(1, PathVertex::Line(0.5f, 0));
    EXPECT_EQ(a->prims[0], (PathPrim{0, 0, 2}));
    EXPECT_EQ(a->prims[2], (PathPrim{0, 4, 5}));
    EXPECT_EQ(a->verts[a->startVertex].Pos(), Point2(1, 0)) << "the start names the same node";
}

TEST(PathShape, BakeTransformMapsNodesAndHandles)
{
    auto path = Circle(2, 1, 1);
    const Matrix2x3 m = Placed(30, 2, 1, 5, -3);
    // Worked out before the bake overwrites the nodes. Handles are positions too and need the full
    // matrix, or the curves would change shape.
    QVector<PathVertex> expected = path->verts.Items();
    for (PathVertex& v : expected) {
        v.SetPos(m.Map(v.Pos()));
        v.SetC0(m.Map(v.C0()));
        v.SetC1(m.Map(v.C1()));
    }
    path->transform = m;
    path->BakeTransform(0);
    // Once the nodes hold the mapped positions the matrix has to be the identity, or the placement
    // would be applied twice.
    EXPECT_TRUE(path->transform.IsIdentity());
    EXPECT_EQ(path->verts.Items(), expected);

    // Mode 1 ignores a pure translation; mode 0 applies it.
    auto moved = Polyline({{0, 0}, {1, 1}});
    moved->transform = Matrix2x3::FromTranslation(Point2(3, 4));
    // The translation stays in the matrix, which is why the mode 0 call that follows can still
    // move (1, 1) by (3, 4) to (4, 5).
    moved->BakeTransform(1);
    EXPECT_EQ(moved->verts[1].Pos(), Point2(1, 1));
    moved->BakeTransform(0);
    EXPECT_EQ(moved->verts[1].Pos(), Point2(4, 5));
}

TEST(PathShape, BoundsMatchQPainterPath)
{
    struct Case {
        const char* name;
        std::unique_ptr<PathShape> path;
        Matrix2x3 m;
    };
    std::vector<Case> cases;
    cases.push_back({"circle", Circle(5, 2, 3), Placed(0, 1, 1, 0, 0)});
    cases.push_back({"rotated scaled circle", Circle(5, 2, 3), Placed(33, 2, 0.5f, 10, -4)});
    auto wave = MakePath({{0, 0}, {10, 0}}, {{1, 0, 1}});
    // The handles reach y = 20 and -20 while the curve stays well short of them, so the tight box
    // and the box with handles clearly differ.
    wave->verts.Edit(0).SetC0(Point2(2, 20));
    wave->verts.Edit(1).SetC1(Point2(8, -20));
    cases.push_back({"S-curve with far handles", std::move(wave), Placed(-70, 1, 3, 1, 1)});
    cases.push_back({"polyline", Polyline({{0, 0}, {4, 9}, {-3, 2}}), Placed(10, 1, 1, 0, 0)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.path->transform = c.m;
        const QPainterPath oracle = ToPainterPath(*c.path);
        const Rect2 b = c.path->GetBounds();
        const QRectF exact = oracle.boundingRect();
        // Flattening stays within the curve tolerance of the true extent.
        const double tol = PathShape::CurveTolerance() + 1e-3;
        EXPECT_TRUE(RectNear(b, exact, tol)) << "bounds";
        EXPECT_TRUE(RectNear(c.path->GetPathBounds(), oracle.controlPointRect(), 1e-3))
            << "path bounds include the handles";
    }
    PathShape empty;
    empty.transform = Placed(0, 1, 1, 5, 5);
    EXPECT_EQ(empty.GetBounds(), Rect2()) << "no vertices: the untransformed origin";
}

TEST(PathShape, BoundsFollowTheParentGroup)
{
    GroupShape group;
    group.SetTransform(Placed(90, 1, 1, 100, 0));
    PathShape* path = AddTo<PathShape>(group);
    path->AddVertex(PathVertex::Line(0, 0));
    path->AddVertex(PathVertex::Line(10, 0));
    path->AddPrim(0, 0, 1);
    // The path has no matrix of its own, so the group's alone places it: (0, 0) goes to (100, 0)
    // and (10, 0) to (100, 10), an upright line of width 0.
    EXPECT_TRUE(RectNear(path->GetBounds(), QRectF(100, 0, 0, 10)));
}

TEST(PathShape, AccumulateBoundsHonoursTheLayerFilters)
{
    CutSetting layer;
    auto path = Circle(5);
    path->layer = &layer;
    const Matrix2x3 extra = Matrix2x3::FromTranslation(Point2(100, 0));

    Rect2 out;
    // Tells whether out already holds a rectangle. The first shape that adds bounds sets it, and
    // the caller passes the same pair on for the next shape.
    bool started = false;
    path->AccumulateBounds(extra, out, started, false, false);
    ASSERT_TRUE(started);
    EXPECT_TRUE(RectNear(out, QRectF(95, -5, 10, 10), PathShape::CurveTolerance() + 1e-3));

    // A second shape grows the rectangle instead of replacing it.
    auto far = Polyline({{50, 50}, {51, 51}});
    far->layer = &layer;
    far->AccumulateBounds(Matrix2x3(), out, started, false, false);
    // The right edge is still the circle's, 5 + 100, while the bottom has grown from 5 to the
    // polyline's 51.
    EXPECT_EQ(out.Right(), 105.0f);
    EXPECT_EQ(out.Bottom(), 51.0f);

    struct Filter {
        // Each include flag lifts one layer setting: includeNonOutput admits a layer with doOutput
        // off, includeUnframed one with frame off. Without its flag, either setting being off
        // keeps the shape out.
        bool frame, output, includeNonOutput, includeUnframed, adds;
    };
    const Filter filters[] = {
        {true, true, false, false, true},   {false, true, false, false, false},
        {false, true, false, true, true},   {true, false, false, false, false},
        {true, false, true, false, true},
    };
    for (const Filter& f : filters) {
        layer.frame = f.frame;
        layer.doOutput = f.output;
        Rect2 r;
        bool valid = false;
        path->AccumulateBounds(Matrix2x3(), r, valid, f.includeNonOutput, f.includeUnframed);
        EXPECT_EQ(valid, f.adds);
    }
    // A path without a layer adds nothing even with both flags on. It gets a vertex and a prim, so
    // being empty cannot be the reason.
    PathShape noLayer;
    Rect2 r;
    bool valid = false;
    noLayer.AddVertex(PathVertex::Line(1, 1));
    noLayer.AddPrim(0, 0, 0);
    noLayer.AccumulateBounds(Matrix2x3(), r, valid, true, true);
    EXPECT_FALSE(valid);
}

TEST(PathShape, LengthMatchesClosedForms)
{
    auto line = Polyline({{0, 0}, {3, 4}, {3, 10}});
    EXPECT_DOUBLE_EQ(line->GetLength(), 11.0);
    const Matrix2x3 twice = Matrix2x3::FromScale(2);
    EXPECT_NEAR(line->GetLength(&twice), 22.0, 1e-5);

    // The four-Bezier circle is within 0.03 % of the true circle.
    auto circle = Circle(10);
    EXPECT_NEAR(circle->GetLength(), 2 * M_PI * 10, 2 * M_PI * 10 * 5e-4);
    circle->transform = Placed(45, 3, 3, 7, 7);
    EXPECT_NEAR(circle->GetLength(), 2 * M_PI * 30, 2 * M_PI * 30 * 5e-4) << "world matrix";
    EXPECT_EQ(PathShape().GetLength(), 0.0);
}

TEST(PathShape, SignedAreaFollowsOrientation)
{
    auto ccw = Polyline({{0, 0}, {4, 0}, {4, 3}, {0, 3}}, true);
    EXPECT_FLOAT_EQ(ccw->GetSignedArea(), 12.0f);
    ccw->Reverse();
    ccw->MarkGeometryDirty();
    EXPECT_FLOAT_EQ(ccw->GetSignedArea(), -12.0f);

    // Open: the closing edge counts.
    auto open = Polyline({{0, 0}, {4, 0}, {4, 3}, {0, 3}});
    EXPECT_FLOAT_EQ(open->GetSignedArea(), 12.0f);

    auto circle = Circle(10); // counter-clockwise with y up
    EXPECT_NEAR(circle->GetSignedArea(), M_PI * 100, M_PI * 100 * 2e-3);
    // Flips y, which turns the counter-clockwise walk into a clockwise one and so makes the area
    // negative.
    const Matrix2x3 mirror(1, 0, 0, -1, 0, 0);
    EXPECT_LT(circle->GetSignedArea(&mirror), 0.0f);

    EXPECT_EQ(Polyline({{0, 0}, {5, 5}})->GetSignedArea(), 0.0f) << "fewer than two prims";
}

TEST(PathShape, SplitSubpathsGivesOnePathPerPiece)
{
    CutSetting layer;
    // Two disjoint squares, the second with a duplicate start node.
    auto two = MakePath({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 5}, {6, 5}, {6, 6}, {5, 5}},
                        {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 0}, {0, 4, 5}, {0, 5, 6}, {0, 6, 7}});
    two->layer = &layer;
    two->cutOrder = 3;
    two->transform = Placed(0, 1, 1, 10, 0);
    two->manualTabs = 0;
    std::vector<std::unique_ptr<PathShape>> pieces;
    two->SplitSubpaths(pieces);
    ASSERT_EQ(pieces.size(), 2u);
    // The first square closes by index and keeps its four nodes. In the second, nodes 4 and 7 both
    // lie at (5, 5), so its three prims need only three nodes.
    EXPECT_EQ(pieces[0]->prims.Size(), 4);
    EXPECT_EQ(pieces[0]->verts.Size(), 4);
    EXPECT_TRUE(pieces[0]->IsClosed());
    EXPECT_EQ(pieces[1]->verts.Size(), 3) << "the end equal to the first node closes the piece";
    EXPECT_TRUE(pieces[1]->IsClosed());
    for (const auto& p : pieces) {
        EXPECT_EQ(p->layer, &layer);
        EXPECT_EQ(p->cutOrder, 3u);
        EXPECT_EQ(p->transform, two->transform);
    }

    // One closed square: one closed piece.
    pieces.clear();
    Polyline({{0, 0}, {1, 0}, {1, 1}}, true)->SplitSubpaths(pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(pieces[0]->IsClosed());
}

TEST(PathShape, SplitSubpathsNeverPutsAPrimInTwoPieces)
{
    // Prim 0 (A-B) stands alone; the last piece C-D-A runs on into it.
    auto path = MakePath({{0, 0}, {1, 0}, {5, 0}, {5, 5}},
                         {{0, 0, 1}, {0, 2, 3}, {0, 3, 0}});
    std::vector<std::unique_ptr<PathShape>> pieces;
    path->SplitSubpaths(pieces);
    // Prim 2 ends on the node where prim 0 starts, so the three prims form one open piece,
    // C-D-A-B. The count catches prim 0 being given out alone and again at the end of that piece.
    int total = 0;
    for (const auto& p : pieces)
        total += p->prims.Size();
    EXPECT_EQ(total, 3) << "every prim once";
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(ToPainterPath(*pieces[0]).length(), ToPainterPath(*path).length());
}

TEST(PathShape, SplitSubpathsCarriesManualTabsToTheirPiece)
{
    CutSetting layer;
    auto two = MakePath({{0, 0}, {10, 0}, {20, 0}, {30, 0}}, {{0, 0, 1}, {0, 2, 3}});
    two->layer = &layer;
    two->manualTabs = 1;
    // One tab lies in the middle of each line, with a gap from x = 10 to 20 between the lines, so
    // each belongs to just one piece.
    two->tabs = {Point2(5, 0), Point2(25, 0)};
    std::vector<std::unique_ptr<PathShape>> pieces;
    two->SplitSubpaths(pieces);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->tabs, QVector<Point2>{Point2(5, 0)});
    EXPECT_EQ(pieces[1]->tabs, QVector<Point2>{Point2(25, 0)});
}

TEST(PathShape, CloneSharesListsAndCopiesItsOwnFields)
{
    CutSetting layer;
    GroupShape group;
    auto path = Circle(3);
    path->layer = &layer;
    path->startVertex = 2;
    path->cutDirection = 1;
    path->selected = 1;
    path->sourceGroup = &group;
    // All eight bits are set so that the copy shows which of them survive: 0x0D is 1 + 4 + 8.
    path->planFlags = 0xFF;
    path->scanAngle = 2.5f;
    path->planIndex = 7;
    path->planFlags2 = 1;
    path->planWord = 99;
    path->tabs = {Point2(1, 1)};
    path->manualTabs = 1;
    auto copy = path->ClonePath();
    EXPECT_TRUE(copy->verts.SharesArrayWith(path->verts));
    EXPECT_TRUE(copy->prims.SharesArrayWith(path->prims));
    EXPECT_EQ(copy->startVertex, 2);
    EXPECT_EQ(copy->cutDirection, 1);
    // Selection is not carried over, and planFlags2 and planWord start again at 0, while scanAngle
    // and planIndex come along.
    EXPECT_EQ(copy->selected, 0u);
    EXPECT_EQ(copy->layer, &layer);
    EXPECT_EQ(copy->sourceGroup, &group);
    EXPECT_EQ(copy->planFlags, 0x0D) << "bits 0, 2 and 3";
    EXPECT_EQ(copy->scanAngle, 2.5f);
    EXPECT_EQ(copy->planIndex, 7);
    EXPECT_EQ(copy->planFlags2, 0);
    EXPECT_EQ(copy->planWord, 0u);
    EXPECT_EQ(copy->tabs, path->tabs);
}

TEST(PathShape, IndexCheckFindsPrimsOffTheVertexList)
{
    EXPECT_TRUE(Polyline({{0, 0}, {1, 1}})->HasValidIndices());
    // One node allows only index 0, so this prim is one past the end and the next one just below
    // the start.
    EXPECT_FALSE(MakePath({{0, 0}}, {{0, 0, 1}})->HasValidIndices());
    EXPECT_FALSE(MakePath({{0, 0}}, {{0, -1, 0}})->HasValidIndices());
}
