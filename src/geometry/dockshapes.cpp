#include "geometry/dockshapes.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QHash>
#include <QSet>

#include <cfloat>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "document/arrayshape.h"
#include "document/gridarray.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/matrix2x3.h"
#include "foundation/rect2.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "undo/undomoveshapes.h"

namespace {

QString DockTr(const char* text) { return QCoreApplication::translate("DockShapes", text); }

int DockOpposite(int dir) { return dir ^ 1; }

bool DockFinite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The leaves of a shape: a group by its members; arrays are left out.
void DockCollectLeaves(Shape* shape, QVector<Shape*>& out)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            DockCollectLeaves(c, out);
        return;
    }
    if (shape->GetType() == ShapeType::Array)
        return;
    out << shape;
}

// An outline with a coordinate that is not a number has no inside and no
// place: it neither moves nor stops anything.
bool DockUsableOutline(Shape* leaf)
{
    const Matrix2x3 m = leaf->GetWorldMatrix();
    for (float f : {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy})
        if (!std::isfinite(f))
            return false;
    PathShape* own = leaf->GetPath();
    if (!own)
        return true;
    for (int k = 0; k < own->verts.Size(); ++k) {
        const PathVertex& v = own->verts[k];
        if (!DockFinite(v.Pos()) || !DockFinite(v.C0()) || !DockFinite(v.C1()))
            return false;
    }
    return true;
}

// The bounds of what moves with a shape: a source of a virtual array
// carries the whole array.
Rect2 DockBodyBounds(Shape* shape)
{
    ArrayShape* array = shape->arrayOwner;
    if (array && array->sources.contains(shape))
        return array->GetBounds();
    return shape->GetBounds();
}

// The edges of one shape (a group: of its leaves) whose outside faces `side`.
void DockEdgesOfShape(Shape* shape, int side, float tolerance, std::vector<DockEdge>& out)
{
    QVector<Shape*> leaves;
    DockCollectLeaves(shape, leaves);
    constexpr float probe = 0.001f;
    // The point just beyond a segment's middle on the side opposite to the
    // one it faces lies inside the outline when its outside faces `side`.
    const Point2 back[4] = {Point2(-probe, 0), Point2(probe, 0), Point2(0, -probe), Point2(0, probe)};
    for (Shape* leaf : leaves) {
        if (!DockUsableOutline(leaf))
            continue;
        std::unique_ptr<PathShape> path = leaf->ToPathBarcodeAsBounds(tolerance);
        if (!path)
            continue;
        // An outline with a coordinate that is not a number has no inside
        // to test against: it gives no edges at all.
        bool finite = true;
        for (int k = 0; k < path->verts.Size() && finite; ++k)
            finite = DockFinite(path->verts[k].Pos());
        if (!finite)
            continue;
        const bool closed = leaf->IsClosed();
        for (const PathPrim& prim : path->prims) {
            const Point2 p = path->verts[prim.p0].Pos();
            const Point2 q = path->verts[prim.p1].Pos();
            if (p.x == q.x && p.y == q.y)
                continue;
            if (closed) {
                if (side < 2 ? p.y == q.y : p.x == q.x)
                    continue;
                const Point2 mid((p.x + q.x) * 0.5f + back[side].x, (p.y + q.y) * 0.5f + back[side].y);
                if (!path->ContainsPoint(mid, &Matrix2x3::Identity))
                    continue;
            }
            out.emplace_back(p, q, side);
        }
    }
}

// The obstacles: the leaves of the document that are not being docked. The
// arrays of docked shapes are left out; other arrays stand as their
// generated copies, which `temporaries` keeps until the run ends.
void DockObstacleWalk(Shape* first, const QSet<Shape*>& docked, const QSet<Shape*>& dockedArrays,
                      QVector<Shape*>& out, std::vector<std::unique_ptr<Shape>>& temporaries)
{
    for (Shape* s = first; s; s = s->Next()) {
        if (docked.contains(s))
            continue;
        if (s->GetType() == ShapeType::Group) {
            DockObstacleWalk(static_cast<GroupShape*>(s)->FirstChild(), docked, dockedArrays, out, temporaries);
            continue;
        }
        if (s->GetType() == ShapeType::Array) {
            if (dockedArrays.contains(s))
                continue;
            for (std::unique_ptr<Shape>& copy : static_cast<ArrayShape*>(s)->TakeGeneratedShapes()) {
                out << copy.get();
                temporaries.push_back(std::move(copy));
            }
            continue;
        }
        out << s;
    }
}

