// Weld, the two-shape booleans, Cut Shapes and the clean-up commands: which
// selected shapes take part, where the result goes, and one undo step each.
#include "app/mainwindow.h"

#include <QDebug>
#include <QLabel>
#include <QProgressDialog>
#include <QSet>

#include <algorithm>
#include <map>

#include "canvas/editwindow.h"
#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "editing/shapenester.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "geometry/duplicatefinder.h"
#include "geometry/joinshapes.h"
#include "geometry/offsetengine.h"
#include "geometry/overlapfinder.h"
#include "geometry/pathtree.h"
#include "geometry/shapecut.h"
#include "geometry/weldjob.h"
#include "undo/undoapplycroptoimage.h"
#include "undo/undochangeselection.h"
#include "undo/undoclosepath.h"
#include "undo/undodeletelistofshapes.h"
#include "undo/undodeleteshapes.h"
#include "undo/undogroupshapes.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"
#include "undo/undoreplaceshapes.h"
#include "ui_mainwindow.h"

namespace {
constexpr float kClosePathDistance = 0.5f;
constexpr float kAutoJoinTolerance = 0.05f;
constexpr float kDuplicateTolerance = 0.025f;
constexpr float kOverlapTolerance = 0.025f;

// The shapes of a clean-up: the selection, or every top-level shape.
QVector<Shape*> SelectionOrDesign(const QVector<Shape*>& selection, Document& doc)
{
    // The selection is passed on in its own order; the whole design comes in document order.
    if (!selection.isEmpty())
        return selection;
    QVector<Shape*> all;
    for (Shape* s = doc.GetFirstShape(); s; s = s->Next())
        all.append(s);
    return all;
}
} // namespace

// Picks the array that the result of a boolean joins. Two shapes of one array keep it, and two
// free shapes give null, both through the first test. If only one shape is owned, its array is
// taken. With two different arrays a difference goes to the array of the first shape, while the
// other operations give a free shape.
ArrayShape* MainWindow::BooleanResultOwner(Shape* a, Shape* b, int operation)
{
    ArrayShape* oa = a ? a->arrayOwner : nullptr;
    ArrayShape* ob = b ? b->arrayOwner : nullptr;
    if (oa == ob)
        return oa;
    if (!oa || !ob)
        return oa ? oa : ob;
    return operation == WeldJob::Difference ? oa : nullptr;
}

// Puts a finished result into the design as one undo step: add it, delete the selected shapes,
// select the result. The operation code only chooses the texts here, since the geometry is already
// done. The result must not be null, and the selection must still be the one the operation started
// from, because the shapes to delete are read from it.
void MainWindow::PushShapeOperationResult(std::unique_ptr<Shape> result, ArrayShape* owner, int operation)
{
    UndoList* undo = AppState::Current()->undoList.get();
    // Taken before the result is moved into the undo entry, which leaves the unique_ptr empty; the
    // selection entry below still needs the address.
    Shape* added = result.get();
    // The undo entry says what was done: a union is a weld of two shapes.
    const bool subtract = operation == WeldJob::Difference;
    const bool intersect = operation == WeldJob::Intersection;
    undo->BeginGroup();
    undo->SetGroupName(subtract ? tr("Subtract shapes") : intersect ? tr("Intersect shapes") : tr("Weld shapes"));
    undo->Push(std::make_unique<UndoImportShape>(
        std::move(result), subtract ? tr("Subtract") : intersect ? tr("Intersection") : tr("Weld"), owner));
    undo->Push(std::make_unique<UndoDeleteShapes>(selectionList.Shapes(), false));
    undo->Push(std::make_unique<UndoChangeSelection>(added));
    undo->EndGroup();
    AppState::Current()->document->RegisterAllPathData();
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
}

