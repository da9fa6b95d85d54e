#include <gtest/gtest.h>

#include "document/pathshape.h"
#include "planning/cutbuilder.h"
#include "plantestsupport.h"
#include "testprotocol.h"

using plantest::Layer;
using plantest::Polyline;
using plantest::Square;

namespace {

struct Expected {
    int type;    // cut type of the entry's burned sub-layer
    bool raster; // the raster-output flag
};

bool RasterFlag(Shape* s)
{
    return static_cast<PathShape*>(s)->HasOutputFlag(PathShape::IsRasterOutput);
}

// Flattens one shape on the layer and splits it.
void Split(CutBuilder& b, CutSetting* layer, bool closed)
{
    std::unique_ptr<PathShape> shape = closed ? Square(0, 0, 10, layer)
                                              : Polyline({Point2(0, 0), Point2(10, 0), Point2(10, 10)}, false);
    shape->layer = layer;
    b.AddShape(shape.get(), Matrix2x3::Identity);
    b.SplitSubLayers(nullptr);
}

QVector<Expected> Entries(const CutBuilder& b)
{
    QVector<Expected> out;
    for (const auto& g : b.layerGroupOrder)
        for (Shape* s : g->shapes)
            out.append(Expected{s->layer->GetCutType(), RasterFlag(s)});
    return out;
}

} // namespace

TEST(SplitSubLayersTest, OneEntryPerQualifyingSubLayer)
{
    struct Case {
        const char* name;
        std::initializer_list<int> types;
        int offMask;     // sub-layers switched off
        int cleanupMask; // sub-layers marked as clean-up passes
        bool closed;
        QVector<Expected> expected;
    };
    const int L = CutType::Line, F = CutType::Fill, O = CutType::OffsetFill;
    const Case cases[] = {
        {"line and fill, closed", {L, F}, 0, 0, true, {{L, false}, {F, true}}},
        {"fill and line, closed", {F, L}, 0, 0, true, {{F, true}, {L, false}}},
        // An open shape is never filed as a fill, whatever comes first.
        {"fill and line, open", {F, L}, 0, 0, false, {{L, false}}},
        {"offset fill and line, open", {O, L}, 0, 0, false, {{L, false}}},
        // A switched-off first sub-layer does not lend its cut type.
        {"fill off and line", {F, L}, 1, 0, true, {{L, false}}},
        {"clean-up pass", {L, L}, 0, 2, true, {{L, false}}},
        {"only fill, open", {F}, 0, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = Layer(c.types);
        for (int i = 0; i < layer->subLayers.size(); ++i) {
            layer->subLayers[i].suboutput = !(c.offMask & (1 << i));
            layer->subLayers[i].isCleanup = (c.cleanupMask & (1 << i)) != 0;
        }
        CutBuilder b;
        Split(b, layer.get(), c.closed);
        const QVector<Expected> got = Entries(b);
        ASSERT_EQ(got.size(), c.expected.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, c.expected[i].type) << "entry " << i;
            EXPECT_EQ(got[i].raster, c.expected[i].raster) << "entry " << i;
        }
        if (c.expected.isEmpty()) {
            ASSERT_EQ(b.shapes.size(), 1);
            EXPECT_EQ(b.shapes[0], nullptr) << "a dropped entry leaves a null slot";
            EXPECT_EQ(b.EntryCount(), 0);
        }
    }
}

TEST(SplitSubLayersTest, CloneForLaterSubLayerAndLastSubLayerFlag)
{
    auto layer = Layer({CutType::Line, CutType::Fill});
    layer->subLayers[1].speed = 250.0f;
    CutBuilder b;
    Split(b, layer.get(), true);
    ASSERT_EQ(b.layerGroupOrder.size(), 2u);
    LayerGroup& line = *b.layerGroupOrder[0];
    LayerGroup& fill = *b.layerGroupOrder[1];
    Shape* e = b.shapes[0];
    EXPECT_EQ(line.shapes, QList<Shape*>{e}) << "the first sub-layer keeps the flattened entry";
    ASSERT_EQ(fill.shapes.size(), 1);
    Shape* clone = fill.shapes[0];
    EXPECT_NE(clone, e);
    EXPECT_FALSE(line.lastSubLayer);
    EXPECT_TRUE(fill.lastSubLayer);
    EXPECT_EQ(fill.baseOf.Value(clone), e);
    EXPECT_EQ(fill.entryFor.Value(e), clone);
    EXPECT_EQ(fill.setting->subLayers.size(), 1);
    EXPECT_EQ(fill.setting->GetSubLayer().speed, 250.0f);
    EXPECT_EQ(fill.setting->subLayerIndex, 1);
    EXPECT_EQ(fill.setting, b.FindPlanSetting(layer.get(), 1));
    EXPECT_EQ(b.FindPreviousOutputSetting(fill.setting), line.setting);
    EXPECT_EQ(b.sourceShapes.Value(clone), b.sourceShapes.Value(e));
}

