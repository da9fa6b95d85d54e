/*
 * Lets a click on a vertex of a selected outline set its start vertex and cut direction, and draws
 * markers for both. A press looks for the nearest vertex: a hit is handled at once through an undo
 * record, a miss sets mode 2 and leaves the work to the release, which then picks shapes and
 * changes the selection. Both edits go through SelectionToolShared::Push and are not made on the
 * document directly. Painting reads the same path fields back, so the arrow and squares follow
 * whatever the last record left.
 */
#include "canvas/startpointstool.h"

#include "canvas/editwindow.h"
#include "canvas/selectiontool.h"
#include "canvas/selectiontoolshared.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "foundation/laserevent.h"
#include "platform/inputmodifiers.h"
#include "undo/undochangeselection.h"
#include "undo/undosetstartpoint.h"

#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <cmath>

namespace {
// Reach of a click around a vertex, in screen pixels. It is multiplied by
// SelectionToolShared::Px() before being compared with page distances.
constexpr float kStartVertexPx = 10.0f;

// Page rectangle covered by the widget, built from its top-left and bottom-right corners; Paint
// uses it to skip shapes that are out of view.
Rect2 StartVisiblePage(EditWindow* canvas)
{
    const QPointF a = canvas->WidgetToWorld(0, 0);
    const QPointF b = canvas->WidgetToWorld(canvas->width(), canvas->height());
    return Rect2::FromPoints(Point2(float(a.x()), float(a.y())), Point2(float(b.x()), float(b.y())));
}

// The prim that leaves the vertex and the one that arrives at it (-1 none).
void StartPrimsAt(const PathShape* path, int v, int& leaving, int& arriving)
{
    // Both are reset first, so -1 reliably means no such prim. The first match wins when several
    // prims touch the vertex.
    leaving = arriving = -1;
    for (int k = 0; k < path->prims.Size(); ++k) {
        if (leaving < 0 && path->prims[k].p0 == v)
            leaving = k;
        if (arriving < 0 && path->prims[k].p1 == v)
            arriving = k;
    }
}
}  // namespace

StartPointsTool::StartPointsTool(EditWindow* canvasWindow) : UITool(canvasWindow) {}

StartPointsTool::~StartPointsTool() = default;

// Compares squared distances and takes a root just once at the end. With Px() at 0.1 the limit is
// 1 mm: a vertex 0.6 mm away lowers best to 0.36, and after that a vertex has to be nearer still
// to replace it.
float StartPointsTool::NearestVertex(const Point2& p, Shape*& shape, int& vertex)
{
    shape = nullptr;
    vertex = -1;
    const float limit = kStartVertexPx * SelectionToolShared::Px();
    float best = limit * limit;
    bool found = false;
    for (Shape* s : SelectionToolShared::SelectedShapes()) {
        PathShape* path = s->GetPath();
        if (!path)
            continue;
        // Vertices are stored in the shape's own space, so they are mapped to the page before
        // being measured against the click.
        const Matrix2x3 m = s->GetWorldMatrix();
        for (int i = 0; i < path->verts.Size(); ++i) {
            const float d2 = (m.Map(path->verts[i].Pos()) - p).LengthSquared();
            // The second half admits a first vertex lying exactly on the limit. Once one is found
            // the test is strict, so of two equally near vertices the earlier shape and the lower
            // index win.
            if (d2 < best || (!found && d2 <= best)) {
                best = d2;
                shape = s;
                vertex = i;
                found = true;
            }
        }
    }
    return found ? std::sqrt(best) : 1e26f;
}

