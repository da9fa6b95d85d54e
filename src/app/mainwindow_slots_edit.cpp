// Editing commands of the window: undo and redo, the clipboard, duplicates,
// array membership, the edit origin and the docking options.
#include "app/mainwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>

#include <cmath>

#include "canvas/editwindow.h"
#include "canvas/uitool.h"
#include "document/arrayshape.h"
#include "document/document.h"
#include "document/shape.h"
#include "editing/arrayselection.h"
#include "editing/shapelistclipboard.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/qnumentry.h"
#include "services/preferences.h"
#include "undo/undochangeselection.h"
#include "undo/undoduplicatearray.h"
#include "undo/undoduplicateshapes.h"
#include "undo/undoeditarray.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace {
// Finds the line edit inside the box, so that Cut, Copy and Paste can act on its text. A null box
// gives null, so callers can hand over the result of FocusedNumericBox() unchecked and go on to
// the shapes when no number box has the focus.
QLineEdit* LineEditOf(QAbstractSpinBox* box)
{
    return box ? box->findChild<QLineEdit*>() : nullptr;
}

// A tool refuses while it is busy, or when it does not allow edit commands at all. Without a
// canvas or a tool nothing refuses, and Undo and Redo then depend on the undo list alone.
bool ToolRefusesEdits(EditWindow* canvas)
{
    UITool* tool = canvas ? canvas->Tool() : nullptr;
    return tool && (tool->IsBusy() || !tool->AllowsEditCommands());
}
} // namespace

// Decides for Cut, Copy and Paste whether the command means the text of a number box or the
// shapes: null means the shapes. With no focus widget both casts give null, so that case needs no
// test of its own.
QAbstractSpinBox* MainWindow::FocusedNumericBox() const
{
    QWidget* w = QApplication::focusWidget();
    // The line edit inside a box hands its focus to the box; either may be
    // reported.
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
        w = w->parentWidget();
    auto* box = qobject_cast<QAbstractSpinBox*>(w);
    if (!box)
        return nullptr;
    // The class name is compared exactly, so another kind of spin box is not accepted even if it
    // derives from one of these three.
    const QByteArray cls = box->metaObject()->className();
    if (cls == "QNumEntry" || cls == "QDoubleSpinBox" || cls == "QSpinBox")
        return box;
    return nullptr;
}

