// The shape tool dialogs of the main window that make new shapes from the
// selection: offset outlines, circular arrays, copies along a path, and the
// slot resizer.
#include "app/mainwindow.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QSet>

#include "canvas/editwindow.h"
#include "canvas/slotresizertool.h"
#include "document/arrayshape.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "editing/copyalongpathdialog.h"
#include "editing/offsetdialog.h"
#include "editing/optimizeshapesdialog.h"
#include "editing/radialarraydialog.h"
#include "editing/selectionsummary.h"
#include "editing/slotresizerdialog.h"
#include "foundation/appstate.h"
#include "foundation/widgets/numericentrydialog.h"
#include "geometry/offsetengine.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undogroupshapes.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"

// ---- offset -------------------------------------------------------------------------

void MainWindow::on_actionOffset_triggered()
{
    // Ctrl skips the dialog and offsets at once with the stored preferences, the same values the
    // dialog would leave behind on acceptance.
    if (InputModifiers::Query() & Qt::ControlModifier) {
        FinalizeOffset();
        return;
    }
    // One modeless tool runs at a time. The pointer is kept in offsetDialog because the close
    // handler receives only the result code.
    if (modelessDialog)
        return;
    auto* dialog = new OffsetDialog(this);
    offsetDialog = dialog;
    StartModelessTool(dialog, 10, {centralWidget()}, [this](int result) { actionOffset_closed(result); });
}

// Runs when the modeless dialog ends. The member is cleared before anything else, and the local
// pointer carries the dialog through the rest, so EndModelessTool must not destroy it on the spot.
void MainWindow::actionOffset_closed(int result)
{
    OffsetDialog* dialog = offsetDialog;
    offsetDialog = nullptr;
    EndModelessTool();
    if (dialog) {
        if (result == QDialog::Accepted) {
            // FinalizeOffset takes its values from the preferences and never sees the dialog, so
            // the settings have to be stored first.
            dialog->StoreSettings();
            FinalizeOffset();
        } else {
            dialog->ClearPreview();
        }
    }
    ui->ewEdit->update();
}

