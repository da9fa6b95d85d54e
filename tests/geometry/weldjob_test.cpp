// WeldJob: Boolean operations of two shapes, checked point by point against
// an even-odd oracle that does not use Clipper, by area against Clipper run
// directly, and for the result's layer, merging, progress and bad input.
#include <gtest/gtest.h>

#include "booleanoracle.h"
#include "geometrytestsupport.h"
#include "undoroundtrip.h"

#include <QtMath>
#include <functional>
#include <limits>

#include "document/cuttypes.h"
#include "document/shapetosubpaths.h"
#include "document/sublayer.h"
#include "foundation/appstate.h"
#include "geometry/shapecut.h"
#include "geometry/weldjob.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undodeleteshapes.h"

namespace {

// Indexed by the operation number, so the order has to match both the Clipper types in the area
// test and the numbers that oracle::Apply takes.
const char* const OperationNames[] = {"difference", "intersection", "union", "exclusive or"};

// A circle with a circular hole, as one path of two sub-paths.
std::unique_ptr<PathShape> DonutPath(float cx, float cy, float outer, float inner, CutSetting* layer)
{
    // Both circles lie in one path. Under the even-odd rule a point in the inner circle is
    // enclosed twice and so counts as outside, whichever way the two circles run.
    auto donut = CirclePath(cx, cy, outer, layer);
    donut->AppendPath(*CirclePath(cx, cy, inner, layer));
    return donut;
}

// Holds factories instead of finished shapes, so that each test builds fresh operands on the
// layers of its own fixture.
struct Operands {
    const char* name;
    std::function<std::unique_ptr<Shape>(CutSetting*)> a;
    std::function<std::unique_ptr<Shape>(CutSetting*)> b;
};

// Runs one job and hands its result to the caller; null means that nothing was left. The operands
// stay with the caller, and either may be null. With fitArcs 0 the result keeps its straight
// lines, which the tests that count vertices rely on.
std::unique_ptr<Shape> Weld(Shape* a, Shape* b, int operation, int fitArcs = 1)
{
    WeldJob job;
    // False lets the job go on; true would cancel it.
    job.progress = [](int, int) { return false; };
    job.operandA = a;
    job.operandB = b;
    job.Execute(operation, false, fitArcs);
    return std::move(job.result);
}

class WeldJobTest : public ::testing::Test
{
protected:
    // The highest index the tests take from these layers is 5.
    TestLayers layers{6};

    // The pairs cover partial overlap, full containment, contact at a single point (centre 7 plus
    // radius 3 reaches the edge at 10), a hole on either side of the operation, open paths and
    // nested shapes on different layers.
    const std::vector<Operands> cases = {
        {"overlapping squares", [](CutSetting* l) { return SquarePath(0, 0, 10, l); },
         [](CutSetting* l) { return SquarePath(4, 3, 10, l); }},
        {"square and inner circle", [](CutSetting* l) { return SquarePath(0, 0, 10, l); },
         [](CutSetting* l) { return CirclePath(5, 5, 3, l); }},
        {"circle touching the edge", [](CutSetting* l) { return SquarePath(0, 0, 10, l); },
         [](CutSetting* l) { return CirclePath(7, 5, 3, l); }},
        {"donut over a square", [](CutSetting* l) { return DonutPath(5, 5, 5, 2.5f, l); },
         [](CutSetting* l) { return SquarePath(4, -1, 7, l); }},
        {"square over a donut", [](CutSetting* l) { return SquarePath(4, -1, 7, l); },
         [](CutSetting* l) { return DonutPath(5, 5, 5, 2.5f, l); }},
        {"open polyline", [](CutSetting* l) { return PolylinePath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false, l); },
         [](CutSetting* l) { return PolylinePath({{5, -2}, {12, 5}, {5, 12}}, false, l); }},
        {"group of two layers", [this](CutSetting*) -> std::unique_ptr<Shape> {
             // This case ignores the layer it is given. The squares span x 0 to 6 and 8 to 14, and
             // the circle spans 3 to 11, so it bridges the gap between them.
             auto g = std::make_unique<GroupShape>();
             g->AddChild(SquarePath(0, 0, 6, layers[2]), false);
             g->AddChild(SquarePath(8, 0, 6, layers[5]), false);
             return g;
         },
         [](CutSetting* l) { return CirclePath(7, 3, 4, l); }},
    };
};

