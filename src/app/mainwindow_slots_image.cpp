// Image and warp commands of the window: read a bitmap's picture again from
// its file, give it the picture of another file, crop it to a shape for
// good, or warp the selection for a tapered object; each one undoable step.
#include "app/mainwindow.h"

#include <QDir>

#include "canvas/editwindow.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "undo/undoapplycroptoimage.h"
#include "undo/undochangeselection.h"
#include "undo/undoflattenimagecrop.h"
#include "undo/undogroup.h"
#include "undo/undolist.h"
#include "undo/undoreplacebitmap.h"
#include "ui_mainwindow.h"

BitmapShape* MainWindow::FirstSelectedBitmap() const
{
    if (selectionList.IsEmpty())
        return nullptr;
    Shape* first = selectionList.At(0);
    return first && first->GetType() == ShapeType::Bitmap ? static_cast<BitmapShape*>(first) : nullptr;
}

bool MainWindow::ReloadBitmap(BitmapShape* bitmap, const QString& path, bool replace, bool fit)
{
    UndoList* undo = AppState::Current()->undoList.get();
    if (!bitmap || !undo)
        return false;
    QString reason;
    if (!UndoReplaceBitmap::ReplaceFromFile(bitmap, path, replace, fit, *undo, reason)) {
        // The bitmap keeps the picture it had; the user learns which file
        // failed and why.
        MessageBoxCritical(tr("Image not loaded"),
                           tr("The image file '%1' could not be loaded: %2").arg(QDir::toNativeSeparators(path), reason),
                           false, false, this);
        return false;
    }
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
    return true;
}

void MainWindow::on_actionRefresh_Image_triggered()
{
    if (BitmapShape* bitmap = FirstSelectedBitmap())
        ReloadBitmap(bitmap, bitmap->fileName, false, false);
}

void MainWindow::on_actionReplace_Image_triggered()
{
    BitmapShape* bitmap = FirstSelectedBitmap();
    if (!bitmap)
        return;
    const QString path = ChooseImageFile();
    if (!path.isEmpty())
        ReloadBitmap(bitmap, path, true, false);
}

void MainWindow::on_actionReplace_Image_To_Fit_triggered()
{
    BitmapShape* bitmap = FirstSelectedBitmap();
    if (!bitmap)
        return;
    const QString path = ChooseImageFile();
    if (!path.isEmpty())
        ReloadBitmap(bitmap, path, true, true);
}

void MainWindow::on_actionCrop_Image_triggered()
{
    UndoList* undo = AppState::Current()->undoList.get();
    if (selectionList.Count() < 2 || !undo)
        return;
    // Of the first and the last selected shape, the bitmap is the last when
    // it is one, else the first; the other is the mask.
    Shape* first = selectionList.At(0);
    Shape* last = selectionList.At(selectionList.Count() - 1);
    if (!first || !last)
        return;
    Shape* bitmapShape = last->GetType() == ShapeType::Bitmap ? last : first;
    Shape* mask = bitmapShape == last ? first : last;
    if (bitmapShape->GetType() != ShapeType::Bitmap || mask->GetType() == ShapeType::Bitmap ||
        mask->GetType() == ShapeType::BarCode)
        return;
    auto* bitmap = static_cast<BitmapShape*>(bitmapShape);

    undo->BeginGroup();
    undo->SetGroupName(tr("Crop Image"));
    // The mask leaves the design with the flattening: only the bitmap stays
    // selected.
    undo->Push(std::make_unique<UndoChangeSelection>(bitmapShape));
    undo->Push(std::make_unique<UndoApplyCropToImage>(bitmap, mask));
    auto flatten = std::make_unique<UndoFlattenImageCrop>(bitmap);
    const bool flattened = flatten->IsApplied();
    undo->Push(std::move(flatten));
    undo->EndGroup();
    if (!flattened) {
        // A mask that covers nothing of the picture would leave an empty
        // image: the crop is taken back and the picture stays whole.
        undo->Undo();
        MessageBoxWarning(tr("Crop Image"), tr("The shape does not cover any part of the image."), false, false,
                          this);
    }
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}

void MainWindow::on_actionTaper_Warp_triggered()
{
    UndoList* undo = AppState::Current()->undoList.get();
    if (!undo)
        return;
    if (selectionList.IsEmpty()) {
        ShowStatusText(tr("Select the shapes to warp first"));
        return;
    }
    Document* doc = AppState::Current()->document.get();
    const bool wasModified = doc && doc->modified;
    TaperWarpDialog dialog(this, &taperWarpValues);
    dialog.SetShapes(selectionList.Shapes());
    const int result = RunModalDialog(&dialog);
    std::unique_ptr<UndoGroup> warp = dialog.TakePendingGroup();
    if (result == QDialog::Accepted && warp) {
        undo->Push(std::move(warp));
    } else {
        // The preview goes: the given shapes and the selection come back,
        // and a project that had no unsaved change has none again.
        if (warp)
            warp->Undo();
        if (doc && !wasModified) {
            doc->modified = false;
            UpdateWindowTitle(false);
        }
    }
    UpdateUndoRedoTexts();
    ui->ewEdit->update();
}