// Offsets the selection with the stored preferences and records the outcome as one undo group.
// Both the accepted dialog and the Ctrl shortcut end here. Without preferences, document, undo
// list or selection it does nothing, and an offset that yields no shape leaves no undo entry.
void MainWindow::FinalizeOffset()
{
    AppState* app = AppState::Current();
    const Preferences* prefs = app->preferences.get();
    if (!prefs || !app->document || !app->undoList || selectionList.IsEmpty())
        return;
    OffsetEngine outer;
    OffsetEngine second;
    // Direction 2 needs two engines, as each one computes a single signed distance. With a
    // distance of 5, direction 0 runs only outer at 5, direction 1 runs only outer at -5, and
    // direction 2 runs outer at -5 and second at 5.
    const bool both = prefs->OffsetDirection == 2;
    const float d = prefs->OffsetDistance;
    outer.cornerStyle = second.cornerStyle = prefs->OffsetCorners;
    outer.distance = prefs->OffsetDirection == 0 ? d : -d;
    second.distance = d;
    QSet<ArrayShape*> owners;
    // The list is copied now because the selection may be changed by the undo steps below, while
    // the delete step still needs the shapes that were offset.
    const QVector<Shape*> originals = selectionList.Shapes();
    for (Shape* s : originals) {
        // Shapes outside an array insert a null owner. That null counts as an owner too, so a mix
        // of free and array shapes gives a set of two and no common parent.
        owners.insert(s->arrayOwner);
        outer.inputs.append(s);
        if (both)
            second.inputs.append(s);
    }
    outer.outerOnly = second.outerOnly = prefs->OffsetOuterOnly;
    const int fit = prefs->OffsetOptimizeOutput ? 1 : 0;
    outer.Compute(false, fit);
    if (both)
        second.Compute(false, fit);

    std::vector<std::unique_ptr<Shape>> made;
    QVector<Shape*> results;
    // If second was never computed, its result is empty and is passed over. The raw pointer is
    // noted before the move; moving a unique_ptr leaves the shape at its address, so results stays
    // usable for the selection step.
    for (OffsetEngine* engine : {&outer, &second}) {
        if (engine->result) {
            results.append(engine->result.get());
            made.push_back(std::move(engine->result));
        }
    }
    if (made.empty())
        return;
    // Results of shapes that all repeat in one array repeat there too.
    ArrayShape* parent = owners.size() == 1 ? *owners.begin() : nullptr;
    UndoList* undo = app->undoList.get();
    // Import, deletion and selection share one group, so a single undo takes back the whole
    // offset. The import goes first, since the selection step refers to the shapes it brings in.
    undo->BeginGroup();
    undo->SetGroupName(tr("Offset shapes", "undo name for 'Offset Shapes'"));
    undo->Push(std::make_unique<UndoImportShape>(std::move(made), tr("Offset", "undo name for 'Offset' single shape"),
                                                 parent));
    if (prefs->OffsetDeleteOriginals)
        undo->Push(std::make_unique<UndoDeleteShapes>(originals, false));
    if (prefs->OffsetSelectOutput)
        undo->Push(std::make_unique<UndoChangeSelection>(results));
    undo->EndGroup();
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

// ---- circular array -----------------------------------------------------------------

void MainWindow::on_actionCircularArray_triggered()
{
    // Shapes of one virtual array open that array for editing.
    const OwnerSplit split = SplitByOwner(selectionList.Shapes());
    // This comes before the modeless check, so editing an existing array does not depend on the
    // conditions for creating a new one.
    if (split.anyOwned && split.owner) {
        EditSelectedGridArray();
        return;
    }
    if (modelessDialog || selectionList.IsEmpty())
        return;
    auto* dialog = new RadialArrayDialog(this);
    radialArrayDialog = dialog;
    StartModelessTool(dialog, 10, {centralWidget(), ui->dwLaser},
                      [this](int result) { actionCircularArray_closed(result); });
}

// Turns the preview copies into document shapes when the dialog is accepted. On any other result,
// or without an undo list, the preview is removed and the document gets no new shapes.
void MainWindow::actionCircularArray_closed(int result)
{
    EndModelessTool();
    RadialArrayDialog* dialog = radialArrayDialog;
    radialArrayDialog = nullptr;
    AppState* app = AppState::Current();
    if (!dialog || result != QDialog::Accepted || !app->undoList) {
        if (dialog)
            dialog->RemovePreview();
        ui->ewEdit->update();
        return;
    }
    const Preferences* prefs = app->preferences.get();
    // Taking the copies hands their ownership to this method, and from here to the import step.
    // The generator's sources are plain pointers to the shapes that were arrayed.
    std::vector<std::unique_ptr<Shape>> copies = dialog->TakePreviewCopies();
    QVector<Shape*> list = dialog->Generator().sources;
    // The shape that served as the centre is neither copied nor grouped.
    if (prefs && prefs->RadialArray_UseLastAsCenter && list.size() > 1)
        list.removeLast();
    // The pointers must be gathered before copies is moved into the import step, after which the
    // vector no longer holds them.
    for (const auto& copy : copies)
        list.append(copy.get());
    const QString name = tr("Create Circular Array", "undo name for 'Create circular array'");
    UndoList* undo = app->undoList.get();
    undo->BeginGroup();
    undo->SetGroupName(name);
    undo->Push(std::make_unique<UndoImportShape>(std::move(copies), name, nullptr));
    const bool group = prefs && prefs->RadialArray_GroupResults;
    const bool select = prefs && prefs->RadialArray_SelectResults;
    // Grouping also needs the selection step, so it is pushed for either option, and before the
    // group step. Both act on sources and copies together.
    if (group || select)
        undo->Push(std::make_unique<UndoChangeSelection>(list));
    if (group)
        undo->Push(std::make_unique<UndoGroupShapes>(list));
    undo->EndGroup();
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

// ---- copy along path ----------------------------------------------------------------

void MainWindow::on_actionCopy_Along_Path_triggered()
{
    AppState* app = AppState::Current();
    // The first entry of the selection list is the object to copy and the last is the path to
    // follow; entries between them are not used. Fewer than two shapes, or a last one without a
    // path, ends the command.
    if (selectionList.Count() < 2 || !app->undoList)
        return;
    Shape* object = selectionList.At(0);
    PathShape* path = selectionList.At(selectionList.Count() - 1)->GetPath();
    if (!path)
        return;
    // Stopped only after the early returns, so that every way out from here reaches the matching
    // start at the end.
    StopAutoSaveTimer();
    CopyAlongPathDialog dialog(this);
    connect(&dialog, &CopyAlongPathDialog::statusMessage, this, &MainWindow::ShowStatusText);
    dialog.Setup(object, path);
    if (RunModalDialog(&dialog) == QDialog::Accepted) {
        std::vector<std::unique_ptr<Shape>> copies = dialog.TakeCopies();
        // An accepted dialog may still give no copies; then no empty undo step is recorded.
        if (!copies.empty()) {
            app->undoList->Push(std::make_unique<UndoImportShape>(
                std::move(copies), tr("Copy along path", "undo name for 'Copy along path'"), nullptr));
            UpdateUndoRedoTexts();
        }
    }
    StartAutoSaveTimer();
    ui->ewEdit->update();
}

// ---- optimize shapes and the number entry --------------------------------------------

void MainWindow::on_actionOptimize_selected_shapes_triggered()
{
    // The nodes stay visible on the canvas while the dialog runs.
    StopAutoSaveTimer();
    // The tool in use is remembered and put back once the dialog is gone. The inner block destroys
    // the dialog before the canvas changes tools again.
    const int canvasTool = ui->ewEdit->ToolId();
    ui->ewEdit->SetTool(12);
    {
        OptimizeShapesDialog dialog(this);
        RunModalDialog(&dialog);
    }
    ui->ewEdit->SetTool(canvasTool);
    StartAutoSaveTimer();
    UpdateUndoRedoTexts();
}

void MainWindow::on_actionTest_QNumEntry_triggered()
{
    // A check of the number entry on its own, as its callers configure it.
    NumericEntryDialog dialog(nullptr);
    // The result is ignored: the entered number goes nowhere.
    RunModalDialog(&dialog);
}

// ---- slot resizer -------------------------------------------------------------------

void MainWindow::on_actionResize_Slots_triggered()
{
    if (modelessDialog)
        return;
    auto* dialog = new SlotResizerDialog(this);
    slotResizerDialog = dialog;
    // The selection is handed over before the tool starts, so the engine has its shapes when the
    // canvas tool is connected to it below.
    dialog->SetSelection(selectionList.Shapes());
    StartModelessTool(dialog, 21, {centralWidget()}, [this](int result) { actionResize_Slots_closed(result); });
    // Looked up only after StartModelessTool, when the canvas should have switched tools. If
    // another tool is active the cast gives null and no engine is attached.
    if (auto* tool = dynamic_cast<SlotResizerTool*>(ui->ewEdit->Tool()))
        tool->SetResizer(dialog->Engine());
    // The overlay shows the engine's matches: every change of the dialog
    // searches again, and the canvas draws what it found.
    for (QDoubleSpinBox* box : dialog->findChildren<QDoubleSpinBox*>())
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), ui->ewEdit, qOverload<>(&QWidget::update));
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        connect(button, &QAbstractButton::clicked, ui->ewEdit, qOverload<>(&QWidget::update));
    ui->ewEdit->update();
}

void MainWindow::actionResize_Slots_closed(int result)
{
    SlotResizerDialog* dialog = slotResizerDialog;
    slotResizerDialog = nullptr;
    // The tool lets go of the dialog's engine first, while it can still be found as the canvas
    // tool and before the dialog is wound up.
    if (auto* tool = dynamic_cast<SlotResizerTool*>(ui->ewEdit->Tool()))
        tool->SetResizer(nullptr);
    EndModelessTool();
    // Only acceptance commits; any other result just closes the tool. The undo texts are refreshed
    // in both cases.
    if (dialog && result == QDialog::Accepted)
        dialog->Commit();
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}
