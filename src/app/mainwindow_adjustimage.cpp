// Adjust Image: the dialog edits the first selected bitmap and its layer
// live and puts everything back when it closes; an accepted dialog's values
// are applied here as one undo step.
#include "app/mainwindow.h"

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/shapepropertyvalue.h"
#include "editing/adjustimagedialog.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "ui_mainwindow.h"
#include "undo/undochangeshapeproperties.h"
#include "undo/undolist.h"
#include "undo/undoreplacecutsetting.h"

// Runs the Adjust Image dialog on the first selected shape, which must be a bitmap with a layer,
// and turns an accepted result into undo records. By the time the values are compared the dialog
// has put the originals back, so a difference means a change to record. The layer goes first as
// one replacement, then the bitmap's properties one by one, all inside one undo group. Autosave is
// paused from before the dialog opens until everything is applied.
void MainWindow::on_actionAdjust_Image_triggered()
{
    AppState* app = AppState::Current();
    if (!app->undoList || selectionList.IsEmpty())
        return;
    Shape* first = selectionList.Shapes().first();
    if (!first || first->GetType() != ShapeType::Bitmap || !first->layer)
        return;
    auto* bitmap = static_cast<BitmapShape*>(first);
    CutSetting* layer = bitmap->layer;
    if (layer->passThrough) {
        MessageBoxInformation(tr("Pass-through enabled"),
                              tr("The settings layer for this image has Pass-Through mode enabled\nPlease disable "
                                 "Pass-Through on the layer before adjusting the image."),
                              false, false, this);
        return;
    }
    // The dialog's trial values sit in the real document while it is open, and an autosave then
    // would store them. The returns above come before this stop, so they leave the timer running.
    StopAutoSaveTimer();
    AdjustImageDialog dialog(this);
    dialog.protocol = app->protocol.get();
    dialog.InitControls(bitmap);
    if (RunModalDialog(&dialog) == QDialog::Accepted) {
        UndoList& undo = *app->undoList;
        undo.BeginGroup();
        undo.SetGroupName(tr("Adjust Image"));
        // The layer's image settings change together, with the library link
        // the dialog ended with, or not at all; an Unlink alone is a change.
        if (dialog.mode != layer->ditherMode || dialog.dpi != layer->dpi
            || dialog.interval != layer->GetSubLayer().interval || dialog.negative != layer->negative
            || dialog.cellsPerInch != layer->cellsPerInch || dialog.halftoneAngle != layer->halftoneAngle
            || (dialog.unlinked && dialog.linkPath != layer->LinkPath)) {
            // Starting from a copy keeps the layer fields the dialog does not offer.
            CutSetting chosen(*layer);
            chosen.ditherMode = dialog.mode;
            chosen.dpi = dialog.dpi;
            chosen.GetSubLayer().interval = dialog.interval;
            chosen.negative = dialog.negative;
            chosen.cellsPerInch = dialog.cellsPerInch;
            chosen.halftoneAngle = dialog.halftoneAngle;
            chosen.LinkPath = dialog.linkPath;
            undo.Push(std::make_unique<UndoReplaceCutSetting>(layer, chosen, false));
            RedrawQuickCutSettings();
        }
        // Each changed tone value is its own record, in the table's order.
        const struct {
            int id;
            float value;
        } tones[] = {{3, dialog.gamma}, {4, dialog.contrast}, {5, dialog.brightness}};
        for (const auto& t : tones) {
            float now = 0.0f;
            // A property the bitmap does not report is skipped. If property 3 reads 1.0 and the
            // dialog ends with 1.2, one record is pushed; if both are 1.0, none is.
            if (bitmap->GetFloatProperty(t.id, now) && now != t.value)
                undo.Push(std::make_unique<UndoChangeShapeProperties>(bitmap, t.id,
                                                                      ShapePropertyValue::FromFloat(t.value), true));
        }
        // The radius is an integer property, so it cannot share the float table above.
        qint32 radius = 0;
        if (bitmap->GetIntProperty(6, radius) && radius != dialog.enhanceRadius)
            undo.Push(std::make_unique<UndoChangeShapeProperties>(bitmap, 6,
                                                                  ShapePropertyValue::FromInt(dialog.enhanceRadius), true));
        float amount = 0.0f;
        if (bitmap->GetFloatProperty(7, amount) && amount != dialog.enhanceAmount)
            undo.Push(std::make_unique<UndoChangeShapeProperties>(bitmap, 7,
                                                                  ShapePropertyValue::FromFloat(dialog.enhanceAmount), true));
        undo.EndGroup();
        // Runs after the group is closed, so the menu texts are read from the finished undo list.
        UpdateUndoRedoTexts();
        SendLaserEvent(LaserEventId::ShapesModified);
        ui->ewEdit->update();
    }
    StartAutoSaveTimer();
}
