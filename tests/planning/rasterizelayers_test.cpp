#include <QProgressDialog>
#include <QStringList>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol_dummy.h"
#include "geometry/pathtree.h"
#include "planning/cutbuilder.h"
#include "planning/rasterscanparameters.h"
#include "bitmaptestsupport.h"
#include "plantestsupport.h"

namespace {

// A machine of one of the three families the rasteriser tells apart.
class FakeMachine : public Protocol_Dummy {
public:
    // Dsp is the kind that answers no to all three questions below; GCode has overscan and
    // console, and Galvo has only its own flag.
    enum Kind { GCode, Dsp, Galvo };
    explicit FakeMachine(Kind kind)
        : kind(kind)
    {
    }
    bool SupportsOverscan() override { return kind == GCode; }
    bool SupportsConsole() override { return kind == GCode; }
    bool IsGalvo() override { return kind == Galvo; }

    Kind kind;
};

std::unique_ptr<CutSetting> FillLayer(const char* name = "Fill")
{
    auto s = plantest::Layer({CutType::Fill});
    s->name = name;
    s->GetSubLayer().interval = 0.5f;
    s->GetSubLayer().overscan = false;
    return s;
}

// Answers every message box and keeps what it was asked.
class RasterBoxRecorder {
public:
    RasterBoxRecorder()
    {
        // The responder captures this object, so it must be put back before the recorder is gone;
        // the destructor does that. Answering at once also keeps a box from halting the test.
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            titles.append(call.title);
            texts.append(call.text);
            return 0;
        });
    }
    ~RasterBoxRecorder() { SetMessageBoxResponder(previous); }
    QStringList titles;
    QStringList texts;

private:
    MessageBoxResponder previous;
};

// The part of a builder the rasterising stage works on, set up as the main
// pass leaves it: one plan setting, its layer group, every entry with its
// node after the setting's ordering node.
class RasterizeLayersTest : public ::testing::Test {
protected:
    // Registers the setting with everything the stage looks at: the settings list that owns it,
    // the group map, the group order and the graph. The returned pointer stays good until the
    // builder is cleared, after which a test has to add its setting again.
    CutSetting* AddSetting(std::unique_ptr<CutSetting> s)
    {
        CutSetting* raw = s.get();
        builder.settings.push_back(std::move(s));
        auto g = std::make_unique<LayerGroup>();
        g->setting = raw;
        g->lastSubLayer = true;
        // The map holds only a plain pointer and the ordered list takes ownership, so the map has
        // to be filled before the move empties g.
        builder.layerGroups.insert(raw, g.get());
        builder.layerGroupOrder.push_back(std::move(g));
        builder.orderGraph.CreateNode(raw, CutOrderGraphNode::OrderingNode);
        return raw;
    }
    // The setting must come from AddSetting since the last Clear. For an unknown one the lookup
    // gives null, which is dereferenced here.
    LayerGroup& Group(CutSetting* s) { return *builder.layerGroups.value(s); }
    Shape* AddEntry(CutSetting* s, std::unique_ptr<Shape> e)
    {
        e->layer = s;
        Shape* raw = builder.AdoptEntry(std::move(e));
        // Stored before the append, so the size is the index of the slot the entry is about to
        // get.
        builder.SetListIndex(raw, Group(s).shapes.size());
        Group(s).shapes.append(raw);
        builder.orderGraph.CreateNode(raw, CutOrderGraphNode::CutItem);
        // This edge is what the tests look for afterwards under the scan that replaces the entry:
        // the layer's ordering node has to list the scan as a prerequisite.
        builder.orderGraph.AddEdge(s, CutOrderGraphNode::OrderingNode, raw, CutOrderGraphNode::CutItem);
        return raw;
    }
    void Rasterize(Protocol* protocol)
    {
        // Runs without a path tree and without a progress dialog. Tests that need one of them call
        // the builder directly.
        builder.RasterizeLayers(protocol, fillGroups, nullptr, nullptr, 0);
    }
    // Returns null after reporting a wrong count, because a fatal assertion cannot be used in a
    // function with a return value. Callers stop on the null themselves.
    PathShape* OnlyPath(CutSetting* s)
    {
        const auto& list = Group(s).shapes;
        EXPECT_EQ(list.size(), 1);
        if (list.size() != 1 || !list.first() || list.first()->GetType() != ShapeType::Path)
            return nullptr;
        return static_cast<PathShape*>(list.first());
    }

    CutBuilder builder;
    QSet<Shape*> fillGroups;
};