TEST_F(WeldJobTest, EveryPointAgreesWithTheEvenOddOracle)
{
    for (const Operands& c : cases) {
        const std::unique_ptr<Shape> a = c.a(layers[1]);
        const std::unique_ptr<Shape> b = c.b(layers[1]);
        const QVector<oracle::Ring> ra = oracle::RingsOf({a.get()});
        const QVector<oracle::Ring> rb = oracle::RingsOf({b.get()});
        // The border of any result is made of pieces of the operands' borders, so these rings tell
        // where a sample point is too close to judge.
        const QVector<oracle::Ring> edges = oracle::RingsOf({a.get(), b.get()});
        for (int op = 0; op < 4; ++op) {
            const std::unique_ptr<Shape> result = Weld(a.get(), b.get(), op);
            const QVector<oracle::Ring> rr = oracle::RingsOf({result.get()});
            int checked = 0, wrong = 0;
            // About 90 steps each way give some 8,100 sample points. The range reaches past the
            // operands on all sides, so area that wrongly appears outside them is found too.
            for (double y = -3.0; y <= 15.0; y += 0.2) {
                for (double x = -3.0; x <= 15.0; x += 0.2) {
                    // The uneven offsets keep the samples off the round coordinates of the
                    // squares' edges and corners, where inside and outside are ambiguous.
                    const oracle::P p{x + 0.013, y + 0.007};
                    // Flattening curves and merging points may shift the border slightly, so a
                    // sample within 0.05 of an operand's edge proves nothing.
                    if (oracle::DistanceToRings(edges, p) < 0.05)
                        continue;
                    ++checked;
                    const bool want = oracle::Apply(op, oracle::Inside(ra, p), oracle::Inside(rb, p));
                    // The counter goes up only on a mismatch, because && stops early. The first
                    // three are printed, and all of them are counted for the check below.
                    if (oracle::Inside(rr, p) != want && ++wrong <= 3)
                        ADD_FAILURE() << c.name << ", " << OperationNames[op] << ": (" << p.x << ", " << p.y
                                      << ") should be " << (want ? "inside" : "outside");
                }
            }
            // Guards the test itself: if the skipped band took most of the grid, zero wrong points
            // would mean little.
            EXPECT_GT(checked, 5000) << c.name;
            EXPECT_EQ(wrong, 0) << c.name << ", " << OperationNames[op];
        }
    }
}

TEST_F(WeldJobTest, AreasMatchClipperOnTheSameIntegerPaths)
{
    for (const Operands& c : cases) {
        const std::unique_ptr<Shape> a = c.a(layers[1]);
        const std::unique_ptr<Shape> b = c.b(layers[1]);
        ClipperLib::Paths pa, pb;
        // Pairs each operand with its own path list, so both go through exactly the same
        // flattening and rounding.
        for (auto [shape, out] : {std::pair{a.get(), &pa}, std::pair{b.get(), &pb}}) {
            std::vector<std::unique_ptr<PathShape>> flat;
            ShapeToSubpaths(shape, flat, 0.025f);
            for (const auto& f : flat) {
                ClipperLib::Path run;
                // Clipper works on integers, so one unit becomes 4096 steps; rounding moves a
                // coordinate by at most 1/8192.
                for (const PathVertex& v : f->verts)
                    run.push_back({ClipperLib::cInt(std::llround(double(v.x) * 4096.0)),
                                   ClipperLib::cInt(std::llround(double(v.y) * 4096.0))});
                out->push_back(run);
            }
        }
        for (int op = 0; op < 4; ++op) {
            ClipperLib::Clipper clipper;
            // The last argument marks the paths as closed. An open polyline therefore counts with
            // the area it would enclose: the one through (0,0), (10,0), (10,10) and (0,10) is a
            // full 10 by 10 square.
            clipper.AddPaths(pa, ClipperLib::ptSubject, true);
            clipper.AddPaths(pb, ClipperLib::ptClip, true);
            // Same order as OperationNames, since op indexes both.
            const ClipperLib::ClipType types[] = {ClipperLib::ctDifference, ClipperLib::ctIntersection,
                                                  ClipperLib::ctUnion, ClipperLib::ctXor};
            ClipperLib::Paths solution;
            ASSERT_TRUE(clipper.Execute(types[op], solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd));
            // Clipper gives holes the opposite orientation to outlines, so their areas come out
            // negative and the plain sum is already outline minus holes.
            double want = 0.0;
            for (const ClipperLib::Path& p : solution)
                want += ClipperLib::Area(p);
            // Areas scale with the square of the factor: a 10 by 10 square measures 1,677,721,600
            // in integer steps and comes back as 100.
            want /= 4096.0 * 4096.0;

            for (const int fit : {0, 1}) {
                const std::unique_ptr<Shape> result = Weld(a.get(), b.get(), op, fit);
                const QVector<oracle::Ring> rr = oracle::RingsOf({result.get()});
                const double got = oracle::Area(rr);
                // Merged points move by at most half the merge distance; an
                // arc through the flattened points may bulge out by the
                // flattening tolerance.
                double slack = 0.001 * std::fabs(want) + 0.5 * WeldJob::MergeDistance * oracle::Perimeter(rr);
                // Straight results don't get this allowance. For a fitted result with a perimeter
                // of 40 it adds 1.0 to the slack.
                if (fit)
                    slack += 0.025 * oracle::Perimeter(rr);
                EXPECT_NEAR(got, want, slack) << c.name << ", " << OperationNames[op] << ", arcs " << fit;
            }
        }
    }
}

