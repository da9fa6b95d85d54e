// The main window's side of the text, scissor and barcode tools: the
// text-editing flag, the barcode dialog of a new or selected barcode and
// the tool-mode slots.
#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include "canvas/editwindow.h"
#include "document/barcodeshape.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "editing/barcodewidget.h"
#include "editing/edittextdialog.h"
#include "editing/qtextoptions.h"
#include "undo/undochangebarcodesettings.h"
#include "undo/undochangeselection.h"
#include "undo/undoedittextshape.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"

void MainWindow::on_actionScissors_triggered() { SetToolMode(18); }

void MainWindow::on_actionEditText_triggered() { SetToolMode(6); }

void MainWindow::on_actionCreate_BarCode_triggered() { SetToolMode(9); }

BarCodeWidget* MainWindow::BarCodeDialog() const { return barCodeDialog.data(); }

void MainWindow::SetTextEditingActive(bool on)
{
    ui->ewEdit->SetTextEditing(on);
}

bool MainWindow::ShowBarCodeDialog(BarCodeShape* shape)
{
    // One tool dialog at a time: a second one would take over the first's
    // close handler and strand its barcode.
    if (!shape || !modelessDialog.isNull())
        return false;
    OpenBarCodeDialog(shape, [this](int result) { CreateBarCode_CallBack(result); });
    return true;
}

void MainWindow::OpenBarCodeDialog(BarCodeShape* shape, std::function<void(int)> closed)
{
    auto* dialog = new BarCodeWidget(this);
    dialog->SetShape(shape);
    barCodeDialog = dialog;
    barCodeTarget = shape;
    ShowModelessDialogKeepingWidget(dialog, centralWidget(), std::move(closed));
}

BarCodeShape* MainWindow::TakeBarCodeDialog(BarCodeWidget*& dialog)
{
    BarCodeShape* shape = barCodeTarget;
    dialog = barCodeDialog.data();
    barCodeTarget = nullptr;
    barCodeDialog.clear();
    // The barcode may have gone with the document it stood in.
    const AppState* app = AppState::Current();
    const Document* doc = app ? app->document.get() : nullptr;
    return shape && doc && doc->ContainsShape(shape) ? shape : nullptr;
}

void MainWindow::CreateBarCode_CallBack(int result)
{
    BarCodeWidget* dialog = nullptr;
    BarCodeShape* shape = TakeBarCodeDialog(dialog);
    if (!shape)
        return;
    AppState* app = AppState::Current();
    std::unique_ptr<Shape> owned = app->document->RemoveShape(shape, true);
    if (result == 0 || !dialog || !app->undoList)
        return;
    dialog->ApplyTo(*shape);
    shape->SetVariableTextMode(shape->variableMode);
    shape->Regenerate();
    shape->MarkGeometryDirty();
    UndoList& undo = *app->undoList;
    undo.BeginGroup();
    auto import = std::make_unique<UndoImportShape>(std::move(owned), tr("Create Bar Code"), nullptr);
    const QString name = import->GetName();
    undo.Push(std::move(import));
    undo.Push(std::make_unique<UndoChangeSelection>(static_cast<Shape*>(shape)));
    undo.SetGroupName(name);
    undo.EndGroup();
}

void MainWindow::on_actionEdit_BarCode_triggered()
{
    const QVector<Shape*> shapes = selectionList.Shapes();
    if (shapes.size() != 1 || !shapes.first() || shapes.first()->GetType() != ShapeType::BarCode ||
        !modelessDialog.isNull())
        return;
    OpenBarCodeDialog(static_cast<BarCodeShape*>(shapes.first()),
                      [this](int result) { EditBarCode_CallBack(result); });
}

void MainWindow::EditBarCode_CallBack(int result)
{
    BarCodeWidget* dialog = nullptr;
    BarCodeShape* shape = TakeBarCodeDialog(dialog);
    AppState* app = AppState::Current();
    // Cancel, or OK without a change, leaves the barcode as the dialog put
    // it back and records nothing.
    if (result == 0 || !dialog || !shape || !app->undoList || !dialog->IsModified())
        return;
    app->undoList->Push(std::make_unique<UndoChangeBarCodeSettings>(
        shape, dialog->CurrentData(), dialog->CurrentMode(), dialog->CurrentOffset(), dialog->CurrentSettings()));
    SendLaserEvent(LaserEventId::ToolRefresh);
}

// ---- the edit text dialog ----------------------------------------------------------------

void MainWindow::on_actionEdit_Text_triggered() { ShowEditTextDialog(); }

void MainWindow::ShowEditTextDialog()
{
    const QVector<Shape*> shapes = selectionList.Shapes();
    if (shapes.isEmpty() || !shapes.first() || shapes.first()->GetType() != ShapeType::Text)
        return;
    if (RefuseWhileToolDialogOpen())
        return;
    auto* dialog = new EditTextDialog(this);
    dialog->SetShape(static_cast<TextShape*>(shapes.first()));
    editTextDialog = dialog;
    // The view can still be dragged and zoomed while the dialog is open;
    // every other key goes to the dialog.
    StartModelessTool(dialog, 10, {centralWidget()}, [this](int result) { Edit_Text_closed_callback(result); });
}

void MainWindow::Edit_Text_closed_callback(int result)
{
    EditTextDialog* dialog = editTextDialog.data();
    editTextDialog.clear();
    EndModelessTool();
    AppState* app = AppState::Current();
    TextShape* shape = dialog ? dialog->Shape() : nullptr;
    // The text may have gone with the document it stood in.
    if (shape && (!app->document || !app->document->ContainsShape(shape)))
        shape = nullptr;
    if (shape && dialog->Clone()) {
        if (result != 0 && app->undoList) {
            auto edited = std::make_unique<TextShape>();
            edited->CopyFrom(*shape);
            shape->CopyFrom(*dialog->Clone());
            app->undoList->Push(std::make_unique<UndoEditTextShape>(shape, edited.get()));
        } else {
            shape->CopyFrom(*dialog->Clone());
            shape->MarkChanged();
            shape->NotifyParents();
            SendLaserEvent(LaserEventId::SelectionChanged);
            SendLaserEvent(LaserEventId::Redraw);
        }
    }
    textOptionsBar->UpdateUI();
}
