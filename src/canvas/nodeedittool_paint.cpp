// What the node edit tool draws over the design: the nodes and handles of the
// editable selected paths, the selected nodes, the Shift guide lines and the
// rubber band.
#include "canvas/nodeedittool.h"

#include "canvas/canvasstate.h"
#include "canvas/editwindow.h"
#include "canvas/selectiontoolshared.h"
#include "document/pathshape.h"
#include "services/preferences.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace {

// Maps the preference to half the marker's side in widget pixels. Setting 0 and any value outside
// 1 to 3 give 3, so the result is always usable as a size.
int NodeHalfSizeOf(int nodeCursorSize)
{
    switch (nodeCursorSize) {
    case 1: return 4;
    case 2: return 5;
    case 3: return 7;
    default: return 3;
    }
}

// Markers of one style, drawn together: a path can have many thousands.
struct NodeMarks {
    std::vector<QRectF> squares;
    std::vector<QRectF> circles;

    void Square(const QPointF& at, double half) { squares.emplace_back(at.x() - half, at.y() - half, 2 * half, 2 * half); }
    void Circle(const QPointF& at, double r) { circles.emplace_back(at.x() - r, at.y() - r, 2 * r, 2 * r); }
    void Draw(QPainter& painter) const
    {
        if (!squares.empty())
            painter.drawRects(squares.data(), int(squares.size()));
        for (const QRectF& r : circles)
            painter.drawEllipse(r);
    }
};

}  // namespace

void NodeEditTool::Paint(QPainter& painter)
{
    if (!canvas)
        return;
    // Must run before PaintSelectedNodes, which dereferences each node's shape and indexes its
    // vertices without a check of its own.
    ValidateNodes();
    Preferences* prefs = CanvasPreferences();
    // Refreshed on every paint, because PaintPath and PaintSelectedNodes read the size from this
    // member. Without preferences the size is 3 and the light background colours apply.
    nodeHalfSize = NodeHalfSizeOf(prefs ? prefs->NodeCursorSize : 0);
    const bool dark = prefs && prefs->DarkBackground;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (buttonDown && constrained)
        PaintGuides(painter);
    // The widget's rectangle is taken back through the inverse view, so that the culling below
    // compares it with shape bounds in world coordinates.
    const QRectF visible = canvas->InverseViewTransform().mapRect(QRectF(0, 0, canvas->width(), canvas->height()));
    const Rect2 view(float(visible.x()), float(visible.y()), float(visible.width()), float(visible.height()));
    for (Shape* s : SelectionToolShared::SelectedShapes()) {
        if (!Editable(s))
            continue;
        const Rect2 b = s->GetBounds();
        // Strict comparisons keep a shape that merely touches the view: with a view from 0 to 100,
        // bounds that begin at x = 100 are still painted.
        if (b.x > view.x + view.w || b.x + b.w < view.x || b.y > view.y + view.h || b.y + b.h < view.y)
            continue;
        PaintPath(painter, s, dark);
    }
    // Comes after every path, so that the red markers lie over the ordinary ones.
    PaintSelectedNodes(painter);
    if (mode == NodeRubberBand && buttonDown) {
        QPen pen(QColor(255, 0, 0, dark ? 192 : 128));
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QPointF a = canvas->WorldToWidget(QPointF(originPoint.x, originPoint.y));
        const QPointF b = canvas->WorldToWidget(QPointF(currentPoint.x, currentPoint.y));
        // A drag to the left or upwards gives a negative width or height; normalized() turns it
        // into a proper rectangle.
        painter.drawRect(QRectF(a, b).normalized());
    }
    painter.restore();
}

// Draws eight rays from the drag's origin, 45 degrees apart. The origin is mapped to the widget
// before the offsets are added, so the rays keep their length at any zoom: 2000 pixels along the
// axes and about 2828 on the diagonals.
void NodeEditTool::PaintGuides(QPainter& painter)
{
    const QPointF o = canvas->WorldToWidget(QPointF(originPoint.x, originPoint.y));
    QPen pen(QColor(64, 0, 255, 64));
    pen.setCosmetic(true);
    painter.setPen(pen);
    const QPointF offsets[8] = {{0, 2000},  {2000, 2000},   {2000, 0},  {2000, -2000},
                                {0, -2000}, {-2000, -2000}, {-2000, 0}, {-2000, 2000}};
    for (const QPointF& d : offsets)
        painter.drawLine(o, o + d);
}

