/*
 * Finds the path piece under the mouse, shows it in red and removes it on a click. A hover in
 * MouseMove chooses the target and lets the trimmer prepare the piece; Paint draws from that
 * stored state, and MouseRelease cuts it, whatever point the button is released at. The target,
 * the trimmable flag and the trimmer belong together and are dropped together. A target without a
 * usable piece is deleted whole through the undo list.
 */
#include "canvas/scissortool.h"

#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "canvas/selectiontoolshared.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/laserevent.h"
#include "platform/inputmodifiers.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

// Given in screen pixels; Paint multiplies it by the page size of a pixel, so curves look equally
// smooth at each zoom.
constexpr float FlattenPixels = 1.5f;
constexpr float CutDotRadius = 3.0f;

// A segment's piece between two parameters, flattened in page coordinates.
void AppendPiece(QVector<Point2>& out, PathShape* path, const Matrix2x3& m, int prim, float t0, float t1,
                 float tolerance)
{
    const PathPrim& pr = path->prims[prim];
    const PathVertex& a = path->verts[pr.p0];
    const PathVertex& b = path->verts[pr.p1];
    if (pr.IsBezier()) {
        // The control points are mapped before the curve is cut, so the tolerance counts in page
        // units. An affine map keeps curve parameters, so t0 and t1 still mark the same places.
        const Bezier whole(m.Map(a.Pos()), m.Map(a.C0()), m.Map(b.C1()), m.Map(b.Pos()));
        const Bezier part = whole.SubCurve(t0, t1);
        FlattenBezier(part.p0, part.c1, part.c2, part.p3, tolerance, out);
    } else {
        const Point2 pa = m.Map(a.Pos()), pb = m.Map(b.Pos());
        out << Point2::Lerp(pa, pb, t0) << Point2::Lerp(pa, pb, t1);
    }
}

}  // namespace

ScissorTool::ScissorTool(EditWindow* canvasWindow) : UITool(canvasWindow) { trimmer.tolerance = 0.05f; }

ScissorTool::~ScissorTool()
{
    // The message about grouped shapes comes from this tool's hover and would otherwise stay on
    // after the tool has gone.
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->ClearHighlitMessage_Slot();
    SetArrowCursor();
}

void ScissorTool::DropTarget()
{
    // The trimmer's chain and positions describe this target's path, so they may not outlive the
    // pointer.
    target = nullptr;
    trimmable = false;
    trimmer.Reset();
}

void ScissorTool::Refresh()
{
    if (target) {
        DropTarget();
        SendLaserEvent(LaserEventId::Redraw);
    }
}

bool ScissorTool::FinishOrCancel()
{
    Refresh();
    return false;
}

void ScissorTool::MousePress(const Point2& p)
{
    pressPoint = currentPoint = p;
    buttonDown = true;
}

void ScissorTool::MouseMove(const Point2& p)
{
    // With the button down the hover search is skipped, which keeps the target found before the
    // press as the one the release will cut.
    if (buttonDown) {
        currentPoint = p;
        SetArrowCursor();
        return;
    }
    EditWindowHost* host = canvas ? canvas->Host() : nullptr;
    SegmentHit hit;
    const float d = FindNearestSegment(p, hit, float(HandleSize()));
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    // The preference counts pixels while d is a page distance. With 5 pixels at 0.2 units per
    // pixel, a segment up to 1 unit away is accepted.
    if (!hit.shape || d > prefs.clickTolerance * SelectionToolShared::Px()) {
        SetArrowCursor();
        if (host)
            host->ClearHighlitMessage_Slot();
        DropTarget();
    } else if (hit.shape->parent) {
        if (host)
            host->SetHighlitMessage(
                QCoreApplication::translate("QObject", "Indicated shape is grouped - Ungroup first to trim"), true);
        SetArrowCursor();
        DropTarget();
    } else {
        if (host)
            host->ClearHighlitMessage_Slot();
        SetToolCursor(ToolCursor::Trim);
        target = hit.shape;
        // When no piece can be prepared, or the piece would be the whole path, the target stays
        // but is not trimmable: Paint then marks the whole shape and a click deletes it.
        trimmable = trimmer.Prepare(target, hit.prim, hit.t) && !trimmer.PieceIsWholePath();
        if (!trimmable)
            trimmer.Reset();
    }
    SendLaserEvent(LaserEventId::Redraw);
}

