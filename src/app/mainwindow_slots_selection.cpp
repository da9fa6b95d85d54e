// The commands that change what is selected, frame the selection and lock
// or unlock it. Every selection change is one undo step.
#include "app/mainwindow.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include "canvas/editwindow.h"
#include "document/cuttypes.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "document/shapeiterator.h"
#include "document/shapetopath.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/qnumentry.h"
#include "services/preferences.h"
#include "undo/undochangeselection.h"
#include "undo/undochangeshapelocks.h"
#include "undo/undolist.h"
#include "undo/undoungroupsingleshapes.h"
#include "ui_mainwindow.h"

namespace {

// Gives the document only if there is an undo list and at least one shape. Callers rely on both:
// Push() follows the undo list without a test, and the next and previous commands take the first
// or last entry of TopLevel(), which must not be empty.
Document* DocumentWithShapes()
{
    AppState* app = AppState::Current();
    if (!app || !app->undoList || !app->document || !app->document->GetFirstShape())
        return nullptr;
    return app->document.get();
}

// Follows the chain from the first shape by Next() and keeps its order. It does not step into
// groups, so a group counts as one entry.
QVector<Shape*> TopLevel(const Document& doc)
{
    QVector<Shape*> out;
    for (Shape* s = doc.GetFirstShape(); s; s = s->Next())
        out.append(s);
    return out;
}

// Needs an existing undo list; callers make sure of it through DocumentWithShapes() or by a test
// of their own.
void Push(std::unique_ptr<UndoNode> record) { AppState::Current()->undoList->Push(std::move(record)); }

// A number box with the keyboard takes Select All for its own text.
bool SelectAllInNumberBox()
{
    QWidget* focus = QApplication::focusWidget();
    // The keyboard may belong to the line edit inside a box, so the search climbs through the
    // parents. It ends below the window, or at the top if no parent is left.
    for (QWidget* w = focus; w && w != focus->window(); w = w->parentWidget()) {
        if (qobject_cast<QNumEntry*>(w) || qobject_cast<QDoubleSpinBox*>(w) || qobject_cast<QSpinBox*>(w)) {
            static_cast<QAbstractSpinBox*>(w)->selectAll();
            return true;
        }
    }
    return false;
}

// Lifts the collected group members out of their single-member groups and
// selects the collection, as one undo step named `name`.
void SelectLifting(const QVector<Shape*>& shapes, const QVector<Shape*>& inGroups, const QString& name)
{
    // Lifting and selecting share one group, so a single Undo takes back both. The lifting comes
    // first, so that the shapes are out of their groups when they become selected.
    UndoList& undo = *AppState::Current()->undoList;
    undo.BeginGroup();
    undo.SetGroupName(name);
    if (!inGroups.isEmpty())
        undo.Push(std::make_unique<UndoUngroupSingleShapes>(inGroups));
    undo.Push(std::make_unique<UndoChangeSelection>(shapes));
    undo.EndGroup();
}

void SelectOpenShapes(bool fillOnly)
{
    Document* doc = DocumentWithShapes();
    if (!doc)
        return;
    QVector<Shape*> open, inGroups;
    ShapeIterator it(doc->GetFirstShape());
    for (Shape* s = it.Current(); s; s = it.Next(true) ? it.Current() : nullptr) {
        // For fills only, a shape is passed over if its layer has a line or is of the image type.
        // A shape without a layer is kept.
        if (fillOnly && s->layer && (s->layer->HasLine() || s->layer->GetCutType() == CutType::Image))
            continue;
        if (!s->GetPath() || s->IsClosed())
            continue;
        open.append(s);
        // A shape with a parent goes into both lists: it is to be selected, and lifted out of its
        // group before that.
        if (s->parent)
            inGroups.append(s);
    }
    // When nothing is open the selection stays as it was and no undo step is made.
    if (!open.isEmpty())
        SelectLifting(open, inGroups, QStringLiteral("Select open shapes"));
}

} // namespace

