// The right-click menu of the design canvas: built fresh from the window's
// own actions, with the entries the selection calls for.
#include "app/mainwindow.h"

#include <QCursor>
#include <QDockWidget>
#include <QMenu>
#include <QToolBar>

#include "camera/cameracontrolwidget.h"
#include "canvas/editwindow.h"
#include "canvas/uitool.h"
#include "document/shape.h"
#include "document/textshape.h"
#include "editing/selectionsummary.h"
#include "editing/shapepropertieswidget.h"
#include "libraries/artbrowser.h"
#include "libraries/cutlibrarywidget.h"
#include "machine/consolewidget.h"
#include "machine/laserfileswidget.h"
#include "machine/movelaserwidget.h"
#include "editing/variabletextwidget.h"
#include "ui_mainwindow.h"

namespace {
// Builds the canvas menu for the current selection and runs it on a right click. The handler first
// lets a busy tool finish, then has BuildCanvasContextMenu read the selection once, derive flags
// from it and add the matching entries, and finally shows the result. The entries are the window's
// own actions, not copies: the menu does not own them, and an enabled state set here remains after
// the menu is gone.
bool HasBackup(Shape* s)
{
    // The type test must come first, since the cast is valid only for a text shape.
    return s->GetType() == ShapeType::Text && static_cast<TextShape*>(s)->backupOutline;
}
} // namespace

