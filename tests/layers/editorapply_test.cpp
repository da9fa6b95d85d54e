// Applying the layer settings editor's result to the project's layers: the
// undo records it makes, and that undo gives every layer and every shape's
// tabs back exactly.
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "layers/layertablebuilder.h"
#include "support/recordingmainwidget.h"
#include "undo/editedlayersapply.h"
#include "undo/undogroup.h"
#include "undo/undolist.h"

namespace {

// Wraps the layer's own WriteXml output in one element, so two layers can be compared as plain
// text. What WriteXml leaves out, this comparison cannot see.
QString LayerXml(const CutSetting& s)
{
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("CutSetting"));
    s.WriteXml(w);
    w.writeEndElement();
    return out;
}

// Shapes lie two to a layer in creation order: shapes[0] and [1] on layers[0], [2] and [3] on
// layers[1], [4] and [5] on layers[2]. The tests index by this rule. The vector holds borrowed
// pointers; the document owns the shapes.
class EditorApply : public ::testing::Test
{
protected:
    AppState state;
    RecordingMainWidget main;
    QVector<CutSetting*> layers;
    QVector<RectShape*> shapes;
    QStringList xmlBefore;
    QVector<QVector<Point2>> tabsBefore;
    QVector<bool> manualBefore;

    void SetUp() override
    {
        BuildLayerTable();
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.MainWidget = &main;
        // Three layers: manual tabs, automatic tabs, and a fill.
        for (int slot : {1, 2, 3}) {
            CutSetting* layer = GetCutSetting(slot, false);
            layers.append(layer);
            for (int i = 0; i < 2; ++i) {
                auto rect = std::make_unique<RectShape>(20.0f, 10.0f);
                rect->layer = layer;
                // The pointer is taken before the move below, which leaves rect empty.
                shapes.append(rect.get());
                state.document->AddShape(std::move(rect), true);
            }
        }
        layers[0]->manualTabs = true;
        layers[0]->subLayers[0].tabsEnabled = true;
        layers[0]->UpdateTabsEnabled();
        shapes[0]->SetTabs({Point2(0.0f, 5.0f)}, true);
        shapes[1]->SetTabs({Point2(10.0f, 0.0f), Point2(20.0f, 5.0f)}, true);
        layers[1]->manualTabs = false;
        layers[2]->subLayers[0].type = CutType::Fill;
        // The snapshot comes after the whole set-up, since this is the state that undo has to
        // bring back.
        for (CutSetting* l : qAsConst(layers))
            xmlBefore << LayerXml(*l);
        for (RectShape* s : qAsConst(shapes)) {
            tabsBefore << s->tabs;
            manualBefore << bool(s->manualTabs);
        }
    }
    void TearDown() override
    {
        // The undo list goes first, so its records are gone before the document that owns the
        // shapes. The widget pointer is cleared because main is declared after state and so is
        // destroyed before it.
        state.undoList.reset();
        state.document.reset();
        state.MainWidget = nullptr;
    }

    // Works by value, so a test can edit the result while the live layers stay as they are; entry
    // i belongs to layers[i].
    QVector<CutSetting> Copies() const
    {
        QVector<CutSetting> copies;
        for (CutSetting* l : layers)
            copies.append(*l);
        return copies;
    }
    // The tests take the result as the number of layers changed, not of fields: speed and passes
    // on one layer give 1, a tab mode switched on two layers gives 2.
    int Apply(const QVector<CutSetting>& edited)
    {
        return EditedLayersApply::Apply(layers, edited, state.document.get(), *state.undoList,
                                        QStringLiteral("Change cut settings"));
    }
    // Shape tabs are checked apart from the layer text, because the shapes hold them and an undo
    // could restore the one without the other.
    void ExpectAsBefore()
    {
        for (int i = 0; i < layers.size(); ++i)
            EXPECT_EQ(LayerXml(*layers[i]), xmlBefore[i]) << "layer " << i;
        for (int i = 0; i < shapes.size(); ++i) {
            EXPECT_EQ(shapes[i]->tabs, tabsBefore[i]) << "shape " << i;
            EXPECT_EQ(bool(shapes[i]->manualTabs), manualBefore[i]) << "shape " << i;
        }
    }
    // Undo gives the project back as it was; redo the edit again.
    void ExpectUndoRedo(const QStringList& edited)
    {
        // An ASSERT in a helper returns from the helper alone, so the calling test goes on; with a
        // count other than 1 the undo is skipped.
        ASSERT_EQ(state.undoList->GetUndoCount(), 1);
        EXPECT_EQ(state.undoList->GetUndoName(), "Change cut settings");
        state.undoList->Undo();
        ExpectAsBefore();
        state.undoList->Redo();
        for (int i = 0; i < layers.size(); ++i)
            EXPECT_EQ(LayerXml(*layers[i]), edited[i]) << "layer " << i;
    }
    QStringList XmlOf(const QVector<CutSetting>& edited) const
    {
        QStringList xml;
        for (const CutSetting& s : edited)
            xml << LayerXml(s);
        return xml;
    }
};

