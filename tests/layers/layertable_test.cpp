/*
 * Builds the layer table and the two lists of cut settings in an AppState and checks their
 * contents, the lookups by index and a second build. The lists run parallel to the table: the
 * setting at a slot points to the table's entry for that slot, and a vector and an image setting
 * share one entry. The lookup functions take no state, so they depend on a live AppState and on
 * the table having been built first.
 */
#include "layers/layertablebuilder.h"

#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "document/layerlists.h"
#include "document/layertable.h"
#include "foundation/appstate.h"

TEST(LayerTable, BuildMakesThirtyTwoSlotsAndBothLists)
{
    AppState state;
    BuildLayerTable();
    ASSERT_EQ(state.layerTable->Size(), 32);
    ASSERT_EQ(state.vectorLayers.size(), 33u);
    ASSERT_EQ(state.imageLayers.size(), 30u);

    EXPECT_EQ(state.layerTable->At(2)->color, QColor("#ff0000"));
    EXPECT_EQ(state.layerTable->At(31)->color, QColor("#0c96d9"));
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        const LayerEntry* entry = state.layerTable->At(i);
        EXPECT_EQ(entry->index, i);
        // Slots 0 to 29 are ordinary layers of kind 1; 30 and 31 are the tool layers of kind 2,
        // which have no image setting.
        EXPECT_EQ(entry->kind, i < 30 ? 1 : 2);
        EXPECT_FALSE(entry->isPrivate);
        EXPECT_EQ(entry->useCount, 0);

        const CutSetting& v = *state.vectorLayers[size_t(i)];
        EXPECT_EQ(v.GetLayerEntry(), entry) << "vector settings share the table's entry";
        EXPECT_EQ(v.priority, -1);
        if (i < 30) {
            EXPECT_EQ(v.name, QString::asprintf("C%02d", i));
            EXPECT_EQ(v.GetCutType(), CutType::Line);
            const CutSetting& img = *state.imageLayers[size_t(i)];
            EXPECT_EQ(img.name, v.name);
            EXPECT_EQ(img.GetCutType(), CutType::Image);
            EXPECT_EQ(img.GetLayerEntry(), entry);
            EXPECT_EQ(img.priority, -1);
        } else {
            EXPECT_EQ(v.name, i == 30 ? "T1" : "T2");
            EXPECT_TRUE(v.IsTool());
            EXPECT_FALSE(v.doOutput);
        }
    }
    // The 33rd vector setting lies past the 32 slots of the table. Its entry has index -1 and kind
    // 0, so it can't be mistaken for one of them.
    const CutSetting& virt = *state.vectorLayers[32];
    EXPECT_EQ(virt.name, "VirtArray");
    EXPECT_TRUE(virt.IsTool());
    EXPECT_FALSE(virt.doOutput);
    EXPECT_EQ(virt.GetLayerEntry()->index, -1);
    EXPECT_EQ(virt.GetLayerEntry()->kind, 0);
}

TEST(LayerTable, IndexAccessFallsBackToLayerZero)
{
    AppState state;
    EXPECT_EQ(GetCutSetting(0, false), nullptr) << "nothing before the lists are built";
    EXPECT_EQ(GetLayerEntry(0), nullptr);
    BuildLayerTable();

    struct Case
    {
        int index;
        bool image;
        const char* name;
        int type;
    };
    // The fallback depends on the length of the list asked: 32 is valid among the 33 vector
    // settings and 33 is not, while the 30 image settings already fall back at 30.
    const Case cases[] = {
        {33, false, "C00", CutType::Line}, {-1, false, "C00", CutType::Line},
        {32, false, "VirtArray", CutType::Tool}, {31, false, "T2", CutType::Tool},
        {30, true, "C00", CutType::Image}, {29, true, "C29", CutType::Image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const CutSetting* s = GetCutSetting(c.index, c.image);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, c.name);
        EXPECT_EQ(s->GetCutType(), c.type);
    }
    EXPECT_EQ(GetLayerEntry(40), state.layerTable->At(0));
    EXPECT_EQ(GetLayerEntry(-2), state.layerTable->At(0));
    EXPECT_EQ(GetLayerEntry(31), state.layerTable->At(31));

    state.currentLayer = 31;
    EXPECT_EQ(GetCurrentCutSetting(false)->name, "T2");
    // Layer 31 has no image setting, so the same current layer gives T2 in the vector list and C00
    // in the image list.
    EXPECT_EQ(GetCurrentCutSetting(true)->name, "C00");
    EXPECT_EQ(GetCurrentLayerEntry(), state.layerTable->At(31));

    const QList<CutSetting*> copy = GetCutSettingList(true);
    ASSERT_EQ(copy.size(), 30);
    EXPECT_EQ(copy[5], state.imageLayers[5].get());
}

TEST(LayerTable, RebuildingReplacesEverything)
{
    AppState state;
    BuildLayerTable();
    state.vectorLayers[3]->name = "changed";
    BuildLayerTable();
    // Still 33, so the second build doesn't append to the first. The setting is fetched from the
    // state again because the list was filled anew.
    EXPECT_EQ(state.vectorLayers.size(), 33u);
    EXPECT_EQ(state.vectorLayers[3]->name, "C03");
    EXPECT_EQ(state.vectorLayers[3]->GetLayerEntry(), state.layerTable->At(3));
}
