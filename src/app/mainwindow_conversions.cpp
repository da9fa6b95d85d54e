// Commands that turn selected shapes into shapes of another kind or attach
// one shape to another: Convert to Path and to cut, the image masks, a text
// laid along a path, Convert to Text, Flatten Array and the hull of the
// selection. Each records one undo step (or one group).
#include "app/mainwindow.h"

#include <QDebug>

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/layerentry.h"
#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "document/textshape.h"
#include "editing/selectionsummary.h"
#include "foundation/appstate.h"
#include "devicecore/deviceprofile.h"
#include "foundation/laserevent.h"
#include "controller/protocol.h"
#include "geometry/convexhull.h"
#include "planning/cutbuilder.h"
#include "services/preferences.h"
#include "undo/undoapplycroptoimage.h"
#include "undo/undoapplypathtotext.h"
#include "undo/undochangeselection.h"
#include "undo/undoconverttopath.h"
#include "undo/undodeleteshapes.h"
#include "undo/undoflattenimagecrop.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"
#include "undo/undoremovebackuppath.h"
#include "undo/undoremovecropfromimage.h"
#include "ui_mainwindow.h"

namespace {
// Runs the conversion commands as undo steps. A handler fetches the undo list here, which is null
// without a document and makes the command do nothing, then checks that the selection fits, pushes
// one step or a named group, and ends in FinishConversion. Handlers that create geometry build it
// in unique pointers and move it into an import step, so nothing enters the document on a path
// that returns early.
UndoList* Undo()
{
    AppState* app = AppState::Current();
    return app->document ? app->undoList.get() : nullptr;
}

// The bitmap Remove Mask and Flatten Mask act on: a selected bitmap, or the
// bitmap a selected mask belongs to; of two shapes exactly one bitmap.
BitmapShape* SelectedMaskedBitmap(const QVector<Shape*>& sel)
{
    // The bitmap returned need not have a mask, so callers test cropShape themselves.
    if (sel.size() == 1) {
        Shape* s = sel[0];
        if (s->GetType() == ShapeType::Bitmap)
            return static_cast<BitmapShape*>(s);
        // The link is checked in both directions: the shape names its user, and that bitmap must
        // name the shape as its crop. A shape used in some other way is not taken for a mask.
        if (s->usedByOther && s->usedBy && s->usedBy->GetType() == ShapeType::Bitmap &&
            static_cast<BitmapShape*>(s->usedBy)->cropShape == s)
            return static_cast<BitmapShape*>(s->usedBy);
        return nullptr;
    }
    // The second shape is not compared with the bitmap's mask. A bitmap and an unrelated rectangle
    // still give the bitmap, and the callers then act on its own cropShape.
    if (sel.size() == 2) {
        const bool a = sel[0]->GetType() == ShapeType::Bitmap;
        const bool b = sel[1]->GetType() == ShapeType::Bitmap;
        if (a != b)
            return static_cast<BitmapShape*>(a ? sel[0] : sel[1]);
    }
    return nullptr;
}
} // namespace

// Shared last step of the commands, called after the steps are pushed and any group is closed, so
// that the path data, the undo texts and the canvas reflect the finished change.
void MainWindow::FinishConversion()
{
    if (Document* doc = AppState::Current()->document.get())
        doc->RegisterAllPathData();
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
}

void MainWindow::on_actionConvert_to_Path_triggered()
{
    UndoList* undo = Undo();
    if (!undo)
        return;
    // A copy of the selection, so that steps pushed in the loop cannot disturb the iteration.
    const QVector<Shape*> list = selectionList.Shapes();
    undo->BeginGroup();
    undo->SetGroupName(tr("Convert shapes to paths"));
    for (Shape* s : list) {
        const int type = s->GetType();
        // Shapes that do not qualify are skipped without ending the command: of a rectangle, a
        // path and a locked ellipse, only the rectangle gets a step.
        if (type == ShapeType::Group || type == ShapeType::Path || type == ShapeType::Bitmap || s->locked)
            continue;
        undo->Push(std::make_unique<UndoConvertToPath>(s));
    }
    undo->EndGroup();
    FinishConversion();
}

