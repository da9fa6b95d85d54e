// The order of the layers in use, the Sort Cuts Last keys, the text cells of
// the layer list and the fresh use counts.
#include "layers/layerorder.h"

#include <gtest/gtest.h>

#include <limits>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "layers/layerrowtext.h"
#include "layers/layertablebuilder.h"
#include "layers/layerusecounts.h"

namespace {

class LayerOrderTest : public ::testing::Test
{
protected:
    void SetUp() override { BuildLayerTable(); }
    CutSetting* V(int slot) { return state.vectorLayers[size_t(slot)].get(); }
    CutSetting* I(int slot) { return state.imageLayers[size_t(slot)].get(); }
    void Use(CutSetting* s, int priority)
    {
        s->useCount = 1;
        s->priority = priority;
    }
    AppState state;
};

TEST_F(LayerOrderTest, ListOrderFillsInAndRenumbersPriorities)
{
    // C01 without a priority, C05 and T1 both at 3.
    Use(V(1), -1);
    Use(V(5), 3);
    Use(V(30), 3);
    const QVector<CutSetting*> order = LayerOrder::OrderForList();
    ASSERT_EQ(order, (QVector<CutSetting*>{V(5), V(1), V(30)}));
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i]->priority, i);
    EXPECT_EQ(V(2)->priority, -1) << "layers not in use keep theirs";

    // Without priorities the layers keep the order they are collected in:
    // vector layers by slot, then image layers.
    Use(I(2), -1);
    Use(V(2), -1);
    for (CutSetting* s : {V(1), V(5), V(30)})
        s->priority = -1;
    EXPECT_EQ(LayerOrder::OrderForList(), (QVector<CutSetting*>{V(1), V(2), V(5), V(30), I(2)}));
}

