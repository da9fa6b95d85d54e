// Commands on whole layers: the palette's layer assignment, layer order,
// the bulk switches and the list header's menu, copy and paste of settings,
// and deleting a layer with its shapes. Each is one undo step.
#include "app/mainwindow.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>

#include <memory>
#include <vector>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "layers/cutsettingtreeitem.h"
#include "layers/layerorder.h"
#include "platform/inputmodifiers.h"
#include "undo/deletelayershapes.h"
#include "undo/undochangecutindex.h"
#include "undo/undochangecutpriority.h"
#include "undo/undochangecutpriority_bulk.h"
#include "undo/undochangecutsetting.h"
#include "undo/undochangetabs.h"
#include "undo/undolist.h"
#include "undo/undoreplacecutsetting.h"
#include "ui_mainwindow.h"

namespace {

// The flag alone does not count: a shape with manualTabs set but an empty tab list has no placed
// tabs to lose.
bool HasManualTabs(const Shape* s)
{
    return s->manualTabs && !s->tabs.isEmpty();
}

// For a group the answer comes from its leaf shapes, and one leaf with placed tabs is enough; the
// group's own tab list is not looked at.
bool AnyLeafHasManualTabs(Shape* s)
{
    if (s->GetType() != ShapeType::Group)
        return HasManualTabs(s);
    for (const Shape* leaf : static_cast<GroupShape*>(s)->GetLeafShapes())
        if (HasManualTabs(leaf))
            return true;
    return false;
}

// A null setting gives false, so a caller that goes on to use the pointer still needs its own null
// test.
bool IsToolRow(const CutSetting* s)
{
    return s && s->GetCutType() == CutType::Tool;
}

} // namespace

// ---- palette -------------------------------------------------------------------