// Yields the arrow's two page points from the prims that touch the start vertex, and false when
// there is no path, no vertex, no prim or no prim touching that vertex. The out points mean
// something only on true.
bool StartPointsTool::DirectionTarget(Shape* shape, Point2& from, Point2& to)
{
    PathShape* path = shape ? shape->GetPath() : nullptr;
    if (!path || path->verts.IsEmpty() || path->prims.IsEmpty())
        return false;
    const int n = path->verts.Size();
    // A start vertex of -1 (the default) or one beyond the vertex list falls back to vertex 0.
    const int s = path->startVertex >= 0 && path->startVertex < n ? path->startVertex : 0;
    int leaving = -1, arriving = -1;
    StartPrimsAt(path, s, leaving, arriving);
    const bool reversed = path->cutDirection != 0;
    const Matrix2x3 m = shape->GetWorldMatrix();
    const PathVertex& v = path->verts[s];
    from = m.Map(v.Pos());
    // Along the path's order, unless reversed or nothing leaves the vertex
    // (the last vertex of an open outline points back along its segment).
    if (!reversed && leaving >= 0) {
        const PathPrim& pr = path->prims[leaving];
        // On a curve the arrow follows the tangent at the start, so it aims at the control point
        // and not at the far end; a straight prim aims at its other vertex.
        to = m.Map(pr.IsBezier() ? v.C0() : path->verts[pr.p1].Pos());
    } else if (arriving >= 0) {
        const PathPrim& pr = path->prims[arriving];
        to = m.Map(pr.IsBezier() ? v.C1() : path->verts[pr.p0].Pos());
    } else if (leaving >= 0) {
        // Reached for a reversed path whose start has no arriving prim, such as vertex 0 of an
        // open outline: the arrow then points forwards after all.
        const PathPrim& pr = path->prims[leaving];
        to = m.Map(pr.IsBezier() ? v.C0() : path->verts[pr.p1].Pos());
    } else {
        return false;
    }
    return true;
}

// Settles the new start and direction first and pushes a record after that. The mode left behind
// tells MouseRelease whether the click was used up by a vertex (1) or is meant for the selection
// (2).
void StartPointsTool::MousePress(const Point2& p)
{
    pressPoint = currentPoint = p;
    buttonDown = true;
    Shape* shape = nullptr;
    int i = -1;
    NearestVertex(p, shape, i);
    if (!shape) {
        mode = 2;
        return;
    }
    PathShape* path = shape->GetPath();
    // Beginning from the present values means a branch that changes nothing ends up equal to them.
    // On an open outline of 5 vertices, clicks on 0 and 4 take effect, while a click on 2 leaves
    // both values alone.
    qint32 start = path->startVertex;
    qint32 direction = path->cutDirection;
    if (InputModifiers::Ctrl()) {
        // Clears the chosen start but keeps the cut direction as it was.
        start = -1;
    } else if (path->IsClosed() || path->HasMultipleSubpaths()) {
        start = i;
        // The direction is set anew by each such click, so a plain click on a reversed outline
        // turns it forwards again.
        direction = InputModifiers::Shift() ? 1 : 0;
    } else if (i == 0 || i == path->verts.Size() - 1) {
        // One open piece: only its ends can start it, and it runs from there.
        start = i;
        direction = 0;
    }
    mode = 1;
    // Clicking the vertex that is already the start, with the same direction, adds no empty undo
    // step.
    if (start != path->startVertex || direction != path->cutDirection)
        SelectionToolShared::Push(std::make_unique<UndoSetStartPoint>(shape, start, direction));
    SendLaserEvent(LaserEventId::Redraw);
}

void StartPointsTool::MouseMove(const Point2& p)
{
    if (buttonDown)
        currentPoint = p;
}

