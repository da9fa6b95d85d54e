/*
 * Builds small paths and rectangles with known geometry and checks which of them count as copies
 * of one another and which path segments lie on others. Each test owns its shapes and hands the
 * finders raw pointers through `inputs`, so the shapes have to outlive the run. Searches report
 * through output lists or the finder's own result lists, whereas removal edits the paths in place
 * and is judged by the segments left behind. Order matters throughout: the place of a shape in the
 * input can decide which of two equal ones is kept, and remaining segments are compared in
 * sequence and direction.
 */
#include <gtest/gtest.h>

#include "document/rectshape.h"
#include "geometry/duplicatefinder.h"
#include "geometry/overlapfinder.h"
#include "geometrytestsupport.h"

namespace {

std::unique_ptr<PathShape> Line(Point2 a, Point2 b, CutSetting* layer)
{
    return PolylinePath({a, b}, false, layer);
}

// The segments of a path as pairs of end points, in prim order.
QVector<QPair<Point2, Point2>> Segments(const PathShape& p)
{
    QVector<QPair<Point2, Point2>> out;
    // Prims hold indices into the vertex list. Comparing positions instead keeps the expectations
    // independent of how vertices are numbered after an edit.
    for (const PathPrim& prim : p.prims)
        out.append({p.verts[prim.p0].Pos(), p.verts[prim.p1].Pos()});
    return out;
}

} // namespace

TEST(DuplicateFinderTest, CopiesWithinToleranceAreDuplicates)
{
    TestLayers layers;
    struct Case {
        // The shifts bracket the tolerance that Run applies: 0.02 still counts as the same place,
        // 0.04 no longer does.
        float shift;
        bool duplicate;
    } cases[] = {{0.0f, true}, {0.02f, true}, {0.04f, false}, {0.06f, false}};
    for (const Case& c : cases) {
        RectShape a(5, 3, 0);
        RectShape b(5, 3, 0);
        a.layer = b.layer = layers[0];
        b.SetTransform(Matrix2x3::FromTranslation(Point2(c.shift, 0)));
        RectShape other(5, 3, 0); // same size elsewhere
        other.layer = layers[0];
        other.SetTransform(Matrix2x3::FromTranslation(Point2(50, 0)));
        DuplicateFinder finder;
        finder.inputs = {&a, &other, &b};
        QVector<Shape*> found;
        // Runs parallel to found: matches[i] is the shape that found[i] duplicates.
        QVector<Shape*> matches;
        finder.Run(found, &matches);
        if (c.duplicate) {
            // Sorted by x descending, the shifted copy comes first: the other one is the duplicate.
            Shape* later = c.shift > 0 ? static_cast<Shape*>(&a) : nullptr;
            ASSERT_EQ(found.size(), 1) << c.shift;
            if (later) {
                EXPECT_EQ(found[0], later);
                EXPECT_EQ(matches, QVector<Shape*>{&b});
            } else {
                // With no shift the two tie on x, so either may be reported, as long as its match
                // is not the shape itself.
                EXPECT_TRUE(found[0] == &a || found[0] == &b);
                EXPECT_NE(matches[0], found[0]);
            }
        } else {
            EXPECT_TRUE(found.isEmpty()) << c.shift;
            EXPECT_TRUE(matches.isEmpty());
        }
    }
}

TEST(DuplicateFinderTest, ManyCopiesLeaveOneOriginal)
{
    TestLayers layers;
    std::vector<std::unique_ptr<PathShape>> shapes;
    DuplicateFinder finder;
    for (int i = 0; i < 40; ++i) {
        // i % 4 gives x = 0, 20, 40 and 60, so ten equal squares lie on each of four places.
        shapes.push_back(SquarePath(float(i % 4) * 20, 0, 5, layers[0]));
        finder.inputs.append(shapes.back().get());
    }
    // A copy drawn the other way round is a duplicate too.
    auto reversed = SquarePath(0, 0, 5, layers[0]);
    reversed->Reverse();
    finder.inputs.append(reversed.get());
    finder.FindDuplicates(DuplicateFinder::DefaultTolerance, nullptr);
    // 40 squares plus the reversed one make 41 shapes on four places; one stays at each, which
    // leaves 41 - 4 = 37.
    EXPECT_EQ(finder.duplicates.size(), 37);
    EXPECT_TRUE(finder.duplicates.contains(reversed.get()));
}