TEST_F(WeldJobTest, EdgeCasesOfTheResultShape)
{
    // Difference of a square and a circle inside it: outline and hole.
    auto square = SquarePath(0, 0, 10, layers[1]);
    // Spans 2 to 8 both ways, so it stays clear of the square's edges.
    auto inner = CirclePath(5, 5, 3, layers[1]);
    std::unique_ptr<Shape> r = Weld(square.get(), inner.get(), WeldJob::Difference);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetType(), int(ShapeType::Group));
    EXPECT_EQ(ResultPaths(r.get()).size(), 2);
    // The same circle reaching the square's edge leaves one outline. (A
    // circle meeting the edge in a single point stays a hole of its own:
    // Clipper keeps a hole that touches its outline at one point apart.)
    auto touching = CirclePath(7.05f, 5, 3, layers[1]);
    // The circle now reaches x = 10.05, just across the edge at 10, so the hole opens into the
    // outline. A result of one path comes back as that path, without a group around it.
    r = Weld(square.get(), touching.get(), WeldJob::Difference);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetType(), int(ShapeType::Path));
    // Disjoint shapes have no intersection.
    auto far = SquarePath(20, 20, 5, layers[1]);
    EXPECT_FALSE(Weld(square.get(), far.get(), WeldJob::Intersection));

    // Two result points 0.01 apart become one vertex at their midpoint.
    auto spike = PolylinePath({{0, 0}, {10, 0}, {10, 10}, {5.005f, 12}, {4.995f, 12}, {0, 10}}, true, layers[1]);
    // A missing second operand is allowed: the union then only cleans up and merges the first one.
    r = Weld(spike.get(), nullptr, WeldJob::Union, 0);
    ASSERT_TRUE(r);
    PathShape* merged = r->GetPath();
    // Six points went in; (5.005, 12) and (4.995, 12) have become (5, 12), which leaves five.
    ASSERT_EQ(merged->verts.Size(), 5);
    // Each comparison adds 0 or 1, so the sum is the number of vertices at the midpoint. Two would
    // mean that the points were moved together but not joined.
    int atMidpoint = 0;
    for (const PathVertex& v : merged->verts)
        atMidpoint += std::fabs(v.x - 5.0f) < 1e-3f && std::fabs(v.y - 12.0f) < 1e-3f;
    EXPECT_EQ(atMidpoint, 1);
    // As many lines as vertices: the closing line from the last vertex to the first is there as
    // well.
    EXPECT_EQ(merged->prims.Size(), 5);
    EXPECT_TRUE(merged->IsClosed());

    // A polygon that merges down to fewer than three vertices is no shape
    // (it would be a line cut there and back).
    auto speck = PolylinePath({{1, 1}, {1.005f, 1}, {1.0025f, 1.005f}}, true, layers[1]);
    // The triangle's sides are all shorter than 0.006, so its corners fall together.
    EXPECT_FALSE(Weld(speck.get(), nullptr, WeldJob::Union, 0));
    auto both = std::make_unique<GroupShape>();
    both->AddChild(SquarePath(5, 5, 2, layers[1]), false);
    both->AddChild(PolylinePath({{1, 1}, {1.005f, 1}, {1.0025f, 1.005f}}, true, layers[1]), false);
    // Dropping the speck must not drop the whole result, and the square that remains must not be
    // left in a group of one.
    r = Weld(both.get(), nullptr, WeldJob::Union, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetType(), int(ShapeType::Path)) << "the speck leaves the square alone";
}

