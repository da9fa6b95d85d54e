// Convert to Bitmap: the selection becomes one bitmap of its rendering.
#include "app/mainwindow.h"

#include "document/layerlists.h"
#include "document/document.h"
#include "document/shaperasterizer.h"
#include "editing/converttobitmapdialog.h"
#include "editing/shapestobitmap.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"
#include "undo/undolist.h"

// Renders the selected shapes into one bitmap that takes their place as an undoable step. A single
// rasterizer carries the settings: it gets defaults here, is handed to the dialog, and is then
// read by the replacement.
void MainWindow::on_actionConvert_to_Bitmap_triggered()
{
    AppState* app = AppState::Current();
    if (!app->undoList || selectionList.IsEmpty())
        return;
    // The selection itself is what gets replaced; the list collected from it is what the dialog
    // works with.
    const QVector<Shape*> selection = selectionList.Shapes();
    const QList<Shape*> shapes = CollectShapesForBitmap(selection);
    const Preferences* prefs = app->preferences.get();
    ShapeRasterizer rasterizer;
    // 254 dots per inch are 10 per millimetre, a pixel of 0.1 mm.
    rasterizer.DPI = 254;
    rasterizer.colour = QColor(127, 127, 127);
    rasterizer.RenderMode = prefs && prefs->FilledView ? ShapeRasterizer::UseCutSettings : ShapeRasterizer::Outlines;
    // Stopped because the dialog holds shape pointers. Every path after this line reaches the
    // restart, which also begins a new interval.
    StopAutoSaveTimer();
    {
        ConvertToBitmapDialog dialog(this);
        dialog.SetUp(&rasterizer, shapes);
        if (RunModalDialog(&dialog) == QDialog::Accepted) {
            if (ReplaceShapesByBitmap(rasterizer, selection, GetCurrentLayerEntry(), app->document.get(),
                                      *app->undoList)) {
                if (app->document)
                    app->document->RegisterAllPathData();
                UpdateUndoRedoTexts();
                SendLaserEvent(LaserEventId::ShapesModified);
                ui->ewEdit->update();
            }
        }
    }
    StartAutoSaveTimer();
}