TEST_F(EditorApply, NothingChangedPushesNothing)
{
    EXPECT_EQ(Apply(Copies()), 0);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    ExpectAsBefore();
}

TEST_F(EditorApply, SpeedAndPassesAreTwoFieldRecordsInOneGroup)
{
    QVector<CutSetting> edited = Copies();
    edited[1].subLayers[0].speed = 42.0f;
    edited[1].subLayers[0].numPasses = 3;
    EXPECT_EQ(Apply(edited), 1);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Change cut settings");
    auto* group = dynamic_cast<UndoGroup*>(state.undoList->GetNewest());
    ASSERT_TRUE(group);
    // Two changed fields make two children, yet the undo count stays 1, so one undo step takes
    // both back.
    EXPECT_EQ(group->ChildCount(), 2);
    EXPECT_FLOAT_EQ(layers[1]->subLayers[0].speed, 42.0f);
    EXPECT_EQ(layers[1]->subLayers[0].numPasses, 3);
    const auto ids = main.Ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), int(LaserEventId::CutSettingChanged)), ids.end());
    ExpectUndoRedo(XmlOf(edited));
}

TEST_F(EditorApply, SevenFieldsReplaceTheWholeSetting)
{
    QVector<CutSetting> edited = Copies();
    SubLayer& s = edited[0].subLayers[0];
    s.speed = 11.0f;
    s.maxPower = 55.0f;
    s.minPower = 12.0f;
    s.kerf = 0.1f;
    s.numPasses = 2;
    s.runBlower = false;
    s.zOffset = 1.0f;
    EXPECT_EQ(Apply(edited), 1);
    // One replacement, not seven field records.
    EXPECT_EQ(dynamic_cast<UndoGroup*>(state.undoList->GetNewest()), nullptr);
    ExpectUndoRedo(XmlOf(edited));
}

TEST_F(EditorApply, LaterSubLayerEditUndoes)
{
    layers[1]->subLayers.append(SubLayer());
    layers[1]->subLayers[1].type = CutType::Fill;
    // SetUp took its snapshot with fewer sub-layers. It is taken again here because ExpectUndoRedo
    // compares the undone layer with it.
    xmlBefore[1] = LayerXml(*layers[1]);
    QVector<CutSetting> edited = Copies();
    edited[1].subLayers[1].speed = 12.5f;
    EXPECT_EQ(Apply(edited), 1);
    EXPECT_FLOAT_EQ(layers[1]->subLayers[1].speed, 12.5f);
    EXPECT_FLOAT_EQ(layers[1]->subLayers[0].speed, edited[1].subLayers[0].speed);
    ExpectUndoRedo(XmlOf(edited));
}

TEST_F(EditorApply, SwitchingTabModeGivesTheShapesTheChosenType)
{
    // Automatic to manual on the second layer, manual to automatic on the first.
    QVector<CutSetting> edited = Copies();
    // Entry 1 reaches shapes[2] and [3], entry 0 reaches shapes[0] and [1]. The third layer is
    // left alone, hence the expected 2.
    edited[1].manualTabs = true;
    edited[0].manualTabs = false;
    EXPECT_EQ(Apply(edited), 2);
    EXPECT_TRUE(shapes[2]->manualTabs);
    EXPECT_TRUE(shapes[3]->manualTabs);
    EXPECT_FALSE(shapes[0]->manualTabs);
    EXPECT_FALSE(shapes[1]->manualTabs);
    ExpectUndoRedo(XmlOf(edited));
}

TEST_F(EditorApply, ClearedTabsAreOneRecordPerShapeAndUndo)
{
    // The request is a flag on the live layer. Apply empties both shapes and lowers the flag, and
    // one undo must bring back one tab on shapes[0] and two on shapes[1].
    layers[0]->clearTabsRequested = true;
    EXPECT_EQ(Apply(Copies()), 1);
    EXPECT_TRUE(shapes[0]->tabs.isEmpty());
    EXPECT_TRUE(shapes[1]->tabs.isEmpty());
    EXPECT_FALSE(layers[0]->clearTabsRequested);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    state.undoList->Undo();
    ExpectAsBefore();
}

TEST_F(EditorApply, AnAddedSubLayerRebuildsTheList)
{
    QVector<CutSetting> edited = Copies();
    edited[2].subLayers.append(SubLayer());
    // Drops earlier events, so a LayerListChanged found below came from this apply.
    main.received.clear();
    EXPECT_EQ(Apply(edited), 1);
    EXPECT_EQ(layers[2]->subLayers.size(), 2);
    const auto ids = main.Ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), int(LaserEventId::LayerListChanged)), ids.end());
    ExpectUndoRedo(XmlOf(edited));
}

} // namespace
