/*
 * Rounds or notches a corner of a selected shape on a click, and takes an existing arc between two
 * lines out again. Hovering evaluates the corner under the pointer and picks the cursor; a press
 * stores an arc run or a vertex as the target, and the release acts on it or falls back to a
 * selection click. Line corners are solved in world coordinates and mapped back into the shape
 * before an undo record is pushed. The stored status holds for evaluatedShape and evaluatedVertex,
 * so another target has to be evaluated anew.
 */
#include "canvas/fillettool.h"

#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "canvas/selectiontool.h"
#include "canvas/selectiontoolshared.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/intersections.h"
#include "foundation/laserevent.h"
#include "foundation/vec2d.h"
#include "platform/inputmodifiers.h"
#include "undo/undochangeselection.h"
#include "undo/undoconverttopath.h"
#include "undo/undofilletcorner.h"
#include "undo/undolist.h"
#include "undo/undoremovefillet.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>
#include <algorithm>

namespace {
// Press radius of corners and arcs, in pixels.
constexpr float kFilletPressPx = 4.0f;

// Also the filter for what SelectionClick may select; null counts as not cornerable.
bool FilletCornerable(const Shape* s)
{
    if (!s)
        return false;
    const int t = s->GetType();
    return t == ShapeType::Path || t == ShapeType::Rect || t == ShapeType::Polygon;
}

// Finds the incoming side of the corner at v; callers take the next prim, cyclically, as the
// outgoing side. The first match wins, and -1 means that no prim ends there.
int FilletPrimEndingAt(const PathShape* path, int v)
{
    for (int k = 0; k < path->prims.Size(); ++k)
        if (path->prims[k].p1 == v)
            return k;
    return -1;
}

// Works in double because FindFilletArc compares centres and radii to within 0.001, which float
// coordinates far from the origin may not resolve.
Vec2d FilletMapD(const Matrix2x3& m, const Point2& p)
{
    return Vec2d(double(m.m11) * p.x + double(m.m21) * p.y + m.dx, double(m.m12) * p.x + double(m.m22) * p.y + m.dy);
}

// A zero vector stays zero instead of being divided by its length.
Point2 FilletUnit(const Point2& v)
{
    const float l = v.Length();
    return l > 0.0f ? Point2(v.x / l, v.y / l) : Point2(0.0f, 0.0f);
}

Rect2 FilletVisiblePage(EditWindow* canvas)
{
    const QPointF a = canvas->WidgetToWorld(0, 0);
    const QPointF b = canvas->WidgetToWorld(canvas->width(), canvas->height());
    return Rect2::FromPoints(Point2(float(a.x()), float(a.y())), Point2(float(b.x()), float(b.y())));
}

// The corner at V between the lines A-V and V-B: tangent points, centre
// and arc radius for the radius r (negative: a notch centred on V).
struct FilletLineGeometry {
    Point2 A, V, B, u1, u2, P1, P2, C;
    float arcRadius = 0.0f;
    float theta = 0.0f;
};

FilletLineGeometry SolveFilletLineGeometry(const Point2& A, const Point2& V, const Point2& B, float r)
{
    FilletLineGeometry k;
    k.A = A;
    k.V = V;
    k.B = B;
    k.u1 = FilletUnit(A - V);
    k.u2 = FilletUnit(B - V);
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN,
    // so it is clamped first.
    const float dot = std::max(-1.0f, std::min(1.0f, k.u1.x * k.u2.x + k.u1.y * k.u2.y));
    k.theta = std::acos(dot);
    if (r > 0.0f) {
        // The tangent points lie r / tan(theta/2) from V and the centre r / sin(theta/2) along the
        // bisector. With r = 5, a 90 degree corner is cut 5 from V with the centre 7.07 away; at
        // 60 degrees these become 8.66 and 10.
        const float along = r / std::tan(k.theta / 2.0f);
        k.C = V + FilletUnit(k.u1 + k.u2) * (r / std::sin(k.theta / 2.0f));
        k.P1 = V + k.u1 * along;
        k.P2 = V + k.u2 * along;
        k.arcRadius = r;
    } else {
        // A notch needs no tangency: r = -5 cuts both sides 5 from V and puts an arc of radius 5
        // around V itself.
        k.C = V;
        k.P1 = V + k.u1 * -r;
        k.P2 = V + k.u2 * -r;
        k.arcRadius = -r;
    }
    return k;
}

// Whether the tangent point lies on the segment from `from` to the corner.
bool FilletOnSide(const Point2& from, const Point2& corner, const Point2& p)
{
    // t is the position along the side as a fraction of its length, so a cut of 12 on a side 10
    // long falls outside 0 to 1.
    float t = 0.0f;
    ProjectPointToLine(p, from, corner, t);
    return t >= 0.0f && t <= 1.0f;
}
}  // namespace