// Draws ordinary vertices first, then the two path ends, then the curve handles, so later markers
// cover earlier ones. The cast is unchecked: the shape must be a PathShape, and Paint filters with
// Editable before calling.
void NodeEditTool::PaintPath(QPainter& painter, Shape* shape, bool dark)
{
    PathShape* path = static_cast<PathShape*>(shape);
    const int n = path->verts.Size();
    if (n == 0)
        return;
    const Matrix2x3 w = path->GetWorldMatrix();
    const QTransform& view = canvas->ViewTransform();
    // Takes a point from the path's own coordinates to the world and then to the widget. Marker
    // sizes are added after this, so they don't scale with the shape or the zoom.
    auto toWidget = [&](const Point2& p) {
        const Point2 q = w.Map(p);
        return view.map(QPointF(q.x, q.y));
    };
    const double c = nodeHalfSize;
    // Half sizes 3, 4, 5 and 7 give 5, 6, 8 and 11. Squares use one less, so with half size 3 an
    // end is a square of half size 4 or a circle of radius 5, against 3 and 4 for ordinary
    // vertices.
    const double large = c + std::floor(2 * c / 3);
    // Without segments both ends are -1, which matches no vertex, so every vertex is drawn as an
    // ordinary one and the loop over the ends skips both.
    const int startVertex = path->prims.IsEmpty() ? -1 : path->prims[0].p0;
    const int endVertex = path->prims.IsEmpty() ? -1 : path->prims[path->prims.Size() - 1].p1;

    NodeMarks smooth, corner;
    corner.squares.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        // The ends get their own markers below; drawing them here too would darken the translucent
        // fill.
        if (i == startVertex || i == endVertex)
            continue;
        const PathVertex& v = path->verts[i];
        if (v.sm)
            smooth.Circle(toWidget(v.Pos()), c + 1);
        else
            corner.Square(toWidget(v.Pos()), c);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 64, 64, 128));
    smooth.Draw(painter);
    painter.setBrush(QColor(64, 0, 0, 128));
    corner.Draw(painter);

    // The ends of the first and last segment are drawn larger; the start
    // wins where they coincide.
    const int ends[2] = {endVertex, startVertex};
    for (int k = 0; k < 2; ++k) {
        const int i = ends[k];
        // If the last segment returns to vertex 0, where the first one starts, both entries are 0;
        // the end is skipped and a single marker with the start's black outline is drawn.
        if (i < 0 || i >= n || (k == 0 && i == startVertex))
            continue;
        QPen outline(k == 1 ? QColor(0, 0, 0) : QColor(128, 128, 128));
        outline.setCosmetic(true);
        painter.setPen(outline);
        painter.setBrush(QColor(0, 128, 0, 128));
        const PathVertex& v = path->verts[i];
        NodeMarks mark;
        if (v.sm)
            mark.Circle(toWidget(v.Pos()), large);
        else
            mark.Square(toWidget(v.Pos()), large - 1);
        mark.Draw(painter);
    }

    // Handles of the curve segments.
    std::vector<QLineF> lines;
    NodeMarks handles;
    for (int k = 0; k < path->prims.Size(); ++k) {
        const PathPrim& pr = path->prims[k];
        // Straight segments have no handles to show, and a segment that refers to a vertex outside
        // the array is skipped before it is used as an index.
        if (!pr.IsBezier() || pr.p0 < 0 || pr.p1 < 0 || pr.p0 >= n || pr.p1 >= n)
            continue;
        const PathVertex& a = path->verts[pr.p0];
        const PathVertex& b = path->verts[pr.p1];
        // A segment's handles are the outgoing one of its first vertex and the incoming one of its
        // last. A handle that sits on its vertex is left out, as its line would have no length.
        if (a.C0() != a.Pos()) {
            lines.emplace_back(toWidget(a.Pos()), toWidget(a.C0()));
            handles.Square(lines.back().p2(), c);
        }
        if (b.C1() != b.Pos()) {
            lines.emplace_back(toWidget(b.Pos()), toWidget(b.C1()));
            handles.Square(lines.back().p2(), c);
        }
    }
    if (!lines.empty()) {
        QPen pen(dark ? QColor(0, 0, 192, 128) : QColor(0, 64, 255, 128));
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLines(lines.data(), int(lines.size()));
        // The squares go over the lines already drawn, and need the pen removed to have no
        // outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(0, 0, 96, 128) : QColor(0, 0, 128, 128));
        handles.Draw(painter);
    }
}

// Overlays translucent red on the selected anchors and handles. Anchors repeat the ordinary shape
// and size, so the larger marker of a path end still shows around them; handles become circles
// here, while PaintPath draws them as squares.
void NodeEditTool::PaintSelectedNodes(QPainter& painter)
{
    if (nodes.isEmpty())
        return;
    const QTransform& view = canvas->ViewTransform();
    const double c = nodeHalfSize;
    NodeMarks marks;
    for (const NodeRef& node : nodes) {
        PathShape* path = static_cast<PathShape*>(node.shape);
        const PathVertex& v = path->verts[node.vertex];
        // Fetched for each node, since selected nodes may belong to different shapes with
        // different matrices.
        const Matrix2x3 w = path->GetWorldMatrix();
        auto toWidget = [&](const Point2& p) {
            const Point2 q = w.Map(p);
            return view.map(QPointF(q.x, q.y));
        };
        if (node.part == NodePart::Anchor) {
            if (v.sm)
                marks.Circle(toWidget(v.Pos()), c + 1);
            else
                marks.Square(toWidget(v.Pos()), c);
        } else if (node.part == NodePart::Outgoing) {
            marks.Circle(toWidget(v.C0()), c);
        } else if (node.part == NodePart::Incoming) {
            marks.Circle(toWidget(v.C1()), c);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0, 128));
    marks.Draw(painter);
}