void MainWindow::AssignSelectionToLayer(int n)
{
    // Works out what the move does to the shapes' tabs before anything is pushed, then takes one
    // of three routes: a tool layer, a layer with manual tabs, or a layer with automatic tabs.
    // paletteClickGuard turns away a call that arrives while cancel() is setting the buttons back.
    // Slots run from 0 to 31.
    AppState* app = AppState::Current();
    if (paletteClickGuard || !app->undoList || n < 0 || n > 31)
        return;
    UndoList& undo = *app->undoList;
    const LayerEntry* entry = GetLayerEntry(n);
    // The result may be null. A null target is handled by the last branch below, the same as a
    // layer with automatic tabs.
    CutSetting* target = GetCutSetting(n, false);
    QVector<Shape*> shapes;
    // Locked shapes stay on their layer. The list may end up empty, and the record is then still
    // pushed, carrying only the step from the current layer number to n.
    for (Shape* s : selectionList)
        if (!s->locked)
            shapes.append(s);
    const int current = app->currentLayer;

    // Puts the palette back after a refused click. Button n is cleared first and the current one
    // checked second, so when both are the same, say 5, it ends up checked; the other order would
    // clear it. Both indexes are tested against the list's size first.
    auto cancel = [&] {
        paletteClickGuard = true;
        if (n < app->paletteActions.size())
            app->paletteActions[n]->setChecked(false);
        if (current >= 0 && current < app->paletteActions.size())
            app->paletteActions[current]->setChecked(true);
        paletteClickGuard = false;
    };

    // Nothing is pushed until the whole selection has been checked, so a refusal at a later shape
    // leaves the earlier ones unchanged too.
    if (entry && entry->kind == 2) {
        for (Shape* s : qAsConst(shapes)) {
            // A bitmap in the selection calls off the whole assignment without a question,
            // including for the shapes beside it.
            if (s->GetType() == ShapeType::Bitmap) {
                cancel();
                return;
            }
            if (AnyLeafHasManualTabs(s)
                && !MessageBoxWarning(tr("Switch to Tool layer"),
                                      tr("You have manually placed tabs on the selected shapes and switching to a "
                                         "Tool layer will cause those tabs to be lost. Are you sure?"),
                                      true, false, this)) {
                cancel();
                return;
            }
        }
        undo.Push(std::make_unique<UndoChangeCutIndex>(current, n, shapes, true));
    } else if (target && target->manualTabs) {
        // The new layer also works with manual tabs, so the placed tabs can stay: no question and
        // no tab records.
        undo.Push(std::make_unique<UndoChangeCutIndex>(current, n, shapes, false));
    } else {
        // Each shape with tabs gets a backup record, whether they were placed by hand or not, but
        // only manual ones lead to the question. With one manually tabbed shape, one with
        // automatic tabs and one with none, there are two records and one question.
        std::vector<std::unique_ptr<UndoChangeTabs>> tabRecords;
        QVector<CutSetting*> previewed;
        for (Shape* s : qAsConst(shapes)) {
            if (s->tabs.isEmpty())
                continue;
            tabRecords.push_back(std::make_unique<UndoChangeTabs>(s, UndoChangeTabs::BackupTabState, Point2(), false));
            // A layer is listed once however many of its shapes have manual tabs, so its preview
            // is begun and ended once.
            if (HasManualTabs(s) && s->layer && !previewed.contains(s->layer))
                previewed.append(s->layer);
        }
        if (!previewed.isEmpty()) {
            for (CutSetting* layer : qAsConst(previewed))
                layer->BeginTabPreview(false);
            const bool yes = MessageBoxWarning(
                tr("Switch to Automatic Tabs"),
                tr("You already have manually placed tabs in the selected shapes and the new cut layer uses "
                   "automatic tabs. You will lose the manually placed tabs. Are you sure?"),
                true, false, this);
            // The preview ends before the answer is looked at, so neither answer can leave it
            // switched on.
            for (CutSetting* layer : qAsConst(previewed))
                layer->EndTabPreview();
            if (!yes) {
                cancel();
                return;
            }
        }
        // Without tab records the layer change is a single step and needs no group.
        if (tabRecords.empty()) {
            undo.Push(std::make_unique<UndoChangeCutIndex>(current, n, shapes, false));
        } else {
            undo.BeginGroup();
            // The layer change is built early because its name becomes the group's name, and it
            // has to be read before the move below empties the pointer. It is still pushed last,
            // after the tab backups, which must describe the shapes before they change layer.
            auto change = std::make_unique<UndoChangeCutIndex>(current, n, shapes, false);
            undo.SetGroupName(change->GetName());
            for (auto& record : tabRecords)
                undo.Push(std::move(record));
            undo.Push(std::move(change));
            undo.EndGroup();
        }
    }
    // Only reached when a record was pushed; the cancelled paths have returned by now.
    SelectCutRowOfSelection();
}

