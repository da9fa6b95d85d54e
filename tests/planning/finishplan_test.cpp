// Finishing an ordered plan: kerf, start points, leads, overlaps, tabs,
// dots, galvo repeats and fast-pause splitting.
#include <gtest/gtest.h>

#include <QProgressDialog>
#include <cmath>

#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/matrix2x3.h"
#include "foundation/widgets/messagebox.h"
#include "planning/cutbuilder.h"
#include "planning/bandclip.h"
#include "planning/cutbuilder_finish.h"
#include "planning/cylindercorrection.h"
#include "plantestsupport.h"
#include "services/preferences.h"
#include "testprotocol.h"

using plantest::Layer;
using plantest::Polyline;
using plantest::Square;

namespace {

// A builder holding plan settings and path entries in plan order.
struct Plan {
    // The builder owns the settings and entries, so the pointers handed out below live no longer
    // than this Plan. FinishPlan may also delete entries, as overlap removal and the cylinder clip
    // do.
    CutBuilder b;
    CutSetting* AddSetting(int type)
    {
        b.settings.push_back(Layer({type}));
        return b.settings.back().get();
    }
    // Puts a path in the plan as CutBuilder expects it: the layer is set, the builder owns the
    // entry and the shapes list refers to it. The order of calls is the plan order.
    PathShape* Add(std::unique_ptr<PathShape> path, CutSetting* layer)
    {
        path->layer = layer;
        // Taken before the move, since path is null afterwards.
        PathShape* raw = path.get();
        b.shapes.append(b.AdoptEntry(std::move(path)));
        return raw;
    }
    // The cast is unchecked: the entry must be a path and the index in range.
    PathShape* At(int i) const { return static_cast<PathShape*>(b.shapes.at(i)); }
};

// The straight distance between the prim's two end vertices, which equals the cut length for line
// prims.
float PrimLength(const PathShape& p, int i)
{
    return (p.verts[p.prims[i].p1].Pos() - p.verts[p.prims[i].p0].Pos()).Length();
}

Point2 PrimStart(const PathShape& p, int i) { return p.verts[p.prims[i].p0].Pos(); }

} // namespace

TEST(FinishPlanTest, KerfGrowsOrShrinksKeepingStartAndDirection)
{
    struct Case {
        bool inner;
        bool clockwise;
        float across;
    };
    // Kerf moves each side by 0.1, so the 10 mm square becomes 10 + 2 * 0.1 = 10.2 across, or 10 -
    // 0.2 = 9.8 when flagged as inner. The flag decides the side, not the winding, hence both
    // directions for each.
    const Case cases[] = {{false, false, 10.2f}, {true, false, 9.8f}, {false, true, 10.2f}, {true, true, 9.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.inner ? "inner" : "outer") << (c.clockwise ? " clockwise" : ""));
        Plan plan;
        CutSetting* s = plan.AddSetting(CutType::Line);
        s->GetSubLayer().kerf = 0.1f;
        PathShape* e = plan.Add(Square(0, 0, 10), s);
        if (c.clockwise)
            e->Reverse();
        e->SetOutputFlag(PathShape::IsInner, c.inner);
        // The sign of the area encodes the direction. It is read after the optional Reverse, so
        // that the product further down is positive exactly when the kerf step kept the direction.
        const float area = e->GetSignedArea();

        ASSERT_TRUE(plan.b.FinishPlan(nullptr, nullptr, 5000));
        const Rect2 r = e->GetBounds();
        EXPECT_NEAR(r.w, c.across, 0.01f);
        EXPECT_NEAR(r.h, c.across, 0.01f);
        // The centre must stay at 5: a shape of the right size but shifted would pass the width
        // checks alone.
        EXPECT_NEAR(r.x + r.w * 0.5f, 5.0f, 0.01f);
        EXPECT_TRUE(e->IsClosed());
        EXPECT_GT(e->GetSignedArea() * area, 0.0f) << "the cut keeps its direction";
        // The old start was the corner (0, 0): the new one lies at the kerf
        // distance (or its diagonal for a sharp inner corner).
        EXPECT_LT((PrimStart(*e, 0) - Point2(0, 0)).Length(), 0.1f * 1.5f);
    }
}

