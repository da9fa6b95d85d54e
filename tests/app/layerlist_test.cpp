// The "Cuts / Layers" list: rebuild order, cells, in-place edits and the
// palette marks.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QToolBar>
#include <QWheelEvent>

#include "app/layerstestsupport.h"
#include "document/layerentry.h"
#include "foundation/displayunits.h"
#include "layers/cutcheckbox.h"
#include "layers/cutcombobox.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "undo/undochangecutsetting.h"

namespace {

using LayerList = LayersWindowTest;

// The cell's widget is a holder with the check box inside it, hence the search among its children.
// Gives null for a cell without a widget or without a box, so callers assert before using it.
CutCheckBox* Check(QTreeWidget* tree, int row, int column)
{
    QWidget* holder = tree->itemWidget(tree->topLevelItem(row), column);
    return holder ? holder->findChild<CutCheckBox*>() : nullptr;
}

TEST_F(LayerList, RebuildOrdersByPriority)
{
    AddRect(V(1));
    AddRect(V(5));
    AddRect(V(30));
    // Priorities may start unset or tied. The layer at -1 does not sort to the front: it lands
    // behind V(5) and ahead of V(30), which share 3. The rebuild then renumbers the layers by row,
    // 0, 1, 2, which removes the tie and the negative value.
    V(1)->priority = -1;
    V(5)->priority = 3;
    V(30)->priority = 3;
    Rebuild();

    ASSERT_EQ(Rows(), (QList<CutSetting*>{V(5), V(1), V(30)}));
    EXPECT_EQ(V(5)->priority, 0);
    EXPECT_EQ(V(1)->priority, 1);
    EXPECT_EQ(V(30)->priority, 2);

    // The column numbers used throughout these tests rest on this order: 2 is the mode, 3 speed
    // and power or the Frame switch, 4 Output, 5 Show, 6 Air.
    QStringList headers;
    for (int c = 0; c < Tree()->columnCount(); ++c)
        headers << Tree()->headerItem()->text(c);
    EXPECT_EQ(headers, (QStringList{" # ", "Layer", "Mode", "Spd/Pwr", "Output", "Show", "Air"}));

    QTreeWidgetItem* c05 = Tree()->topLevelItem(0);
    EXPECT_EQ(c05->text(0), "C05");
    EXPECT_EQ(c05->toolTip(0), "C05");
    EXPECT_FALSE(c05->icon(1).isNull());
    EXPECT_TRUE(qobject_cast<CutComboBox*>(Tree()->itemWidget(c05, 2)));
    EXPECT_EQ(c05->text(3), "100.0 / 20.0");

    // A tool layer: "Tool", a Frame switch, no Output or Air switch.
    QTreeWidgetItem* t1 = Tree()->topLevelItem(2);
    EXPECT_EQ(t1->text(2), "Tool");
    EXPECT_EQ(t1->toolTip(0), "T1");
    ASSERT_TRUE(Check(Tree(), 2, 3));
    EXPECT_EQ(Check(Tree(), 2, 3)->text(), "Frame");
    // The boxes exist in a tool row but are hidden. isHidden is asked rather than isVisible, which
    // is false for every child of a window that is not on screen.
    EXPECT_TRUE(Check(Tree(), 2, 4)->isHidden());
    EXPECT_TRUE(Check(Tree(), 2, 6)->isHidden());
    EXPECT_FALSE(Check(Tree(), 0, 4)->isHidden());
}

TEST_F(LayerList, AProjectIsListedInItsPriorityOrder)
{
    w->LoadProject(QStringLiteral(KX_SOURCE_DIR "/tests/app/data/layers.kstx2"), false, false, true);
    // Loading must raise no question; if it does, the titles are printed with the failure.
    EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
    ASSERT_EQ(Rows(), (QList<CutSetting*>{V(5), V(1), V(30)}));
    EXPECT_EQ(w->GetSelectedCutSetting(), V(5)) << "the first row is selected";
}

TEST_F(LayerList, CellsFollowSubLayersLinksAndUnits)
{
    AddRect(V(1));
    AddRect(V(2));
    AddRect(V(3));
    // A second sub-layer is enough for the row to read "Multi", as one mode or one speed would no
    // longer describe the layer.
    V(2)->subLayers.append(SubLayer());
    state.cutLibrary = MakeOwned<CutLibrary>();
    CutSetting source;
    source.GetSubLayer().speed = 40;
    source.GetSubLayer().maxPower = 70;
    // The entry gets values unlike the layer's own, so the cell shows which of the two it was
    // filled from.
    V(3)->LinkPath = state.cutLibrary->AddEntry("Oak", 3, "cut", QString(), source, false)->GetLinkPath();
    // Set before the rebuild, which fills the cells with text in the chosen unit.
    SetDisplayUnits(1); // mm/min
    Rebuild();
    ASSERT_EQ(Rows(), (QList<CutSetting*>{V(1), V(2), V(3)}));

    // 100 mm/s times 60 is 6000 mm/min. The linked row's 40 mm/s becomes 2400 in the same way;
    // power has no unit to convert.
    EXPECT_EQ(Tree()->topLevelItem(0)->text(3), "6000.0 / 20.0");
    EXPECT_EQ(Tree()->topLevelItem(1)->text(2), "Multi");
    EXPECT_EQ(Tree()->topLevelItem(1)->text(3), "Multi");
    // Linked: the library's values, no mode choice, no air switch.
    EXPECT_EQ(Tree()->topLevelItem(2)->text(3), "2400.0 / 70.0");
    auto* combo = qobject_cast<CutComboBox*>(Tree()->itemWidget(Tree()->topLevelItem(2), 2));
    ASSERT_TRUE(combo);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(Check(Tree(), 2, 6)->isEnabled());
}

TEST_F(LayerList, WheelOverAModeComboLeavesTheMode)
{
    AddRect(V(1));
    Rebuild();
    auto* combo = qobject_cast<CutComboBox*>(Tree()->itemWidget(Tree()->topLevelItem(0), 2));
    ASSERT_TRUE(combo);
    // One notch towards the user: Qt counts eighths of a degree, so -120 is 15 degrees. A plain
    // combo box would step from entry 0 to entry 1.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(combo, &wheel);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(wheel.isAccepted()) << "left to the list, which scrolls";
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

TEST_F(LayerList, InPlaceEditsPushOneRecordEachWithUndoAndRedo)
{
    AddRect(V(1));
    AddRect(V(30));
    Rebuild();
    struct Case {
        int row;
        int column;
        int field;
        // A plain function pointer will do, because the lambdas in the table capture nothing.
        bool (*read)(const CutSetting&);
        bool after;
    };
    // Row 1 is the tool layer, the only one here with a Frame switch; the other three act on row
    // 0. Each case edits a field of its own, so the changes left behind by earlier cases do not
    // disturb it.
    const Case cases[] = {
        {1, 3, 16, [](const CutSetting& s) { return s.frame; }, false},
        {0, 4, 17, [](const CutSetting& s) { return s.doOutput; }, false},
        {0, 5, 18, [](const CutSetting& s) { return s.hide; }, true}, // Show off: hidden
        {0, 6, 19, [](const CutSetting& s) { return s.GetSubLayer().runBlower; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        CutSetting* layer = Row(c.row);
        CutCheckBox* box = Check(Tree(), c.row, c.column);
        ASSERT_TRUE(box);
        // Counted relative to the start of the case, because the final Redo leaves each record in
        // the history.
        const int before = state.undoList->GetUndoCount();
        box->click();
        ASSERT_EQ(state.undoList->GetUndoCount(), before + 1);
        // The cast proves the kind of record, and the field number that it names the edited field,
        // not just that something was pushed.
        auto* record = dynamic_cast<UndoChangeCutSetting*>(state.undoList->GetNewest());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->GetFieldId(), c.field);
        EXPECT_EQ(c.read(*layer), c.after);
        state.undoList->Undo();
        EXPECT_EQ(c.read(*layer), !c.after);
        // The box is looked up again, in case the undo gave the row new widgets. Show is the
        // inverse of hide: after the undo hide is false and the box is checked, which equals
        // c.after (true). For the other fields the value itself is true again, which is !c.after.
        EXPECT_EQ(Check(Tree(), c.row, c.column)->isChecked(), c.field == 18 ? c.after : !c.after)
            << "the row follows the undo";
        state.undoList->Redo();
        EXPECT_EQ(c.read(*layer), c.after);
    }

    // The mode combo: Fill is cut type 1 of the first sub-layer.
    auto* combo = qobject_cast<CutComboBox*>(Tree()->itemWidget(Tree()->topLevelItem(0), 2));
    ASSERT_TRUE(combo);
    const int before = state.undoList->GetUndoCount();
    // Setting the index from code emits the same change signal as a choice by the user, so the
    // edit takes the usual path.
    combo->setCurrentIndex(1);
    EXPECT_EQ(state.undoList->GetUndoCount(), before + 1);
    EXPECT_EQ(V(1)->GetCutType(), CutType::Fill);
    state.undoList->Undo();
    EXPECT_EQ(V(1)->GetCutType(), CutType::Line);
    EXPECT_EQ(combo->currentIndex(), 0) << "the row follows the undo";
}

TEST_F(LayerList, DraggingTheFirstOfThreeRowsToTheEndIsOnePriorityRecord)
{
    for (int slot : {1, 2, 3})
        AddRect(V(slot));
    Rebuild();
    // Does by hand what a drag does to the tree. The row has to be in its new place before the
    // signal goes out, so that the list and the reported move from 0 to 2 agree.
    QTreeWidgetItem* first = Tree()->takeTopLevelItem(0);
    Tree()->addTopLevelItem(first);
    emit ui->tvCutSettings->itemMoved(0, 2);
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    // V(1) goes from 0 to 2 while V(2) and V(3) each move up one. All of that has to fit in the
    // single record counted above.
    EXPECT_EQ(V(1)->priority, 2);
    EXPECT_EQ(Rows(), (QList<CutSetting*>{V(2), V(3), V(1)}));
}

TEST_F(LayerList, ShiftClickSelectsTheLayersShapes)
{
    RectShape* a = AddRect(V(1));
    AddRect(V(2));
    RectShape* c = AddRect(V(1));
    Rebuild();
    SelectRowOf(V(1));
    QTreeWidgetItem* item = Tree()->currentItem();

    // Without Shift a click leaves the shape selection empty; the same signal with Shift fills it.
    HoldShift(false);
    emit Tree()->itemClicked(item, 0);
    EXPECT_TRUE(w->GetSelectionList().IsEmpty());
    HoldShift(true);
    emit Tree()->itemClicked(item, 0);
    // The rectangle on V(2) was added between the two and must be left out.
    EXPECT_EQ(w->GetSelectionList().Shapes(), (QVector<Shape*>{a, c}));
}

TEST_F(LayerList, SelectionOnOneLayerSelectsItsRow)
{
    RectShape* a = AddRect(V(1));
    RectShape* b = AddRect(V(2));
    Rebuild();
    // V(2) is not the first row, so when the mixed selection below keeps it, that cannot be
    // mistaken for a fall back to the top.
    w->SetSelection({b});
    EXPECT_EQ(w->GetSelectedCutSetting(), V(2));
    w->SetSelection({a, b});
    EXPECT_EQ(w->GetSelectedCutSetting(), V(2)) << "mixed layers change nothing";
}

TEST_F(LayerList, TheVirtualArrayRowHasNoSwatch)
{
    CutSetting* virt = V(32);
    ASSERT_EQ(virt->name, "VirtArray");
    // No shape is on this layer; the use count alone makes it appear in the list.
    virt->useCount = 1;
    AddRect(V(1));
    Rebuild();
    ASSERT_EQ(Rows().size(), 2);
    // The row is searched for, as its place is not what is tested. With two rows, 1 - row is the
    // other one: 0 gives 1 and 1 gives 0. The assert stops a -1, which would ask for row 2.
    const int row = Rows().indexOf(virt);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(Tree()->topLevelItem(row)->icon(1).isNull());
    EXPECT_FALSE(Tree()->topLevelItem(1 - row)->icon(1).isNull());
    virt->useCount = 0;
}

TEST_F(LayerList, EachRowShowsItsOwnSlotsSwatch)
{
    // The rows' swatches are drawn before the whole set is asked for: each
    // must be its own slot's picture, pixel for pixel.
    AddRect(V(1));
    AddRect(V(5));
    AddRect(V(30));
    Rebuild();
    ASSERT_EQ(Rows().size(), 3);
    const QVector<QIcon>& all = w->LayerSwatches();
    const QSize size(60, 40);
    for (int row = 0; row < 3; ++row) {
        // Only these three layers are in use, so a row that is neither V(1) nor V(5) must be
        // V(30).
        const int slot = Rows()[row] == V(1) ? 1 : Rows()[row] == V(5) ? 5 : 30;
        // Both sides are drawn at the same size, otherwise the images could not be compared pixel
        // for pixel.
        const QImage shown = Tree()->topLevelItem(row)->icon(1).pixmap(size).toImage();
        ASSERT_FALSE(shown.isNull()) << slot;
        EXPECT_EQ(shown, all[slot].pixmap(size).toImage()) << slot;
        // The swatches must also differ from one another; if all slots had the same picture, the
        // comparison above would prove nothing.
        for (int other : {1, 5, 30})
            if (other != slot)
                EXPECT_NE(shown, all[other].pixmap(size).toImage()) << slot << " against " << other;
    }
}

TEST_F(LayerList, PaletteHasThirtyTwoIconsAndMarksTheCurrentLayer)
{
    ASSERT_EQ(state.paletteActions.size(), 32);
    for (QAction* a : state.paletteActions)
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    EXPECT_EQ(w->LayerSwatches().size(), 33) << "one per tool bar action, separator included";
    EXPECT_EQ(state.currentLayer, 0);
    EXPECT_TRUE(state.paletteActions[0]->isChecked());

    // Nothing selected: the click makes the layer current, one undo step.
    state.undoList->Clear();
    // With no shape selected there is nothing to assign, yet the change of current layer still has
    // to be undoable.
    ui->actionCut_7->trigger();
    EXPECT_EQ(state.currentLayer, 7);
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    // All 32 actions are checked, so a mark left on the old layer or set twice is caught.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(state.paletteActions[i]->isChecked(), i == 7) << i;
    state.undoList->Undo();
    EXPECT_TRUE(state.paletteActions[0]->isChecked());
    EXPECT_FALSE(state.paletteActions[7]->isChecked());
}

TEST_F(LayerList, PaletteToolTipsAreLayerNamesAsPlainText)
{
    // A name that looks like markup: Qt would show it in bold, so it must be escaped to appear as
    // typed.
    V(4)->name = "<b>bold</b>";
    // The name was written straight into the layer, so the refresh is called by hand.
    w->UpdateLayerPaletteTooltips();
    // The tool tip is read from the button in the tool bar, which is what the user points at, and
    // not from the action.
    QWidget* button = ui->tbCutPalette->widgetForAction(ui->actionCut_4);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->toolTip().contains("&lt;b&gt;bold&lt;/b&gt;")) << button->toolTip().toStdString();
}

} // namespace