// The palette's 32 buttons, slot by slot.
void MainWindow::on_actionCut_0_triggered() { AssignSelectionToLayer(0); }
void MainWindow::on_actionCut_1_triggered() { AssignSelectionToLayer(1); }
void MainWindow::on_actionCut_2_triggered() { AssignSelectionToLayer(2); }
void MainWindow::on_actionCut_3_triggered() { AssignSelectionToLayer(3); }
void MainWindow::on_actionCut_4_triggered() { AssignSelectionToLayer(4); }
void MainWindow::on_actionCut_5_triggered() { AssignSelectionToLayer(5); }
void MainWindow::on_actionCut_6_triggered() { AssignSelectionToLayer(6); }
void MainWindow::on_actionCut_7_triggered() { AssignSelectionToLayer(7); }
void MainWindow::on_actionCut_8_triggered() { AssignSelectionToLayer(8); }
void MainWindow::on_actionCut_9_triggered() { AssignSelectionToLayer(9); }
void MainWindow::on_actionCut_10_triggered() { AssignSelectionToLayer(10); }
void MainWindow::on_actionCut_11_triggered() { AssignSelectionToLayer(11); }
void MainWindow::on_actionCut_12_triggered() { AssignSelectionToLayer(12); }
void MainWindow::on_actionCut_13_triggered() { AssignSelectionToLayer(13); }
void MainWindow::on_actionCut_14_triggered() { AssignSelectionToLayer(14); }
void MainWindow::on_actionCut_15_triggered() { AssignSelectionToLayer(15); }
void MainWindow::on_actionCut_16_triggered() { AssignSelectionToLayer(16); }
void MainWindow::on_actionCut_17_triggered() { AssignSelectionToLayer(17); }
void MainWindow::on_actionCut_18_triggered() { AssignSelectionToLayer(18); }
void MainWindow::on_actionCut_19_triggered() { AssignSelectionToLayer(19); }
void MainWindow::on_actionCut_20_triggered() { AssignSelectionToLayer(20); }
void MainWindow::on_actionCut_21_triggered() { AssignSelectionToLayer(21); }
void MainWindow::on_actionCut_22_triggered() { AssignSelectionToLayer(22); }
void MainWindow::on_actionCut_23_triggered() { AssignSelectionToLayer(23); }
void MainWindow::on_actionCut_24_triggered() { AssignSelectionToLayer(24); }
void MainWindow::on_actionCut_25_triggered() { AssignSelectionToLayer(25); }
void MainWindow::on_actionCut_26_triggered() { AssignSelectionToLayer(26); }
void MainWindow::on_actionCut_27_triggered() { AssignSelectionToLayer(27); }
void MainWindow::on_actionCut_28_triggered() { AssignSelectionToLayer(28); }
void MainWindow::on_actionCut_29_triggered() { AssignSelectionToLayer(29); }
// The two tool buttons count from 1 but use slots 30 and 31, the last two that
// AssignSelectionToLayer accepts.
void MainWindow::on_actionToolCut_1_triggered() { AssignSelectionToLayer(30); }
void MainWindow::on_actionToolCut_2_triggered() { AssignSelectionToLayer(31); }

// ---- layer order -----------------------------------------------------------------

void MainWindow::on_pbDecPriority_clicked()
{
    // The step runs from the event loop about 10 ms later, after the click has been handled, so it
    // acts on the layer selected at that moment. With the window as context, the call is dropped
    // if the window is destroyed first.
    QTimer::singleShot(10, this, &MainWindow::DecLayerPriority);
}

void MainWindow::on_pbIncPriority_clicked()
{
    QTimer::singleShot(10, this, &MainWindow::IncLayerPriority);
}

void MainWindow::DecLayerPriority()
{
    // Priorities count from 0, so a layer already at 0 adds no undo step.
    CutSetting* layer = GetSelectedCutSetting();
    UndoList* undo = AppState::Current()->undoList.get();
    if (!layer || !undo || layer->priority <= 0)
        return;
    undo->Push(std::make_unique<UndoChangeCutPriority>(layer, layer->priority - 1));
}

void MainWindow::IncLayerPriority()
{
    // The highest priority is one below the row count: with 4 rows a layer at 2 can go to 3, and
    // one at 3 stays. A negative priority is left alone.
    CutSetting* layer = GetSelectedCutSetting();
    UndoList* undo = AppState::Current()->undoList.get();
    if (!layer || !undo || layer->priority < 0 || layer->priority + 1 >= ui->tvCutSettings->topLevelItemCount())
        return;
    undo->Push(std::make_unique<UndoChangeCutPriority>(layer, layer->priority + 1));
}