TEST_F(LayerOrderTest, CutsLastOrdersByGroupSlotAndEffort)
{
    struct Layer {
        CutSetting* s;
        int type;
        int passes;
        float power;
        float speed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Layer layers[] = {
        {V(30), CutType::Tool, 1, 0, 100},    {V(1), CutType::Line, 5, 80, 10},   {V(2), CutType::Fill, 1, 20, 300},
        {V(3), CutType::Line, 1, 50, 0},      {V(4), CutType::Line, 1, 10, 100}, {V(31), CutType::Tool, 1, 0, 100},
        {V(6), CutType::Fill, 1, 20, nan},    {V(7), CutType::Fill, 1, 90, 300},
    };
    QVector<CutSetting*> list;
    for (const Layer& l : layers) {
        SubLayer& f = l.s->GetSubLayer();
        f.type = l.type;
        f.numPasses = l.passes;
        f.maxPower = l.power;
        f.speed = l.speed;
        list.append(l.s);
    }
    // Fills by effort with the speedless one last among them, then lines
    // likewise, then the tool layers by slot.
    const QVector<CutSetting*> want = {V(2), V(7), V(6), V(4), V(1), V(3), V(30), V(31)};
    EXPECT_EQ(LayerOrder::SortCutsLast(list), want);
    std::reverse(list.begin(), list.end());
    EXPECT_EQ(LayerOrder::SortCutsLast(list), want) << "the order does not depend on where they start";

    // Laser 2's power counts when laser 1 is off.
    V(4)->GetSubLayer().speed = 2;
    V(4)->GetSubLayer().maxPower2 = 100;
    EXPECT_TRUE(LayerOrder::CutsLastBefore(*V(4), *V(1))) << "10 % / 2 against 400 % / 10";
    V(4)->GetSubLayer().enableLaser1 = false;
    EXPECT_FALSE(LayerOrder::CutsLastBefore(*V(4), *V(1))) << "100 % / 2 against 400 % / 10";
}

TEST_F(LayerOrderTest, SpeedPowerTextByLayerKindAndUnits)
{
    CutSetting plain;
    plain.GetSubLayer().speed = 100;
    plain.GetSubLayer().maxPower = 20;
    CutSetting multi = plain;
    multi.subLayers.append(SubLayer());
    CutSetting image = multi;
    image.GetSubLayer().type = CutType::Image;
    CutSetting defaults = plain;
    defaults.GetSubLayer().defaultSpeed = true;
    defaults.GetSubLayer().defaultPower1 = true;
    CutSetting second = plain;
    second.GetSubLayer().enableLaser1 = false;
    second.GetSubLayer().enableLaser2 = true;
    second.GetSubLayer().maxPower2 = 55;

    LayerRowText::Machine none;
    LayerRowText::Machine ruida;
    ruida.defaultSpeed = ruida.defaultPower = true;
    ruida.laserCount = 2;
    struct Case {
        const CutSetting* s;
        LayerRowText::Machine m;
        float factor;
        const char* text;
    };
    const Case cases[] = {
        {&plain, none, 1, "100.0 / 20.0"},   {&plain, none, 60, "6000.0 / 20.0"},
        {&multi, none, 1, "Multi"},          {&image, none, 1, "100.0 / 20.0"},
        {&defaults, none, 1, "100.0 / 20.0"}, {&defaults, ruida, 1, "--- / ---"},
        {&second, none, 1, "100.0 / 20.0"},  {&second, ruida, 1, "100.0 / 55.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayerRowText::SpeedPower(*c.s, c.m, c.factor), c.text) << c.text;
    EXPECT_EQ(LayerRowText::SlotLabel(1, false), "C01");
    EXPECT_EQ(LayerRowText::SlotLabel(31, true), "T2");
    EXPECT_EQ(LayerRowText::SlotLabel(-1, true), "") << "the virtual-array setting";
}

TEST_F(LayerOrderTest, FreshCountsWalkGroupsAndOnlyVerifyLogs)
{
    Document doc;
    auto group = std::make_unique<GroupShape>();
    for (int i = 0; i < 2; ++i) {
        auto inner = std::make_unique<RectShape>(5, 5);
        inner->layer = V(3);
        group->AddChild(std::move(inner), false);
    }
    auto rect = std::make_unique<RectShape>(5, 5);
    rect->layer = I(4);
    doc.AddShape(std::move(group), false);
    doc.AddShape(std::move(rect), false);

    V(3)->useCount = 7;
    EXPECT_EQ(LayerUseCounts::Verify(&doc), 2) << "C03 says 7, image C04 says 0";
    EXPECT_EQ(V(3)->useCount, 7);
    LayerUseCounts::Recount(&doc);
    EXPECT_EQ(V(3)->useCount, 2);
    EXPECT_EQ(I(4)->useCount, 1);
    EXPECT_EQ(LayerUseCounts::Verify(&doc), 0);
}

} // namespace

// A layer that leaves the list (its last shape deleted) keeps its priority
// while the rows after it move up; when it comes back (the delete undone)
// it takes its place again, whether it was alone or one of several, and
// whatever slots the layers have.
TEST_F(LayerOrderTest, ALayerThatComesBackTakesItsPlaceAgain)
{
    struct Case
    {
        const char* name;
        QVector<int> rows;      // slots of the list, top to bottom
        QVector<int> leaving;   // slots whose shapes are deleted (together)
    };
    const Case cases[] = {
        {"first row, higher slot than the next", {5, 2, 7}, {5}},
        {"middle row", {5, 2, 7}, {2}},
        {"last row", {5, 2, 7}, {7}},
        {"two rows at once", {9, 1, 6, 3}, {9, 6}},
    };
    for (const Case& c : cases) {
        for (int slot = 0; slot < 32; ++slot) {
            V(slot)->useCount = 0;
            V(slot)->priority = -1;
        }
        for (int i = 0; i < c.rows.size(); ++i)
            Use(V(c.rows[i]), i);
        QVector<CutSetting*> before;
        for (int slot : c.rows)
            before.append(V(slot));
        ASSERT_EQ(LayerOrder::OrderForList(before), before) << c.name;

        for (int slot : c.leaving)
            V(slot)->useCount = 0;
        const QVector<CutSetting*> without = LayerOrder::OrderForList(before);
        ASSERT_EQ(without.size(), before.size() - c.leaving.size()) << c.name;
        for (int slot : c.leaving)
            V(slot)->useCount = 1;
        EXPECT_EQ(LayerOrder::OrderForList(without), before) << c.name;
        for (int i = 0; i < before.size(); ++i)
            EXPECT_EQ(before[i]->priority, i) << c.name;
    }
}