// The burn segments of a scan path (prims between two different vertices).
struct RasterSegment {
    Point2 a, b;
};
QVector<RasterSegment> BurnSegments(const PathShape& path)
{
    QVector<RasterSegment> out;
    // A prim from a vertex to itself has no length and is left out, so the size of the result is
    // the number of lines drawn.
    for (const PathPrim& prim : path.prims)
        if (prim.p0 != prim.p1)
            out.append(RasterSegment{path.verts[prim.p0].Pos(), path.verts[prim.p1].Pos()});
    return out;
}

} // namespace

// ---- scan parameters --------------------------------------------------------------

TEST(RasterScanParametersTest, PassesFoldWholeTurnsOnGalvo)
{
    FakeMachine galvo(FakeMachine::Galvo);
    struct Case {
        int passes;
        float perPass;
        int scans;
    };
    // Four quarter turns scan at 0, 90, 180, 270; eight make two whole
    // turns of which one path holds the first; half a turn is never folded.
    const Case cases[] = {{4, 90, 4}, {8, 90, 4}, {4, 45, 4}, {1, 90, 1}, {4, 0, 1}, {6, 120, 3}};
    // On a galvo 8 passes of 90 degrees repeat after 360 / 90 = 4 scans, and 6 of 120 after 3.
    // Four passes of 45 only reach half a turn and stay 4, while a step of 0 repeats the same scan
    // and needs just one.
    for (const Case& c : cases) {
        auto s = FillLayer();
        s->GetSubLayer().numPasses = c.passes;
        s->GetSubLayer().anglePerPass = c.perPass;
        const auto p = RasterScanParameters::For(*s, &galvo, false);
        EXPECT_EQ(p.passCount, c.scans) << c.passes << " x " << c.perPass;
    }
    auto s = FillLayer();
    s->GetSubLayer().numPasses = 4;
    s->GetSubLayer().anglePerPass = 90;
    const auto p = RasterScanParameters::For(*s, &galvo, false);
    const float expected[] = {0, 90, 180, 270};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(p.PassAngle(i), expected[i]);
}

TEST(RasterScanParametersTest, AngleFollowsAutoRotateAndMirroredY)
{
    FakeMachine machine(FakeMachine::Galvo);
    DeviceProfile profile;
    // The machine is handed a pointer to the profile, so changing MirrorY in the loop takes effect
    // without setting the profile again.
    machine.SetDeviceProfile(&profile);
    struct Case {
        float angle;
        bool autoRotate;
        float offset;
        bool mirrorY;
        float expected;
    };
    // The offset counts only with auto-rotate on. The mirrored rows match a half turn added and
    // brought back into range: 45 + 90 = 135, plus 180 is 315, which is expected as -45. An equal
    // angle written differently, such as 270 for -90, would fail.
    const Case cases[] = {
        {0, false, 0, true, 180},   {90, false, 0, true, -90},  {-90, false, 0, true, 90},
        {10, true, 30, false, 40},  {10, false, 30, false, 10}, {45, true, 90, true, -45},
    };
    for (const Case& c : cases) {
        auto s = FillLayer();
        s->GetSubLayer().angle = c.angle;
        s->GetSubLayer().autoRotate = c.autoRotate;
        s->GetSubLayer().autoRotateOffset = c.offset;
        profile.MirrorY = c.mirrorY;
        EXPECT_FLOAT_EQ(RasterScanParameters::For(*s, &machine, false).angle, c.expected)
            << c.angle << " offset " << c.offset << " mirrored " << c.mirrorY;
    }
}

// At speed 400 an overscan of 2.5 percent is 10. All three machines have overscan switched on in
// the layer, but only the one that supports it gets a value; the others get 0 and a gap of their
// own.
TEST(RasterScanParametersTest, OverscanAndGapByMachine)
{
    struct Case {
        FakeMachine::Kind kind;
        float overscan;
        float gap;
    };
    const Case cases[] = {{FakeMachine::GCode, 10.0f, 10.0f}, {FakeMachine::Dsp, 0.0f, 16.0f},
                          {FakeMachine::Galvo, 0.0f, 0.8f}};
    for (const Case& c : cases) {
        FakeMachine machine(c.kind);
        auto s = FillLayer();
        s->GetSubLayer().speed = 400;
        s->GetSubLayer().overscan = true;
        s->GetSubLayer().overscanPercent = 2.5f;
        const auto p = RasterScanParameters::For(*s, &machine, false);
        EXPECT_FLOAT_EQ(p.overscan, c.overscan) << int(c.kind);
        EXPECT_FLOAT_EQ(p.gap, c.gap) << int(c.kind);
    }
}