TEST(FinishPlanTest, KerfMovesAFixedStartToTheNearestPointOfTheNewOutline)
{
    Plan plan;
    CutSetting* s = plan.AddSetting(CutType::Line);
    s->GetSubLayer().kerf = 0.2f;
    // Vertex 2 is the corner (10, 10); vertex 2 of the rounded outline is
    // somewhere else.
    PathShape* e = plan.Add(Square(0, 0, 10), s);
    // A fixed start is an index into the vertices, which loses its meaning once the kerf step
    // builds a new outline. The position has to be carried over instead.
    e->startVertex = 2;
    ASSERT_TRUE(plan.b.FinishPlan(nullptr, nullptr, 5000));
    // The old index is cleared, and the chosen start is now where prim 0 begins.
    EXPECT_EQ(e->startVertex, -1);
    const Point2 start = PrimStart(*e, 0);
    EXPECT_LE((start - Point2(10, 10)).Length(), 0.22f);
    EXPECT_TRUE(e->IsClosed());
    // Both sides move out by the kerf: 10 + 2 * 0.2 = 10.4.
    EXPECT_NEAR(e->GetBounds().w, 10.4f, 0.01f);
    // The start lies on the rounded corner, at the kerf from the old corner.
    EXPECT_NEAR((start - Point2(10, 10)).Length(), 0.2f, 0.01f);
}

TEST(FinishPlanTest, StartPointSearchSplitsThePrimAndStartsThere)
{
    auto path = Square(0, 0, 10);
    int prim = -1;
    Point2 q;
    // The foot must lie on the segment and nearer than the limit.
    EXPECT_FALSE(finish::FindNearestPointOnPath(*path, Point2(10.1f, 4), 0.05f, prim, q));
    // The corner (10, 0) is about 0.14 away, inside the limit of 0.2. The point still fails,
    // because its foot falls just past the end of both the bottom and the right side.
    EXPECT_FALSE(finish::FindNearestPointOnPath(*path, Point2(10.1f, -0.1f), 0.2f, prim, q));
    ASSERT_TRUE(finish::FindNearestPointOnPath(*path, Point2(10.1f, 4), 0.2f, prim, q));
    // Prim 1 is the right side, running from (10, 0) to (10, 10).
    EXPECT_EQ(prim, 1);
    EXPECT_NEAR(q.x, 10.0f, 1e-5f);
    EXPECT_NEAR(q.y, 4.0f, 1e-5f);

    // Splitting the right side at (10, 4) turns four prims into five. The piece up to (10, 10)
    // comes first and the piece from (10, 0) comes last, so the path ends where it starts.
    finish::StartAtPoint(*path, prim, q);
    ASSERT_EQ(path->prims.Size(), 5);
    EXPECT_EQ(PrimStart(*path, 0), Point2(10, 4));
    EXPECT_EQ(path->verts[path->prims[0].p1].Pos(), Point2(10, 10));
    EXPECT_EQ(path->verts[path->prims[4].p1].Pos(), Point2(10, 4));
    EXPECT_TRUE(path->IsClosed());
    // The split point lies on the side, so neither the area nor its sign may change.
    EXPECT_NEAR(path->GetSignedArea(), 100.0f, 1e-3f);
}

TEST(FinishPlanTest, LeadsNeedALength)
{
    struct Case {
        bool in;
        bool out;
        float length;
        int addedPrims;
    };
    // Each enabled lead adds one prim to the four sides. With length 0 nothing is added, even with
    // both leads on.
    const Case cases[] = {{true, false, 2.0f, 1}, {false, true, 2.0f, 1}, {true, true, 2.0f, 2}, {true, true, 0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << c.out << " length " << c.length);
        Plan plan;
        CutSetting* s = plan.AddSetting(CutType::Line);
        SubLayer& sub = s->GetSubLayer();
        sub.leadIn = c.in;
        sub.leadOut = c.out;
        sub.leadLength = c.length;
        sub.leadStyle = 0;
        PathShape* e = plan.Add(Square(0, 0, 10), s);
        ASSERT_TRUE(plan.b.FinishPlan(nullptr, nullptr, 5000));
        ASSERT_EQ(e->prims.Size(), 4 + c.addedPrims);
        // Without a lead, prim 0 is a side of the square and has no lead length to compare.
        if (c.addedPrims > 0 && c.in) {
            EXPECT_NEAR(PrimLength(*e, 0), c.length, 1e-4f);
            // The lead-in runs into the old start corner, so the square itself is still cut from
            // (0, 0).
            EXPECT_EQ(e->verts[e->prims[0].p1].Pos(), Point2(0, 0));
        }
        if (c.addedPrims > 0 && c.out) {
            EXPECT_NEAR(PrimLength(*e, e->prims.Size() - 1), c.length, 1e-4f);
        }
    }
}

