#include "geometry/dockshapes.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QHash>
#include <QSet>

#include <cfloat>
#include <memory>
#include <utility>
#include <vector>

#include "document/arrayshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/intersections.h"
#include "foundation/matrix2x3.h"
#include "foundation/rect2.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "undo/undomoveshapes.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("DockShapes", text); }

// One straight edge of an outline or the work area's wall, facing `side`
// (the direction its outside looks to). Ends are ordered along the span:
// by y for sides 0 and 1, by x for sides 2 and 3.
struct DockEdge {
    Point2 a;
    Point2 b;
    int side = 0;
    bool isWall = false;

    DockEdge(Point2 p, Point2 q, int s, bool wall = false) : a(p), b(q), side(s), isWall(wall)
    {
        const bool byY = side < 2;
        if (byY ? a.y > b.y : a.x > b.x)
            std::swap(a, b);
    }
    float SpanLo() const { return side < 2 ? a.y : a.x; }
    float SpanHi() const { return side < 2 ? b.y : b.x; }
    void Translate(const Point2& d)
    {
        a = Point2(a.x + d.x, a.y + d.y);
        b = Point2(b.x + d.x, b.y + d.y);
    }
};

int Opposite(int dir) { return dir ^ 1; }

// The leaves of a shape: a group by its members; arrays are left out.
void CollectLeaves(Shape* shape, QVector<Shape*>& out)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CollectLeaves(c, out);
        return;
    }
    if (shape->GetType() == ShapeType::Array)
        return;
    out << shape;
}