FilletTool::FilletTool(EditWindow* canvasWindow) : UITool(canvasWindow)
{
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->ShowFilletRadiusControls(true);
}

FilletTool::~FilletTool()
{
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->ShowFilletRadiusControls(false);
}

// Without a host the radius is 0, which FilletLineCorner refuses to apply.
float FilletTool::Radius() const
{
    EditWindowHost* host = canvas ? canvas->Host() : nullptr;
    return host ? host->GetFilletRadius() : 0.0f;
}

// Tests a corner between two straight prims without changing the shape or the tool. Curved means
// that a neighbour is a Bezier, NoSpace that a tangent point falls off its side.
int FilletTool::CheckCorner(Shape* shape, int vertex, float r)
{
    if (!FilletCornerable(shape))
        return FilletStatus::NotApplicable;
    PathShape* path = shape->GetPath();
    if (!path || path->prims.Size() < 2 || path->verts.Size() < 3 || r == 0.0f)
        return FilletStatus::NotApplicable;
    const int c = FilletPrimEndingAt(path, vertex);
    if (c < 0)
        return FilletStatus::NotApplicable;
    // The last prim is followed by prim 0, which closes the outline. On an open path prim 0 starts
    // at some other vertex, so the next test rejects the end point.
    const int n = (c + 1) % path->prims.Size();
    if (path->prims[n].p0 != vertex)
        return FilletStatus::NotApplicable;
    if (path->prims[c].IsBezier() || path->prims[n].IsBezier())
        return FilletStatus::Curved;
    // The radius is meant in world units, so the corner is mapped before solving; a scaled shape
    // would otherwise get an arc of the wrong size.
    const Matrix2x3 m = shape->GetWorldMatrix();
    const Point2 A = m.Map(path->verts[path->prims[c].p0].Pos());
    const Point2 V = m.Map(path->verts[vertex].Pos());
    const Point2 B = m.Map(path->verts[path->prims[n].p1].Pos());
    const Point2 u1 = FilletUnit(A - V), u2 = FilletUnit(B - V);
    // A cosine of 0.9999 is about 0.8 degrees from straight on or folded back. There the tangent
    // formulas run towards zero or infinity, so no corner is assumed.
    if (std::fabs(u1.x * u2.x + u1.y * u2.y) >= 0.9999f)
        return FilletStatus::NotApplicable;
    const FilletLineGeometry k = SolveFilletLineGeometry(A, V, B, r);
    if (!FilletOnSide(A, V, k.P1) || !FilletOnSide(B, V, k.P2))
        return FilletStatus::NoSpace;
    return FilletStatus::Fits;
}

void FilletTool::Evaluate(Shape* shape, int vertex)
{
    const float r = Radius();
    status = CheckCorner(shape, vertex, r);
    // Must be noted before the curved solver overwrites status: FilletLineCorner uses it to choose
    // between the line solution and FilletCurvedCorner.
    simple = status == FilletStatus::Fits;
    if (status != FilletStatus::Fits)
        status = SolveCurvedCorner(shape, vertex, r);
    evaluatedShape = shape;
    evaluatedVertex = vertex;
}

