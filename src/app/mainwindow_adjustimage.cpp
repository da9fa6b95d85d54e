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
#include "undo/undochangecutsetting.h"
#include "undo/undochangeshapeproperties.h"
#include "undo/undolist.h"
#include "undo/undoreplacecutsetting.h"

void MainWindow::on_actionAdjust_Image_triggered()
{
    AppState* app = AppState::Current();
    if (!app->undoList || selectionList.IsEmpty())
        return;
    Shape* first = selectionList.Shapes().first();
    if (!first || first->GetType() != ShapeType::Bitmap || !first->layer) {
        MessageBoxInformation(tr("Adjust Image"), tr("Select an image to adjust."), false, false, this);
        return;
    }
    auto* bitmap = static_cast<BitmapShape*>(first);
    CutSetting* layer = bitmap->layer;
    if (layer->passThrough) {
        MessageBoxWarning(tr("Adjust Image"),
                          tr("The layer of this image passes images through unchanged. Turn off Pass-Through "
                             "in the layer settings to adjust it."),
                          false, false, this);
        return;
    }
    StopAutoSaveTimer();
    AdjustImageDialog dialog(this);
    dialog.protocol = app->protocol.get();
    dialog.InitControls(bitmap);
    if (RunModalDialog(&dialog) == QDialog::Accepted) {
        UndoList& undo = *app->undoList;
        undo.BeginGroup();
        undo.SetGroupName(tr("Adjust Image"));
        CutSetting chosen(*layer);
        chosen.ditherMode = dialog.mode;
        chosen.negative = dialog.negative;
        chosen.GetSubLayer().interval = dialog.interval;
        chosen.dpi = dialog.dpi;
        chosen.cellsPerInch = dialog.cellsPerInch;
        chosen.halftoneAngle = dialog.halftoneAngle;
        if (!chosen.GetChangedFields(*layer).isEmpty() || chosen.cellsPerInch != layer->cellsPerInch
            || chosen.halftoneAngle != layer->halftoneAngle)
            undo.Push(std::make_unique<UndoReplaceCutSetting>(layer, chosen, true));
        if (dialog.linkPath != layer->LinkPath)
            undo.Push(std::make_unique<UndoChangeCutSetting>(layer, 54, dialog.linkPath, 0));
        const struct {
            int id;
            float value;
        } tones[] = {{3, dialog.gamma}, {4, dialog.contrast}, {5, dialog.brightness}, {7, dialog.enhanceAmount}};
        for (const auto& t : tones) {
            float now = 0.0f;
            if (bitmap->GetFloatProperty(t.id, now) && now != t.value)
                undo.Push(std::make_unique<UndoChangeShapeProperties>(bitmap, t.id,
                                                                      ShapePropertyValue::FromFloat(t.value), true));
        }
        qint32 radius = 0;
        if (bitmap->GetIntProperty(6, radius) && radius != dialog.enhanceRadius)
            undo.Push(std::make_unique<UndoChangeShapeProperties>(bitmap, 6,
                                                                  ShapePropertyValue::FromInt(dialog.enhanceRadius), true));
        undo.EndGroup();
        UpdateUndoRedoTexts();
        SendLaserEvent(LaserEventId::ShapesModified);
        ui->ewEdit->update();
    }
    StartAutoSaveTimer();
}