TEST(RasterScanParametersTest, MachineFieldsOfTheScanner)
{
    FakeMachine machine(FakeMachine::Galvo);
    DeviceProfile profile;
    profile.ReverseIntervalCompensation = true;
    // With a single entry in the table, its shift and its start value are expected as they are.
    profile.ReverseIntervals = {ScanOffsetEntry{100, 0.2f, 0.05f}};
    machine.SetDeviceProfile(&profile);
    auto s = FillLayer();
    s->dpi = 254;
    s->GetSubLayer().useDotCorrection = true;
    s->GetSubLayer().dotWidth = 0.08f;
    s->GetSubLayer().floodFill = true;

    const auto p = RasterScanParameters::For(*s, &machine, false);
    EXPECT_FLOAT_EQ(p.lineShift, 0.2f);
    EXPECT_FLOAT_EQ(p.startAdjust, 0.05f);
    EXPECT_FLOAT_EQ(p.dotWidthHalf, 0.04f);
    // Images take their interval from the resolution, 25.4 / 254 = 0.1, while other shapes use the
    // sub-layer's interval of 0.5.
    EXPECT_FLOAT_EQ(p.IntervalFor(true), 0.1f);
    EXPECT_FLOAT_EQ(p.IntervalFor(false), 0.5f);
    EXPECT_TRUE(p.grouped);
    EXPECT_TRUE(p.snake) << "a galvo fills regions as a snake";

    const auto preview = RasterScanParameters::For(*s, &machine, true);
    EXPECT_EQ(preview.lineShift, 0.0f) << "the preview skips the speed table";
    EXPECT_EQ(preview.startAdjust, 0.0f);

    // A resolution of zero must give an interval of 0 and not the result of a division by zero.
    s->dpi = 0;
    EXPECT_EQ(RasterScanParameters::For(*s, &machine, false).imageInterval, 0.0f);
}

TEST(RasterScanParametersTest, SliceThresholdsAlternateAcross)
{
    const auto plan = RasterScanParameters::SlicePlan(4, 0.0f);
    ASSERT_EQ(plan.size(), 4);
    // Each slice lowers the threshold by a quarter of the range, starting at the top value of 255,
    // and the angle switches between 0 and 90 so that neighbouring slices cross.
    const int thresholds[] = {255, 192, 128, 64};
    const float angles[] = {0, 90, 0, 90};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(plan.at(k).threshold, thresholds[k]) << k;
        EXPECT_FLOAT_EQ(plan.at(k).angle, angles[k]) << k;
    }
    // 128 is also the threshold of the slice at index 2 in the plan of four above. The two calls
    // differ only in the last flag, which raises the result to 255.
    EXPECT_EQ(RasterScanParameters::CleanupThreshold(3, 2, 4, false), 128);
    EXPECT_EQ(RasterScanParameters::CleanupThreshold(3, 2, 4, true), 255);
}

// ---- the stage ---------------------------------------------------------------------

namespace {

float TotalLength(const QVector<RasterSegment>& segments)
{
    float sum = 0;
    for (const RasterSegment& s : segments)
        sum += std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
    return sum;
}

// Only direct prerequisites count, not those reached through another node. The result is false as
// well when either node does not exist, so a true result also proves that both are in the graph.
// The cast is needed because the container is searched for a non-const pointer.
bool IsPrerequisite(const CutOrderGraph& graph, const void* before, const void* after)
{
    const CutOrderGraphNode* a = graph.FindNode(after);
    const CutOrderGraphNode* b = graph.FindNode(before);
    return a && b && a->prerequisites.contains(const_cast<CutOrderGraphNode*>(b));
}

// A closed path without area: nothing to burn and nothing to offset.
std::unique_ptr<PathShape> Sliver()
{
    // Closing two points adds the edge back, so the path runs from (0, 5) to (10, 5) and returns
    // on the same line.
    return plantest::Polyline({Point2(0, 5), Point2(10, 5)}, true);
}

} // namespace