bool FilletTool::FilletLineCorner()
{
    const float r = Radius();
    if (!targetShape || r == 0.0f)
        return false;
    if (!simple)
        return FilletCurvedCorner();
    PathShape* path = targetShape->GetPath();
    if (!path || path->prims.IsEmpty())
        return false;
    const int c = FilletPrimEndingAt(path, targetVertex);
    if (c < 0)
        return false;
    const int n = (c + 1) % path->prims.Size();
    // Checked again because ApplyAtVertex may have replaced the evaluated shape with its converted
    // path.
    if (path->prims[n].p0 != targetVertex || path->prims[c].IsBezier() || path->prims[n].IsBezier())
        return false;
    const Matrix2x3 m = targetShape->GetWorldMatrix();
    const FilletLineGeometry k = SolveFilletLineGeometry(m.Map(path->verts[path->prims[c].p0].Pos()),
                                         m.Map(path->verts[targetVertex].Pos()),
                                         m.Map(path->verts[path->prims[n].p1].Pos()), r);
    if (!FilletOnSide(k.A, k.V, k.P1) || !FilletOnSide(k.B, k.V, k.P2))
        return false;
    // The short way round from P1 to P2: for a fillet it passes on the
    // corner's side (sweep 180 degrees - theta), for a notch it runs inside
    // the angle (sweep theta); both are below 180 degrees.
    const float a1 = std::atan2(k.P1.y - k.C.y, k.P1.x - k.C.x);
    // For V = (0,0), A = (10,0), B = (0,10) and r = 5, the centre is (5,5) and the arc runs from
    // (5,0) at -90 degrees to (0,5) at 180. The difference of 270 is brought to -90 by the loops
    // below.
    float sweep = std::atan2(k.P2.y - k.C.y, k.P2.x - k.C.x) - a1;
    while (sweep > float(M_PI))
        sweep -= float(2 * M_PI);
    while (sweep <= -float(M_PI))
        sweep += float(2 * M_PI);
    QVector<Point2> points;
    ArcToBeziers(k.C, k.arcRadius, a1, a1 + sweep, points);
    if (points.isEmpty())
        return false;
    // Exact ends: the arc meets the lines where they were cut.
    points.first() = k.P1;
    points.last() = k.P2;
    // The vertices are stored in shape coordinates, so the arc, solved in world coordinates, has
    // to go back through the inverse matrix.
    const Matrix2x3 inverse = m.Inverted();
    for (Point2& q : points)
        q = inverse.Map(q);
    SelectionToolShared::Push(std::make_unique<UndoFilletCorner>(path, c, points));
    return true;
}

// A path is filleted directly. A rectangle or polygon is first converted to a path, and both steps
// share one undo group so that a single undo restores the original shape.
bool FilletTool::ApplyAtVertex()
{
    if (!targetShape)
        return false;
    const int type = targetShape->GetType();
    if (type == ShapeType::Path)
        return FilletLineCorner();
    if (type != ShapeType::Rect && type != ShapeType::Polygon)
        return false;
    AppState* app = AppState::Current();
    // The conversion is only ever done through the undo list; without one the shape is left as it
    // is.
    UndoList* undo = app ? app->undoList.get() : nullptr;
    if (!undo)
        return false;
    Shape* original = targetShape;
    undo->BeginGroup();
    undo->SetGroupName(QCoreApplication::translate("QObject", "Radius corner"));
    auto conversion = std::make_unique<UndoConvertToPath>(targetShape);
    // The new paths are fetched before the record is moved into the list, as conversion is null
    // after that.
    const QVector<PathShape*> made = conversion->GetNewPaths();
    undo->Push(std::move(conversion));
    bool done = false;
    if (made.size() == 1) {
        // The outline's vertex and prim numbers carry over to the path.
        targetShape = made.first();
        done = FilletLineCorner();
    }
    undo->EndGroup();
    if (!done) {
        // Takes the conversion back when the corner could not be cut, so that a failed click does
        // not leave a path behind. The target then returns to the original, since the converted
        // path is no longer the one in use.
        undo->Undo();
        targetShape = original;
    }
    return done;
}