// Welds by running the offset engine at distance zero, so that outlines are merged without growing
// or shrinking. Bitmaps and open outlines are not given to the engine, and if no shape is left, or
// the engine returns no result, the design stays as it was.
void MainWindow::on_actionWeld_Shapes_triggered()
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList || selectionList.IsEmpty())
        return;
    OffsetEngine engine;
    QSet<ArrayShape*> owners;
    for (Shape* s : selectionList.Shapes()) {
        const int type = s->GetType();
        if (type == ShapeType::Bitmap)
            continue;
        // Text is accepted without the test for a closed outline. A shape of another type that
        // returns no path also passes, since only an outline that exists and is open rules a shape
        // out.
        if (type != ShapeType::Text) {
            PathShape* outline = s->GetPath();
            if (outline && !outline->IsClosed())
                continue;
        }
        // Noted after the filters, so that a shape left out of the weld has no say in which array
        // the result joins.
        if (s->arrayOwner)
            owners.insert(s->arrayOwner);
        engine.inputs.append(s);
    }
    if (engine.inputs.isEmpty())
        return;
    engine.distance = 0.0f;
    engine.cornerStyle = 2;
    // Curves come back as arcs, not as the polyline the polygon library sees.
    engine.Compute(false, 1);
    if (!engine.result)
        return;
    // The result joins an array only when exactly one is involved. Shapes from array A together
    // with free shapes give A; shapes from A and B give a free result.
    PushShapeOperationResult(std::move(engine.result), owners.size() == 1 ? *owners.begin() : nullptr);
}

// Combines the first two shapes of the selection. Their order matters for a difference, where they
// are not interchangeable. Returns false with the design unchanged when fewer than two shapes are
// selected or the job yields no result.
bool MainWindow::BooleanOperation(int operation)
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList || selectionList.Count() < 2)
        return false;
    // Codes above 3 are treated as a difference, so 4 runs as 0.
    if (operation > 3)
        operation = WeldJob::Difference;
    Shape* a = selectionList.At(0);
    Shape* b = selectionList.At(1);
    ArrayShape* owner = BooleanResultOwner(a, b, operation);
    WeldJob job;
    job.operandA = a;
    job.operandB = b;
    busy = true;
    // The commands map to the library's codes one to one: 0 difference,
    // 1 intersection, 2 union. Curves come back as arcs.
    job.Execute(operation, false, 1);
    // Cleared before the result is tested, so that the early return cannot leave the window marked
    // as busy.
    busy = false;
    if (!job.result)
        return false;
    PushShapeOperationResult(std::move(job.result), owner, operation);
    return true;
}

void MainWindow::on_actionSubtract_triggered() { BooleanOperation(WeldJob::Difference); }
void MainWindow::on_actionIntersection_triggered() { BooleanOperation(WeldJob::Intersection); }
void MainWindow::on_actionUnion_triggered() { BooleanOperation(WeldJob::Union); }