// Plans the selection as for output and imports the planned shapes as one new group. The selected
// shapes stay, since the only step pushed is an import.
void MainWindow::on_actionConvert_to_cut_triggered()
{
    AppState* app = AppState::Current();
    UndoList* undo = Undo();
    if (!undo)
        return;
    if (!app->protocol) {
        ShowStatusText(tr("Convert to cut needs a device: choose one first"));
        return;
    }
    QList<Shape*> shapes;
    for (Shape* s : selectionList)
        shapes.append(s);
    Rect2 bounds;
    (void)GetOutputBounds(bounds, true, false);
    Preferences* prefs = app->preferences.get();
    // Without preferences the plan starts from the minimum corner of the output bounds.
    const Point2 origin = prefs ? prefs->GetAnchorPoint(bounds) : bounds.Min();

    CutBuilder plan;
    if (ui->cbOptimize->isChecked()) {
        plan.SetOption(CutBuilder::Optimize, true);
        plan.SetOption(CutBuilder::InnerToOuter, true);
        plan.SetOption(CutBuilder::RemoveOverlaps, app->document->optimizeSettings.removeOverlaps);
    }
    // Stays false without a device profile, so the pause segment time then keeps the builder's
    // default.
    bool fastPausing = false;
    if (app->deviceProfile)
        app->deviceProfile->GetBool(QStringLiteral("FastPausing"), fastPausing);
    if (!app->protocol->HidesFastPausing() && fastPausing)
        plan.pauseSegmentTime = 0.1f;
    // An aborted plan returns before anything is pushed, leaving the document and the undo list as
    // they were.
    plan.Build(shapes, origin, app->protocol.get(), outputTransform);
    if (plan.aborted)
        return;
    auto group = std::make_unique<GroupShape>();
    // The loop walks its own copy of the list, because ReleaseEntry takes entries out of the
    // plan's ownership while it runs.
    const QList<Shape*> entries = plan.shapes;
    for (Shape* entry : entries) {
        std::unique_ptr<Shape> path = plan.ReleaseEntry(entry);
        if (!path)
            continue;
        // The path is tied to the cut setting found by its layer's index: index 3 asks for setting
        // 3, and a path with no layer or no entry falls back to 0. This must precede the move into
        // the group, which empties the pointer.
        const LayerEntry* layer = path->layer ? path->layer->GetLayerEntry() : nullptr;
        path->layer = GetCutSetting(layer ? layer->index : 0, false);
        group->AddChild(std::move(path), false);
    }
    undo->Push(std::make_unique<UndoImportShape>(std::move(group), tr("Cut Path"), nullptr));
    FinishConversion();
}

void MainWindow::on_actionApply_Crop_Path_to_Image_triggered()
{
    UndoList* undo = Undo();
    if (!undo || selectionList.IsEmpty())
        return;
    // Only the first and last selected shapes count, in either order. With a rectangle then a
    // bitmap, the last is the bitmap and the first the mask; with the order reversed the roles
    // swap. A single shape is both first and last, so the equality test below rejects it.
    Shape* first = selectionList.Shapes().first();
    Shape* last = selectionList.Shapes().last();
    Shape* bitmap = last->GetType() == ShapeType::Bitmap ? last : first;
    Shape* mask = bitmap == last ? first : last;
    // Two bitmaps also end here: the last becomes the image and the first would be a bitmap mask.
    if (bitmap == mask || bitmap->GetType() != ShapeType::Bitmap || mask->GetType() == ShapeType::Bitmap ||
        mask->GetType() == ShapeType::BarCode)
        return;
    undo->Push(std::make_unique<UndoApplyCropToImage>(static_cast<BitmapShape*>(bitmap), mask));
    FinishConversion();
}

void MainWindow::on_actionRemove_Crop_from_Image_triggered()
{
    UndoList* undo = Undo();
    BitmapShape* bitmap = SelectedMaskedBitmap(selectionList.Shapes());
    // Pushing requires an existing mask, because the step is given the crop shape along with its
    // bitmap.
    if (!undo || !bitmap || !bitmap->cropShape)
        return;
    undo->Push(std::make_unique<UndoRemoveCropFromImage>(bitmap, bitmap->cropShape));
    FinishConversion();
}

void MainWindow::on_actionFlatten_Image_Crop_triggered()
{
    UndoList* undo = Undo();
    BitmapShape* bitmap = SelectedMaskedBitmap(selectionList.Shapes());
    if (!undo || !bitmap || !bitmap->cropShape)
        return;
    undo->Push(std::make_unique<UndoFlattenImageCrop>(bitmap));
    FinishConversion();
}