TEST_F(RasterizeLayersTest, FillWithHoleScansAroundTheHole)
{
    FakeMachine dsp(FakeMachine::Dsp);
    CutSetting* s = AddSetting(FillLayer());
    auto outline = plantest::Square(0, 0, 10);
    // The inner square becomes part of the same path, so the hole belongs to the one entry and is
    // not a shape of its own.
    outline->AppendPath(*plantest::Square(3, 3, 4));
    Shape* entry = AddEntry(s, std::move(outline));
    PathTree tree;
    // The tree is built with the outline in it, and the stage must then put the scan under the
    // outline's node. The outline is deleted on the way, so its pointer is not used after the
    // call.
    tree.Build({entry}, false, true, false);

    builder.RasterizeLayers(&dsp, fillGroups, &tree, nullptr, 0);

    PathShape* path = OnlyPath(s);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->HasOutputFlag(PathShape::IsRasterOutput));
    EXPECT_EQ(path->layer, s);
    EXPECT_EQ(builder.ListIndex(path), 0);
    EXPECT_TRUE(tree.shapeNodes.Contains(path)) << "the scan takes the outline's place in the tree";
    EXPECT_TRUE(IsPrerequisite(builder.orderGraph, path, s)) << "the scan takes the outline's node";
    // The layer's ordering node and the scan. A third would mean that the outline's node was left
    // behind.
    EXPECT_EQ(builder.orderGraph.NodeCount(), 2);

    const auto segments = BurnSegments(*path);
    ASSERT_FALSE(segments.isEmpty());
    for (const RasterSegment& seg : segments) {
        EXPECT_FLOAT_EQ(seg.a.y, seg.b.y) << "angle 0 scans along x";
        // The middle of a segment is tested instead of its ends, because the ends lie on the
        // outline or on the edge of the hole.
        const Point2 mid((seg.a.x + seg.b.x) / 2, seg.a.y);
        EXPECT_TRUE(mid.x > 0 && mid.x < 10 && mid.y > 0 && mid.y < 10) << mid.x << "," << mid.y;
        const bool inHole = mid.x > 3 && mid.x < 7 && mid.y > 3 && mid.y < 7;
        EXPECT_FALSE(inHole) << mid.x << "," << mid.y;
    }
    // Twenty lines 0.5 apart; the eight through the hole burn 6 mm, the rest 10 mm.
    EXPECT_NEAR(TotalLength(segments), 8 * 6 + 12 * 10, 1e-3);
}

TEST_F(RasterizeLayersTest, EmptyResultRemovesSlotAndNode)
{
    FakeMachine dsp(FakeMachine::Dsp);
    for (int type : {int(CutType::Fill), int(CutType::OffsetFill)}) {
        SCOPED_TRACE(type);
        // The builder is shared by all rounds of the loop, so each one starts by emptying it.
        builder.Clear();
        auto layer = FillLayer();
        layer->GetSubLayer().type = type;
        CutSetting* s = AddSetting(std::move(layer));
        // The sliver comes first, so that removing its slot moves the square's scan forward in the
        // list.
        AddEntry(s, Sliver());
        AddEntry(s, plantest::Square(0, 0, 4));
        Rasterize(&dsp);
        ASSERT_EQ(Group(s).shapes.size(), 1) << "the sliver's slot is gone";
        // Left: the layer's ordering node and the square's scan. A node kept
        // under the sliver's freed address would order whatever is made there next.
        EXPECT_EQ(builder.orderGraph.NodeCount(), 2);
        EXPECT_NE(builder.orderGraph.FindNode(Group(s).shapes.first()), nullptr);
        EXPECT_EQ(builder.EntryCount(), 1);
    }
}

TEST_F(RasterizeLayersTest, CrossHatchOwnPathOrderedBetweenScanAndLayer)
{
    struct Case {
        FakeMachine::Kind kind;
        int entries;
    };
    // With cross-hatch only the Dsp machine gets the lines across as a second path; the other two
    // receive both directions in one. The number of lines is the same for all three.
    for (const Case& c : {Case{FakeMachine::Dsp, 2}, Case{FakeMachine::GCode, 1}, Case{FakeMachine::Galvo, 1}}) {
        SCOPED_TRACE(int(c.kind));
        builder.Clear();
        FakeMachine machine(c.kind);
        auto layer = FillLayer();
        layer->GetSubLayer().crossHatch = true;
        CutSetting* s = AddSetting(std::move(layer));
        AddEntry(s, plantest::Square(0, 0, 4));
        Rasterize(&machine);

        const auto& list = Group(s).shapes;
        ASSERT_EQ(list.size(), c.entries);
        int along = 0, across = 0;
        for (Shape* e : list)
            for (const RasterSegment& seg : BurnSegments(*static_cast<PathShape*>(e)))
                (seg.a.y == seg.b.y ? along : across) += 1;
        EXPECT_EQ(along, 8);
        EXPECT_EQ(across, 8);
        if (c.entries == 2) {
            Shape* scan = list.at(0);
            Shape* hatch = list.at(1);
            for (const RasterSegment& seg : BurnSegments(*static_cast<PathShape*>(hatch)))
                EXPECT_FLOAT_EQ(seg.a.x, seg.b.x) << "the inserted path holds the lines across";
            // The two edges fix the order as scan, hatch, then the layer's ordering node. Both
            // paths keep the same list index, so the inserted one counts as belonging to its scan.
            EXPECT_TRUE(IsPrerequisite(builder.orderGraph, scan, hatch));
            EXPECT_TRUE(IsPrerequisite(builder.orderGraph, hatch, s));
            EXPECT_EQ(builder.ListIndex(hatch), builder.ListIndex(scan));
        }
    }
}