// Cuts the selected shapes with the one that was selected last. The pieces are sorted into an
// Inside and an Outside group, and a single undo step deletes the selected shapes, cutter
// included, and adds the groups. All checks and the cut itself come before the first undo entry,
// so a refused or cancelled cut changes nothing in the design.
void MainWindow::on_actionCut_Shapes_triggered()
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList)
        return;
    if (selectionList.Count() < 2) {
        messageLabel->setText(tr("You need to select at least one shape to be cut, and one shape as the cutter"));
        return;
    }
    const QString notSingle = tr("The cutting shape must be a single, closed path, not a group, bitmap, or text");
    // Selection order decides the role: of shapes picked as A, B, C, the cutter is C.
    Shape* cutter = selectionList.Shapes().last();
    if (cutter->GetType() == ShapeType::Group || cutter->GetType() == ShapeType::Bitmap) {
        messageLabel->setText(notSingle);
        return;
    }
    PathShape* outline = cutter->GetPath();
    if (!outline)
        return;
    // Inside and outside need one closed boundary, so an open path or one with several subpaths is
    // refused.
    if (!outline->IsClosed() || outline->HasMultipleSubpaths()) {
        messageLabel->setText(notSingle);
        return;
    }
    ShapeCut cut;
    cut.SetShapes(selectionList.Shapes());
    cut.Run();
    if (cut.cancelled)
        return;
    // Both groups are built outside the design and owned here. One that receives no pieces is
    // never handed over and is freed when the function ends.
    auto inside = std::make_unique<GroupShape>();
    auto outside = std::make_unique<GroupShape>();
    for (auto* list : {&cut.inside, &cut.insidePieces})
        for (auto& s : *list)
            inside->AddChild(std::move(s), false);
    for (auto* list : {&cut.outside, &cut.outsidePieces})
        for (auto& s : *list)
            outside->AddChild(std::move(s), false);
    struct Pair
    {
        Shape* bitmap;
        Shape* crop;
    };
    // Remembers each image with its crop outline as plain pointers. The objects keep their
    // addresses while ownership passes to a group and then to an undo entry, so the pointers still
    // hold when the crops are applied.
    QVector<Pair> pairs;
    auto addCrops = [&pairs](std::vector<ShapeCut::Crop>& crops, GroupShape& group) {
        for (ShapeCut::Crop& c : crops) {
            // The pair must be noted before the two moves below, which empty the crop's owning
            // pointers.
            pairs.append(Pair{c.bitmap.get(), c.outline.get()});
            group.AddChild(std::move(c.bitmap), false);
            group.AddChild(std::move(c.outline), false);
        }
    };
    addCrops(cut.insideCrops, *inside);
    addCrops(cut.outsideCrops, *outside);

    UndoList* undo = app->undoList.get();
    undo->BeginGroup();
    undo->SetGroupName(tr("Cut Shapes"));
    undo->Push(std::make_unique<UndoDeleteShapes>(selectionList.Shapes(), false));
    // Only the groups that received pieces join the design, and the
    // selection names only such a group: Outside, else Inside, else none.
    GroupShape* outsideAdded = nullptr;
    GroupShape* insideAdded = nullptr;
    if (outside->CountDescendants() > 0) {
        // The address is kept before the move, because the group is needed again for the
        // selection.
        outsideAdded = outside.get();
        undo->Push(std::make_unique<UndoImportShape>(std::move(outside), tr("Outside"), nullptr));
    }
    if (inside->CountDescendants() > 0) {
        insideAdded = inside.get();
        undo->Push(std::make_unique<UndoImportShape>(std::move(inside), tr("Inside"), nullptr));
    }
    // Crops come after the imports, when image and outline are already part of the design. A pair
    // puts two children into its group, so that group was not empty and has been imported.
    for (const Pair& p : pairs)
        undo->Push(std::make_unique<UndoApplyCropToImage>(static_cast<BitmapShape*>(p.bitmap), p.crop));
    GroupShape* selectAfter = outsideAdded ? outsideAdded : insideAdded;
    undo->Push(std::make_unique<UndoChangeSelection>(selectAfter ? QVector<Shape*>{selectAfter} : QVector<Shape*>{}));
    undo->EndGroup();
    app->document->RegisterAllPathData();
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
}

// Closes the unlocked paths of the selection, with one undo entry for each path that changes, all
// in one group. Other shape types are passed over, as are locked paths.
void MainWindow::on_actionClose_Path_triggered()
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList)
        return;
    UndoList* undo = app->undoList.get();
    undo->BeginGroup();
    undo->SetGroupName(tr("Close paths"));
    for (Shape* s : selectionList.Shapes()) {
        if (s->GetType() != ShapeType::Path || s->locked)
            continue;
        // The entry works out its joins when it is built, so it can be asked before it is pushed
        // whether it would do anything. One with no join and no merge is dropped here.
        auto node = std::make_unique<UndoClosePath>(static_cast<PathShape*>(s), kClosePathDistance);
        if (node->JoinCount() > 0 || node->Merged())
            undo->Push(std::move(node));
    }
    undo->EndGroup();
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
}