void MainWindow::SortCutsLast()
{
    UndoList* undo = AppState::Current()->undoList.get();
    if (!undo)
        return;
    // A layer's place in the sorted list becomes its new priority, and only layers whose number
    // changes are recorded. If the sorted layers hold 0, 2 and 1, the first is skipped and the
    // other two get 1 and 2. The two lists run in parallel, so they must be appended to together.
    const QVector<CutSetting*> sorted = LayerOrder::SortCutsLast(LayerOrder::CollectInUse());
    QVector<CutSetting*> layers;
    QVector<int> priorities;
    for (int i = 0; i < sorted.size(); ++i) {
        if (sorted[i]->priority != i) {
            layers.append(sorted[i]);
            priorities.append(i);
        }
    }
    // When the order is already right, no empty step lands in the undo list.
    if (!layers.isEmpty())
        undo->Push(std::make_unique<UndoChangeCutPriority_Bulk>(layers, priorities));
}

void MainWindow::on_actionSort_Cuts_Last_triggered()
{
    SortCutsLast();
}

// ---- bulk switches -----------------------------------------------------------------

void MainWindow::BulkSwitchLayers(int fieldId, BulkChange change, bool skipTools, const QString& name)
{
    // Shared by the nine menu actions below: reads the field's present value on each row and
    // pushes a record only where it differs from the wanted one, all in one undo group.
    UndoList* undo = AppState::Current()->undoList.get();
    if (!undo)
        return;
    QVector<CutSetting*> rows;
    // The settings are gathered before the first push, so the pushing loop does not depend on the
    // tree's items. Rows without a setting are left out.
    for (int row = 0; row < ui->tvCutSettings->topLevelItemCount(); ++row)
        if (CutSetting* s = CutSettingTreeItem::SettingOf(ui->tvCutSettings->topLevelItem(row)))
            rows.append(s);
    undo->BeginGroup();
    undo->SetGroupName(name);
    for (CutSetting* s : qAsConst(rows)) {
        if (skipTools && IsToolRow(s))
            continue;
        bool now = false;
        // The same number goes on to the undo record, so the value read here must belong to the
        // field written there. Whatever is not 17 or 18 is read as the air switch, so a new field
        // needs its own case.
        switch (fieldId) {
        case 17: now = s->doOutput; break;
        case 18: now = s->hide; break;
        default: now = s->GetSubLayer().runBlower; break;
        }
        // Invert works row by row: on, off, on becomes off, on, off. Switching the same three on
        // pushes one record, for the middle row.
        const bool wanted = change == BulkChange::On ? true : change == BulkChange::Off ? false : !now;
        if (wanted != now)
            undo->Push(std::make_unique<UndoChangeCutSetting>(s, fieldId, wanted, 0));
    }
    // Nothing between BeginGroup and here returns early, so the group is closed even when no row
    // needed a change.
    undo->EndGroup();
}

void MainWindow::on_actionEnable_all_cut_layers_triggered()
{
    // The action's own menu text serves as the name of the undo step.
    BulkSwitchLayers(17, BulkChange::On, true, ui->actionEnable_all_cut_layers->text());
}

void MainWindow::on_actionDisable_all_cut_layers_triggered()
{
    BulkSwitchLayers(17, BulkChange::Off, true, ui->actionDisable_all_cut_layers->text());
}

void MainWindow::on_actionInvert_enabled_cut_layers_triggered()
{
    BulkSwitchLayers(17, BulkChange::Invert, true, ui->actionInvert_enabled_cut_layers->text());
}

// Visibility is stored as "hidden": showing all switches it off.
void MainWindow::on_actionShow_all_cut_layers_triggered()
{
    BulkSwitchLayers(18, BulkChange::Off, false, ui->actionShow_all_cut_layers->text());
}

void MainWindow::on_actionHide_all_cut_layers_triggered()
{
    // The stored field means hidden, so hiding switches it on. Tool rows take part here, unlike in
    // the output and air switches.
    BulkSwitchLayers(18, BulkChange::On, false, ui->actionHide_all_cut_layers->text());
}

void MainWindow::on_actionInvert_visible_cut_layers_triggered()
{
    BulkSwitchLayers(18, BulkChange::Invert, false, ui->actionInvert_visible_cut_layers->text());
}