TEST(SplitSubLayersTest, LineAfterSwitchedOffFillKeepsLineFinishing)
{
    // [Fill switched off, Line]: the line entry must stay a line through
    // normalisation, keeping its leads (and with them kerf, tabs and the
    // inner-first order, which all skip raster output).
    auto layer = Layer({CutType::Fill, CutType::Line});
    layer->subLayers[0].suboutput = false;
    layer->subLayers[1].leadIn = true;
    layer->subLayers[1].leadLength = 2.0f;
    layer->subLayers[1].kerf = 0.1f;
    CutBuilder b;
    Split(b, layer.get(), true);
    TestProtocol gcode(false, false);
    b.NormalizeSettings(&gcode);
    ASSERT_EQ(b.layerGroupOrder.size(), 1u);
    Shape* e = b.layerGroupOrder[0]->shapes.value(0);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(RasterFlag(e));
    const CutSetting& s = *e->layer;
    EXPECT_EQ(s.GetCutType(), CutType::Line);
    EXPECT_TRUE(s.GetSubLayer().leadIn);
    EXPECT_EQ(s.GetSubLayer().kerf, 0.1f);
    for (const auto& planned : b.settings)
        EXPECT_FALSE(planned->subLayers.isEmpty());
}

TEST(SplitSubLayersTest, SettingWithoutOutputSubLayersLeavesThePlan)
{
    auto dead = Layer({CutType::Line, CutType::Fill});
    for (SubLayer& s : dead->subLayers)
        s.suboutput = false;
    auto live = Layer({CutType::Line});
    CutBuilder b;
    auto a = Square(0, 0, 10, dead.get());
    auto c = Square(20, 0, 10, live.get());
    auto later = Square(40, 0, 10, dead.get());
    b.AddShape(a.get(), Matrix2x3::Identity);
    b.AddShape(c.get(), Matrix2x3::Identity);
    b.AddShape(later.get(), Matrix2x3::Identity);
    // The third entry waits for a later group.
    b.pending.append(b.shapes.takeLast());
    b.SplitSubLayers(nullptr);
    TestProtocol gcode(false, false);
    b.NormalizeSettings(&gcode);
    ASSERT_EQ(b.settings.size(), 1u);
    EXPECT_EQ(b.settings.front()->sourceSetting, live.get());
    EXPECT_EQ(b.FindPlanSetting(dead.get(), 0), nullptr);
    EXPECT_EQ(b.pending.value(0), nullptr) << "waiting entries of the removed setting go with it";
    EXPECT_EQ(b.EntryCount(), 1);
}

TEST(SplitSubLayersTest, PreviousSubLayerIsOneThatHasEntriesNow)
{
    // Only open shapes on [Fill, Line]: the fill has no entries, so the line
    // must not be ordered after it (it would wait for an ordering node that
    // nothing ever completes).
    auto layer = Layer({CutType::Fill, CutType::Line});
    CutBuilder b;
    Split(b, layer.get(), false);
    ASSERT_EQ(b.layerGroupOrder.size(), 1u);
    CutSetting* line = b.layerGroupOrder[0]->setting;
    EXPECT_EQ(line, b.FindPlanSetting(layer.get(), 1));
    EXPECT_EQ(b.FindPreviousOutputSetting(line), nullptr);

    // With a closed shape as well, the line follows the fill.
    auto closed = Square(30, 0, 10, layer.get());
    b.AddShape(closed.get(), Matrix2x3::Identity);
    b.ReleaseLayerGroups();
    b.SplitSubLayers(nullptr);
    EXPECT_EQ(b.FindPreviousOutputSetting(line), b.FindPlanSetting(layer.get(), 0));
}