void MainWindow::on_actionSelect_All_triggered()
{
    if (SelectAllInNumberBox())
        return;
    Document* doc = DocumentWithShapes();
    if (!doc)
        return;
    // An unfinished tool action is ended before the mode and the selection change beneath it.
    ui->ewEdit->CancelToolAction();
    SetToolMode(1);
    QVector<Shape*> shapes;
    for (Shape* s : TopLevel(*doc))
        if (!s->IsLayerHidden())
            shapes.append(s);
    Push(std::make_unique<UndoChangeSelection>(shapes));
}

void MainWindow::on_actionInvert_Selection_triggered()
{
    Document* doc = DocumentWithShapes();
    if (!doc)
        return;
    ui->ewEdit->CancelToolAction();
    SetToolMode(1);
    QVector<Shape*> shapes;
    // If everything was selected the list stays empty, and the record clears the selection.
    for (Shape* s : TopLevel(*doc))
        if (!s->selected)
            shapes.append(s);
    Push(std::make_unique<UndoChangeSelection>(shapes));
}

void MainWindow::action_selectNext()
{
    Document* doc = DocumentWithShapes();
    if (!doc)
        return;
    const QVector<Shape*> top = TopLevel(*doc);
    Shape* next = top.first();
    if (!selectionList.IsEmpty()) {
        int last = -1;
        // Runs from the end, so the hit is the last selected shape in document order. No hit means
        // that the selection holds no top-level shape; the command then leaves it alone.
        for (int i = top.size() - 1; i >= 0 && last < 0; --i)
            if (selectionList.Contains(top[i]))
                last = i;
        if (last < 0)
            return;
        // Wraps round at the end: with four shapes of which 1 and 3 are selected, last is 3 and (3
        // + 1) % 4 = 0 gives the first shape.
        next = top[(last + 1) % top.size()];
    }
    Push(std::make_unique<UndoChangeSelection>(next));
}

void MainWindow::action_selectPrev()
{
    Document* doc = DocumentWithShapes();
    if (!doc)
        return;
    const QVector<Shape*> top = TopLevel(*doc);
    Shape* previous = top.last();
    if (!selectionList.IsEmpty()) {
        int first = -1;
        for (int i = 0; i < top.size() && first < 0; ++i)
            if (selectionList.Contains(top[i]))
                first = i;
        if (first < 0)
            return;
        // Adding the size less one steps back without a negative remainder: with four shapes, 2
        // gives 5 % 4 = 1, and 0 gives 3 % 4 = 3, the last shape.
        previous = top[(first + top.size() - 1) % top.size()];
    }
    Push(std::make_unique<UndoChangeSelection>(previous));
}

void MainWindow::on_actionSelect_open_vectors_triggered() { SelectOpenShapes(false); }

void MainWindow::on_actionSelect_open_shapes_set_to_scan_triggered() { SelectOpenShapes(true); }

void MainWindow::on_actionSelect_Contained_Shapes_triggered()
{
    Document* doc = DocumentWithShapes();
    if (!doc || selectionList.IsEmpty())
        return;
    // Only the first selected shape serves as the outline, even if more are selected.
    Shape* reference = selectionList.At(0);
    const QString title = tr("Not a compatible shape");
    if (reference->GetType() == ShapeType::Group || reference->GetType() == ShapeType::Bitmap) {
        MessageBoxWarning(title, tr("The selected object is either a group or bitmap\nYou must select a basic "
                                    "closed path."));
        return;
    }
    PathShape* outline = reference->GetPath();
    // The null test must stand first, because the subpath test follows the pointer. A shape with
    // several subpaths or an open end has no single inside to test against.
    if (!outline || outline->HasMultipleSubpaths() || !reference->IsClosed()) {
        MessageBoxWarning(title, tr("The selected object is either a compound shape or an open shape\nYou must "
                                    "select a basic closed path."));
        return;
    }
    const Preferences* prefs = AppState::Current()->preferences.get();
    const float tolerance = prefs ? prefs->OutputTolerance : 0.05f;
    // Serves only as a test that the shape can become a path; the comparison below uses the
    // flattened outline instead.
    const std::unique_ptr<Shape> converted = ShapeToPath(reference, tolerance);
    if (!converted || converted->GetType() != ShapeType::Path)
        return;
    // The outline placed in the design, curves flattened, holds the others.
    std::unique_ptr<PathShape> holder = reference->ToFlatPath(tolerance, Matrix2x3::Identity);
    if (!holder)
        return;
    // The reference stays selected along with what it contains, and the loop skips it so that it
    // is not listed twice.
    QVector<Shape*> shapes{reference};
    for (Shape* s : TopLevel(*doc)) {
        if (s == reference || !s->GetPath())
            continue;
        // Both outlines are flattened with the same tolerance and the same identity matrix, so
        // they are compared in the same coordinates.
        std::unique_ptr<PathShape> other = s->ToFlatPath(tolerance, Matrix2x3::Identity);
        if (other && holder->ContainsShape(other.get()))
            shapes.append(s);
    }
    Push(std::make_unique<UndoChangeSelection>(shapes));
}