void MainWindow::on_actionEnable_all_air_triggered()
{
    BulkSwitchLayers(19, BulkChange::On, true, ui->actionEnable_all_air->text());
}

void MainWindow::on_actionDisable_all_air_triggered()
{
    BulkSwitchLayers(19, BulkChange::Off, true, ui->actionDisable_all_air->text());
}

void MainWindow::on_actionInvert_all_air_triggered()
{
    BulkSwitchLayers(19, BulkChange::Invert, true, ui->actionInvert_all_air->text());
}

void MainWindow::cutSettingsHeader_customContextMenuRequested(const QPoint& pos)
{
    if (ui->tvCutSettings->topLevelItemCount() == 0)
        return;
    QMenu menu(this);
    // The logical index stays with a column even if the header's sections are moved. A click past
    // the last column gives -1 and, like the other columns, offers only the sort action.
    switch (ui->tvCutSettings->header()->logicalIndexAt(pos)) {
    case 4:
        menu.addActions({ui->actionEnable_all_cut_layers, ui->actionDisable_all_cut_layers,
                         ui->actionInvert_enabled_cut_layers});
        break;
    case 5:
        menu.addActions({ui->actionShow_all_cut_layers, ui->actionHide_all_cut_layers,
                         ui->actionInvert_visible_cut_layers});
        break;
    case 6:
        menu.addActions({ui->actionEnable_all_air, ui->actionDisable_all_air, ui->actionInvert_all_air});
        break;
    default:
        break;
    }
    menu.addAction(ui->actionSort_Cuts_Last);
    // exec() returns once the menu is closed, so the menu can live on the stack. The actions
    // belong to the window's form, and the menu going away does not delete them.
    menu.exec(QCursor::pos());
}

// ---- copy, paste, delete -------------------------------------------------------------

void MainWindow::on_pbCopyCut_clicked()
{
    AppState* app = AppState::Current();
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer || IsToolRow(layer))
        return;
    // A reference to the owner itself, so that an object created below stays in the application
    // state. Image layers have their own cache, and copying from a line or fill layer leaves it
    // untouched.
    Owned<CutSetting>& cache =
        layer->GetCutType() == CutType::Image ? app->defaultImageSetting : app->defaultVectorSetting;
    if (!cache)
        cache = MakeOwned<CutSetting>();
    *cache = *layer;
}

void MainWindow::on_pbPasteCut_clicked()
{
    AppState* app = AppState::Current();
    CutSetting* layer = GetSelectedCutSetting();
    // Unlike copying, pasting changes a layer, so it needs an undo list.
    if (!layer || IsToolRow(layer) || !app->undoList)
        return;
    const bool image = layer->GetCutType() == CutType::Image;
    Owned<CutSetting>& cache = image ? app->defaultImageSetting : app->defaultVectorSetting;
    // Pasting before anything was copied applies fresh settings, with the image start values for
    // an image layer. They stay in the cache and later pastes reuse them.
    if (!cache) {
        cache = MakeOwned<CutSetting>();
        if (image)
            cache->MakeImageStartValues();
    }
    app->undoList->Push(std::make_unique<UndoReplaceCutSetting>(layer, *cache, true));
}

void MainWindow::on_pbDeleteLayer_clicked()
{
    AppState* app = AppState::Current();
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer || !app->document)
        return;
    // The key is read at the time of the click; holding Shift skips the question but not the
    // deletion.
    const bool shift = InputModifiers::Query() & Qt::ShiftModifier;
    if (!shift
        && !MessageBoxWarning(tr("Delete Layer"),
                              tr("Are you sure you want to delete this layer and all its objects?\n(Hold Shift when "
                                 "clicking the delete button to bypass this)"),
                              true, false, this))
        return;
    DeleteLayerShapes(app->document.get(), layer->GetLayerEntry());
    // Sent after the shapes are gone, since some of them may have been selected. The layer pointer
    // is not used again after the deletion.
    SendLaserEvent(LaserEventId::SelectionChanged);
}
