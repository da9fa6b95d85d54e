// Commands on whole layers: palette assignment, order, bulk switches, copy
// and paste, delete.
#include <QAction>
#include <QPushButton>

#include "app/layerstestsupport.h"
#include "document/bitmapshape.h"
#include "undo/undochangecutindex.h"

namespace {

using LayerCommands = LayersWindowTest;

// Calls a slot by name through Qt's meta-object, so the test needs no access to it in C++. The
// name comes without parentheses or arguments.
void Invoke(MainWindow* w, const char* slot)
{
    // invokeMethod returns false when no slot of that name takes an empty argument list, so a
    // renamed slot fails here with its name. The assert returns from this helper only; the calling
    // test carries on.
    ASSERT_TRUE(QMetaObject::invokeMethod(w, slot)) << slot;
}

TEST_F(LayerCommands, UpOnTheFirstRowAndDownOnTheLastPushNothing)
{
    for (int slot : {1, 2, 3})
        AddRect(V(slot));
    Rebuild();
    // The first row cannot rise and the last cannot sink. Both calls must leave the history empty,
    // not push a step that changes nothing.
    SelectRowOf(V(1));
    Invoke(w.get(), "DecLayerPriority");
    SelectRowOf(V(3));
    Invoke(w.get(), "IncLayerPriority");
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);

    // V(3) is still the selected row, so this lifts it from third place to second: 1, 2, 3 becomes
    // 1, 3, 2. It shows that the zero above came from the edge of the list and not from a dead
    // command.
    Invoke(w.get(), "DecLayerPriority");
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(Rows(), (QList<CutSetting*>{V(1), V(3), V(2)}));
}

TEST_F(LayerCommands, ToolLayerWithABitmapSelectedChangesNothing)
{
    RectShape* rect = AddRect(V(1));
    auto bitmap = std::make_unique<BitmapShape>(5.0f, 5.0f);
    bitmap->layer = I(1);
    // The plain pointer is taken before the move, because std::move leaves the unique_ptr empty.
    BitmapShape* image = bitmap.get();
    state.document->AddShape(std::move(bitmap), true);
    w->SetSelection({rect, image});
    state.undoList->Clear();

    // One shape of the selection could take the tool layer and the other is a bitmap. The command
    // is refused as a whole: the rectangle keeps its layer too, and the check mark stays with the
    // current layer, 0.
    ui->actionToolCut_1->trigger();
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_EQ(rect->layer, V(1));
    EXPECT_EQ(state.currentLayer, 0);
    EXPECT_TRUE(ui->actionCut_0->isChecked());
    EXPECT_FALSE(ui->actionToolCut_1->isChecked());
}

TEST_F(LayerCommands, AutomaticTabsLayerAsksOnceAndUndoRestoresTabs)
{
    RectShape* a = AddRect(V(1));
    RectShape* b = AddRect(V(1));
    // The two lists differ in length, so an undo that gave both shapes the same tabs would be
    // noticed.
    const QVector<Point2> tabsA{Point2(5, 0)};
    const QVector<Point2> tabsB{Point2(-5, 0), Point2(0, 5)};
    a->SetTabs(tabsA, true);
    b->SetTabs(tabsB, true);
    V(3)->manualTabs = false;
    w->SetSelection({a, b});
    state.undoList->Clear();

    // One answer for two shapes: the question is put once for the whole selection, unlike the tool
    // layer case in the next test.
    answers = {true};
    ui->actionCut_3->trigger();
    EXPECT_EQ(asked, QStringList{"Switch to Automatic Tabs"});
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Select new cut index");
    EXPECT_EQ(a->layer, V(3));
    EXPECT_EQ(b->layer, V(3));
    // The tabs are wiped by hand after the command. The undo below can then pass only if its
    // record holds the tabs itself, not if the shapes merely kept them.
    a->SetTabs({}, false);
    b->SetTabs({}, false);

    state.undoList->Undo();
    EXPECT_EQ(a->layer, V(1));
    EXPECT_EQ(a->tabs, tabsA);
    EXPECT_EQ(b->tabs, tabsB);
    EXPECT_TRUE(a->manualTabs && b->manualTabs);
}