// Progress through the context's seam or a real dialog.
class DockProgress
{
public:
    DockProgress(const DockShapesContext& c, int stage, const QString& label, int maximum)
        : context(c), stageNo(stage), max(maximum)
    {
        if (context.progress)
            return;
        AppState* app = AppState::Current();
        dialog = std::make_unique<QProgressDialog>(label, DockTr("Cancel"), 0, maximum,
                                                   app ? app->MainWidget.load() : nullptr);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(500);
        dialog->setValue(0);
    }
    // Sets the value; true when the user cancelled.
    bool Step(int value)
    {
        if (context.progress)
            return context.progress(stageNo, value, max);
        dialog->setValue(value);
        return dialog->wasCanceled();
    }

private:
    const DockShapesContext& context;
    int stageNo;
    int max;
    std::unique_ptr<QProgressDialog> dialog;
};

// The edges that stop moving shapes: the edge tree, or with the linear
// search a plain list walked end to end. The wall comes first either way.
class DockObstacleSet
{
public:
    DockObstacleSet(const DockEdge& wall, bool linearSearch, float tolerance)
        : linear(linearSearch), tol(tolerance)
    {
        if (linear) {
            owned.push_back(std::make_unique<DockEdge>(wall));
            view.push_back(owned.back().get());
        } else {
            tree.reset(new DockEdge(wall));
        }
    }
    void Add(Shape* shape, int side)
    {
        if (!linear) {
            DockEdge* root = tree.release();
            tree.reset(AddObstacleEdges(root, shape, side, tol));
            return;
        }
        for (const DockEdge& e : CollectDockEdges(shape, side, tol)) {
            owned.push_back(std::make_unique<DockEdge>(e));
            view.push_back(owned.back().get());
        }
    }
    bool Gap(const std::vector<DockEdge>& moving, float& gap) const
    {
        return linear ? DockGapLinear(view, moving, gap) : tree->GapToEdges(moving, gap);
    }

private:
    bool linear;
    float tol;
    DockEdgeTree tree;
    std::vector<std::unique_ptr<DockEdge>> owned;
    std::vector<const DockEdge*> view;
};

struct DockMover {
    Shape* shape = nullptr;
    std::vector<DockEdge> edges;
};

} // namespace

std::vector<DockEdge> CollectDockEdges(Shape* shape, int side, float tolerance)
{
    std::vector<DockEdge> out;
    if (!shape || side < 0 || side > 3)
        return out;
    ArrayShape* array = shape->arrayOwner;
    if (!array || !array->sources.contains(shape)) {
        DockEdgesOfShape(shape, side, tolerance, out);
        return out;
    }
    // A source of a virtual array: the whole array is one body, its sources
    // where they stand and every generated copy.
    for (Shape* source : qAsConst(array->sources)) {
        if (source->auxiliarySource)
            continue;
        std::unique_ptr<Shape> copy = source->Clone();
        copy->SetTransform(source->GetWorldMatrix());
        DockEdgesOfShape(copy.get(), side, tolerance, out);
    }
    std::vector<std::unique_ptr<Shape>> copies = array->TakeGeneratedShapes();
    for (const std::unique_ptr<Shape>& copy : copies)
        DockEdgesOfShape(copy.get(), side, tolerance, out);
    GridArray::DiscardCopies(copies);
    return out;
}

DockEdge* AddObstacleEdges(DockEdge* root, Shape* shape, int side, float tolerance)
{
    for (const DockEdge& e : CollectDockEdges(shape, side, tolerance)) {
        auto* node = new DockEdge(e); // a copy without links: the tree takes it
        if (!root)
            root = node;
        else
            root = root->Insert(node);
    }
    return root;
}

