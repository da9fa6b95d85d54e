// Trace Image: the trace dialog turns the bitmap into outlines in the
// image's pixel coordinates; they are laid over the bitmap as one group and
// recorded, with the optional removal of the source, as one undo step.
#include "app/mainwindow.h"

#include <QTimer>
#include <memory>

#include "canvas/editwindow.h"
#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "editing/traceimagedialog.h"
#include "foundation/appstate.h"
#include "ui_mainwindow.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"

namespace {

// Pixel coordinates of the displayed image to the bitmap's placement: pixel
// (0, 0) lands on the corner (-hw, -hh) of the bitmap's own frame and one
// pixel spans w / W by h / H millimetres, then the bitmap's own transform
// follows. Composed in this order the outline stays on a rotated bitmap
// whatever the pixel aspect.
Matrix2x3 TraceGroupTransform(const BitmapShape& bitmap)
{
    const QImage& shown = bitmap.processedImage.isNull() ? bitmap.sourceImage : bitmap.processedImage;
    const Matrix2x3& m = bitmap.transform;
    const float hw = bitmap.halfWidth;
    const float hh = bitmap.halfHeight;
    const float sx = shown.width() > 0 ? 2.0f * hw / float(shown.width()) : 1.0f;
    const float sy = shown.height() > 0 ? 2.0f * hh / float(shown.height()) : 1.0f;
    return Matrix2x3(m.m11 * sx, m.m12 * sx, m.m21 * sy, m.m22 * sy, m.dx - (hw * m.m11 + hh * m.m21),
                     m.dy - (hw * m.m12 + hh * m.m22));
}

} // namespace

void MainWindow::on_actionTrace_Image_triggered()
{
    if (selectionList.IsEmpty())
        return;
    Shape* first = selectionList.Shapes().first();
    if (first && first->GetType() == ShapeType::Bitmap)
        TraceImage(first);
}

void MainWindow::TraceImage(Shape* shape)
{
    if (!shape || shape->GetType() != ShapeType::Bitmap)
        return;
    AppState* app = AppState::Current();
    if (!app->undoList)
        return;
    auto* bitmap = static_cast<BitmapShape*>(shape);
    StopAutoSaveTimer();
    // The trace starts while the dialog is being built.
    auto* dialog = new TraceImageDialog(this, bitmap);
    dialog->setWindowFlag(Qt::Window);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    // The shapes are ours once the dialog hands them over, accepted or not.
    std::vector<std::unique_ptr<Shape>> traced;
    for (Shape* s : dialog->outputShapes)
        traced.emplace_back(s);
    dialog->outputShapes.clear();
    const bool deleteImage = dialog->deleteImage;
    // The closed dialog is taken down (its window and its pictures, which
    // the X server lets go of as well, and the tracer's copies) once the
    // canvas has drawn the outlines, or after a bound when it draws
    // nothing: before, it stood between OK and the outlines on the screen.
    if (accepted) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(ui->ewEdit, &EditWindow::FramePainted, dialog, [dialog, once] {
            QObject::disconnect(*once);
            dialog->deleteLater();
        });
        QTimer::singleShot(1000, dialog, &QObject::deleteLater);
    } else {
        delete dialog;
    }
    if (accepted) {
        auto group = std::make_unique<GroupShape>();
        CutSetting* layer = GetCurrentCutSetting(false);
        for (auto& s : traced) {
            s->layer = layer;
            group->AddChild(std::move(s), true);
        }
        group->SetTransform(TraceGroupTransform(*bitmap));
        Shape* added = group.get();
        UndoList& undo = *app->undoList;
        undo.BeginGroup();
        if (deleteImage && bitmap != ui->ewEdit->CameraOverlayShape())
            undo.Push(std::make_unique<UndoDeleteShapes>(bitmap));
        undo.Push(std::make_unique<UndoImportShape>(
            std::move(group), tr("Trace Bitmap", "undo name for 'Trace Bitmap'"),
            nullptr));
        undo.Push(std::make_unique<UndoChangeSelection>(added));
        undo.EndGroup();
        FinishConversion();
    }
    StartAutoSaveTimer();
}