TEST_F(RasterizeLayersTest, IntervalNotAboveZeroIsReportedOncePerLayer)
{
    FakeMachine dsp(FakeMachine::Dsp);
    for (int type : {int(CutType::Fill), int(CutType::OffsetFill)}) {
        SCOPED_TRACE(type);
        builder.Clear();
        // Made inside the loop, so that each fill type starts with an empty record and one box per
        // type can be told from one box in all.
        RasterBoxRecorder boxes;
        auto layer = FillLayer("Engrave");
        layer->GetSubLayer().type = type;
        layer->GetSubLayer().interval = 0;
        CutSetting* s = AddSetting(std::move(layer));
        AddEntry(s, plantest::Square(0, 0, 4));
        // A second entry, to show that the message comes once for the layer and not once for each
        // shape.
        AddEntry(s, plantest::Square(5, 0, 4));
        Rasterize(&dsp);
        EXPECT_TRUE(Group(s).shapes.isEmpty());
        EXPECT_EQ(builder.orderGraph.NodeCount(), 1);
        EXPECT_EQ(builder.EntryCount(), 0);
        ASSERT_EQ(boxes.titles.size(), 1);
        EXPECT_EQ(boxes.titles.first(), "Rasterize error");
        EXPECT_TRUE(boxes.texts.first().contains("'Engrave'")) << boxes.texts.first().toStdString();
    }
}

TEST_F(RasterizeLayersTest, FloodFillGroupBecomesOnePathWithTheChildrenNodes)
{
    FakeMachine dsp(FakeMachine::Dsp);
    auto layer = FillLayer();
    layer->GetSubLayer().floodFill = true;
    CutSetting* s = AddSetting(std::move(layer));
    auto group = std::make_unique<GroupShape>();
    group->layer = s;
    Shape* a = nullptr;
    Shape* b = nullptr;
    {
        auto first = plantest::Square(0, 0, 4, s);
        auto second = plantest::Square(6, 0, 4, s);
        // The addresses are taken before ownership moves into the group. The children stay where
        // they are in memory, so they can serve as graph keys below; after the stage has run they
        // are gone.
        a = first.get();
        b = second.get();
        group->AddChild(std::move(first), false);
        group->AddChild(std::move(second), false);
    }
    Shape* g = builder.AdoptEntry(std::move(group));
    Group(s).shapes.append(g);
    fillGroups.insert(g);
    // The graph has nodes for the children and none for the group, so the stage has to replace two
    // nodes by the one of the new path.
    for (Shape* child : {a, b}) {
        builder.orderGraph.CreateNode(child, CutOrderGraphNode::CutItem);
        builder.orderGraph.AddEdge(s, CutOrderGraphNode::OrderingNode, child, CutOrderGraphNode::CutItem);
    }
    Rasterize(&dsp);

    PathShape* path = OnlyPath(s);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(fillGroups.isEmpty());
    EXPECT_EQ(builder.EntryCount(), 1) << "the group and its children are gone";
    EXPECT_EQ(builder.orderGraph.NodeCount(), 2);
    EXPECT_TRUE(IsPrerequisite(builder.orderGraph, path, s));
    // Two squares with eight lines of 4 mm each make 64 mm, so the gap between the squares is
    // crossed without burning.
    EXPECT_NEAR(TotalLength(BurnSegments(*path)), 2 * 8 * 4, 1e-3);
}