TEST(FinishPlanTest, DotsAndPerforationBurnTheirPattern)
{
    struct Case {
        bool perforate;
        float spacingOrLength;
        float skip; // perforation only
        float burn;
        float gap;
    };
    // For dots, burn and gap add up to the spacing: 0.02 + 0.02 = 0.04 and 0.05 + 0.45 = 0.5.
    // Perforation takes its length and skip as they are, giving a period of 1.5.
    const Case cases[] = {
        {false, 0.04f, 0.0f, 0.02f, 0.02f},
        {false, 0.5f, 0.0f, 0.05f, 0.45f},
        {true, 1.0f, 0.5f, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.perforate ? "perforate " : "dots ") << c.spacingOrLength);
        Plan plan;
        CutSetting* s = plan.AddSetting(CutType::Line);
        SubLayer& sub = s->GetSubLayer();
        if (c.perforate) {
            sub.perforate = true;
            sub.perfLen = c.spacingOrLength;
            sub.perfSkip = c.skip;
        } else {
            sub.dotMode = true;
            sub.dotSpacing = c.spacingOrLength;
        }
        PathShape* e = plan.Add(Polyline({Point2(0, 0), Point2(10, 0)}, false), s);
        ASSERT_TRUE(plan.b.FinishPlan(nullptr, nullptr, 5000));
        const int n = e->prims.Size();
        // Rounds the number of periods in 10 mm: 250 for spacing 0.04, 20 for 0.5, and 7 for the
        // perforation (10 / 1.5 = 6.67). One more or less is accepted, as the line may end inside
        // a period.
        const int expected = int(std::floor(10.0f / (c.burn + c.gap) + 0.5f));
        EXPECT_NEAR(n, expected, 1);
        // Stops before the last prim, which has no following gap and may be cut short by the end
        // of the line.
        for (int i = 0; i + 1 < n; ++i) {
            SCOPED_TRACE(i);
            // ASSERT ends the test at the first bad dash, where EXPECT could report some 250 of
            // them.
            ASSERT_NEAR(PrimLength(*e, i), c.burn, 1e-3f);
            ASSERT_NEAR(PrimStart(*e, i + 1).x - e->verts[e->prims[i].p1].Pos().x, c.gap, 1e-3f);
        }
    }
}

TEST(FinishPlanTest, TabsAreIgnoredInSimpleModeOnlyOffGalvo)
{
    struct Case {
        bool simple;
        bool galvo;
        bool tabsCut;
    };
    // The middle case, simple mode without a galvo, is the one that drops the tab.
    const Case cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "simple " << c.simple << ", galvo " << c.galvo);
        AppState state;
        // FinishPlan is not handed this state, yet its result depends on SimpleMode, so the state
        // has to stay in scope around the call.
        state.preferences = MakeOwned<Preferences>();
        state.preferences->SimpleMode = c.simple;
        TestProtocol protocol(c.galvo, false);
        Plan plan;
        CutSetting* s = plan.AddSetting(CutType::Line);
        s->GetSubLayer().tabsEnabled = true;
        s->tabsEnabled = true;
        s->manualTabs = true;
        s->tabSize = 1.0f;
        // Perforation makes the tab visible: dashes of 2.0 with skips of 0.5 start at 0, 2.5, 5
        // and so on until something interrupts them.
        s->GetSubLayer().perforate = true;
        s->GetSubLayer().perfLen = 2.0f;
        s->GetSubLayer().perfSkip = 0.5f;
        PathShape* e = plan.Add(Polyline({Point2(0, 0), Point2(20, 0)}, false), s);
        e->manualTabs = 1;
        e->tabs = {Point2(10, 0)};
        ASSERT_TRUE(plan.b.FinishPlan(&protocol, nullptr, 5000));
        // Without the tab the dashes run on from 0 in steps of 2.5; the tab
        // gap around x = 10 breaks that rhythm.
        bool offRhythm = false;
        for (int i = 0; i < e->prims.Size(); ++i) {
            if (e->planFlags & PathShape::TabPieceFlag)
                continue;
            const float x = PrimStart(*e, i).x;
            const float phase = std::fmod(x, 2.5f);
            // Both ends of the period count as on rhythm, since rounding can put a start just
            // below a multiple: 7.49999 gives a phase of 2.49999, not 0. A dash starting at 10.5
            // has phase 0.5 and is off rhythm.
            offRhythm = offRhythm || (phase > 1e-3f && phase < 2.5f - 1e-3f);
        }
        EXPECT_EQ(offRhythm, c.tabsCut);
        // An empty path would leave offRhythm false and so pass the simple-mode case by accident.
        EXPECT_FALSE(e->prims.IsEmpty());
    }
}

