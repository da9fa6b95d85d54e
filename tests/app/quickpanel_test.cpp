// The quick settings panel: each user edit of a value is one undo record on
// the sub-layer shown.
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <functional>

#include "app/layerstestsupport.h"
#include "document/layerentry.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/qnumentry.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "undo/undochangecutsetting.h"

namespace {

using QuickPanel = LayersWindowTest;

// The cast gives null when the newest record is of another class, so a test asserts the result
// first and then reads the field id or sub-layer from it.
UndoChangeCutSetting* Newest(const AppState& state)
{
    return dynamic_cast<UndoChangeCutSetting*>(state.undoList->GetNewest());
}

TEST_F(QuickPanel, EditSlotsPushTheirFieldOnTheShownSubLayer)
{
    AddRect(V(1));
    Rebuild();
    SelectRowOf(V(1));
    // The edit goes through the box and the read goes to the layer, so a row proves the whole way
    // from widget to stored value. The field is the id the undo record must carry.
    struct Case {
        const char* name;
        std::function<void()> edit;
        int field;
        std::function<float()> read;
        float value;
    };
    // Read afresh each time: a record may give the layer a new sub-layer list.
    auto f = [this]() -> const SubLayer& { return V(1)->subLayers.at(0); };
    // The expected value is in the layer's unit, not the box's: 30 typed as frequency is stored as
    // 30000. Max power comes before min power, so the 5 set for min stays under the 35 already set
    // for max.
    const Case cases[] = {
        {"speed", [&] { ui->sbSpeed->setValue(42); }, 8, [&] { return f().speed; }, 42},
        {"max power", [&] { ui->sbMaxPower->setValue(35); }, 3, [&] { return f().maxPower; }, 35},
        {"min power", [&] { ui->sbMinPower->setValue(5); }, 2, [&] { return f().minPower; }, 5},
        {"passes", [&] { ui->sbNumberOfPasses->setValue(3); }, 31, [&] { return float(f().numPasses); }, 3},
        {"frequency", [&] { ui->sbFrequency->setValue(30); }, 52, [&] { return float(f().frequency); }, 30000},
        {"q-pulse", [&] { ui->sbQPulseWidth->setValue(120); }, 53, [&] { return f().QPulseWidth; }, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = state.undoList->GetUndoCount();
        // A copy taken before the edit, because the layer's own value has changed by the time Undo
        // is compared with it.
        const float old = c.read();
        c.edit();
        // This stops the test on a wrong count, since the newest record could then belong to an
        // earlier row.
        ASSERT_EQ(state.undoList->GetUndoCount(), before + 1);
        ASSERT_TRUE(Newest(state));
        EXPECT_EQ(Newest(state)->GetFieldId(), c.field);
        EXPECT_FLOAT_EQ(c.read(), c.value);
        // The same value again, or the box only losing the focus, is no edit.
        c.edit();
        // The signal comes from the speed box whatever the row. After the first row that box still
        // holds the 42 already stored, so finishing it must add nothing.
        emit ui->sbSpeed->editingFinished();
        EXPECT_EQ(state.undoList->GetUndoCount(), before + 1);
        state.undoList->Undo();
        EXPECT_FLOAT_EQ(c.read(), old);
        // Redo leaves the row's edit in place, so the rows build on each other and the next one
        // reads its own starting count.
        state.undoList->Redo();
    }
}

TEST_F(QuickPanel, SpeedInMillimetresPerMinuteIsStoredPerSecond)
{
    AddRect(V(1));
    // The unit is switched before the row is selected, so the box is filled in the new unit.
    SetDisplayUnits(1);
    w->UpdateUnitLabels();
    Rebuild();
    SelectRowOf(V(1));
    // 6000 per minute is 100 per second times 60.
    EXPECT_DOUBLE_EQ(ui->sbSpeed->value(), 6000.0);
    ui->sbSpeed->setValue(50);
    // The box value is divided by 60 on its way to the layer: 50 / 60 = 0.8333. The tolerance
    // covers the rounded constant.
    EXPECT_NEAR(V(1)->GetSubLayer().speed, 0.8333f, 1e-4);
    EXPECT_EQ(ui->lblSpeed->text(), "Speed (mm/m)");
}

TEST_F(QuickPanel, TypingAValueIsOneStep)
{
    AddRect(V(1));
    Rebuild();
    SelectRowOf(V(1));
    ui->sbSpeed->setFocus();
    // With the old text selected, the typed digits replace it instead of joining it.
    ui->sbSpeed->selectAll();
    QTest::keyClicks(ui->sbSpeed, "150");
    EXPECT_EQ(state.undoList->GetUndoCount(), 0) << "nothing while typing";
    QTest::keyClick(ui->sbSpeed, Qt::Key_Return);
    // Return has already finished the edit. This second signal, like the one from losing the
    // focus, must not push another record.
    emit ui->sbSpeed->editingFinished();
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_FLOAT_EQ(V(1)->GetSubLayer().speed, 150.0f);
    // Arrows still step at once, one record each.
    QTest::keyClick(ui->sbSpeed, Qt::Key_Up);
    EXPECT_EQ(state.undoList->GetUndoCount(), 2);
}

TEST_F(QuickPanel, FinishingMaxBelowMinLowersMin)
{
    AddRect(V(1));
    // Written straight to the layer, so these values leave no undo record and the count at the end
    // covers the panel's edits alone.
    V(1)->GetSubLayer().minPower = 20;
    V(1)->GetSubLayer().maxPower = 50;
    Rebuild();
    SelectRowOf(V(1));
    ui->sbMaxPower->setValue(10);
    emit ui->sbMaxPower->editingFinished();
    EXPECT_FLOAT_EQ(V(1)->GetSubLayer().maxPower, 10.0f);
    EXPECT_FLOAT_EQ(V(1)->GetSubLayer().minPower, 10.0f);
    // Max went from 50 to 10, below the min of 20, and min followed it to 10. These are two
    // records, not one group, so it takes two undo steps to get both values back.
    EXPECT_EQ(state.undoList->GetUndoCount(), 2);
}

TEST_F(QuickPanel, IntervalOnAnImageLayerIsOneGroupWithTheDpi)
{
    AddRect(I(2));
    I(2)->GetSubLayer().interval = 0.2f;
    Rebuild();
    SelectRowOf(I(2));
    ui->sbInterval->SetValue(0.1f);
    emit ui->sbInterval->editingFinished();
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Set scan interval");
    EXPECT_FLOAT_EQ(I(2)->GetSubLayer().interval, 0.1f);
    // The dpi follows from the interval in millimetres: 25.4 / 0.1 = 254 lines per inch.
    EXPECT_FLOAT_EQ(I(2)->dpi, 254.0f);
    state.undoList->Undo();
    EXPECT_FLOAT_EQ(I(2)->GetSubLayer().interval, 0.2f);
}

TEST_F(QuickPanel, SubLayerTabsMoveAsOneStepAndShowOutputOffInRed)
{
    AddRect(V(1));
    AddRect(V(2));
    // The pointer is kept through the move and the undo, so both have to change this same layer
    // object and not put a new one in its place.
    CutSetting* layer = V(1);
    layer->subLayers = {SubLayer(), SubLayer(), SubLayer()};
    layer->subLayers[0].subname = "a";
    layer->subLayers[1].subname = "b";
    layer->subLayers[2].subname = "c";
    // The middle sub-layer has its output off, so the tab at index 1 is the one expected in red.
    layer->subLayers[1].suboutput = false;
    Rebuild();
    SelectRowOf(layer);
    QTabBar* tabs = ui->tabCuts;
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_FALSE(tabs->isHidden());
    EXPECT_EQ(tabs->tabText(0), "1 a");
    EXPECT_EQ(tabs->tabTextColor(1), QColor(Qt::red));

    tabs->setCurrentIndex(2);
    EXPECT_EQ(w->QuickSubLayerIndex(), 2);
    SelectRowOf(V(2));
    EXPECT_EQ(w->QuickSubLayerIndex(), 0) << "another layer shows its first sub-layer";
    SelectRowOf(layer);

    // Taking the first tab to the end turns a, b, c into b, c, a. The number in a tab's text is
    // its position, so "1 a" becomes "3 a" and "2 b" becomes "1 b".
    tabs->moveTab(0, 2);
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(layer->subLayers[0].subname, "b");
    EXPECT_EQ(layer->subLayers[2].subname, "a");
    EXPECT_EQ(tabs->tabText(0), "1 b");
    EXPECT_EQ(tabs->tabText(2), "3 a");
    // Events queued by the move are handled before the undo rearranges the tabs again.
    QCoreApplication::processEvents();
    state.undoList->Undo();
    EXPECT_EQ(layer->subLayers[0].subname, "a");
    EXPECT_EQ(tabs->tabText(0), "1 a");
}

TEST_F(QuickPanel, AShownSubLayerThatIsGoneEditsTheFirst)
{
    AddRect(V(1));
    V(1)->subLayers = {SubLayer(), SubLayer(), SubLayer()};
    Rebuild();
    SelectRowOf(V(1));
    ui->tabCuts->setCurrentIndex(2);
    ASSERT_EQ(w->QuickSubLayerIndex(), 2);
    // The list shrinks behind the panel's back while index 2 is shown. The event sent next tells
    // the window that the layer has changed.
    V(1)->subLayers.resize(1);
    SendLaserEventArg(LaserEventId::CutSettingChanged, V(1));
    ui->sbSpeed->setValue(77);
    ASSERT_TRUE(Newest(state));
    // The old index 2 would lie outside a list of one, so the record must name sub-layer 0.
    EXPECT_EQ(Newest(state)->GetSubLayer(), 0);
    EXPECT_FLOAT_EQ(V(1)->GetSubLayer().speed, 77.0f);
}

TEST_F(QuickPanel, LinkedAndToolLayersShowNoValues)
{
    AddRect(V(1));
    AddRect(V(30));
    state.cutLibrary = MakeOwned<CutLibrary>();
    // A thickness of -1 stands for none, which the link label spells out as "no thickness". The
    // library has to exist before the entry can be added and its path taken.
    V(1)->LinkPath = state.cutLibrary->AddEntry("Felt", -1, "mark", QString(), CutSetting(), false)->GetLinkPath();
    Rebuild();

    SelectRowOf(V(1));
    EXPECT_EQ(ui->stackCutInfo->currentWidget(), ui->pgLinkedLayerDetails);
    EXPECT_EQ(ui->lblLinkPath->text(), "Linked to: Felt > no thickness > mark");
    ui->pbUnlinkLayer->click();
    // Unlinking clears the path on the layer, and the panel goes back to its page of values
    // without a new selection.
    EXPECT_TRUE(V(1)->LinkPath.isEmpty());
    EXPECT_EQ(ui->stackCutInfo->currentWidget(), ui->page);

    SelectRowOf(V(30));
    EXPECT_FALSE(ui->gbCutInfoBox->isEnabled());
    EXPECT_TRUE(ui->lblCutColor->styleSheet().contains("#f36926"));
}

} // namespace