TEST_F(RasterizeLayersTest, FurtherRepeatsBecomePassCopies)
{
    FakeMachine galvo(FakeMachine::Galvo);
    auto layer = FillLayer();
    layer->globalRepeat = 3;
    CutSetting* s = AddSetting(std::move(layer));
    AddEntry(s, plantest::Square(0, 0, 4));
    Rasterize(&galvo);

    PathShape* path = OnlyPath(s);
    ASSERT_NE(path, nullptr);
    // Three repeats give the path in the list plus two copies. The copies are kept beside the plan
    // under the path's address and do not take slots in the layer's list.
    ASSERT_EQ(builder.passCopies.count(path), 1u);
    const PassCopies& copies = *builder.passCopies.at(path);
    EXPECT_EQ(copies.setting, s);
    ASSERT_EQ(copies.shapes.size(), 2u);
    for (const auto& copy : copies.shapes)
        EXPECT_NEAR(TotalLength(BurnSegments(static_cast<const PathShape&>(*copy))),
                    TotalLength(BurnSegments(*path)), 1e-3);
}

TEST_F(RasterizeLayersTest, SliceLayerAlternatesAndCleansUpBetweenSlices)
{
    FakeMachine galvo(FakeMachine::Galvo);
    auto layer = plantest::Layer({CutType::Image, CutType::Image});
    layer->name = "Relief";
    layer->ditherMode = ImageMode::Slice3D;
    layer->GetSubLayer().interval = 0.5f; // an outline, so the layer's interval rather than its dpi
    layer->GetSubLayer().numPasses = 4;
    layer->GetSubLayer().overscan = false;
    SubLayer& clean = layer->subLayers[1];
    // A pass count of 2 on the second sub-layer means one clean-up after every two slices, so four
    // slices get two clean-ups.
    clean.numPasses = 2; // after slices 1 and 3
    clean.interval = 0.25f;
    clean.angle = 45;
    clean.anglePerPass = 45;
    CutSetting* s = AddSetting(std::move(layer));
    AddEntry(s, plantest::Square(0, 0, 4));
    Rasterize(&galvo);

    // slice 0 + slice 1 (across), clean-up, slice 2 + slice 3, clean-up.
    const auto& list = Group(s).shapes;
    ASSERT_EQ(list.size(), 4);
    // Each entry must wait for the one before it, and all of them come before the layer's ordering
    // node. Without the chain a clean-up could run ahead of the slices it follows.
    for (int i = 1; i < list.size(); ++i)
        EXPECT_TRUE(IsPrerequisite(builder.orderGraph, list.at(i - 1), list.at(i))) << i;
    for (Shape* e : list)
        EXPECT_TRUE(IsPrerequisite(builder.orderGraph, e, s));

    for (int i : {0, 2}) {
        int along = 0, across = 0;
        for (const RasterSegment& seg : BurnSegments(*static_cast<PathShape*>(list.at(i))))
            (seg.a.y == seg.b.y ? along : across) += 1;
        // Both slices of a pair are in one path: eight lines along x from the first and eight
        // along y from the second.
        EXPECT_EQ(along, 8) << i;
        EXPECT_EQ(across, 8) << i;
        EXPECT_EQ(list.at(i)->layer, s);
    }
    const CutSetting* cleanLayer = list.at(1)->layer;
    // The clean-up runs under a setting of its own, reduced to one sub-layer and one pass, and
    // both clean-ups share it. Its resolution comes from the interval: 25.4 / 0.25 = 101.6.
    ASSERT_NE(cleanLayer, s);
    EXPECT_EQ(list.at(3)->layer, cleanLayer);
    EXPECT_EQ(cleanLayer->subLayers.size(), 1);
    EXPECT_EQ(cleanLayer->GetSubLayer().numPasses, 1);
    EXPECT_FLOAT_EQ(cleanLayer->dpi, 25.4f / 0.25f);
    // The clean-up turns by its angle per pass: 45, then 90 degrees.
    const auto first = BurnSegments(*static_cast<PathShape*>(list.at(1)));
    const auto second = BurnSegments(*static_cast<PathShape*>(list.at(3)));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // At 45 degrees a line covers the same distance in x and y; absolute values are compared
    // because the direction of the scan does not matter here.
    EXPECT_NEAR(std::fabs(first.first().b.x - first.first().a.x), std::fabs(first.first().b.y - first.first().a.y),
                1e-3);
    EXPECT_FLOAT_EQ(second.first().a.x, second.first().b.x);
}