TEST(OverlapFinderTest, FindReportsEachSharedLineOnce)
{
    TestLayers layers;
    auto first = Line({0, 0}, {10, 0}, layers[0]);
    auto second = Line({10, 0}, {0, 0}, layers[0]); // the same line backwards
    auto longLine = Line({0, 5}, {10, 5}, layers[0]);
    auto shortLine = Line({3, 5}, {7, 5}, layers[0]);
    auto offLine = Line({3, 5.1f}, {7, 5.1f}, layers[0]); // 0.1 away: not on it
    OverlapFinder finder;
    finder.inputs = {first.get(), second.get(), longLine.get(), shortLine.get(), offLine.get()};
    QVector<OverlapFinder::ShapePrims> found;
    finder.Find(found, 0.025f, nullptr, 0, 0);
    ASSERT_EQ(found.size(), 2);
    // Of two equal lines Find names the earlier, although RemoveOverlaps strips the later, so an
    // entry here does not tell which shape would be edited.
    EXPECT_EQ(found[0].first, first.get());
    EXPECT_EQ(found[0].second, QVector<int>{0});
    EXPECT_EQ(found[1].first, shortLine.get());
}

TEST(OverlapFinderTest, CurvesOverlapOnlyWithMatchingHandles)
{
    TestLayers layers;
    auto a = CirclePath(0, 0, 5, layers[0]);
    auto same = CirclePath(0, 0, 5, layers[0]);
    same->Reverse();
    auto bulged = CirclePath(0, 0, 5, layers[0]);
    for (int i = 0; i < bulged->verts.Size(); ++i) {
        // Only the c0 handle grows by a fifth. The end points stay put, so comparing those alone
        // would still take the arcs for equal.
        PathVertex& v = bulged->verts.Edit(i);
        v.c0x *= 1.2f;
        v.c0y *= 1.2f;
    }
    OverlapFinder finder;
    finder.inputs = {a.get(), same.get()};
    finder.FindOverlaps(0.025f, nullptr, 0, 0);
    ASSERT_EQ(finder.overlaps.size(), 1);
    EXPECT_EQ(finder.overlaps[0].second.size(), 4);
    finder.inputs = {a.get(), bulged.get()};
    // The finder is reused after a run that left one entry, so an empty list also shows that
    // FindOverlaps discards earlier results.
    finder.FindOverlaps(0.025f, nullptr, 0, 0);
    EXPECT_TRUE(finder.overlaps.isEmpty());

    // A line along a quarter arc's chord does not lie on the arc.
    auto chord = Line(a->verts[0].Pos(), a->verts[1].Pos(), layers[0]);
    // The middle half of the chord stays clear of the arc's end points: its ends lie at about 0.79
    // of the radius from the centre and its midpoint at about 0.71.
    auto shortChord = Line(Point2::Lerp(a->verts[0].Pos(), a->verts[1].Pos(), 0.25f),
                           Point2::Lerp(a->verts[0].Pos(), a->verts[1].Pos(), 0.75f), layers[0]);
    finder.inputs = {a.get(), shortChord.get()};
    finder.FindOverlaps(0.025f, nullptr, 0, 0);
    EXPECT_TRUE(finder.overlaps.isEmpty());
    finder.inputs = {shortChord.get(), chord.get()};
    finder.FindOverlaps(0.025f, nullptr, 0, 0);
    EXPECT_EQ(finder.overlaps.size(), 1); // two lines: the short one lies on the long one
}