void MainWindow::on_actionUndo_triggered()
{
    UndoList* undo = AppState::Current()->undoList.get();
    if (ToolRefusesEdits(ui->ewEdit) || !undo || !undo->CanUndo())
        return;
    undo->Undo();
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

void MainWindow::on_actionRedo_triggered()
{
    UndoList* undo = AppState::Current()->undoList.get();
    if (ToolRefusesEdits(ui->ewEdit) || !undo || !undo->CanRedo())
        return;
    undo->Redo();
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

void MainWindow::on_actionCut_triggered()
{
    // While a number box has the focus the shapes must stay untouched, so the command ends here
    // even when no text is marked in the box.
    if (QLineEdit* edit = LineEditOf(FocusedNumericBox())) {
        edit->cut();
        return;
    }
    // What could not be copied is not deleted.
    if (CopySelection())
        DeleteSelection(true);
}

void MainWindow::on_actionCopy_triggered()
{
    if (QLineEdit* edit = LineEditOf(FocusedNumericBox())) {
        edit->copy();
        return;
    }
    CopySelection();
}

void MainWindow::on_actionPaste_triggered()
{
    if (QLineEdit* edit = LineEditOf(FocusedNumericBox())) {
        edit->paste();
        return;
    }
    Paste(true, inContextMenu);
}

void MainWindow::on_actionPaste_in_place_triggered() { Paste(false, false); }

void MainWindow::on_actionDelete_triggered() { DeleteSelection(false); }

void MainWindow::on_actionDuplicate_triggered()
{
    AppState* app = AppState::Current();
    if (selectionList.IsEmpty() || !app->undoList)
        return;
    app->undoList->Push(std::make_unique<UndoDuplicateShapes>(selectionList.Shapes()));
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

void MainWindow::on_actionAdd_To_Array_triggered()
{
    ArraySelection found;
    AppState* app = AppState::Current();
    // The array and the shapes to add are read only after the analysis has succeeded. A selection
    // with nothing to add pushes no record, so no empty undo step arises.
    if (!AnalyseArraySelection(selectionList.Shapes(), found) || found.toAdd.isEmpty() || !app->undoList)
        return;
    app->undoList->Push(std::make_unique<UndoEditArray>(found.array, found.toAdd, false));
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

void MainWindow::on_actionRemove_From_Array_triggered()
{
    ArraySelection found;
    AppState* app = AppState::Current();
    if (!AnalyseArraySelection(selectionList.Shapes(), found) || found.toRemove.isEmpty() || !app->undoList)
        return;
    // Same record type as for adding; the last argument, true here and false there, tells removal
    // from addition.
    app->undoList->Push(std::make_unique<UndoEditArray>(found.array, found.toRemove, true));
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

void MainWindow::on_actionDuplicate_Array_triggered()
{
    ArraySelection found;
    AppState* app = AppState::Current();
    // The shapes to remove are only tested here, not passed on: the record is given the array
    // itself.
    if (!AnalyseArraySelection(selectionList.Shapes(), found) || found.toRemove.isEmpty() || !app->undoList)
        return;
    app->undoList->Push(std::make_unique<UndoDuplicateArray>(found.array));
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

void MainWindow::on_actionExit_Array_triggered()
{
    ArraySelection found;
    AppState* app = AppState::Current();
    // The order of the tests matters: found.array may be followed only once the analysis has
    // succeeded. Exit then works as a removal of all the array's sources in one undo step.
    if (!AnalyseArraySelection(selectionList.Shapes(), found) || !app->undoList || found.array->sources.isEmpty())
        return;
    app->undoList->Push(std::make_unique<UndoEditArray>(found.array, found.array->sources, true));
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

void MainWindow::on_EditOriginChanged(ALIGN_H hAlign, ALIGN_V vAlign)
{
    if (selectionList.IsEmpty())
        return;
    // Plain int copies, because the preferences may swap the sides before the anchor is looked up.
    // Without preferences the alignment holds as it was given.
    int h = int(hAlign), v = int(vAlign);
    if (const Preferences* prefs = CurrentPreferences())
        prefs->MirrorAlignment(h, v);
    const Point2 anchor = selectionList.GetBounds().GetAnchorPoint(h, v);
    // Turns design lengths into the units on display: with a factor of 0.5, an anchor at x = 40 is
    // shown as 20.
    const float f = CurrentDisplayUnits().distanceFactor;
    // The flag picks the axis: false sets x, true sets y.
    positionControl->SetAxisValue(anchor.x * f, false);
    positionControl->SetAxisValue(anchor.y * f, true);
}

// Codes are 0 right, 1 left, 2 up and 3 down, as the docking commands pass them. A mirrored axis
// swaps its two codes: with mirrorX, left gives 1 - 1 = 0, and with mirrorY, up gives 5 - 2 = 3.
// Codes of the other axis, and unknown ones, come back unchanged.
int MainWindow::DockDirection(int code, bool mirrorX, bool mirrorY)
{
    if (mirrorX && (code == 0 || code == 1))
        return 1 - code;
    if (mirrorY && (code == 2 || code == 3))
        return 5 - code;
    return code;
}

void MainWindow::DockMoveAsGroup_Clicked(bool checked)
{
    if (Preferences* prefs = CurrentPreferences())
        prefs->DockMoveAsGroup = checked;
}

void MainWindow::DockLockInner_Clicked(bool checked)
{
    if (Preferences* prefs = CurrentPreferences())
        prefs->DockLockInner = checked;
}

void MainWindow::DockPadding_Clicked(const QString&)
{
    Preferences* prefs = CurrentPreferences();
    // A value that the window itself puts into the box is not a user's choice and must not be
    // written back to the preferences.
    if (updatingControls || !prefs)
        return;
    const float mm = dockPaddingBox->GetValueInUnits(0);
    // Differences below 0.001 count as rounding from the unit conversion: with 2.0 stored, 2.0004
    // is ignored and 2.002 is taken over.
    if (std::fabs(mm - prefs->DockPadding) >= 0.001f)
        prefs->DockPadding = mm;
}