TEST_F(RasterizeLayersTest, SliceCleanUpSettingKeepsThePriorityOrder)
{
    FakeMachine galvo(FakeMachine::Galvo);
    auto layer = plantest::Layer({CutType::Image, CutType::Image}, 0);
    layer->ditherMode = ImageMode::Slice3D;
    layer->GetSubLayer().interval = 0.5f;
    layer->GetSubLayer().numPasses = 2;
    layer->subLayers[1].interval = 0.25f;
    layer->subLayers[1].numPasses = 1;
    CutSetting* s = AddSetting(std::move(layer));
    // A later layer with a higher priority number. If the clean-up copy were simply put at the
    // end, the priorities would read 0, 3, 0.
    AddSetting(plantest::Layer({CutType::Line}, 3));
    AddEntry(s, plantest::Square(0, 0, 4));
    Rasterize(&galvo);

    ASSERT_EQ(builder.settings.size(), size_t(3)) << "one clean-up copy";
    QVector<int> priorities;
    for (const auto& setting : builder.settings)
        priorities.append(setting->priority);
    EXPECT_EQ(priorities, (QVector<int>{0, 0, 3}));
    // The intervals tell the two settings of priority 0 apart: the layer itself has 0.5 and the
    // copy has 0.25.
    EXPECT_EQ(builder.settings[1]->GetSubLayer().interval, 0.25f) << "the clean-up copy follows its layer";
}

TEST_F(RasterizeLayersTest, BitmapsMergeIntoOneHorizontalScan)
{
    struct Case {
        float angle;
        int mode;
        int paths;
    };
    // Angles other than 0 and 180, and grey or dot images, scan one by one.
    const Case cases[] = {{0, ImageMode::Threshold, 1},
                          {180, ImageMode::Threshold, 1},
                          {45, ImageMode::Threshold, 2},
                          {0, ImageMode::Grayscale, 2}};
    FakeMachine dsp(FakeMachine::Dsp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        SCOPED_TRACE(c.mode);
        builder.Clear();
        auto layer = bitmaptest::ImageLayer(c.mode, 0.5f);
        layer->GetSubLayer().angle = c.angle;
        // This option allows merging across the whole layer; the test with groups uses 1 instead.
        layer->GetSubLayer().scanOpt = 2;
        CutSetting* s = AddSetting(std::move(layer));
        // A bitmap of 8 x 8 pixels laid over 4 x 4 mm has pixels of 0.5 mm, the same as the line
        // interval, so each one burns eight lines of 4 mm.
        AddEntry(s, bitmaptest::Place(bitmaptest::Filled(8, 8, 0), 0, 0, 4, 4, s));
        AddEntry(s, bitmaptest::Place(bitmaptest::Filled(8, 8, 0), 6, 0, 4, 4, s));
        Rasterize(&dsp);

        const auto& list = Group(s).shapes;
        ASSERT_EQ(list.size(), c.paths);
        float burned = 0;
        for (Shape* e : list) {
            ASSERT_EQ(e->GetType(), ShapeType::Path);
            EXPECT_TRUE(static_cast<PathShape*>(e)->HasOutputFlag(PathShape::IsRasterOutput));
            EXPECT_TRUE(IsPrerequisite(builder.orderGraph, e, s));
            burned += TotalLength(BurnSegments(*static_cast<PathShape*>(e)));
        }
        // Two bitmaps of 32 mm make 64 mm, with 5 percent or 3.2 mm allowed. Losing one of them in
        // the merge would halve the sum.
        EXPECT_NEAR(burned, 2 * 8 * 4, 2 * 8 * 4 * 0.05) << "both bitmaps burn whole";
        EXPECT_EQ(builder.orderGraph.NodeCount(), 1 + c.paths) << "no node is left for a bitmap";
        EXPECT_EQ(builder.EntryCount(), c.paths) << "the bitmaps are deleted";
    }
}