// Looks for a run of Bezier prims around prim a that lie on one circle and join two straight
// lines. arcFirst and arcLast are written on success alone, so a failed search leaves the earlier
// run in place.
bool FilletTool::FindFilletArc(Shape* shape, int a)
{
    if (!shape || shape->GetType() != ShapeType::Path)
        return false;
    PathShape* path = static_cast<PathShape*>(shape);
    const int count = path->prims.Size();
    if (a < 0 || a >= count)
        return false;
    const Matrix2x3 m = shape->GetWorldMatrix();
    auto arcOf = [&](int k, Vec2d& centre, double& radius) {
        const PathPrim& pr = path->prims[k];
        if (!pr.IsBezier())
            return false;
        const PathVertex& s = path->verts[pr.p0];
        const PathVertex& e = path->verts[pr.p1];
        return FitCircleToBezier(FilletMapD(m, s.Pos()), FilletMapD(m, s.C0()), FilletMapD(m, e.C1()), FilletMapD(m, e.Pos()), centre,
                                 radius);
    };
    Vec2d centre;
    double radius = 0.0;
    if (!arcOf(a, centre, radius))
        return false;
    // One arc may be split into several Beziers; they belong together when radius and centre agree
    // to within 0.001 in world units.
    auto sameArc = [&](int k) {
        Vec2d c;
        double r = 0.0;
        return arcOf(k, c, r) && std::fabs(r - radius) < 0.001 && (c - centre).Length() < 0.001;
    };
    int first = a, last = a, length = 1;
    // The run grows forwards and then backwards, wrapping round the prim list. The length limit
    // and the test against the other end stop it on a closed circle.
    while (length < count) {
        const int next = (last + 1) % count;
        if (next == first || path->prims[last].p1 != path->prims[next].p0 || !sameArc(next))
            break;
        last = next;
        ++length;
    }
    while (length < count) {
        const int prev = (first - 1 + count) % count;
        if (prev == last || path->prims[prev].p1 != path->prims[first].p0 || !sameArc(prev))
            break;
        first = prev;
        ++length;
    }
    // The lines before and after must be two further prims. A circle of four Beziers gives 4 + 2 >
    // 4 and is rejected.
    if (length + 2 > count)
        return false;
    const int before = (first - 1 + count) % count;
    const int after = (last + 1) % count;
    if (path->prims[before].p1 != path->prims[first].p0 || path->prims[last].p1 != path->prims[after].p0)
        return false;
    if (path->prims[before].IsBezier() || path->prims[after].IsBezier())
        return false;
    const Vec2d b0 = FilletMapD(m, path->verts[path->prims[before].p0].Pos());
    const Vec2d b1 = FilletMapD(m, path->verts[path->prims[before].p1].Pos());
    const Vec2d a0 = FilletMapD(m, path->verts[path->prims[after].p0].Pos());
    const Vec2d a1 = FilletMapD(m, path->verts[path->prims[after].p1].Pos());
    Vec2d x;
    if (!IntersectLinesD(b0, b1, a0, a1, x))
        return false;
    double tb = 0.0, ta = 0.0;
    ProjectPointToLineD(x, b0, b1, tb);
    ProjectPointToLineD(x, a0, a1, ta);
    // The lines must meet when extended towards the arc: at or past the end of the first, at or
    // before the start of the second. For lines (10,0)-(5,0) and (0,5)-(0,10) the crossing (0,0)
    // gives tb = 2 and ta = -1, which passes.
    if (tb < 1.0 - 1e-9 || ta > 1e-9)
        return false;
    arcFirst = first;
    arcLast = last;
    return true;
}