TEST(FinishPlanTest, OverlapRemovalDropsEmptiedEntries)
{
    Plan plan;
    CutSetting* s = plan.AddSetting(CutType::Line);
    PathShape* keep = plan.Add(Polyline({Point2(0, 0), Point2(10, 0), Point2(10, 10)}, false), s);
    // Lies wholly on the first leg of keep. Its pointer is not stored, because FinishPlan deletes
    // the entry.
    plan.Add(Polyline({Point2(2, 0), Point2(8, 0)}, false), s);
    CutSetting* other = plan.AddSetting(CutType::Line);
    PathShape* elsewhere = plan.Add(Polyline({Point2(2, 0), Point2(8, 0)}, false), other);
    plan.b.SetOption(CutBuilder::RemoveOverlaps, true);
    const int before = plan.b.EntryCount();
    ASSERT_TRUE(plan.b.FinishPlan(nullptr, nullptr, 5000));
    // The covered line is gone from the plan and the store; a layer of its
    // own keeps its copy.
    EXPECT_EQ(plan.b.shapes, (QList<Shape*>{keep, elsewhere}));
    EXPECT_EQ(plan.b.EntryCount(), before - 1);
}

TEST(FinishPlanTest, GalvoRepeatsInsertWholeRunsInOrder)
{
    Plan plan;
    CutSetting* line = plan.AddSetting(CutType::Line);
    // The count includes the first run: 3 means three passes in total.
    line->globalRepeat = 3;
    PathShape* e1 = plan.Add(Polyline({Point2(1, 0), Point2(2, 0)}, false), line);
    PathShape* e2 = plan.Add(Polyline({Point2(3, 0), Point2(4, 0)}, false), line);
    CutSetting* fill = plan.AddSetting(CutType::Fill);
    fill->globalRepeat = 3;
    // f1 has its later passes stored, f2 lacks the second one.
    PathShape* f1 = plan.Add(Polyline({Point2(10, 0), Point2(11, 0)}, false), fill);
    PathShape* f2 = plan.Add(Polyline({Point2(20, 0), Point2(21, 0)}, false), fill);
    // Files a later pass under the entry it belongs to. Passes are used in the order they are
    // added, so 12 is the second pass of f1 and 14 the third.
    auto addPass = [&](PathShape* key, float x) {
        auto pass = Polyline({Point2(x, 0), Point2(x + 1, 0)}, false);
        pass->layer = fill;
        plan.b.AddPassCopy(key, fill, std::move(pass));
    };
    addPass(f1, 12);
    addPass(f1, 14);
    addPass(f2, 22);
    TestProtocol galvo(true, false);
    ASSERT_TRUE(plan.b.FinishPlan(&galvo, nullptr, 5000));

    QVector<float> starts;
    for (int i = 0; i < plan.b.shapes.size(); ++i)
        starts.append(PrimStart(*plan.At(i), 0).x);
    // Whole runs of a layer repeat, not single entries: 1, 3 three times, then the fill. Its
    // second pass takes the stored copies 12 and 22. In the third, f1 has 14 but f2 has no copy
    // left, so its first pass at 20 is used again.
    EXPECT_EQ(starts, (QVector<float>{1, 3, 1, 3, 1, 3, 10, 20, 12, 22, 14, 20}));
    // The inserted entries are new plan-owned entries.
    EXPECT_NE(plan.At(2), e1);
    EXPECT_NE(plan.At(3), e2);
    EXPECT_TRUE(plan.b.OwnsEntry(plan.At(11)));

    // Not on a G-code machine.
    Plan gcode;
    CutSetting* l = gcode.AddSetting(CutType::Line);
    l->globalRepeat = 3;
    gcode.Add(Polyline({Point2(1, 0), Point2(2, 0)}, false), l);
    TestProtocol plain(false, false);
    ASSERT_TRUE(gcode.b.FinishPlan(&plain, nullptr, 5000));
    // The same repeat count leaves the plan at one entry here.
    EXPECT_EQ(gcode.b.shapes.size(), 1);
}