TEST_F(LayerCommands, ToolLayerAsksPerShapeAndNoLeavesAll)
{
    QVector<Shape*> shapes;
    for (int i = 0; i < 3; ++i) {
        RectShape* r = AddRect(V(1));
        r->SetTabs({Point2(5, 0)}, true);
        shapes << r;
    }
    w->SetSelection(shapes);
    state.undoList->Clear();
    // Yes for the first shape, no for the second. The no ends the questions, so the third shape is
    // never asked about and two titles are recorded.
    answers = {true, false};
    ui->actionToolCut_2->trigger();
    EXPECT_EQ(asked, (QStringList{"Switch to Tool layer", "Switch to Tool layer"}));
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    // The first shape was answered with yes and still stays on V(1): nothing may move until every
    // answer is in.
    for (Shape* s : shapes)
        EXPECT_EQ(s->layer, V(1));
    EXPECT_TRUE(ui->actionCut_0->isChecked());
    EXPECT_FALSE(ui->actionToolCut_2->isChecked());
}

TEST_F(LayerCommands, SortCutsLastPutsFillsFirstAndIsStable)
{
    AddRect(V(1));
    AddRect(V(2));
    AddRect(V(30));
    SubLayer& line = V(1)->GetSubLayer();
    line.numPasses = 5;
    line.maxPower = 80;
    line.speed = 10;
    SubLayer& fill = V(2)->GetSubLayer();
    fill.type = CutType::Fill;
    fill.maxPower = 20;
    fill.speed = 300;
    // The fill starts last, at priority 2, so the sort has to carry it past both other layers.
    // V(1) and V(30) must keep their order behind it, which is the stable part.
    V(1)->priority = 0;
    V(30)->priority = 1;
    V(2)->priority = 2;
    Rebuild();
    ASSERT_EQ(Rows(), (QList<CutSetting*>{V(1), V(30), V(2)}));

    ui->actionSort_Cuts_Last->trigger();
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(Rows(), (QList<CutSetting*>{V(2), V(1), V(30)}));
    ui->actionSort_Cuts_Last->trigger();
    EXPECT_EQ(state.undoList->GetUndoCount(), 1) << "already sorted: nothing pushed";
}

TEST_F(LayerCommands, BulkSwitchesAreOneStepEach)
{
    AddRect(V(1));
    AddRect(V(2));
    AddRect(V(30));
    Rebuild();
    struct Case {
        QAction* action;
        int changed; // layers that change, of C01 (on), C02 (off) and T1
        std::function<bool(const CutSetting&)> read;
    };
    auto output = [](const CutSetting& s) { return s.doOutput; };
    auto hidden = [](const CutSetting& s) { return s.hide; };
    auto air = [](const CutSetting& s) { return s.GetSubLayer().runBlower; };
    // Tool layers take part in show and hide only. With C01 on and C02 and T1 off, enabling output
    // changes C02 alone (1) and inverting changes C01 and C02 (2). Hiding changes C01 and T1 (2),
    // and inverting visibility changes all three. Air counts like output.
    const Case cases[] = {
        {ui->actionEnable_all_cut_layers, 1, output},     {ui->actionDisable_all_cut_layers, 1, output},
        {ui->actionInvert_enabled_cut_layers, 2, output}, {ui->actionShow_all_cut_layers, 1, hidden},
        {ui->actionHide_all_cut_layers, 2, hidden},       {ui->actionInvert_visible_cut_layers, 3, hidden},
        {ui->actionEnable_all_air, 1, air},               {ui->actionDisable_all_air, 1, air},
        {ui->actionInvert_all_air, 2, air},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action->text().toStdString());
        // The cases share the same three layers, so each starts from a full reset; a case that
        // fails to undo cannot spoil the next one's count.
        V(1)->doOutput = true;
        V(2)->doOutput = false;
        V(30)->doOutput = false;
        V(1)->hide = false;
        V(2)->hide = true;
        V(30)->hide = false;
        V(1)->GetSubLayer().runBlower = true;
        V(2)->GetSubLayer().runBlower = false;
        V(30)->GetSubLayer().runBlower = false;
        const QList<bool> before{c.read(*V(1)), c.read(*V(2)), c.read(*V(30))};
        state.undoList->Clear();
        c.action->trigger();
        const QList<bool> after{c.read(*V(1)), c.read(*V(2)), c.read(*V(30))};
        int changed = 0;
        for (int i = 0; i < 3; ++i)
            changed += before[i] != after[i];
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(state.undoList->GetUndoCount(), 1);
        // The step's name is compared with the action's text only where several layers change; the
        // cases with one change check just the count.
        if (c.changed > 1) {
            EXPECT_EQ(state.undoList->GetUndoName(), c.action->text());
        }
        state.undoList->Undo();
        // All three values are compared, so the undo may not touch a layer that the command had
        // left alone.
        EXPECT_EQ((QList<bool>{c.read(*V(1)), c.read(*V(2)), c.read(*V(30))}), before);
    }
}