void ScissorTool::MouseRelease(const Point2& p)
{
    AppState* app = AppState::Current();
    Document* doc = app ? app->document.get() : nullptr;
    // Only a target still in the document is cut: the hover may be older
    // than a deletion, an undo or a newly opened project.
    if (target && doc && doc->ContainsShape(target) && app->undoList) {
        if (trimmable)
            trimmer.Trim(!InputModifiers::Ctrl());
        else
            app->undoList->Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{target}, false));
    }
    // After a cut the stored segment and chain no longer fit the path, so a new hover has to find
    // the next piece.
    DropTarget();
    buttonDown = false;
    currentPoint = p;
    SendLaserEvent(LaserEventId::Redraw);
}

void ScissorTool::Paint(QPainter& painter)
{
    if (!target || !canvas || target->IsLayerHidden())
        return;
    PathShape* path = target->GetPath();
    if (!path || path->prims.IsEmpty())
        return;
    const Matrix2x3 m = target->GetWorldMatrix();
    const float tolerance = FlattenPixels * SelectionToolShared::Px();
    QVector<QVector<Point2>> runs;
    if (!trimmable) {
        // Each segment gets its own run, since neighbours in the list need not touch and one
        // polyline would draw a line across the gap.
        for (int k = 0; k < path->prims.Size(); ++k) {
            runs.append(QVector<Point2>());
            AppendPiece(runs.last(), path, m, k, 0.0f, 1.0f, tolerance);
        }
    } else {
        const QVector<int>& chain = trimmer.chain;
        const int s = trimmer.startPos, e = trimmer.endPos;
        if (s < 0 || e < 0 || s >= chain.size() || e >= chain.size())
            return;
        auto startOf = [&](int k) { return m.Map(path->verts[path->prims[k].p0].Pos()); };
        auto endOf = [&](int k) { return m.Map(path->verts[path->prims[k].p1].Pos()); };
        // A cut lying on the outer end of its segment takes exactly 0 or 1 instead of the computed
        // parameter, so the red line begins or stops right at the vertex.
        const float a = trimmer.startPoint.IsNear(startOf(chain[s])) ? 0.0f : trimmer.startT;
        const float b = trimmer.endPoint.IsNear(endOf(chain[e])) ? 1.0f : trimmer.endT;
        runs.append(QVector<Point2>());
        // With a before b on one segment the piece lies inside it. Otherwise it runs round the
        // chain: with four segments, s = 3 and e = 1, it takes the rest of 3, all of 0 and the
        // start of 1. The same path serves s == e with a not below b, which goes once round.
        if (s == e && a < b) {
            AppendPiece(runs.last(), path, m, chain[s], a, b, tolerance);
        } else {
            const int n = chain.size();
            int pos = s;
            AppendPiece(runs.last(), path, m, chain[pos], a, 1.0f, tolerance);
            for (int guard = 0; guard <= n; ++guard) {
                pos = (pos + 1) % n;
                if (pos == e) {
                    AppendPiece(runs.last(), path, m, chain[pos], 0.0f, b, tolerance);
                    break;
                }
                AppendPiece(runs.last(), path, m, chain[pos], 0.0f, 1.0f, tolerance);
            }
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(255, 0, 0, 96), 3));
    painter.setBrush(Qt::NoBrush);
    for (const QVector<Point2>& run : runs) {
        QPolygonF poly;
        for (const Point2& p : run)
            poly << canvas->WorldToWidget(QPointF(p.x, p.y));
        painter.drawPolyline(poly);
    }
    if (trimmable) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 0, 0, 128));
        for (const Point2& c : {trimmer.startPoint, trimmer.endPoint})
            painter.drawEllipse(canvas->WorldToWidget(QPointF(c.x, c.y)), double(CutDotRadius), double(CutDotRadius));
    }
    painter.restore();
}