TEST(FinishPlanTest, FastPauseSplitsLongLinesEvenly)
{
    Plan plan;
    CutSetting* s = plan.AddSetting(CutType::Line);
    s->GetSubLayer().speed = 100.0f;
    PathShape* e = plan.Add(Polyline({Point2(0, 0), Point2(35, 0), Point2(35, 5)}, false), s);
    // At speed 100, a segment time of 0.1 allows 10 mm per piece. The 35 mm line needs four
    // pieces, 35 / 4 = 8.75 each, rather than three of 10 and a rest of 5. The 5 mm line is short
    // enough to stay whole.
    plan.b.pauseSegmentTime = 0.1f;
    ASSERT_TRUE(plan.b.FinishPlan(nullptr, nullptr, 5000));
    ASSERT_EQ(e->prims.Size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(PrimLength(*e, i), 8.75f, 1e-4f);
    EXPECT_NEAR(PrimLength(*e, 4), 5.0f, 1e-4f);
    EXPECT_EQ(e->verts[e->prims[4].p1].Pos(), Point2(35, 5));
}

namespace {

// A G-code machine with cylinder correction switched on.
class CylinderProtocol : public TestProtocol {
public:
    CylinderProtocol(float diameter = 50.0f, float focus = 100.0f)
        : TestProtocol(false, false)
        , diameter(diameter)
        , focus(focus)
    {
    }
    // Axis, side and the on switch are fixed; a test can vary the diameter and focus alone. A
    // CylinderCorrection set up by hand must use the same values to be comparable.
    bool GetCylinderCorrection(bool& on, int& axis, float& d, float& f, bool& convex) override
    {
        on = true;
        axis = 0;
        d = diameter;
        f = focus;
        convex = true;
        return true;
    }
    float diameter;
    float focus;
};

} // namespace

TEST(FinishPlanTest, CylinderCorrectionClipsATooWideDesignAndWarpsIt)
{
    Plan plan;
    CutSetting* s = plan.AddSetting(CutType::Line);
    // Returns a new path per call, because clipping and warping must not let the plan and the
    // hand-made copy share a shape.
    auto line = [] { return Polyline({Point2(-100, 5), Point2(0, 6), Point2(100, 5)}, false); };
    PathShape* wide = plan.Add(line(), s);

    // The same steps by hand on a copy: the band the set-up reaches, the
    // clip to it, the warp.
    CylinderCorrection cc;
    cc.Setup(false, 0, 50.0f, true, 100.0f, 0.0f);
    auto copy = line();
    float min = 0.0f;
    float max = 0.0f;
    // The call also fills min and max with the reachable band when the design does not fit, and
    // the clip below depends on them.
    ASSERT_FALSE(cc.CheckDesign({copy.get()}, min, max)) << "the design must not fit";
    std::vector<std::unique_ptr<Shape>> expected;
    ClipShapesToBand({copy.get()}, min, max, true, expected);
    // One piece is expected, as the line crosses the band once. ASSERT guards the access to
    // expected[0].
    ASSERT_EQ(expected.size(), 1u);
    // A fresh object takes its limits from the clipped piece and carries nothing over from the
    // check of the full design.
    CylinderCorrection().Setup(false, 0, 50.0f, true, 100.0f, 0.0f).ApplyToShapes({expected[0].get()});

    CylinderProtocol protocol;
    QProgressDialog dialog;
    dialog.setRange(0, 5000);
    ASSERT_TRUE(plan.b.FinishPlan(&protocol, &dialog, 5000));
    EXPECT_EQ(dialog.value(), 4500);
    ASSERT_EQ(plan.b.shapes.size(), 1);
    // The clipped piece replaces the entry, so wide dangles from here on and must not be
    // dereferenced.
    EXPECT_FALSE(plan.b.OwnsEntry(wide)) << "the unclipped entry is deleted";
    const PathShape* got = plan.At(0);
    const auto* want = static_cast<const PathShape*>(expected[0].get());
    ASSERT_EQ(got->verts.Size(), want->verts.Size());
    // Exact equality is fair: both sides go through the same float operations on the same input.
    for (int i = 0; i < got->verts.Size(); ++i)
        EXPECT_EQ(got->verts[i].Pos(), want->verts[i].Pos()) << i;
}

// The clip to the usable arc must not lift a reduced power to full: every
// vertex of the plan burns at the shape's own power scale.
TEST(FinishPlanTest, CylinderClipKeepsTheShapesPowerScale)
{
    // The shape keeps a plain pointer to its layer, so this owner must outlive the Build call.
    auto layer = Layer({CutType::Line});
    auto rect = Polyline({Point2(0, 0), Point2(60, 0), Point2(60, 10), Point2(0, 10)}, true);
    rect->layer = layer.get();
    rect->powerScale = 0.3f;

    CylinderCorrection cc;
    // With radius 15 and the mirror 100 above the surface, the band reaches 15 * (pi / 2 - asin(15
    // / 115)), about 21.6 to each side. The 60 mm wide rectangle therefore has to be clipped.
    cc.Setup(false, 0, 30.0f, true, 100.0f, 0.0f);
    float min = 0.0f;
    float max = 0.0f;
    auto copy = rect->Clone();
    // Without a clip, the power check below would prove nothing about it.
    ASSERT_FALSE(cc.CheckDesign({copy.get()}, min, max)) << "the design must be clipped";

    CylinderProtocol protocol(30.0f);
    CutBuilder b;
    // Goes through Build rather than FinishPlan alone, so the power scale has to survive the whole
    // way from the source shape to the finished plan.
    b.Build({rect.get()}, Point2(0, 0), &protocol, Matrix2x3::Identity);
    ASSERT_FALSE(b.aborted);
    int vertices = 0;
    for (Shape* e : std::as_const(b.shapes)) {
        ASSERT_EQ(e->GetType(), ShapeType::Path);
        const auto* path = static_cast<const PathShape*>(e);
        for (const PathVertex& v : path->verts) {
            // In the finished plan c0x of a vertex carries its power scale, so vertices newly made
            // by the clip or the subdivision need it filled in too.
            EXPECT_FLOAT_EQ(v.c0x, 0.3f) << "vertex " << vertices;
            ++vertices;
        }
    }
    // More vertices than the rectangle's four also shows that the loop above had something to
    // check.
    EXPECT_GT(vertices, 4);
}

TEST(FinishPlanTest, UnusableCylinderSetUpIsToldAndLeavesThePlanUncorrected)
{
    struct Case {
        float diameter;
        float focus;
    };
    for (const Case& c : {Case{0.0f, 100.0f}, Case{-20.0f, 100.0f}, Case{50.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.diameter << " / " << c.focus);
        Plan plan;
        CutSetting* s = plan.AddSetting(CutType::Line);
        plan.Add(Polyline({Point2(-100, 5), Point2(0, 6), Point2(100, 5)}, false), s);
        QVector<MessageBoxCall> calls;
        // The responder answers in place of a real message box, which would wait for a user. It
        // holds a reference to calls, so it must be removed before calls goes out of scope.
        const MessageBoxResponder previous = SetMessageBoxResponder([&calls](const MessageBoxCall& call) {
            calls.append(call);
            return 0;
        });
        CylinderProtocol protocol(c.diameter, c.focus);
        // The result is kept and checked after the responder is restored, so a failing ASSERT
        // cannot leave it installed for later tests.
        const bool finished = plan.b.FinishPlan(&protocol, nullptr, 5000);
        SetMessageBoxResponder(previous);
        // Skipping the correction is not an abort: the plan is finished without it.
        EXPECT_TRUE(finished);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls.front().title, QStringLiteral("Cylinder correction"));
        EXPECT_TRUE(calls.front().text.contains(QStringLiteral("skipped"))) << calls.front().text.toStdString();
        ASSERT_EQ(plan.b.shapes.size(), 1);
        const PathShape* got = plan.At(0);
        ASSERT_EQ(got->verts.Size(), 3) << "neither clipped nor subdivided";
        EXPECT_EQ(got->verts[0].Pos(), Point2(-100, 5));
        EXPECT_EQ(got->verts[2].Pos(), Point2(100, 5));
    }
}

TEST(FinishPlanTest, CancelDuringTabsSetsAborted)
{
    Plan plan;
    CutSetting* s = plan.AddSetting(CutType::Line);
    s->GetSubLayer().dotMode = true;
    plan.Add(Polyline({Point2(0, 0), Point2(10, 0)}, false), s);
    QProgressDialog dialog;
    // Cancelled before the start, so the first look at the dialog already finds it.
    dialog.cancel();
    EXPECT_FALSE(plan.b.FinishPlan(nullptr, &dialog, 5000));
    // The cancel shows both in the return value and in the builder's own flag, which stays
    // readable after the call.
    EXPECT_TRUE(plan.b.aborted);
}