// The shape's straight edges whose outside faces `side`, in document
// coordinates.
void CollectDockEdges(Shape* shape, int side, float tolerance, std::vector<DockEdge>& out)
{
    QVector<Shape*> leaves;
    CollectLeaves(shape, leaves);
    constexpr float probe = 0.001f;
    // The point just beyond a segment's middle on the side opposite to the
    // one it faces lies inside the outline when its outside faces `side`.
    const Point2 back[4] = {Point2(-probe, 0), Point2(probe, 0), Point2(0, -probe), Point2(0, probe)};
    for (Shape* leaf : leaves) {
        std::unique_ptr<PathShape> path = leaf->ToPathBarcodeAsBounds(tolerance);
        if (!path)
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

bool SpansOverlap(const DockEdge& tree, const DockEdge& moving)
{
    if (tree.isWall)
        return tree.SpanLo() <= moving.SpanHi() && moving.SpanLo() <= tree.SpanHi();
    return tree.SpanLo() < moving.SpanHi() && moving.SpanLo() < tree.SpanHi();
}

// The smallest non-negative gap from the moving edges to the obstacle edges
// along the movement (obstacles all face side `s`, the opposite of it).
bool GapToEdges(const std::vector<DockEdge>& moving, const std::vector<DockEdge>& obstacles, int s, float& gap)
{
    gap = FLT_MAX;
    bool found = false;
    for (const DockEdge& m : moving) {
        for (const DockEdge& e : obstacles) {
            if (!SpansOverlap(e, m))
                continue;
            bool behind = false;
            switch (s) {
            case 1: behind = std::max(e.a.x, e.b.x) < std::min(m.a.x, m.b.x); break;
            case 0: behind = std::min(e.a.x, e.b.x) > std::max(m.a.x, m.b.x); break;
            case 3: behind = std::max(e.a.y, e.b.y) < std::min(m.a.y, m.b.y); break;
            default: behind = std::min(e.a.y, e.b.y) > std::max(m.a.y, m.b.y); break;
            }
            if (behind)
                continue;
            float g = 0.0f;
            bool measured = false;
            switch (s) {
            case 1: measured = SegmentDistanceAlongX(e.a, e.b, m.a, m.b, g); break;
            case 0: measured = SegmentDistanceAlongX(m.a, m.b, e.a, e.b, g); break;
            case 3: measured = SegmentDistanceAlongY(e.a, e.b, m.a, m.b, g); break;
            default: measured = SegmentDistanceAlongY(m.a, m.b, e.a, e.b, g); break;
            }
            if (!measured || g < 0.0f)
                continue;
            if (g < gap)
                gap = g;
            found = true;
        }
    }
    return found;
}

// The obstacles: the leaves of the document that are not being docked.
void CollectObstacles(Shape* first, const QSet<Shape*>& docked, QVector<Shape*>& out)
{
    for (Shape* s = first; s; s = s->Next()) {
        if (docked.contains(s))
            continue;
        if (s->GetType() == ShapeType::Group) {
            CollectObstacles(static_cast<GroupShape*>(s)->FirstChild(), docked, out);
            continue;
        }
        if (s->GetType() == ShapeType::Array)
            continue;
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
        dialog = std::make_unique<QProgressDialog>(label, Tr("Cancel"), 0, maximum,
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

struct Mover {
    Shape* shape = nullptr;
    std::vector<DockEdge> edges;
};

} // namespace

void DockShapes(const QVector<Shape*>& shapes, int dir, const Preferences& prefs, const DockShapesContext& context)
{
    AppState* app = AppState::Current();
    if (shapes.isEmpty() || dir < 0 || dir > 3 || !app || !app->document || !app->undoList)
        return;
    UndoList& undo = *app->undoList;
    const float W = app->workArea.width;
    const float H = app->workArea.height;
    const Rect2 workRect(0.0f, 0.0f, W, H);
    const float tolerance = prefs.OutputTolerance > 0.0f ? prefs.OutputTolerance : 0.05f;
    const int opposite = Opposite(dir);
    auto report = [&context](const QString& line) {
        if (context.report)
            context.report(line);
    };

    QSet<Shape*> dockedSet;
    for (Shape* s : shapes)
        if (s)
            dockedSet.insert(s);
    QVector<Shape*> obstacles;
    CollectObstacles(app->document->GetFirstShape(), dockedSet, obstacles);

    int analysed = 0;
    DockProgress analysis(context, 1, Tr("Analyzing objects..."), shapes.size() + obstacles.size());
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
    std::vector<DockEdge> tree;
    switch (dir) {
    case 0: tree.emplace_back(Point2(W, 0), Point2(W, H), 1, true); break;
    case 1: tree.emplace_back(Point2(0, 0), Point2(0, H), 0, true); break;
    case 2: tree.emplace_back(Point2(0, H), Point2(W, H), 3, true); break;
    default: tree.emplace_back(Point2(0, 0), Point2(W, 0), 2, true); break;
    }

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
        dockBounds << s->GetBounds();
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
            CollectDockEdges(o, opposite, tolerance, tree);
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
    std::vector<Mover> moving;
    int skipped = 0;
    for (Shape* s : toDock) {
        if (analysis.Step(++analysed))
            return;
        if (prefs.DockMoveAsGroup || mayMoveAlone(s->GetBounds())) {
            Mover m;
            m.shape = s;
            CollectDockEdges(s, dir, tolerance, m.edges);
            if (m.edges.empty())
                CollectDockEdges(s, opposite, tolerance, tree);
            else
                moving.push_back(std::move(m));
        } else {
            CollectDockEdges(s, opposite, tolerance, tree);
            ++skipped;
        }
    }

    const int n = int(moving.size());
    report(Tr("Docking ") + QString::number(n) + Tr(" objects"));
    DockProgress docking(context, 2, Tr("Docking objects..."), n);

    bool cancelled = false;
    bool groupOpen = false;
    while (!moving.empty()) {
        cancelled = docking.Step(n - int(moving.size()));
        std::vector<Mover> next;
        bool stopped = false;
        int best = -1;
        float bestFree = FLT_MAX;
        for (Mover& m : moving) {
            float gap = 0.0f;
            const bool found = GapToEdges(m.edges, tree, opposite, gap);
            if (found && gap <= prefs.DockPadding) {
                // Stopped here: later shapes of this pass already meet it.
                CollectDockEdges(m.shape, opposite, tolerance, tree);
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
                undo.SetGroupName(Tr("Dock Shapes"));
                groupOpen = true;
            }
            QVector<Shape*> group;
            for (const Mover& m : next)
                group << m.shape;
            undo.Push(std::make_unique<UndoMoveShapes>(group, offset));
            if (prefs.DockLockInner)
                for (Shape* s : group)
                    if (!inner.value(s).isEmpty())
                        undo.Push(std::make_unique<UndoMoveShapes>(inner.value(s), offset));
            CollectDockEdges(next[best].shape, opposite, tolerance, tree);
            next.erase(next.begin() + best);
            for (Mover& m : next)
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
        report(Tr("Docking operation cancelled"));
        return;
    }
    QString line = QString::number(n) + Tr(" shapes docked");
    if (skipped != 0)
        line += Tr(", ") + QString::number(skipped) + Tr(" skipped");
    report(line);
}