// Joins the open paths of the selection to one another. Closed paths and other shape types are
// filtered out first, and with no open path left the command ends before it touches the timer or
// the busy flag.
void MainWindow::on_actionAuto_Join_selected_shapes_triggered()
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList)
        return;
    QVector<Shape*> open;
    for (Shape* s : selectionList.Shapes())
        if (s->GetType() == ShapeType::Path && !s->IsClosed())
            open.append(s);
    if (open.isEmpty())
        return;
    // Autosave is held off and the window marked busy while the paths are being joined. Both are
    // put back straight after the call, before the window is refreshed.
    StopAutoSaveTimer();
    busy = true;
    JoinShapesParams params;
    params.tolerance = kAutoJoinTolerance;
    // The join records its own undo, which is why no entry is pushed in this function.
    params.recordUndo = true;
    params.SetShapes(open);
    JoinShapes(params);
    busy = false;
    StartAutoSaveTimer();
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
}

// Looks for duplicates in the selection, or in the whole design when nothing is selected, and
// deletes them after a question. The search changes nothing, so answering no leaves the design and
// the undo list alone.
void MainWindow::on_actionDelete_Duplicate_Shapes_triggered()
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList || !app->document->GetFirstShape())
        return;
    DuplicateFinder finder;
    finder.inputs = FlattenShapeList(SelectionOrDesign(selectionList.Shapes(), *app->document));
    StopAutoSaveTimer();
    finder.FindDuplicates(kDuplicateTolerance, nullptr);
    // The timer runs again before the message boxes open, so autosave is not held up while the
    // user decides.
    StartAutoSaveTimer();
    const int n = finder.duplicates.size();
    if (n == 0) {
        MessageBoxInformation(tr("No duplicates found"), tr("No duplicate shapes found"));
        return;
    }
    if (!MessageBoxQuestion(tr("Duplicates found"),
                            tr("%1 duplicate shapes were found - would you like to delete them?").arg(n), true))
        return;
    app->undoList->Push(std::make_unique<UndoDeleteListOfShapes>(finder.duplicates));
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
}

// Finds overlapping segments in the selection or the whole design and removes them after a
// question. Shapes are not edited in place: each affected path is swapped for a reduced copy in
// one undo step.
void MainWindow::on_actionDelete_Overlapping_Lines_triggered()
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList || !app->document->GetFirstShape())
        return;
    OverlapFinder finder;
    finder.inputs = FlattenShapeList(SelectionOrDesign(selectionList.Shapes(), *app->document));
    finder.FindOverlaps(kOverlapTolerance, nullptr, 0, 0);
    int n = 0;
    // The question counts segments, not shapes: one shape with 3 reported segments and another
    // with 2 give 5.
    for (const auto& entry : finder.overlaps)
        n += entry.second.size();
    if (n == 0) {
        MessageBoxInformation(tr("No overlaps found"), tr("No overlapping lines found"));
        return;
    }
    if (!MessageBoxQuestion(tr("Overlaps found"),
                            tr("%1 overlapping lines were found - would you like to delete them?").arg(n), true))
        return;
    // One step: each touched shape is replaced by a copy without the
    // reported segments, so that undo gives every segment back.
    QVector<Shape*> oldShapes;
    // Runs parallel to oldShapes: the copy at an index replaces the shape at the same index, so
    // both lists must grow together.
    std::vector<std::unique_ptr<Shape>> newShapes;
    for (const auto& entry : finder.overlaps) {
        if (entry.second.isEmpty() || entry.first->GetType() != ShapeType::Path)
            continue;
        std::unique_ptr<Shape> copy = entry.first->Clone();
        OverlapFinder::RemovePrims(copy.get(), entry.second);
        oldShapes.append(entry.first);
        newShapes.push_back(std::move(copy));
    }
    // Without this an undo step that replaces nothing could be recorded when no path was among the
    // reported shapes.
    if (oldShapes.isEmpty())
        return;
    app->undoList->Push(
        std::make_unique<UndoReplaceShapes>(oldShapes, std::move(newShapes), tr("Delete overlapping lines")));
    app->document->RegisterAllPathData();
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
}