TEST_F(WeldJobTest, ResultTakesTheMostUsedLayerFromTheLayerList)
{
    auto a = SquarePath(0, 0, 10, layers[2]);
    auto b = SquarePath(5, 5, 10, layers[5]);
    // Without the application's layer list: the operands' setting.
    std::unique_ptr<Shape> r = Weld(a.get(), b.get(), WeldJob::Union);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->layer, layers[2]) << "equal counts: the lower index wins";

    // From here on there is an application state, and the result must point to the setting in its
    // list with the winning index, no longer to the operand's own setting.
    AppState state;
    for (int i = 0; i < 33; ++i)
        state.vectorLayers.push_back(MakeOwned<CutSetting>());
    r = Weld(a.get(), b.get(), WeldJob::Union);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetType(), int(ShapeType::Path));
    EXPECT_EQ(r->layer, state.vectorLayers[2].get());

    auto group = std::make_unique<GroupShape>();
    group->AddChild(SquarePath(0, 0, 2, layers[5]), false);
    group->AddChild(SquarePath(4, 0, 2, layers[5]), false);
    // Layer 5 now has two paths against one on layer 2, so the count decides and the higher index
    // wins.
    r = Weld(a.get(), group.get(), WeldJob::ExclusiveOr);
    ASSERT_TRUE(r);
    for (PathShape* p : ResultPaths(r.get()))
        EXPECT_EQ(p->layer, state.vectorLayers[5].get());
}

TEST_F(WeldJobTest, ProgressRunsOverAllOperandPathsAndCancelGivesNothing)
{
    auto a = DonutPath(5, 5, 5, 2, layers[1]);
    auto b = SquarePath(0, 0, 4, layers[1]);
    WeldJob job;
    QVector<int> values;
    // The maximum is 3 because paths are counted, not shapes: the donut has two and the square
    // one.
    job.progress = [&values](int value, int maximum) {
        EXPECT_EQ(maximum, 3);
        values.append(value);
        return false;
    };
    job.operandA = a.get();
    job.operandB = b.get();
    job.Execute(WeldJob::Union, false, 1);
    // One call at the start and one after each operand. The donut's two paths are reported
    // together, which is why 1 is missing.
    EXPECT_EQ(values, (QVector<int>{0, 2, 3}));
    EXPECT_TRUE(job.result);
    EXPECT_EQ(job.layerCounts.value(1), 3);

    WeldJob cancelled;
    // Goes on at the first call with 0 and cancels at the next one, when the first operand has
    // already been read. Nothing of that partial work may come out as a result.
    cancelled.progress = [](int value, int) { return value > 0; };
    cancelled.operandA = a.get();
    cancelled.operandB = b.get();
    cancelled.Execute(WeldJob::Union, false, 1);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.result);
}

TEST_F(WeldJobTest, BadOperandsGiveNoCrashAndNoResultWhereNothingIsEnclosed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case gives the bad shape as the first operand, the operation, and the number of paths
    // expected against the small square built below.
    const struct {
        const char* name;
        std::function<std::unique_ptr<Shape>()> a;
        int op;
        int paths;  // -1: any
    } badCases[] = {
        {"no line geometry", [] { return std::make_unique<PathShape>(); }, WeldJob::Union, 1},
        {"an empty group", [] { return std::make_unique<GroupShape>(); }, WeldJob::Intersection, 0},
        {"a zero-area outline", [this] { return PolylinePath({{0, 0}, {5, 0}, {10, 0}}, true, layers[0]); },
         WeldJob::Intersection, 0},
        {"a one-point path", [this] { return PolylinePath({{3, 3}}, false, layers[0]); }, WeldJob::Union, 1},
        {"coordinates far out", [this] { return SquarePath(1e6f, 1e6f, 10, layers[0]); }, WeldJob::Union, 2},
        {"far out both ways", [this] { return SquarePath(-1e6f, -1e6f, 2e6f, layers[0]); }, WeldJob::Difference, 2},
        {"a NaN vertex", [this, nan] { return PolylinePath({{0, 0}, {nan, 4}, {4, 4}, {4, 0}}, true, layers[0]); },
         WeldJob::Union, -1},
    };
    // Spans 1 to 3. It lies inside the outline from -1e6 to 1e6, whose difference is therefore an
    // outline and a hole, and far from the square at 1e6, whose union keeps two separate paths.
    auto square = SquarePath(1, 1, 2, layers[0]);
    for (const auto& c : badCases) {
        const std::unique_ptr<Shape> a = c.a();
        std::unique_ptr<Shape> r;
        // The assignment sits inside the macro so that the result is still there for the path
        // count.
        EXPECT_NO_THROW(r = Weld(a.get(), square.get(), c.op)) << c.name;
        if (c.paths >= 0) {
            EXPECT_EQ(ResultPaths(r.get()).size(), c.paths) << c.name;
        }
        // The bad shape also has to be harmless as the second operand, and as both operands at
        // once, where one pointer is read twice.
        EXPECT_NO_THROW(Weld(square.get(), a.get(), WeldJob::Difference)) << c.name;
        EXPECT_NO_THROW(Weld(a.get(), a.get(), WeldJob::ExclusiveOr)) << c.name;
    }
    // Both operands missing: nothing.
    EXPECT_FALSE(Weld(nullptr, nullptr, WeldJob::Union));
}