TEST_F(LayerCommands, PasteOnAnImageLayerTakesTheImageCache)
{
    AddRect(V(1));
    AddRect(I(2));
    V(1)->GetSubLayer().speed = 12;
    Rebuild();
    SelectRowOf(V(1));
    // The copy acts on the selected row, so V(1) must be selected first. The later pastes both
    // draw on this single copy.
    ui->pbCopyCut->click();
    SelectRowOf(I(2));
    ui->pbPasteCut->click();
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    // The target stays an image layer with its own name; neither the cut type nor the name comes
    // over from V(1).
    EXPECT_EQ(I(2)->GetCutType(), CutType::Image);
    EXPECT_EQ(I(2)->name, "C02");
    EXPECT_EQ(I(2)->ditherMode, ImageMode::Stucki);
    EXPECT_FLOAT_EQ(I(2)->dpi, 254.0f);
    EXPECT_FLOAT_EQ(I(2)->GetSubLayer().maxPower, 20.0f);

    // The vector cache went to the vector layers only.
    AddRect(V(5));
    Rebuild();
    SelectRowOf(V(5));
    ui->pbPasteCut->click();
    EXPECT_FLOAT_EQ(V(5)->GetSubLayer().speed, 12.0f);
    EXPECT_EQ(V(5)->name, "C05");
}

TEST_F(LayerCommands, DeleteLayerAsksUnlessShiftAndUndoBringsShapesBack)
{
    AddRect(V(1));
    AddRect(V(1));
    AddRect(V(2));
    Rebuild();
    SelectRowOf(V(1));

    // Shift is set explicitly in both halves, so the result does not hang on the state of the real
    // keyboard.
    HoldShift(false);
    answers = {false};
    ui->pbDeleteLayer->click();
    EXPECT_EQ(asked, QStringList{"Delete Layer"});
    EXPECT_EQ(state.document->CountShapes(), 3);

    // Emptied so that the next check sees only questions raised by the second click.
    asked.clear();
    HoldShift(true);
    ui->pbDeleteLayer->click();
    EXPECT_TRUE(asked.isEmpty());
    // Both shapes of V(1) go with their layer: 3 - 2 = 1. A single undo must bring back the two
    // shapes and the row.
    EXPECT_EQ(state.document->CountShapes(), 1);
    EXPECT_EQ(Rows(), QList<CutSetting*>{V(2)});
    state.undoList->Undo();
    EXPECT_EQ(state.document->CountShapes(), 3);
    EXPECT_EQ(Rows().size(), 2);
}

} // namespace