TEST(OverlapFinderTest, RemoveEditsTheLaterShape)
{
    TestLayers layers;
    // Line a is given first. Order decides only between equal or partly overlapping lines: in
    // "short first" the earlier line goes, because it lies wholly on the later one. A remainder
    // keeps its drawn direction, so 15 to 5 cut at 10 leaves 15 to 10. Touching at a single point
    // removes nothing.
    struct Case {
        const char* name;
        Point2 a0, a1, b0, b1;
        // Segments left in each shape afterwards.
        QVector<QPair<Point2, Point2>> leftA, leftB;
    } cases[] = {
        {"identical", {0, 0}, {10, 0}, {0, 0}, {10, 0}, {{{0, 0}, {10, 0}}}, {}},
        {"reversed", {0, 0}, {10, 0}, {10, 0}, {0, 0}, {{{0, 0}, {10, 0}}}, {}},
        {"long first", {0, 0}, {10, 0}, {3, 0}, {7, 0}, {{{0, 0}, {10, 0}}}, {}},
        {"short first", {3, 0}, {7, 0}, {0, 0}, {10, 0}, {}, {{{0, 0}, {10, 0}}}},
        {"half overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, {{{0, 0}, {10, 0}}}, {{{10, 0}, {15, 0}}}},
        {"half overlap, later reversed", {0, 0}, {10, 0}, {15, 0}, {5, 0}, {{{0, 0}, {10, 0}}}, {{{15, 0}, {10, 0}}}},
        {"end to end", {0, 0}, {10, 0}, {10, 0}, {20, 0}, {{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}},
        {"parallel apart", {0, 0}, {10, 0}, {0, 1}, {10, 1}, {{{0, 0}, {10, 0}}}, {{{0, 1}, {10, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removal edits the paths, so each case needs fresh ones.
        auto a = Line(c.a0, c.a1, layers[0]);
        auto b = Line(c.b0, c.b1, layers[0]);
        OverlapFinder finder;
        finder.inputs = {a.get(), b.get()};
        finder.RemoveOverlaps(0.025f, nullptr, 0, 0);
        EXPECT_EQ(Segments(*a), c.leftA);
        EXPECT_EQ(Segments(*b), c.leftB);
    }
}

TEST(OverlapFinderTest, RemoveSharedSideOfTwoSquares)
{
    TestLayers layers;
    auto left = SquarePath(0, 0, 10, layers[0]);
    auto right = SquarePath(10, 0, 10, layers[0]); // shares the side x = 10
    OverlapFinder finder;
    finder.inputs = {left.get(), right.get()};
    finder.RemoveOverlaps(0.025f, nullptr, 0, 0);
    // The shared side runs upwards in the left square and downwards in the right one. The earlier
    // square keeps it, and the right one loses its closing prim from (10,10) to (10,0).
    EXPECT_EQ(left->prims.Size(), 4);
    ASSERT_EQ(right->prims.Size(), 3);
    // The open remainder runs in one chain, starting right after the gap.
    EXPECT_FALSE(right->IsClosed());
    // Neighbours must share the same vertex index; equal positions alone would not make one chain.
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(right->prims[i].p0, right->prims[i - 1].p1);
    EXPECT_EQ(right->verts[right->prims[0].p0].Pos(), Point2(10, 0));
    EXPECT_EQ(right->verts[right->prims[2].p1].Pos(), Point2(10, 10));
}

TEST(OverlapFinderTest, RemovePrimsRotatesAfterTheGap)
{
    TestLayers layers;
    struct Case {
        // Prim indices to take out. The rest starts with the prim after the gap and wraps round:
        // without 2 the order is 3, 0, 1, and without 1 and 2 it is 3, 0.
        QVector<int> removed;
        QVector<QPair<Point2, Point2>> left;
    } cases[] = {
        // Square prims: 0 (0,0)-(10,0), 1 (10,0)-(10,10), 2 (10,10)-(0,10), 3 (0,10)-(0,0).
        {{2}, {{{0, 10}, {0, 0}}, {{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}}},
        {{0}, {{{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0}}}},
        {{3}, {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}}},
        {{1, 2}, {{{0, 10}, {0, 0}}, {{0, 0}, {10, 0}}}},
    };
    for (const Case& c : cases) {
        auto sq = SquarePath(0, 0, 10, layers[0]);
        OverlapFinder::RemovePrims(sq.get(), c.removed);
        EXPECT_EQ(Segments(*sq), c.left) << c.removed.first();
        EXPECT_FALSE(sq->IsClosed());
    }
    // Other shape types are left alone.
    RectShape rect(1, 1, 0);
    OverlapFinder::RemovePrims(&rect, {0});
    EXPECT_EQ(rect.GetPath()->prims.Size(), 4);
}