TEST_F(WeldJobTest, OperandsAreOnlyReadAndResultsRoundTripThroughUndo)
{
    DocumentWithHistory doc;
    // Enough entries for the results to find their layers by index in the application's list.
    for (int i = 0; i < 33; ++i)
        doc.state.vectorLayers.push_back(MakeOwned<CutSetting>());
    layers[2]->GetSubLayer().type = CutType::Fill;
    Shape* donut = doc.Add(DonutPath(5, 5, 5, 2.5f, layers[2]));
    Shape* square = doc.Add(SquarePath(4, -1, 7, layers[1]));
    Shape* line = doc.Add(PolylinePath({{-2, 3}, {12, 3}}, false, layers[1]));
    // The reference for everything below: neither running a job nor undoing a step may leave the
    // bytes different from these.
    const QByteArray before = doc.Bytes();

    // A Boolean command: the result in, both operands out, as one step.
    WeldJob job;
    job.progress = [](int, int) { return false; };
    job.operandA = donut;
    job.operandB = square;
    job.Execute(WeldJob::Difference, false, 1);
    ASSERT_TRUE(job.result);
    EXPECT_EQ(doc.Bytes(), before);
    // The group makes one step of both changes, so a single Undo takes the result out and brings
    // the operands back.
    doc.state.undoList->BeginGroup();
    doc.state.undoList->SetGroupName("Weld shapes");
    // Ownership of the result moves into the undo step; job.result is null from here on.
    doc.state.undoList->Push(std::make_unique<UndoAddNewShapes>(std::move(job.result), nullptr));
    doc.state.undoList->Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{donut, square}, false));
    doc.state.undoList->EndGroup();
    doc.ExpectRoundTrip(before, "weld");
    // The round trip ends with the weld redone. Undoing it once more puts the donut and the square
    // back, and the cut below uses the same pointers again.
    doc.state.undoList->Undo();

    // A cut: the outside and inside lists in, the selection out.
    ShapeCut cut;
    cut.progress = job.progress;
    // The square comes last and cuts the other two. The line at y = 3 is inside it from x 4 to 11,
    // which gives one piece inside and two outside; the donut gives one of each. That makes two
    // inside and three outside.
    cut.SetShapes({donut, line, square});
    cut.Run();
    EXPECT_EQ(doc.Bytes(), before);
    ASSERT_EQ(cut.insidePieces.size(), 2u);
    ASSERT_EQ(cut.outsidePieces.size(), 3u);
    // Moves the pieces into a group, because the add step takes a single shape. The list keeps its
    // length but holds only null pointers afterwards.
    auto group = [](std::vector<std::unique_ptr<Shape>>& list) {
        auto g = std::make_unique<GroupShape>();
        for (auto& s : list)
            g->AddChild(std::move(s), false);
        return g;
    };
    doc.state.undoList->BeginGroup();
    doc.state.undoList->SetGroupName("Cut Shapes");
    // Here the deletion comes first, while the weld added first, so the round trip is checked for
    // both orders.
    doc.state.undoList->Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{donut, line, square}, false));
    doc.state.undoList->Push(std::make_unique<UndoAddNewShapes>(group(cut.outsidePieces), nullptr));
    doc.state.undoList->Push(std::make_unique<UndoAddNewShapes>(group(cut.insidePieces), nullptr));
    doc.state.undoList->EndGroup();
    doc.ExpectRoundTrip(before, "cut");
}

} // namespace