void MainWindow::on_actionApply_Path_to_Text_triggered()
{
    UndoList* undo = Undo();
    if (!undo || selectionList.IsEmpty())
        return;
    // The same choice from the ends of the selection as for the image mask, with the text in the
    // bitmap's place. If both are texts, the first becomes the path and is refused by its type
    // below.
    Shape* first = selectionList.Shapes().first();
    Shape* last = selectionList.Shapes().last();
    Shape* text = last->GetType() == ShapeType::Text ? last : first;
    Shape* path = text == last ? first : last;
    if (text == path || text->GetType() != ShapeType::Text)
        return;
    const int type = path->GetType();
    if (type == ShapeType::Bitmap || type == ShapeType::Group || type == ShapeType::Text)
        return;
    undo->Push(std::make_unique<UndoApplyPathToText>(static_cast<TextShape*>(text), path));
    FinishConversion();
}

void MainWindow::on_actionRemove_Backup_Path_triggered()
{
    UndoList* undo = Undo();
    if (!undo)
        return;
    const QVector<Shape*> list = selectionList.Shapes();
    undo->BeginGroup();
    undo->SetGroupName(tr("Convert to Text"));
    for (Shape* s : list) {
        // Texts without a backup outline are passed over, so a mixed selection converts only those
        // laid along a path.
        if (s->GetType() == ShapeType::Text && static_cast<TextShape*>(s)->backupOutline)
            undo->Push(std::make_unique<UndoRemoveBackupPath>(static_cast<TextShape*>(s)));
    }
    undo->EndGroup();
    FinishConversion();
}

void MainWindow::on_actionFlatten_Array_triggered()
{
    UndoList* undo = Undo();
    if (!undo)
        return;
    const OwnerSplit split = SplitByOwner(selectionList.Shapes());
    // The owner must really be an array before the cast below.
    if (!split.anyOwned || !split.owner || split.owner->GetType() != ShapeType::Array)
        return;
    auto* array = static_cast<ArrayShape*>(split.owner);
    // Ownership of the generated copies passes to this list and then to the import step, so they
    // are no longer the array's when its deletion is pushed. Both steps share a group, so one undo
    // reverts the pair.
    std::vector<std::unique_ptr<Shape>> copies = array->TakeGeneratedShapes();
    undo->BeginGroup();
    undo->SetGroupName(tr("Flatten Virtual Grid Array"));
    undo->Push(std::make_unique<UndoImportShape>(std::move(copies), tr("Flatten Grid Array"), nullptr));
    undo->Push(std::make_unique<UndoDeleteShapes>(array));
    undo->EndGroup();
    FinishConversion();
}

void MainWindow::on_actionRubber_band_outline_from_selection_triggered()
{
    AppState* app = AppState::Current();
    UndoList* undo = Undo();
    if (!undo || selectionList.IsEmpty())
        return;
    // The same tolerance serves for sampling the shapes and, times 1.5, for fitting arcs: the
    // fallback of 0.05 gives 0.075.
    const float tolerance = app->preferences ? app->preferences->OutputTolerance : 0.05f;
    ConvexHull builder;
    for (Shape* s : selectionList)
        builder.AddShape(s, tolerance);
    // Set before Compute, which works out the hull from the shapes added above.
    builder.transform = outputTransform;
    builder.Compute();
    QVector<Point2> hull = builder.hull;
    // The builder closes its polygon by repeating the first point.
    if (hull.size() > 1 && hull.first() == hull.last())
        hull.removeLast();
    if (hull.isEmpty())
        return;
    auto outline = std::make_unique<PathShape>();
    outline->layer = GetCurrentCutSetting(false);
    for (const Point2& p : hull)
        outline->AddVertex(PathVertex::Line(p));
    const int n = hull.size();
    // Each vertex is joined to the next, and the modulo closes the outline: four points give 0-1,
    // 1-2, 2-3 and 3-0. With the repeated end point left in, one of these lines would have no
    // length.
    for (int i = 0; i < n; ++i)
        outline->AddPrim(0, i, (i + 1) % n);
    (void)outline->FitArcs(1.5f * tolerance);
    // Taken before the move below empties the unique pointer. The selection step needs it, and
    // follows the import so that the shape is in the document when it is selected.
    Shape* added = outline.get();
    undo->BeginGroup();
    undo->Push(std::make_unique<UndoImportShape>(std::move(outline), tr("Commputed Hull"), nullptr));
    undo->Push(std::make_unique<UndoChangeSelection>(added));
    undo->SetGroupName(tr("Commputed Hull"));
    undo->EndGroup();
    FinishConversion();
}