// Acts on the selection after a press that hit no vertex; after a vertex click it just resets the
// mode.
void StartPointsTool::MouseRelease(const Point2& p)
{
    releasePoint = p;
    buttonDown = false;
    if (mode != 2) {
        mode = 0;
        return;
    }
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    const float px = SelectionToolShared::Px();
    QVector<Shape*> picked;
    Document* doc = SelectionToolShared::CurrentDocument();
    // The travel is divided by Px() to compare it in pixels: 0.5 mm at 0.1 mm per pixel counts as
    // 5. From the threshold on, nothing is picked and the empty list goes on to the combine step.
    if (doc && (pressPoint - p).Length() / px < prefs.dragThreshold)
        doc->GetShapesAtPoint(pressPoint, kStartVertexPx * px, picked, false, true);
    const PickResult r = CombinePickWithSelection(picked, InputModifiers::Current());
    if (r.nothingToDo || !r.changed)
        return;
    QVector<Shape*> selection = r.selection;
    // Runs from the end so that removing an entry does not shift those still to be visited. If
    // just bitmaps and groups were picked, the old selection stays.
    for (int k = selection.size() - 1; k >= 0; --k) {
        const int type = selection[k]->GetType();
        if (type == ShapeType::Bitmap || type == ShapeType::Group)
            selection.remove(k);
    }
    if (selection.isEmpty())
        return;
    SelectionToolShared::Push(std::make_unique<UndoChangeSelection>(selection));
    mode = 0;
}

void StartPointsTool::Paint(QPainter& painter)
{
    if (!canvas)
        return;
    auto W = [this](const Point2& p) { return canvas->WorldToWidget(QPointF(double(p.x), double(p.y))); };
    const Rect2 visible = StartVisiblePage(canvas);
    // Loaded once, on the first paint, because a QPixmap needs the running QGuiApplication.
    static const QPixmap blue(QStringLiteral(":/res/icons/direction-e-blue.png"));
    static const QPixmap grey(QStringLiteral(":/res/icons/direction-e-grey.png"));
    painter.save();
    for (Shape* s : SelectionToolShared::SelectedShapes()) {
        PathShape* path = s->GetPath();
        if (!path || path->verts.IsEmpty() || !s->GetBounds().Intersects(visible))
            continue;
        const Matrix2x3 m = s->GetWorldMatrix();
        const int nPrims = path->prims.Size();
        if (path->HasMultipleSubpaths()) {
            painter.setPen(QColor(0, 0, 0, 128));
            auto square = [&](int v, const QColor& c) {
                const QPointF q = W(m.Map(path->verts[v].Pos()));
                painter.setBrush(c);
                painter.drawRect(QRectF(q.x() - 4, q.y() - 4, 8, 8));
            };
            // Squares mark where one piece stops and the next begins. For prims 0-1, 1-2, 5-6
            // vertex 0 turns green, 2 and 5 turn red, and the last end, 6, gets none.
            for (int k = 0; k < nPrims; ++k) {
                const PathPrim& pr = path->prims[k];
                if (k == 0)
                    square(pr.p0, QColor(0, 128, 0, 128));
                else if (path->prims[k - 1].p1 != pr.p0)
                    square(pr.p0, QColor(128, 0, 0, 128));
                if (k + 1 < nPrims && path->prims[k + 1].p0 != pr.p1)
                    square(pr.p1, QColor(128, 0, 0, 128));
            }
            continue;
        }
        const int n = path->verts.Size();
        const bool closed = path->IsClosed();
        const int start = path->startVertex >= 0 && path->startVertex < n ? path->startVertex : 0;
        Point2 from, to;
        if (DirectionTarget(s, from, to)) {
            const QPointF a = W(from), b = W(to);
            // Measured between widget points, where y grows downwards as it does for
            // QPainter::rotate. A target straight below the start gives 90 degrees, which turns
            // the picture clockwise to point down.
            const double angle = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180.0 / M_PI;
            // Blue stands for a start that was set, grey for the default one.
            const QPixmap& pic = path->startVertex >= 0 ? blue : grey;
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.translate(a);
            painter.rotate(angle);
            painter.drawPixmap(QPointF(-pic.width() / 2.0, -pic.height() / 2.0), pic);
            painter.restore();
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(64, 0, 0, 128));
        for (int v = 0; v < n; ++v) {
            if (v == start)
                continue;
            // Mirrors the rule in MousePress: an open outline shows squares just at the ends that
            // can be clicked.
            if (!closed && v != 0 && v != n - 1)
                continue;
            const QPointF q = W(m.Map(path->verts[v].Pos()));
            painter.drawRect(QRectF(q.x() - 3, q.y() - 3, 6, 6));
        }
    }
    painter.restore();
}