// Groups outlines with the shapes nested inside them. A nesting tree is built from the top-level
// shapes that have a path, each node is filed under the outer shape that heads its group, and
// every list of two or more becomes a group. Existing groups, arrays and array sources are left
// out, and so are shapes marked as used by another.
void MainWindow::on_actionAuto_Group_triggered()
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList)
        return;
    QVector<Shape*> candidates;
    for (Shape* s = app->document->GetFirstShape(); s; s = s->Next()) {
        const int type = s->GetType();
        if (type == ShapeType::Group || type == ShapeType::Array || s->arrayOwner || s->usedByOther)
            continue;
        if (s->GetPath())
            candidates.append(s);
    }
    const QSet<Shape*> selected(selectionList.Shapes().begin(), selectionList.Shapes().end());
    const bool anySelected = !selected.isEmpty();

    QProgressDialog dialog(tr("Computing Inner/Outer shapes..."), QString(), 0, 1000, this);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumWidth(300);
    dialog.setMinimumDuration(200);
    dialog.setCancelButton(nullptr);
    PathTree tree;
    // The design is only read: no nesting bits are written into it.
    tree.markNesting = false;
    // The last two numbers are the span of progress to report and match the dialog's range of 0 to
    // 1000.
    tree.Build(candidates, false, false, true, &dialog, 0, 1000);
    dialog.reset();

    // Key node index -> its shapes. The keys are candidates' indices, so the
    // groups come in the document order of their key shapes and a repeat
    // gives the same groups and the same undo steps.
    std::map<int, QVector<Shape*>> groups;
    for (const auto& owned : tree.nodes) {
        PathTreeNode* node = owned.get();
        if (!node->shape) {
            qDebug("AutoGroup: PathToShape not found - is this possible?");
            continue;
        }
        // Climbs from the node to the shape that heads its group. Take A around B around C. With
        // nothing selected, all three end at A. With A and B selected, C stops at itself and is
        // skipped, and A and B form a group. With only B and C selected, both stop at the
        // unselected A and nothing is grouped.
        PathTreeNode* key = node;
        if (!node->parent) {
            // An outermost shape with nothing inside it has no group to head.
            if (node->children.isEmpty())
                continue;
        } else {
            while (key->parent && !(anySelected && !selected.contains(key->shape)))
                key = key->parent;
        }
        if (anySelected && !selected.contains(key->shape))
            continue;
        groups[key->index].append(node->shape);
    }
    // A key whose list is only itself groups nothing.
    for (auto it = groups.begin(); it != groups.end();)
        it = it->second.size() < 2 ? groups.erase(it) : std::next(it);
    if (groups.empty())
        return;
    UndoList* undo = app->undoList.get();
    // A single group is one entry and needs no bracket around it.
    if (groups.size() == 1) {
        undo->Push(std::make_unique<UndoGroupShapes>(groups.begin()->second));
    } else {
        undo->BeginGroup();
        QVector<Shape*> made;
        for (const auto& entry : groups) {
            undo->Push(std::make_unique<UndoGroupShapes>(entry.second));
            // The new group is read back from the selection, so this relies on the push having
            // just selected it and must happen before the next push replaces that selection.
            if (!selectionList.IsEmpty())
                made.append(selectionList.At(0));
        }
        // Selects all the new groups together; otherwise only the last one made would remain
        // selected.
        undo->Push(std::make_unique<UndoChangeSelection>(made));
        undo->EndGroup();
    }
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
}

void MainWindow::on_actionNest_Selected_triggered()
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList || !app->document->GetFirstShape())
        return;
    // The nester asks, waits and reads the tool's answer back itself; the
    // shapes move in one undo step when an answer came.
    ShapeNester nester;
    // False means that no shapes were moved, so there is nothing to refresh.
    if (!nester.NestShapes(SelectionOrDesign(selectionList.Shapes(), *app->document)))
        return;
    UpdateUndoRedoTexts();
    SendLaserEvent(LaserEventId::ShapesModified);
    ui->ewEdit->update();
}