// Relies on the run that FindFilletArc stored for this same shape; arcFirst below 0 means there is
// none.
void FilletTool::RemoveFillet(Shape* shape)
{
    if (!shape || shape->GetType() != ShapeType::Path || arcFirst < 0)
        return;
    PathShape* path = static_cast<PathShape*>(shape);
    const int count = path->prims.Size();
    const int before = (arcFirst - 1 + count) % count;
    const int after = (arcLast + 1) % count;
    const Matrix2x3 m = shape->GetWorldMatrix();
    Vec2d x;
    // The crossing is computed just to make sure that a corner exists; the record receives the two
    // neighbouring prims, not the point.
    if (!IntersectLinesD(FilletMapD(m, path->verts[path->prims[before].p0].Pos()),
                         FilletMapD(m, path->verts[path->prims[before].p1].Pos()),
                         FilletMapD(m, path->verts[path->prims[after].p0].Pos()),
                         FilletMapD(m, path->verts[path->prims[after].p1].Pos()), x))
        return;
    SelectionToolShared::Push(std::make_unique<UndoRemoveFillet>(path, before, after));
}

void FilletTool::MousePress(const Point2& p)
{
    hoverPoint = pressPoint = p;
    targetShape = nullptr;
    targetVertex = targetArcPrim = arcFirst = arcLast = -1;
    const float px = SelectionToolShared::Px();
    NodeRef node;
    const float h = FindNearestSelectedNode(p, node, float(HandleSize()), true);
    SegmentHit hit;
    const float g = FindNearestSelectedSegment(p, hit, float(HandleSize()), true, false);
    // The arc wins when it is nearer than the closest node and within 4 pixels. px turns pixels
    // into world units, so the reach stays the same on screen at each zoom.
    if (h > g && g < kFilletPressPx * px && FindFilletArc(hit.shape, hit.prim)) {
        targetShape = hit.shape;
        targetArcPrim = hit.prim;
        return;
    }
    arcFirst = arcLast = -1;
    // With neither an arc nor a node in reach both targets stay -1, and the release becomes a
    // selection click.
    if (h <= kFilletPressPx * px && node.shape) {
        targetShape = node.shape;
        targetVertex = node.vertex;
    }
}

void FilletTool::MouseMove(const Point2& p)
{
    hoverPoint = p;
    DragUpdate();
}

// Works from the stored hoverPoint, so the canvas can call it through ToolDragUpdate without a new
// mouse position.
void FilletTool::DragUpdate()
{
    const float px = SelectionToolShared::Px();
    NodeRef node;
    const float h = FindNearestSelectedNode(hoverPoint, node, float(HandleSize()), true);
    SegmentHit hit;
    const float e = FindNearestSelectedSegment(hoverPoint, hit, float(HandleSize()), true, false);
    // Hovering never changes the arc run stored by a press.
    const int keepFirst = arcFirst, keepLast = arcLast;
    const bool overArc = h > e && FindFilletArc(hit.shape, hit.prim);
    arcFirst = keepFirst;
    arcLast = keepLast;
    if (overArc) {
        SetToolCursor(ToolCursor::PointCorner);
        return;
    }
    // Hovering reaches as far as the handle size, while a press uses kFilletPressPx.
    if (!node.shape || h >= float(HandleSize()) * px) {
        SetArrowCursor();
        return;
    }
    // The result is kept, and a release on this same corner uses it without solving again.
    Evaluate(node.shape, node.vertex);
    if (status == FilletStatus::Fits)
        SetFilletPointCursor();
    else if (status == FilletStatus::NoSpace)
        SetToolCursor(ToolCursor::FilletNoSpace);
    else
        SetArrowCursor();
}