void MainWindow::on_actionSelect_shapes_smaller_than_selected_triggered()
{
    Document* doc = DocumentWithShapes();
    if (!doc || selectionList.Count() != 1)
        return;
    const Rect2 ref = selectionList.At(0)->GetBounds();
    // Size means the area of the bounding box, not of the shape itself: a circle 10 across counts
    // as 100.
    const float area = ref.w * ref.h;
    QVector<Shape*> smaller, inGroups;
    ShapeIterator it(doc->GetFirstShape());
    for (Shape* s = it.Current(); s; s = it.Next(true) ? it.Current() : nullptr) {
        // Groups and arrays are not compared as wholes; shapes with a parent are judged one by
        // one.
        if (s->GetType() == ShapeType::Group || s->GetType() == ShapeType::Array)
            continue;
        const Rect2 b = s->GetBounds();
        // Equal areas pass, so shapes of the same size as the reference are selected too.
        if (b.w * b.h > area)
            continue;
        smaller.append(s);
        if (s->parent)
            inGroups.append(s);
    }
    // With nothing to lift, the plain selection record is enough and no undo group is needed.
    if (inGroups.isEmpty())
        Push(std::make_unique<UndoChangeSelection>(smaller));
    else
        SelectLifting(smaller, inGroups, QStringLiteral("Select smaller shapes"));
}

void MainWindow::on_actionFrame_Selection_triggered()
{
    AppState* app = AppState::Current();
    // The work area is the fallback; the selection comes before it, and failing that all top-level
    // shapes of the design.
    Rect2 r(0, 0, app->workArea.width, app->workArea.height);
    if (!selectionList.IsEmpty()) {
        r = selectionList.GetBounds();
    } else if (Document* doc = app->document.get(); doc && doc->GetFirstShape()) {
        // Starts from a real shape's bounds: growing the work area rectangle instead would keep
        // the whole work area in view.
        r = doc->GetFirstShape()->GetBounds();
        for (Shape* s : TopLevel(*doc))
            r.IncludeRect(s->GetBounds());
    }
    // Passes two opposite corners: for x = 10, y = 20, w = 30, h = 40 these are (40, 60) and (10,
    // 20).
    ui->ewEdit->ZoomToRect(QPointF(r.x + r.w, r.y + r.h), QPointF(r.x, r.y));
}

void MainWindow::on_actionLock_Selected_Shapes_triggered()
{
    if (!AppState::Current()->undoList)
        return;
    for (Shape* s : selectionList) {
        // One unlocked shape is enough: the record takes the whole selection, so the loop ends
        // with it. If all are locked already, or nothing is selected, no undo step is made.
        if (!s->locked) {
            Push(std::make_unique<UndoChangeShapeLocks>(selectionList, true));
            return;
        }
    }
}

void MainWindow::on_actionUnlock_Selected_Shapes_triggered()
{
    if (!AppState::Current()->undoList)
        return;
    for (Shape* s : selectionList) {
        // The same rule the other way round: the first locked shape brings one record for the
        // whole selection, and without one nothing is pushed.
        if (s->locked) {
            Push(std::make_unique<UndoChangeShapeLocks>(selectionList, false));
            return;
        }
    }
}