// The caller owns the menu. It also has the window as its Qt parent, but deleting it through the
// pointer first detaches it, so it is not deleted twice.
std::unique_ptr<QMenu> MainWindow::BuildCanvasContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    QMenu* windows = menu->addMenu(tr("Windows"));
    const QList<QWidget*> shown = {artBrowserDock, ui->tbArrangement, ui->tbArrangeLong, ui->tbBoolTools,
                                   cameraDock, consoleDock, ui->dwCuts, ui->tbCutPalette, ui->tbDocking,
                                   ui->dwLaser, laserFilesDock, cutLibraryDock, ui->tbMain, ui->tbModes,
                                   ui->tbNumericEdits, moveDock, shapePropertiesDock, ui->tbText, ui->tbTools,
                                   variableTextDock};
    // A null entry fails both casts and is left out, so the list may name docks that do not exist.
    for (QWidget* w : shown) {
        if (auto* dock = qobject_cast<QDockWidget*>(w))
            windows->addAction(dock->toggleViewAction());
        else if (auto* bar = qobject_cast<QToolBar*>(w))
            windows->addAction(bar->toggleViewAction());
    }

    // A control whose slot is still pending stays disabled.
    auto Enable = [this](QAction* a, bool on) { a->setEnabled(on && !IsPending(a)); };
    const QVector<Shape*> sel = selectionList.Shapes();
    bool anyLocked = false, anyUnlocked = false, anyBitmap = false, anyBackup = false;
    int texts = 0;
    // Locked and unlocked are tracked apart: with two locked shapes and one unlocked, both flags
    // are set and the menu offers Lock as well as Unlock.
    for (Shape* s : sel) {
        (s->locked ? anyLocked : anyUnlocked) = true;
        anyBitmap = anyBitmap || s->GetType() == ShapeType::Bitmap;
        anyBackup = anyBackup || HasBackup(s);
        texts += s->GetType() == ShapeType::Text ? 1 : 0;
    }
    const int count = sel.size();

    menu->addActions({ui->actionCut, ui->actionCopy, ui->actionPaste, ui->actionDuplicate});
    menu->addSeparator();
    menu->addAction(ui->actionDelete);
    menu->addSeparator();
    menu->addActions({ui->actionSelect_All, ui->actionGroup, ui->actionUngroup});
    if (anyUnlocked)
        menu->addAction(ui->actionLock_Selected_Shapes);
    if (anyLocked)
        menu->addAction(ui->actionUnlock_Selected_Shapes);
    menu->addSeparator();
    menu->addActions({ui->actionConvert_to_Path, ui->actionConvert_to_Bitmap});
    // One text and one other shape, both with a path. If either is a text that already keeps a
    // backup outline, the entry is shown but disabled.
    if (count == 2 && texts == 1 && sel[0]->GetPath() && sel[1]->GetPath()) {
        menu->addAction(ui->actionApply_Path_to_Text);
        Enable(ui->actionApply_Path_to_Text, !HasBackup(sel[0]) && !HasBackup(sel[1]));
    }
    if (count == 1 && sel[0]->GetType() == ShapeType::BarCode)
        menu->addAction(ui->actionEdit_BarCode);
    if (count == 1 && sel[0]->GetType() == ShapeType::Text) {
        menu->addAction(ui->actionEdit_Text);
        Enable(ui->actionEdit_Text, !HasBackup(sel[0]));
    }
    if (anyBackup)
        menu->addAction(ui->actionRemove_Backup_Path);

    // The enabled state is set even when the entry is left out, so a state from an earlier
    // selection does not linger on the shared action.
    const bool crop = CanApplyCropToImage(sel);
    Enable(ui->actionApply_Crop_Path_to_Image, crop);
    Enable(ui->actionCrop_Image, crop);
    if (crop)
        menu->addActions({ui->actionApply_Crop_Path_to_Image, ui->actionCrop_Image});
    const bool involvesCrop = InvolvesImageCrop(sel);
    Enable(ui->actionRemove_Crop_from_Image, involvesCrop);
    Enable(ui->actionFlatten_Image_Crop, involvesCrop);
    if (involvesCrop)
        menu->addActions({ui->actionRemove_Crop_from_Image, ui->actionFlatten_Image_Crop});

    // Any owned shape brings the edit, duplicate, flatten and exit entries, a mixed selection adds
    // Add To Array, and a wholly owned one adds Remove From Array.
    const OwnerSplit split = SplitByOwner(sel);
    for (QAction* a : {ui->actionEdit_Array, ui->actionDuplicate_Array, ui->actionFlatten_Array})
        Enable(a, split.anyOwned);
    if (split.anyOwned)
        menu->addActions({ui->actionEdit_Array, ui->actionDuplicate_Array, ui->actionFlatten_Array});
    Enable(ui->actionAdd_To_Array, split.mixed);
    if (split.mixed)
        menu->addAction(ui->actionAdd_To_Array);
    Enable(ui->actionRemove_From_Array, split.allOwned);
    if (split.allOwned)
        menu->addAction(ui->actionRemove_From_Array);
    if (split.anyOwned)
        menu->addAction(ui->actionExit_Array);
    menu->addSeparator();

    menu->addAction(ui->actionPreview);
    // With a count of one, the bitmap flag can only mean that the single selected shape is the
    // bitmap.
    if (anyBitmap && count == 1)
        menu->addActions({ui->actionTrace_Image, ui->actionAdjust_Image, ui->actionSave_Processed_Bitmap});
    menu->addSeparator();
    menu->addAction(ui->actionShow_Properties);
    return menu;
}

void MainWindow::on_ewEdit_customContextMenuRequested(const QPoint& pos)
{
    if (toolMode != 1)
        return;
    EditWindow* canvas = ui->ewEdit;
    // A tool still in the middle of an action gets its release at the clicked point, in world
    // coordinates. This comes before the menu is built, so the menu sees the selection as the tool
    // leaves it.
    if (UITool* tool = canvas->Tool(); tool && tool->IsBusy()) {
        const QPointF world = canvas->WidgetToWorld(pos.x(), pos.y());
        tool->MouseRelease(Point2(float(world.x()), float(world.y())));
    }
    std::unique_ptr<QMenu> menu = BuildCanvasContextMenu();
    // exec runs an event loop of its own, so the flag and the position are set before it for code
    // that runs while the menu is open.
    inContextMenu = true;
    contextMenuPosition = QCursor::pos();
    // A runner, when set, takes the place of exec. It borrows the menu, which is destroyed when
    // this handler returns, and must not keep the pointer.
    if (contextMenuRunner)
        contextMenuRunner(menu.get());
    else
        menu->exec(contextMenuPosition);
    inContextMenu = false;
}