// An arc target takes precedence over a vertex. A corner whose status is not Fits is treated like
// a click beside it and goes to the selection.
void FilletTool::MouseRelease(const Point2& p)
{
    pressPoint = p;
    if (targetArcPrim >= 0) {
        RemoveFillet(targetShape);
    } else if (targetVertex >= 0) {
        // The status belongs to the last hovered corner; a press target
        // elsewhere is evaluated for itself.
        if (evaluatedShape != targetShape || evaluatedVertex != targetVertex)
            Evaluate(targetShape, targetVertex);
        if (status == FilletStatus::Fits)
            ApplyAtVertex();
        else
            SelectionClick(p);
    } else {
        SelectionClick(p);
    }
    targetShape = nullptr;
    targetVertex = targetArcPrim = arcFirst = arcLast = -1;
    // Forgets the evaluation too: the edit may have replaced the shape or renumbered its vertices,
    // and the pointer must not match a later target.
    evaluatedShape = nullptr;
    evaluatedVertex = -1;
    SendLaserEvent(LaserEventId::Redraw);
}

void FilletTool::SelectionClick(const Point2& p)
{
    Document* doc = SelectionToolShared::CurrentDocument();
    if (!doc)
        return;
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    const float px = SelectionToolShared::Px();
    QVector<Shape*> hits;
    if ((hoverPoint - p).Length() / px < prefs.dragThreshold)
        doc->GetShapesAtPoint(hoverPoint, prefs.clickTolerance * px, hits, false, true);
    else
        doc->GetShapesInsideRect(Rect2::FromPoints(hoverPoint, p), hits, false);
    const PickResult pick = CombinePickWithSelection(hits, InputModifiers::Current());
    if (pick.nothingToDo || !pick.changed)
        return;
    QVector<Shape*> selection;
    // Shapes without usable corners are dropped from the pick. If none remain, the current
    // selection stays instead of being cleared.
    for (Shape* s : pick.selection)
        if (FilletCornerable(s))
            selection.append(s);
    if (selection.isEmpty())
        return;
    SelectionToolShared::Push(std::make_unique<UndoChangeSelection>(selection));
}

// F fillets the corner under the pointer without a click. The key returns true even when no corner
// is in reach or the radius does not fit; other keys return false.
bool FilletTool::KeyPress(QKeyEvent* event)
{
    if (!event || event->key() != Qt::Key_F)
        return false;
    NodeRef node;
    const float h = FindNearestSelectedNode(hoverPoint, node, float(HandleSize()), true);
    // The host is required because the radius comes from it.
    if (node.shape && h < float(HandleSize()) * SelectionToolShared::Px() && canvas && canvas->Host()) {
        targetShape = node.shape;
        targetVertex = node.vertex;
        targetArcPrim = -1;
        Evaluate(targetShape, targetVertex);
        if (status == FilletStatus::Fits)
            ApplyAtVertex();
        targetShape = nullptr;
        targetVertex = -1;
        evaluatedShape = nullptr;
        SendLaserEvent(LaserEventId::Redraw);
    }
    return true;
}

void FilletTool::Paint(QPainter& painter)
{
    if (!canvas)
        return;
    const Rect2 visible = FilletVisiblePage(canvas);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(64, 0, 0, 128));
    for (Shape* s : SelectionToolShared::SelectedShapes()) {
        // Marks are drawn for paths alone, and shapes outside the visible part of the page are
        // skipped before their vertices are mapped.
        if (s->GetType() != ShapeType::Path || !s->GetBounds().Intersects(visible))
            continue;
        PathShape* path = static_cast<PathShape*>(s);
        const Matrix2x3 m = s->GetWorldMatrix();
        for (const PathVertex& v : path->verts) {
            const Point2 q = m.Map(v.Pos());
            // Mapped to widget pixels, so the 6 pixel squares keep their size at each zoom; this
            // counts on PaintTool having reset the painter's transform.
            const QPointF w = canvas->WorldToWidget(QPointF(double(q.x), double(q.y)));
            painter.drawRect(QRectF(w.x() - 3, w.y() - 3, 6, 6));
        }
    }
    painter.restore();
}
