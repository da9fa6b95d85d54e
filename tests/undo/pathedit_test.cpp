/*
 * Checks the records that change a path's structure: deleting, splitting and reversing prims,
 * closing, breaking, filleting and editing vertices. Each test builds a small path, pushes a
 * record and compares the result as text through PrimText and PointText. Most then undo and
 * compare a full snapshot with the one taken before the push, and some redo as well. Prims refer
 * to vertices by index, so the expected texts mainly show how vertices are renumbered when some
 * are added, dropped or reordered.
 */
#include <gtest/gtest.h>

#include "shaperecordfixture.h"
#include "undo/undobreakpath.h"
#include "undo/undoclosepath.h"
#include "undo/undodeleteprim.h"
#include "undo/undoeditverts.h"
#include "undo/undofilletcorner.h"
#include "undo/undoremovefillet.h"
#include "undo/undoreversepath.h"
#include "undo/undosplitprimitive.h"

namespace {


// "p0-p1 p1-p2" with "~" for a curve.
QString PrimText(const PathShape* p)
{
    QStringList out;
    for (const PathPrim& prim : p->prims)
        out.append(QStringLiteral("%1%2%3").arg(prim.p0).arg(prim.IsBezier() ? "~" : "-").arg(prim.p1));
    return out.join(' ');
}

QString PointText(const PathShape* p)
{
    // arg() prints six significant digits, so 9.7f reads as 9.7 and not 9.69999981. Differences
    // smaller than that do not show here; the snapshots are there for exact comparison.
    QStringList out;
    for (const PathVertex& v : p->verts)
        out.append(QStringLiteral("%1,%2").arg(double(v.x)).arg(double(v.y)));
    return out.join(' ');
}

class PathFixture : public ShapeRecordFixture
{
protected:
    // Joins the points in order with straight prims, so that prim i runs from vertex i to i + 1. A
    // closed path gets one more prim from the last vertex back to 0: four points give 0-1 1-2 2-3
    // 3-0. Closing needs at least one point, or the last prim would start at -1.
    PathShape* Poly(const QVector<Point2>& points, bool closed)
    {
        PathShape* p = Add<PathShape>("P");
        for (const Point2& pt : points)
            p->AddVertex(PathVertex::Line(pt));
        const int n = points.size();
        for (int i = 0; i + 1 < n; ++i)
            p->AddPrim(PathPrim::LineType, i, i + 1);
        if (closed)
            p->AddPrim(PathPrim::LineType, n - 1, 0);
        return p;
    }
};

using UndoDeletePrimTest = PathFixture;
using UndoClosePathTest = PathFixture;
using UndoBreakPathTest = PathFixture;
using UndoFilletTest = PathFixture;
using UndoPathEditTest = PathFixture;

const QVector<Point2> Square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST_F(UndoDeletePrimTest, StructureAfterDeletingEachKindOfPrim)
{
    struct Case
    {
        const char* label;
        bool closed;
        int prim;
        QString prims;
        QString points;
        QString events;
    };
    // Deleting prim 1 of the loop, which runs from 1 to 2, puts the vertices in the order 2, 3, 0,
    // 1 and numbers them anew from 0. Deleting the first prim of the chain drops vertex 0, so 1-2
    // 2-3 becomes 0-1 1-2. The interior case keeps its four vertices and their numbers, and only
    // the order of the prims changes.
    const Case cases[] = {
        // A loop of four opens into a chain of three from the deleted prim's
        // end vertex round to its start vertex.
        {"loop, prim 1", true, 1, "0-1 1-2 2-3", "10,10 0,10 0,0 10,0", "1012,1001,1007"},
        {"loop, last prim", true, 3, "0-1 1-2 2-3", "0,0 10,0 10,10 0,10", "1012,1001,1007"},
        {"loop, first prim", true, 0, "0-1 1-2 2-3", "10,0 10,10 0,10 0,0", "1012,1001,1007"},
        // An open chain loses the loose vertex of an end prim.
        {"chain, first prim", false, 0, "0-1 1-2", "10,0 10,10 0,10", "1006,1012,1001,1007"},
        {"chain, last prim", false, 2, "0-1 1-2", "0,0 10,0 10,10", "1006,1012,1001,1007"},
        // An interior prim leaves two pieces, the one after the gap first.
        {"chain, interior prim", false, 1, "2-3 0-1", "0,0 10,0 10,10 0,10", "1012,1001,1007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetDocument();
        PathShape* p = Poly(Square, c.closed);
        // A start vertex that is set makes the reset to -1 visible, and makes undo bring the old
        // index back.
        p->startVertex = 1;
        const std::string before = TakeSnapshot();
        TakeEvents();
        list().Push(std::make_unique<UndoDeletePrim>(p, c.prim, p->startVertex));
        EXPECT_EQ(TakeEvents(), c.events);
        EXPECT_EQ(PrimText(p), c.prims);
        EXPECT_EQ(PointText(p), c.points);
        EXPECT_EQ(p->startVertex, -1);
        const std::string after = TakeSnapshot();
        list().Undo();
        EXPECT_EQ(TakeSnapshot(), before);
        list().Redo();
        EXPECT_EQ(TakeSnapshot(), after);
    }
}

TEST_F(UndoClosePathTest, JoinsMergesAndGapsLeftOpen)
{
    struct Case
    {
        const char* label;
        QVector<Point2> points;  // open pieces: each pair of points after the first piece starts a new piece
        QVector<QPair<int, int>> prims;
        // The widest gap that a new line may bridge.
        float distance;
        QString prims_after;
        int vertices_after;
    };
    const Case cases[] = {
        {"end 0.0005 from the start merges", {{0, 0}, {10, 0}, {10, 10}, {0.0005f, 0}},
         {{0, 1}, {1, 2}, {2, 3}}, 0.5f, "0-1 1-2 2-0", 3},
        {"end 0.5 away with distance 1 gets a closing line", {{0, 0}, {10, 0}, {10, 10}, {0.5f, 0}},
         {{0, 1}, {1, 2}, {2, 3}}, 1.0f, "0-1 1-2 2-3 3-0", 4},
        {"two pieces 0.3 apart are joined, then closed back", {{0, 0}, {10, 0}, {10.3f, 0}, {10.3f, 5}, {0, 0.6f}},
         {{0, 1}, {2, 3}, {3, 4}}, 1.0f, "0-1 1-2 2-3 3-4 4-0", 5},
        {"gaps wider than the distance stay open", {{0, 0}, {10, 0}, {10, 10}, {3, 0}},
         {{0, 1}, {1, 2}, {2, 3}}, 1.0f, "0-1 1-2 2-3", 4},
        {"a join, then a merge in one scan", {{0, 0}, {10, 0}, {10.3f, 0}, {10.3f, 5}, {0.0005f, 0}},
         {{0, 1}, {2, 3}, {3, 4}}, 1.0f, "0-1 1-2 2-3 3-0", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetDocument();
        PathShape* p = Add<PathShape>("P");
        for (const Point2& pt : c.points)
            p->AddVertex(PathVertex::Line(pt));
        for (const auto& pr : c.prims)
            p->AddPrim(PathPrim::LineType, pr.first, pr.second);
        const std::string before = TakeSnapshot();
        list().Push(std::make_unique<UndoClosePath>(p, c.distance));
        EXPECT_EQ(PrimText(p), c.prims_after);
        EXPECT_EQ(p->verts.Size(), c.vertices_after);
        const std::string after = TakeSnapshot();
        list().Undo();
        EXPECT_EQ(TakeSnapshot(), before);
        list().Redo();
        EXPECT_EQ(TakeSnapshot(), after);
    }
}

TEST_F(UndoClosePathTest, MergingKeepsTheCurveIntoTheMergedEnd)
{
    PathShape* p = Add<PathShape>("P");
    p->AddVertex(PathVertex::Line(0, 0));
    p->AddVertex(PathVertex::Line(10, 0));
    PathVertex end = PathVertex::Line(0, 0.0002f);
    // C1 is the control point of the curve that arrives at a vertex, C0 that of the one leaving
    // it. The merge drops this vertex, so its C1 has to move to vertex 0 or the curve would change
    // shape.
    end.SetC1(Point2(-3, 4));
    p->AddVertex(end);
    p->AddPrim(PathPrim::LineType, 0, 1);
    p->AddPrim(PathPrim::BezierType, 1, 2);
    // The gap of 0.0002 is wider than the distance of 0.0001, yet the ends merge: the distance
    // limits the closing lines, not the merging of ends that nearly touch.
    list().Push(std::make_unique<UndoClosePath>(p, 0.0001f));
    EXPECT_EQ(PrimText(p), "0-1 1~0");
    EXPECT_EQ(p->verts[0].C1(), Point2(-3, 4));
}

TEST_F(UndoBreakPathTest, CanonicalLoopAndOtherPaths)
{
    // A loop of four broken at vertex 2: five vertices from and back to it,
    // the prim types carried along.
    PathShape* p = Poly(Square, true);
    // Prim 2 leaves the break vertex, so the curve must come out as the first prim, 0~1.
    p->prims.Edit(2).type = PathPrim::BezierType;
    const std::string before = TakeSnapshot();
    list().Push(std::make_unique<UndoBreakPath>(p, 2));
    EXPECT_EQ(p->verts.Size(), 5);
    EXPECT_EQ(PrimText(p), "0~1 1-2 2-3 3-4");
    EXPECT_EQ(PointText(p), "10,10 0,10 0,0 10,0 10,10");
    list().Undo();
    EXPECT_EQ(TakeSnapshot(), before);

    // An open chain broken at its middle vertex: the first prim gets a copy.
    ResetDocument();
    PathShape* chain = Poly({{0, 0}, {5, 0}, {5, 5}}, false);
    const std::string chainBefore = TakeSnapshot();
    list().Push(std::make_unique<UndoBreakPath>(chain, 1));
    // With the copy in place the old prim 1-2 becomes 2-3, and the two prims no longer share a
    // vertex.
    EXPECT_EQ(PrimText(chain), "0-1 2-3");
    EXPECT_EQ(PointText(chain), "0,0 5,0 5,0 5,5");
    list().Undo();
    EXPECT_EQ(TakeSnapshot(), chainBefore);
}

TEST_F(UndoFilletTest, ThreeSegmentsOnASquareCornerAndBackExactly)
{
    PathShape* p = Poly(Square, true);
    const std::string before = TakeSnapshot();
    // Corner at vertex 1 (10, 0) between prim 0 and prim 1.
    const QVector<Point2> points{{8, 0},    {9, 0},     {9.5f, 0.2f}, {9.7f, 0.5f}, {9.7f, 0.5f}, {9.9f, 0.8f},
                                 {10, 1.2f}, {10, 1.5f}, {10, 1.5f},   {10, 1.7f},   {10, 1.9f},   {10, 2}};
    // Each group of four points is one curve: start, two control points, end. The end of one
    // repeats as the start of the next, so 12 points give three curves and four distinct vertices.
    // These replace the corner: 4 - 1 + 4 = 7 vertices and 4 + 3 = 7 prims. The third group lies
    // on x = 10 throughout but still becomes a curve.
    list().Push(std::make_unique<UndoFilletCorner>(p, 0, points));
    EXPECT_EQ(p->verts.Size(), 7);
    EXPECT_EQ(p->prims.Size(), 7);
    EXPECT_EQ(PrimText(p), "0-1 1~2 2~3 3~4 4-5 5-6 6-0");
    EXPECT_EQ(PointText(p), "0,0 8,0 9.7,0.5 10,1.5 10,2 10,10 0,10");
    EXPECT_EQ(p->verts[1].C0(), Point2(9, 0));
    EXPECT_EQ(p->verts[2].C1(), Point2(9.5f, 0.2f));
    EXPECT_TRUE(p->verts[2].sm);
    list().Undo();
    EXPECT_EQ(TakeSnapshot(), before);

    // Squared again: the crossing of the two straight prims around the curve.
    list().Redo();
    // Prims 0 and 4 are the straight ones on y = 0 and x = 10. They cross at (10, 0), and that one
    // vertex replaces the four of the fillet.
    list().Push(std::make_unique<UndoRemoveFillet>(p, 0, 4));
    EXPECT_EQ(PrimText(p), "0-1 1-2 2-3 3-0");
    EXPECT_EQ(PointText(p), "0,0 10,0 10,10 0,10");
}

TEST_F(UndoFilletTest, RemoveFilletBetweenParallelPrimsChangesNothing)
{
    // Prims 0 and 2 lie on y = 0 and y = 1 and have no crossing to put a corner at, so the pushed
    // record must leave the path as it is.
    PathShape* p = Poly({{0, 0}, {5, 0}, {5, 1}, {10, 1}}, false);
    const std::string before = TakeSnapshot();
    list().Push(std::make_unique<UndoRemoveFillet>(p, 0, 2));
    EXPECT_EQ(TakeSnapshot(), before);
}

TEST_F(UndoPathEditTest, VertexEditsFoldWithinTheWindowAndSplitAndReverseRestoreExactly)
{
    PathShape* p = Add<PathShape>("P");
    p->AddVertex(PathVertex::Line(0, 0));
    p->AddVertex(PathVertex::Line(10, 0));
    p->AddPrim(PathPrim::LineType, 0, 1);
    // The first and third edits are 400 ms apart but still fold, as each is within 300 ms of the
    // one before it.
    for (int i = 1; i <= 3; ++i) {
        now += 200;
        list().Push(std::make_unique<UndoEditVerts>(
            QVector<UndoEditVerts::Entry>{{PathVertex::Line(float(i), float(i)), 1, p}}));
    }
    EXPECT_EQ(list().GetUndoCount(), 1);
    EXPECT_EQ(list().GetUndoName(), "Edit Vertices");
    // One millisecond past the window, so this edit gets a record of its own.
    now += 301;
    list().Push(std::make_unique<UndoEditVerts>(QVector<UndoEditVerts::Entry>{{PathVertex::Line(7, 7), 1, p}}));
    EXPECT_EQ(list().GetUndoCount(), 2);
    // The first undo takes back (7, 7), the second all three folded edits at once.
    list().Undo();
    list().Undo();
    EXPECT_EQ(PointText(p), "0,0 10,0");

    // A curve split at 0.5 keeps its shape.
    PathVertex s = PathVertex::Line(0, 0);
    s.SetC0(Point2(0, 10));
    PathVertex e = PathVertex::Line(10, 0);
    e.SetC1(Point2(10, 10));
    p->verts.Replace({s, e});
    p->prims.Replace({{PathPrim::BezierType, 0, 1}});
    const std::string before = TakeSnapshot();
    list().Push(std::make_unique<UndoSplitPrimitive>(p, 0, 0.5));
    EXPECT_EQ(PrimText(p), "0~1 1~2");
    // The curve's middle is (P0 + 3 C0 + 3 C1 + P1) / 8, which gives x = (0 + 0 + 30 + 10) / 8 = 5
    // and y = (0 + 30 + 30 + 0) / 8 = 7.5.
    EXPECT_EQ(p->verts[1].Pos(), Point2(5, 7.5f));
    // The outer control points move halfway towards their ends: (0, 10) to (0, 5) here and (10,
    // 10) to (10, 5) below.
    EXPECT_EQ(p->verts[0].C0(), Point2(0, 5));
    EXPECT_EQ(p->verts[2].C1(), Point2(10, 5));
    list().Undo();
    EXPECT_EQ(TakeSnapshot(), before);

    // Reversing twice leaves the path identical.
    list().Push(std::make_unique<UndoReversePath>(p));
    EXPECT_EQ(PrimText(p), "0~1");
    // The old end vertex is now the first, and its C1 has become its C0, since the curve now
    // leaves it.
    EXPECT_EQ(p->verts[0].C0(), Point2(10, 10));
    // This is a second record, not an undo, so reversing itself has to be its own exact inverse.
    list().Push(std::make_unique<UndoReversePath>(p));
    EXPECT_EQ(TakeSnapshot(), before);
}

} // namespace