TEST_F(RasterizeLayersTest, BitmapsMergeByOutermostGroup)
{
    FakeMachine dsp(FakeMachine::Dsp);
    auto layer = bitmaptest::ImageLayer(ImageMode::Threshold, 0.5f);
    layer->GetSubLayer().scanOpt = 1;
    CutSetting* s = AddSetting(std::move(layer));
    // Bitmaps 0 and 2 share an outer group (2 through a nested one), 1 has
    // its own group, 3 has none.
    GroupShape outerA, outerB;
    auto inner = std::make_unique<GroupShape>();
    // Kept before the move, since the nested group belongs to outerA from then on and is still
    // needed as the owner of bitmap 2.
    GroupShape* innerA = inner.get();
    outerA.AddChild(std::move(inner), false);
    Shape* owners[] = {&outerA, &outerB, innerA, nullptr};
    for (int i = 0; i < 4; ++i) {
        Shape* e = AddEntry(s, bitmaptest::Place(bitmaptest::Filled(8, 8, 0), float(i) * 6, 0, 4, 4, s));
        e->sourceGroup = owners[i];
    }
    Rasterize(&dsp);

    const auto& list = Group(s).shapes;
    // Fatal, because the fixed array below has room for exactly three counts.
    ASSERT_EQ(list.size(), 3);
    int lines[3];
    for (int i = 0; i < 3; ++i)
        lines[i] = BurnSegments(*static_cast<PathShape*>(list.at(i))).size();
    // The ungrouped bitmap keeps its place and is scanned on its own; the
    // merged paths follow, each line running across all bitmaps of its group.
    EXPECT_EQ(list.at(0)->sourceGroup, nullptr);
    EXPECT_EQ(list.at(1)->sourceGroup, &outerA);
    EXPECT_EQ(list.at(2)->sourceGroup, &outerB);
    EXPECT_EQ(lines[0], 8);
    // The outer group's bitmaps are at x = 0 and x = 12 with a bitmap of another group between
    // them, so each of the eight lines has two burning parts.
    EXPECT_EQ(lines[1], 2 * 8);
    EXPECT_EQ(lines[2], 8);
    EXPECT_EQ(builder.orderGraph.NodeCount(), 4);
}

TEST_F(RasterizeLayersTest, ScanThatCannotBeMadeIsReportedAndLeavesThePlan)
{
    // Lines far too dense for the scanner: it refuses the scan as it would
    // run out of memory.
    FakeMachine dsp(FakeMachine::Dsp);
    for (bool flood : {false, true}) {
        SCOPED_TRACE(flood);
        builder.Clear();
        // This set belongs to the fixture and is not part of the builder, so clearing the builder
        // does not empty it.
        fillGroups.clear();
        RasterBoxRecorder boxes;
        auto layer = FillLayer("Dense");
        // A square of 4 mm would need 4 / 1e-8 = 400 million lines.
        layer->GetSubLayer().interval = 1e-8f;
        layer->GetSubLayer().floodFill = flood;
        CutSetting* s = AddSetting(std::move(layer));
        if (flood) {
            auto group = std::make_unique<GroupShape>();
            group->layer = s;
            for (float x : {0.0f, 6.0f}) {
                auto child = plantest::Square(x, 0, 4, s);
                // The node is made while child still holds the shape; after the move below,
                // child.get() would be null.
                builder.orderGraph.CreateNode(child.get(), CutOrderGraphNode::CutItem);
                builder.orderGraph.AddEdge(s, CutOrderGraphNode::OrderingNode, child.get(), CutOrderGraphNode::CutItem);
                group->AddChild(std::move(child), false);
            }
            Shape* g = builder.AdoptEntry(std::move(group));
            Group(s).shapes.append(g);
            fillGroups.insert(g);
        } else {
            AddEntry(s, plantest::Square(0, 0, 4));
        }
        Rasterize(&dsp);

        EXPECT_TRUE(Group(s).shapes.isEmpty());
        // The failed group must leave this set too, as its address means nothing once the shape is
        // deleted.
        EXPECT_TRUE(fillGroups.isEmpty());
        EXPECT_EQ(builder.EntryCount(), 0);
        EXPECT_EQ(builder.orderGraph.NodeCount(), 1);
        ASSERT_EQ(boxes.titles.size(), 1) << "the rest of the passes is skipped";
        EXPECT_EQ(boxes.titles.first(), "Out of memory error");
        EXPECT_EQ(boxes.texts.first(), "Out of memory attempting to rasterize output for layer 'Dense'");
    }
}

TEST_F(RasterizeLayersTest, CancelledDialogLeavesEntriesAsTheyAre)
{
    FakeMachine dsp(FakeMachine::Dsp);
    CutSetting* s = AddSetting(FillLayer());
    Shape* square = AddEntry(s, plantest::Square(0, 0, 4));
    QProgressDialog dialog;
    // Cancelled before the stage starts, so it has to notice this before it touches the first
    // entry. The same shape must then still be in its slot with its node, neither replaced by a
    // scan nor removed.
    dialog.cancel();
    builder.RasterizeLayers(&dsp, fillGroups, nullptr, &dialog, 0);
    ASSERT_EQ(Group(s).shapes.size(), 1);
    EXPECT_EQ(Group(s).shapes.first(), square);
    EXPECT_NE(builder.orderGraph.FindNode(square), nullptr);
}