void DockShapes(const QVector<Shape*>& shapes, int dir, const Preferences& prefs, const DockShapesContext& context)
{
    AppState* app = AppState::Current();
    if (shapes.isEmpty() || dir < 0 || dir > 3 || !app || !app->document || !app->undoList)
        return;
    UndoList& undo = *app->undoList;
    const float W = app->workArea.width;
    const float H = app->workArea.height;
    auto report = [&context](const QString& line) {
        if (context.report)
            context.report(line);
    };
    // Without a work area there is no wall and no band to dock in: every
    // shape stays and is counted as skipped.
    if (!(W > 0.0f && H > 0.0f && std::isfinite(W) && std::isfinite(H))) {
        report(DockTr("Docking ") + QString::number(0) + DockTr(" objects"));
        report(QString::number(0) + DockTr(" shapes docked") + DockTr(", ") + QString::number(shapes.size())
               + DockTr(" skipped"));
        return;
    }
    const Rect2 workRect(0.0f, 0.0f, W, H);
    const float tolerance = prefs.OutputTolerance > 0.0f ? prefs.OutputTolerance : 0.05f;
    const int opposite = DockOpposite(dir);

    QSet<Shape*> dockedSet;
    QSet<Shape*> dockedArrays;
    for (Shape* s : shapes) {
        if (!s)
            continue;
        dockedSet.insert(s);
        for (Shape* a = s->arrayOwner; a && !dockedArrays.contains(a); a = a->arrayOwner)
            dockedArrays.insert(a);
    }
    QVector<Shape*> obstacles;
    std::vector<std::unique_ptr<Shape>> temporaries;
    struct DiscardTemporaries {
        std::vector<std::unique_ptr<Shape>>& list;
        ~DiscardTemporaries() { GridArray::DiscardCopies(list); }
    } discardAtEnd{temporaries};
    DockObstacleWalk(app->document->GetFirstShape(), dockedSet, dockedArrays, obstacles, temporaries);

    int analysed = 0;
    DockProgress analysis(context, 1, DockTr("Analyzing objects..."), shapes.size() + obstacles.size());
    if (analysis.Step(0))
        return;

    // Shapes inside the closed outline of another docked shape move with it.
    QVector<Shape*> toDock;
    QHash<Shape*, QVector<Shape*>> inner;
    QSet<Shape*> innerShapes;
    if (prefs.DockLockInner) {
        // Outlines in document coordinates, flattened once.
        std::vector<std::unique_ptr<PathShape>> flat(size_t(shapes.size()));
        for (int i = 0; i < shapes.size(); ++i) {
            Shape* s = shapes[i];
            if (s && s->GetType() != ShapeType::Group && s->GetType() != ShapeType::Array)
                flat[size_t(i)] = s->ToFlatPath(tolerance, Matrix2x3::Identity);
        }
        for (int i = 0; i < shapes.size(); ++i) {
            PathShape* outer = flat[size_t(i)].get();
            if (!outer || !shapes[i]->IsClosed())
                continue;
            for (int j = 0; j < shapes.size(); ++j) {
                PathShape* candidate = flat[size_t(j)].get();
                if (j == i || !candidate || innerShapes.contains(shapes[i]))
                    continue;
                if (outer->ContainsShape(candidate)) {
                    inner[shapes[i]] << shapes[j];
                    innerShapes.insert(shapes[j]);
                }
            }
        }
    }
    for (Shape* s : shapes)
        if (s && !innerShapes.contains(s))
            toDock << s;

    // The wall is met first of all: the work area's edge ahead.
    const DockEdge wall = dir == 0 ? DockEdge(Point2(W, 0), Point2(W, H), 1, true)
                        : dir == 1 ? DockEdge(Point2(0, 0), Point2(0, H), 0, true)
                        : dir == 2 ? DockEdge(Point2(0, H), Point2(W, H), 3, true)
                                   : DockEdge(Point2(0, 0), Point2(W, 0), 2, true);
    DockObstacleSet tree(wall, context.linearSearch, tolerance);

    auto wholeBehind = [dir](const Rect2& o, const Rect2& s) {
        switch (dir) {
        case 0: return o.Right() <= s.x;
        case 1: return o.x >= s.Right();
        case 2: return o.Bottom() <= s.y;
        default: return o.y >= s.Bottom();
        }
    };
    auto overlapAcross = [dir](const Rect2& o, const Rect2& s) {
        return dir < 2 ? (o.y < s.Bottom() && s.y < o.Bottom()) : (o.x < s.Right() && s.x < o.Right());
    };
    QVector<Rect2> dockBounds;
    for (Shape* s : toDock)
        dockBounds << DockBodyBounds(s);
    for (Shape* o : obstacles) {
        if (analysis.Step(++analysed))
            return;
        const Rect2 ob = o->GetBounds();
        const bool obInside = workRect.ContainsRect(ob);
        for (const Rect2& sb : dockBounds) {
            if (workRect.ContainsRect(sb) && !obInside)
                continue;
            if (wholeBehind(ob, sb) || !overlapAcross(ob, sb))
                continue;
            tree.Add(o, opposite);
            break;
        }
    }

    // The band across the work area, on the near side of the wall, that a
    // shape must lie in to move by itself: a shape partly outside the work
    // area across the movement, or already beyond the wall, stays.
    constexpr float far = 1000000.0f;
    const Rect2 band = dir == 0 ? Rect2(-far, 0, far + W, H)
                     : dir == 1 ? Rect2(0, 0, far, H)
                     : dir == 2 ? Rect2(0, -far, W, far + H)
                                : Rect2(0, 0, W, far);
    auto mayMoveAlone = [&band](const Rect2& b) { return band.ContainsRect(b); };
    std::vector<DockMover> moving;
    int skipped = 0;
    for (Shape* s : toDock) {
        if (analysis.Step(++analysed))
            return;
        if (prefs.DockMoveAsGroup || mayMoveAlone(DockBodyBounds(s))) {
            DockMover m;
            m.shape = s;
            m.edges = CollectDockEdges(s, dir, tolerance);
            if (m.edges.empty())
                tree.Add(s, opposite);
            else
                moving.push_back(std::move(m));
        } else {
            tree.Add(s, opposite);
            ++skipped;
        }
    }

    const int n = int(moving.size());
    report(DockTr("Docking ") + QString::number(n) + DockTr(" objects"));
    DockProgress docking(context, 2, DockTr("Docking objects..."), n);

    bool cancelled = false;
    bool groupOpen = false;
    while (!moving.empty()) {
        cancelled = docking.Step(n - int(moving.size()));
        std::vector<DockMover> next;
        bool stopped = false;
        int best = -1;
        float bestFree = FLT_MAX;
        for (DockMover& m : moving) {
            float gap = 0.0f;
            const bool found = tree.Gap(m.edges, gap);
            if (found && gap <= prefs.DockPadding) {
                // Stopped here: later shapes of this pass already meet it.
                tree.Add(m.shape, opposite);
                stopped = true;
                continue;
            }
            if (found && gap - prefs.DockPadding < bestFree) {
                bestFree = gap - prefs.DockPadding;
                best = int(next.size());
            }
            next.push_back(std::move(m));
        }
        if (!stopped) {
            if (best < 0) {
                moving.swap(next);
                break;
            }
            const Point2 offset = dir == 0 ? Point2(bestFree, 0)
                                : dir == 1 ? Point2(-bestFree, 0)
                                : dir == 2 ? Point2(0, bestFree)
                                           : Point2(0, -bestFree);
            if (!groupOpen) {
                undo.BeginGroup();
                undo.SetGroupName(DockTr("Dock Shapes"));
                groupOpen = true;
            }
            QVector<Shape*> group;
            group.reserve(int(next.size()));
            for (const DockMover& m : next)
                group << m.shape;
            undo.Push(std::make_unique<UndoMoveShapes>(group, offset));
            if (prefs.DockLockInner)
                for (Shape* s : qAsConst(group))
                    if (!inner.value(s).isEmpty())
                        undo.Push(std::make_unique<UndoMoveShapes>(inner.value(s), offset));
            tree.Add(next[size_t(best)].shape, opposite);
            next.erase(next.begin() + best);
            for (DockMover& m : next)
                for (DockEdge& e : m.edges)
                    e.Translate(offset);
        }
        moving.swap(next);
        if (prefs.DockMoveAsGroup || cancelled)
            break;
    }

    if (groupOpen) {
        undo.EndGroup();
        if (cancelled)
            undo.Undo();
    }
    if (cancelled) {
        report(DockTr("Docking operation cancelled"));
        return;
    }
    QString line = QString::number(n) + DockTr(" shapes docked");
    if (skipped != 0)
        line += DockTr(", ") + QString::number(skipped) + DockTr(" skipped");
    report(line);
}
