/*
 * Draws lines and curves point by point, continues an open path from one of its ends and joins the
 * line to another open path. A press picks the state, a move sets the point or pulls its handles,
 * and a release places it. The segment under the mouse is a real undo step: UpdatePreview replaces
 * it on each move, and the release makes it permanent by forgetting the preview pointer. The
 * state, path, count and preview must therefore change together. Closing, joining or
 * FinishOrCancel ends the line and resets them.
 */
#include "canvas/linetool.h"

#include "canvas/canvasstate.h"
#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "canvas/selectiontoolshared.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "foundation/laserevent.h"
#include "geometry/joinshapes.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "undo/undobaketransform.h"
#include "undo/undoaddlinepoint.h"
#include "undo/undoclosepath.h"
#include "undo/undoeditprims.h"
#include "undo/undoimportshape.h"
#include "undo/undolist.h"
#include "undo/undopathedit.h"
#include "undo/undoreversepath.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <atomic>
#include <cmath>

using namespace SelectionToolShared;

namespace {

// Kept across tool switches for the whole process.
std::atomic<bool> showLineNodes{true};

const char* const Hint = "Press the (S) key to toggle between smooth and corner point mode";

int NodeHalfSizeFromPreferences()
{
    // Without preferences, or with a value other than 1 to 3, the half size is 3. Paint draws
    // corner nodes twice as wide, so setting 2 gives squares of 10 pixels.
    Preferences* p = CanvasPreferences();
    switch (p ? p->NodeCursorSize : 0) {
    case 1: return 4;
    case 2: return 5;
    case 3: return 7;
    default: return 3;
    }
}

// Compares each axis by itself, so the reach is a square: with e = 1, (0,0) and (1,1) are near
// although they are 1.41 apart.
bool Near(const Point2& a, const Point2& b, float e)
{
    return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e;
}

PathVertex Vertex(const Point2& p, const Point2& c0, const Point2& c1, bool smooth)
{
    return PathVertex{p.x, p.y, c0.x, c0.y, c1.x, c1.y, quint8(smooth ? 1 : 0)};
}

// Both handles sit on the point, so a segment leaves it without a bulge; smooth sets only the
// flag, which AutoSmoothHandles reads later.
PathVertex Corner(const Point2& p, bool smooth) { return Vertex(p, p, p, smooth); }

// Adds an edit of a vertex, replacing an earlier edit of the same one in the
// list: a record that swaps a vertex twice would restore the wrong state.
void SetEdit(QVector<UndoEditVerts::Entry>& edits, PathShape* path, int index, const PathVertex& v)
{
    for (UndoEditVerts::Entry& e : edits)
        if (e.path == path && e.index == index) {
            e.vertex = v;
            return;
        }
    edits.append({v, index, path});
}

float DistanceToSegment(const Point2& p, const Point2& a, const Point2& b)
{
    const Point2 ab = b - a;
    const float l2 = ab.x * ab.x + ab.y * ab.y;
    float t = l2 > 0.0f ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / l2 : 0.0f;
    // Clamping makes points beyond an end measure to that end: for (0,0) to (10,0) and the point
    // (13,4), t drops from 1.3 to 1 and the distance is 5. A segment of no length measures to a.
    t = std::max(0.0f, std::min(1.0f, t));
    return (p - (a + ab * t)).Length();
}

UndoList* Undo()
{
    AppState* app = App();
    return app ? app->undoList.get() : nullptr;
}

}  // namespace

bool LineTool::ShowLineNodes() { return showLineNodes.load(); }

LineTool::LineTool(EditWindow* canvasWindow) : UITool(canvasWindow)
{
    nodeHalfSize = NodeHalfSizeFromPreferences();
    ShowHint(Hint);
}

LineTool::~LineTool()
{
    // A line under way ends as Escape ends it, so that no segment that
    // followed the mouse (nor an unplaced first segment) stays behind.
    FinishOrCancel();
    ClearHint();
    if (canvas)
        canvas->setCursor(Qt::ArrowCursor);
}


// ---- input -------------------------------------------------------------------------

void LineTool::ConstrainAngle(Point2& p, const Point2& a)
{
    // With nothing placed and no button held there is no point to measure the angle from.
    if (count == 0 && !down)
        return;
    const Point2 d = p - a;
    float l = std::sqrt(d.x * d.x + d.y * d.y);
    if (d.x * d.x + d.y * d.y < 1e-22f)
        l = 0.0f;
    const float dd = std::fabs(d.y) - std::fabs(d.x);
    // dd is about -l for a horizontal move, l for a vertical one and 0 for a diagonal, and the
    // nearest of the three wins. A move of (10,1) becomes (10,0); for (10,8), l is 12.8 and dd is
    // -2, so it becomes (10,10). A zero move ties on all three and leaves p as it is.
    const float h = std::fabs(dd + l), v = std::fabs(dd - l), g = std::fabs(dd);
    if (h < v && h < g) {
        p = Point2(a.x + d.x, a.y);
    } else if (v < h && v < g) {
        p = Point2(a.x, a.y + d.y);
    } else if (g < h && g < v) {
        const float m = std::max(std::fabs(d.x), std::fabs(d.y));
        p = Point2(a.x + (d.x < 0 ? -m : m), a.y + (d.y < 0 ? -m : m));
    }
    constrained = true;
}

void LineTool::SnapInput(Point2& p, SnapResult& result)
{
    const ToolPrefs prefs = ReadPrefs();
    // Ctrl inverts the object snap preference for as long as it is held. With object snap off, the
    // grid alone may still move the point, and with both off, p and the result stay unchanged.
    const bool objectSnap = InputModifiers::Ctrl() != prefs.objSnapEnabled;
    if (objectSnap)
        SnapPoint(p, true, prefs.gridSnapEnabled, path, count, count - 1, &result, 0, false);
    else if (prefs.gridSnapEnabled)
        SnapPoint(p, false, true, nullptr, -1, -1, &result, 0, false);
}

// Returns the path a click may continue or join: one snapped at a vertex, other than the line
// being drawn, open, not empty and on the current layer. Everything else gives null, and the click
// then places an ordinary point.
PathShape* LineTool::OpenPathOfCurrentLayer(const SnapResult& s) const
{
    if (s.kind != SnapKinds::Vertex || !s.path || s.path == path || s.path->GetType() != ShapeType::Path)
        return nullptr;
    auto* other = static_cast<PathShape*>(s.path);
    if (other->IsClosed() || other->prims.IsEmpty() || other->GetLayerEntry() != GetCurrentLayerEntry())
        return nullptr;
    return other;
}

void LineTool::MousePress(const Point2& at)
{
    Point2 p = at;
    lastMouse = p;
    joinedAtPress = false;
    constrained = false;
    ClearHint();

    if (count > 1) {
        if (state == LineFirstSegment || state == LineContinuing) {
            state = LineAddingPoints;
        } else if (state == LineContinueFromEnd) {
            state = LineContinuing;
            // The next drag overwrites outHandle and inHandle, so the handles pulled at the
            // continued end are put aside here for ContinuePath.
            savedHandles[0] = outHandle;
            savedHandles[1] = inHandle;
        }
    } else {
        state = LineFirstSegment;
    }

    SnapResult snap;
    SnapInput(p, snap);
    if (PathShape* other = OpenPathOfCurrentLayer(snap)) {
        const int last = other->prims.Size() - 1;
        const int nodes = other->verts.Size();
        if (count <= 0) {
            // Points are appended after the path's last vertex, so the end
            // continued must be that vertex (or, reversed, vertex 0).
            const bool atEnd = other->prims[last].p1 == snap.index && snap.index == nodes - 1;
            const bool atStart = other->prims[0].p0 == snap.index && snap.index == 0;
            if (atEnd || atStart) {
                // A path of 5 vertices can go on from index 4, or from index 0 after a reversal.
                // The reversal waits for ContinuePath, so that it belongs to the undo step.
                // Setting count to the number of nodes makes it the index of the next vertex.
                reverse = !atEnd;
                count = nodes;
                prevPoint = snap.point;
                path = other;
                joinedAtPress = true;
                state = LineContinueFromEnd;
            }
        } else {
            prevPoint = snap.point;
            savedState = state;
            state = LineJoining;
            joinTarget = other;
            joinedAtPress = true;
        }
    }
    // Shift is applied after snapping, so the angle wins over the snapped position.
    if (InputModifiers::Shift())
        ConstrainAngle(p, prevPoint);
    currentPoint = pressPoint = p;
    down = true;
    dragging = false;
    nodeSmooth = smoothMode;
}

// Runs the last position through MouseMove again, so that the preview follows a changed modifier
// or smoothMode while the mouse rests.
void LineTool::DragUpdate() { MouseMove(lastMouse); }

void LineTool::MouseMove(const Point2& at)
{
    Point2 p = at;
    lastMouse = p;
    constrained = false;
    if (down) {
        ClearHint();
        if (!dragging) {
            if (InputModifiers::Shift())
                ConstrainAngle(p, prevPoint);
            // Below 12 pixels on the screen the press still counts as a click, so a shaky hand
            // pulls no handles. Once past that, dragging stays set until the next press, even
            // after the release; ContinuePath relies on this while hovering.
            if ((pressPoint - p).Length() / Px() < 12.0f) {
                SetArrowCursor();
                UpdatePreview();
                return;
            }
            dragging = true;
            nodeSmooth = true;
        }
        if (InputModifiers::Shift())
            ConstrainAngle(p, pressPoint);
        outHandle = p;
        // The incoming handle mirrors the outgoing one about the point: a press at (10,10) with
        // the mouse at (13,12) gives (7,8).
        inHandle = pressPoint * 2.0f - p;
        SetFilletPointCursor();
        repaintRequest = 1;
    } else {
        nodeSmooth = smoothMode;
        if (!HintShown())
            ShowHint(Hint);
        hoverSnap = SnapResult();
        SnapInput(p, hoverSnap);
        if (InputModifiers::Shift())
            ConstrainAngle(p, prevPoint);
        SetHoverCursor(hoverSnap);
        // Only hovering moves currentPoint; while the button is down it stays at the pressed point
        // and the mouse shapes the handles.
        currentPoint = p;
    }
    UpdatePreview();
}

void LineTool::SetHoverCursor(const SnapResult& s)
{
    switch (s.kind) {
    case SnapKinds::Center:
    case SnapKinds::Intersection:
        SetIntersectionCursor();
        break;
    case SnapKinds::Vertex:
        SetPointCursor();
        break;
    case SnapKinds::OnSegment:
        SetLineCursor();
        break;
    case SnapKinds::Midpoint:
        SetLineCenterCursor();
        break;
    default:
        SetToolCursor(nodeSmooth ? ToolCursor::FilletPoint : ToolCursor::PointCorner);
        break;
    }
}

void LineTool::MouseRelease(const Point2& p)
{
    if (!down)
        return;
    // The first point's data must be kept now, as outHandle and inHandle serve the next point as
    // well. firstHasHandles tells whether they came from a real drag or are left over.
    if (count == 0) {
        firstPoint = currentPoint;
        firstSmooth = nodeSmooth;
        firstHandles[0] = outHandle;
        firstHandles[1] = inHandle;
        firstHasHandles = dragging;
    }
    MouseMove(p);
    down = false;
    prevPrevPoint = prevPoint;
    prevPoint = pressPoint;
    lastDragged = dragging;
    // Forgetting the pointer keeps the step. The two states left out still need their preview: the
    // first segment is edited until its second point is placed, and a continued end is redone
    // together with the segment that follows it.
    if (state != LineFirstSegment && state != LineContinueFromEnd)
        preview = nullptr;  // the last preview is a step of its own now
    // The step just kept already contains the reversal; a second one would turn the path round
    // again.
    if (state == LineContinuing)
        reverse = false;
    if (closed) {
        FinishLine();
    } else {
        // A press on another path's node adds nothing to count: for a continued path its vertices
        // were counted at the press. Setting firstHasHandles lets AppendPoint keep the first
        // vertex's own handles when the line closes on it.
        if (joinedAtPress)
            firstHasHandles = true;
        else
            count += 1;
        joinedAtPress = false;
        if (state == LineFirstSegment && count > 1) {
            preview = nullptr;  // "New Line" is a step of its own now
            state = LineAddingPoints;
        } else if (state == LineContinuing) {
            state = LineAddingPoints;
        }
    }
    // With down now false, this starts the preview of the next point at once. After FinishLine the
    // state is idle and UpdatePreview does nothing.
    MouseMove(p);
}

// ---- the preview ---------------------------------------------------------------------

void LineTool::DropPreview()
{
    UndoList* undo = Undo();
    // Undoes the preview only while it is the newest step, so that a step pushed on top of it is
    // not lost. inOwnUndo makes FinishOrCancel return early if this undo leads to it, which would
    // otherwise end the line on each mouse move.
    if (preview && undo && undo->GetNewest() == preview) {
        inOwnUndo = true;
        undo->Undo();
        inOwnUndo = false;
    }
    preview = nullptr;
}

void LineTool::UpdatePreview()
{
    switch (state) {
    case LineFirstSegment:
        UpdateFirstSegment();
        break;
    case LineAddingPoints:
        DropPreview();
        AddPoint();
        if (UndoList* undo = Undo())
            preview = undo->GetNewest();
        break;
    case LineContinueFromEnd:
        ContinuePath();
        break;
    case LineContinuing:
        if (!closed)
            ContinuePath();
        break;
    case LineJoining:
        JoinPath();
        break;
    default:
        break;
    }
}

void LineTool::UpdateFirstSegment()
{
    const bool bezier = firstSmooth || nodeSmooth;
    PathVertex v0 = Corner(pressPoint, firstSmooth);
    if (firstHasHandles)
        v0 = Vertex(firstPoint, firstHandles[0], firstHandles[1], firstSmooth);
    PathVertex v1 = Corner(currentPoint, nodeSmooth);
    if (down && dragging) {
        if (count == 1) {
            v1 = Vertex(pressPoint, outHandle, inHandle, nodeSmooth);
        } else if (count == 0) {
            // During the drag of the very first point the handles belong to vertex 0, and the
            // provisional second vertex follows the mouse.
            v0.SetC0(outHandle);
            v0.SetC1(inHandle);
            v1 = Corner(outHandle, nodeSmooth);
        }
    }
    const int type = bezier ? PathPrim::BezierType : PathPrim::LineType;
    if (count == 0 && !path) {
        UndoList* undo = Undo();
        if (!undo)
            return;
        auto line = std::make_unique<PathShape>();
        const LayerEntry* entry = GetCurrentLayerEntry();
        line->layer = GetCutSetting(entry ? entry->index : 0, false);
        line->AddVertex(v0);
        line->AddVertex(v1);
        line->AddPrim(type, 0, 1);
        // The raw pointer is taken before the shape moves into the undo record; the tool never
        // owns the path.
        path = line.get();
        undo->Push(std::make_unique<UndoImportShape>(std::move(line),
                                                     QCoreApplication::translate("QObject", "New Line"), nullptr));
        preview = undo->GetNewest();
    } else if (path && path->verts.Size() >= 2 && path->prims.Size() >= 1) {
        // The "New Line" step holds the whole path, so until the second point is placed it is
        // edited in place without records. Bounds and change marks are then updated by hand.
        QVector<PathVertex>& verts = path->verts.Edit();
        if (count == 0)
            verts[0] = v0;
        verts[1] = v1;
        path->prims.Edit()[0] = PathPrim{type, 0, 1};
        UndoPathEdit::RebuildBounds(path);
        UndoPathEdit::MarkChanged(path);
    }
    repaintRequest = 1;
}

// Handles of a smooth vertex lie along the sum of its two edges, each 35 percent of its edge long.
// For (0,0), (10,0), (10,10) the middle vertex gets C0 near (12.47,2.47) and C1 near (7.53,-2.47).
// A missing neighbour leaves that handle on the point, and a corner vertex gets both there.
PathVertex LineTool::AutoSmoothHandles(int i) const
{
    const PathVertex& v = path->verts[i];
    PathVertex out = v;
    const Point2 p = v.Pos();
    if (!v.sm) {
        out.SetC0(p);
        out.SetC1(p);
        return out;
    }
    Point2 dIn, dOut, sum;
    if (i > 0) {
        dIn = p - path->verts[i - 1].Pos();
        if (dIn.LengthSquared() > 1e-6f)
            sum = sum + dIn;
    }
    if (i < path->verts.Size() - 1) {
        dOut = path->verts[i + 1].Pos() - p;
        if (dOut.LengthSquared() > 1e-6f)
            sum = sum + dOut;
    }
    const float l = sum.Length();
    const Point2 t = l > 0.0f ? sum * (1.0f / l) : Point2();
    out.SetC0(p + t * (dOut.Length() * 0.35f));
    out.SetC1(p - t * (dIn.Length() * 0.35f));
    return out;
}

// The same rule for the first vertex of a line about to close, with the last placed point as its
// predecessor. It must run before the closing point is pushed, since that point would lie on the
// first vertex and give an edge of no length.
PathVertex LineTool::AutoSmoothClosingHandles() const
{
    if (path->verts.IsEmpty())
        return PathVertex{0, 0, 0, 0, 0, 0, 0};
    const int f = path->prims.IsEmpty() ? 0 : path->prims[0].p0;
    PathVertex out = path->verts[f];
    if (path->prims.IsEmpty())
        return out;
    const Point2 p = out.Pos();
    const Point2 dIn = p - path->verts[path->prims.Last().p1].Pos();
    const Point2 dOut = path->verts[path->prims[0].p1].Pos() - p;
    Point2 sum;
    if (dIn.LengthSquared() > 1e-6f)
        sum = sum + dIn;
    if (dOut.LengthSquared() > 1e-6f)
        sum = sum + dOut;
    const float l = sum.Length();
    const Point2 t = l > 0.0f ? sum * (1.0f / l) : Point2();
    out.SetC0(p + t * (dOut.Length() * 0.35f));
    out.SetC1(p - t * (dIn.Length() * 0.35f));
    return out;
}

// Needs the undo group its caller opened, and closes it, so the point, the handle edits and a
// closing are undone as one step. n is a copy because closing on a smooth first point replaces it.
void LineTool::AppendPoint(PathVertex n, QVector<UndoEditVerts::Entry>& edits)
{
    UndoList* undo = Undo();
    const int last = count;  // the new vertex's index
    // Closing on a smooth first point: the closing point takes its handles.
    if (!path->prims.IsEmpty()) {
        const int f = path->prims[0].p0;
        const PathVertex& first = path->verts[f];
        if (Near(first.Pos(), currentPoint, 1e-4f) && first.sm) {
            if (firstHasHandles) {
                n = Vertex(first.Pos(), first.C0(), first.C1(), true);
            } else {
                const PathVertex fixed = AutoSmoothClosingHandles();
                SetEdit(edits, path, f, fixed);
                n = Vertex(first.Pos(), fixed.C0(), fixed.C1(), true);
            }
            nodeSmooth = true;
        }
    }
    const bool previousSmooth = last > 0 && last - 1 < path->verts.Size() && path->verts[last - 1].sm;
    // One smooth end is enough for a curve, and so is a drag at the previous point while the mouse
    // hovers.
    const int type = (nodeSmooth || previousSmooth || (!down && lastDragged)) ? PathPrim::BezierType
                                                                             : PathPrim::LineType;
    undo->Push(std::make_unique<UndoAddLinePoint>(path, n, type));
    // The new vertex has to be in the path first, as the previous vertex takes its tangent from
    // both neighbours. Handles pulled by hand at the previous point are left alone.
    if (!lastDragged && last > 0)
        SetEdit(edits, path, last - 1, AutoSmoothHandles(last - 1));
    if (!edits.isEmpty())
        undo->Push(std::make_unique<UndoEditVerts>(edits));
    const PathPrim& lastPrim = path->prims.Last();
    closed = Near(path->verts[lastPrim.p1].Pos(), path->verts[path->prims[0].p0].Pos(), 1e-4f);
    if (closed)
        undo->Push(std::make_unique<UndoClosePath>(path, 1e-4f));
    undo->EndGroup();
    repaintRequest = 1;
}

void LineTool::AddPoint()
{
    UndoList* undo = Undo();
    if (!undo || !path)
        return;
    undo->BeginGroup();
    undo->SetGroupName(QCoreApplication::translate("UndoAddLinePoint", "Add line", "undo name for 'Add line'"));
    PathVertex n = Corner(currentPoint, nodeSmooth);
    if (down && dragging)
        n = Vertex(pressPoint, outHandle, inHandle, nodeSmooth);
    QVector<UndoEditVerts::Entry> edits;
    AppendPoint(n, edits);
}

void LineTool::ContinuePath()
{
    UndoList* undo = Undo();
    // A press that is not yet a drag keeps the preview already shown.
    if (!undo || !path || (down && !dragging))
        return;
    // The old preview goes first, because it may hold a reversal: the path must be back in its own
    // direction before it is reversed again. Baking the transform lets page coordinates be
    // appended to its vertices.
    DropPreview();
    undo->BeginGroup();
    undo->Push(std::make_unique<UndoBakeTransform>(path));
    if (reverse)
        undo->Push(std::make_unique<UndoReversePath>(path));
    undo->SetGroupName(QCoreApplication::translate("UndoAddLinePoint", "Add line", "undo name for 'Add line'"));
    const int l = count - 1;
    PathVertex n = Corner(currentPoint, false);
    if (down && dragging) {
        if (state == LineContinueFromEnd)
            n = Corner(outHandle, false);
        else
            n = Vertex(pressPoint, outHandle, inHandle, true);
    }
    nodeSmooth = n.sm != 0;
    QVector<UndoEditVerts::Entry> edits;
    if (l >= 0 && l < path->verts.Size()) {
        PathVertex lv = path->verts[l];
        // Three cases for the vertex continued from: handles being pulled there now, handles
        // pulled there before and saved by MousePress, or none. In the last case the outgoing
        // handle goes onto the vertex, unless it is the smooth end of a curve.
        if (dragging && state == LineContinueFromEnd) {
            lv.SetC0(outHandle);
            lv.SetC1(inHandle);
            lv.sm = 1;
        } else if (dragging && state == LineContinuing && lastDragged) {
            lv.SetC0(savedHandles[0]);
            lv.SetC1(savedHandles[1]);
            lv.sm = 1;
        } else if (!(lv.sm && path->prims.Last().IsBezier())) {
            lv.SetC0(lv.Pos());
        }
        SetEdit(edits, path, l, lv);
    }
    AppendPoint(n, edits);
    preview = undo->GetNewest();
}

void LineTool::JoinPath()
{
    UndoList* undo = Undo();
    // On a plain click the join waits for the last MouseMove of MouseRelease, when down is false.
    // By then the hover preview has become a kept step.
    if (!undo || !path || !joinTarget || (down && !dragging))
        return;
    // The point on the other path's node is placed first, as a click places
    // any point; the join then welds the two paths there.
    undo->BeginGroup();
    undo->SetGroupName(QCoreApplication::translate("UndoAddLinePoint", "Add line", "undo name for 'Add line'"));
    SimplifySegments();
    JoinShapesParams params;
    params.showProgress = false;
    params.recordUndo = true;
    params.tolerance = 0.25f;
    params.SetShapes({joinTarget, path});
    JoinShapes(params);
    const bool joined = params.changed;
    undo->EndGroup();
    // A successful join ends the line, and every pointer to the two shapes is dropped with it.
    // Otherwise drawing goes on with this group as the preview.
    if (joined) {
        closed = true;
        undo->CollapseLastTwo();
        preview = nullptr;
        path = nullptr;
        joinTarget = nullptr;
        count = 0;
        down = nodeSmooth = joinedAtPress = closed = firstHasHandles = false;
        state = LineIdle;
    } else {
        joinTarget = nullptr;
        preview = undo->GetNewest();
        state = LineAddingPoints;
    }
}

// ---- finishing -------------------------------------------------------------------------

void LineTool::SimplifySegments()
{
    UndoList* undo = Undo();
    if (!undo || !path)
        return;
    QVector<PathVertex> verts = path->verts.Items();
    QVector<PathPrim> prims = path->prims.Items();
    QVector<UndoEditPrims::Entry> primEdits;
    for (int i = 0; i < prims.size(); ++i) {
        PathPrim& pr = prims[i];
        if (pr.p0 < 0 || pr.p1 < 0 || pr.p0 >= verts.size() || pr.p1 >= verts.size())
            continue;
        PathVertex& a = verts[pr.p0];
        PathVertex& b = verts[pr.p1];
        if (pr.IsBezier()) {
            const bool onEnds = Near(a.C0(), a.Pos(), 1e-4f) && Near(b.C1(), b.Pos(), 1e-4f);
            // The distance is to the segment and not to its infinite line: a handle on the line
            // but beyond an end would make the curve overshoot, so that curve stays.
            const bool onChord = DistanceToSegment(a.C0(), a.Pos(), b.Pos()) <= 1e-4f &&
                                 DistanceToSegment(b.C1(), a.Pos(), b.Pos()) <= 1e-4f;
            if (onEnds || onChord) {
                pr.type = PathPrim::LineType;
                primEdits.append({pr, i, path});
            }
        }
        if (!pr.IsBezier()) {
            // A line resets only the handles on its own side, so a curve at the same vertex keeps
            // its shape, though the vertex loses its smooth flag.
            a.SetC0(Point2(1.0f, 0.0f));
            b.SetC1(Point2(1.0f, 0.0f));
            a.sm = 0;
            b.sm = 0;
        }
    }
    QVector<UndoEditVerts::Entry> vertEdits;
    for (int i = 0; i < verts.size(); ++i)
        if (verts[i] != path->verts[i])
            vertEdits.append({verts[i], i, path});
    if (!primEdits.isEmpty())
        undo->AppendToNewest(std::make_unique<UndoEditPrims>(primEdits));
    if (!vertEdits.isEmpty())
        undo->AppendToNewest(std::make_unique<UndoEditVerts>(vertEdits));
}

// Ends the line but leaves the path and its undo steps in place; only the tool's references go.
// Simplifying needs path and count, so it comes before the reset.
void LineTool::FinishLine()
{
    if (!joinTarget && count > 1)
        SimplifySegments();
    count = 0;
    down = nodeSmooth = joinedAtPress = closed = firstHasHandles = false;
    path = nullptr;
    preview = nullptr;
    joinTarget = nullptr;
    state = LineIdle;
}

bool LineTool::FinishOrCancel()
{
    if (inOwnUndo)
        return true;
    if (!path && count == 0)
        return false;
    // The segment following the mouse is removed before FinishLine, so that the simplification is
    // appended to the last step kept.
    DropPreview();
    // After a single click the drop took the whole new path away.
    if (count <= 1 && state == LineFirstSegment)
        path = nullptr;
    FinishLine();
    SendLaserEvent(LaserEventId::Redraw);
    return true;
}

// ---- keys, status, painting ----------------------------------------------------------

bool LineTool::KeyPress(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_S:
        smoothMode = !smoothMode;
        PostLaserEvent(LaserEventId::ToolDragUpdate);
        return true;
    case Qt::Key_H:
        showLineNodes = !showLineNodes.load();
        SendLaserEvent(LaserEventId::Redraw);
        return true;
    case Qt::Key_C:
        // Closes the line onto its first point, as a click there would,
        // once it has the three points a closed outline needs.
        if (path && count >= 3 && !down && !path->prims.IsEmpty()) {
            const Point2 first = path->verts[path->prims[0].p0].Pos();
            currentPoint = first;
            DropPreview();
            UpdatePreview();
            if (closed) {
                preview = nullptr;
                FinishLine();
                SendLaserEvent(LaserEventId::Redraw);
            }
        }
        return true;
    default:
        return false;
    }
}

void LineTool::GetStatusText(QString& text)
{
    const bool inches = InchUnits();
    const double k = inches ? 1.0 / 25.4 : 1.0;
    const int n = inches ? 3 : 2;
    text = QStringLiteral("x: %1,  y: %2").arg(Number(currentPoint.x * k, n), Number(currentPoint.y * k, n));
    if (count == 0)
        return;
    const Point2 d = currentPoint - prevPoint;
    text += QStringLiteral("  (dx: %1,  dy: %2,  len: %3)")
                .arg(Number(d.x * k, n), Number(d.y * k, n), Number(d.Length() * k, n));
    if (count > 1) {
        const Point2 back = prevPrevPoint - prevPoint;
        // The angle between the new segment and the way back along the previous one. From (0,0)
        // over (10,0) to (10,10) it is 90 - 180 = -90 degrees; a difference of 340 is wrapped to
        // -20.
        double a = (std::atan2(double(d.y), double(d.x)) - std::atan2(double(back.y), double(back.x))) * 57.29578;
        if (a > 180.0)
            a -= 360.0;
        else if (a < -180.0)
            a += 360.0;
        text += QStringLiteral(",  %1\u00b0").arg(Number(a, 1));
    }
}

void LineTool::Paint(QPainter& painter)
{
    if (!canvas)
        return;
    // Read again on each paint, so a changed node size shows without choosing the tool anew.
    nodeHalfSize = NodeHalfSizeFromPreferences();
    auto px = [this](const Point2& p) { return canvas->WorldToWidget(QPointF(p.x, p.y)); };
    painter.save();
    if (constrained) {
        painter.setPen(QPen(QColor(64, 0, 255, 64), 0));
        const QPointF c = px(pressPoint);
        const int offsets[8][2] = {{0, 2000}, {2000, 2000}, {2000, 0}, {2000, -2000},
                                   {0, -2000}, {-2000, -2000}, {-2000, 0}, {-2000, 2000}};
        for (const auto& o : offsets)
            painter.drawLine(c, c + QPointF(o[0], o[1]));
    }
    if (down && nodeSmooth && dragging && !closed) {
        painter.setPen(QPen(QColor(0, 128, 255, 128), 0));
        painter.drawLine(px(inHandle), px(outHandle));
        if (count > 0 && (state == LineFirstSegment || state == LineAddingPoints || state == LineContinuing)) {
            const LayerEntry* layer = GetCurrentLayerEntry();
            painter.setPen(QPen(layer ? layer->color : QColor(Qt::black), 0));
            painter.drawLine(px(pressPoint), px(outHandle));
        }
    }
    if (path && ShowLineNodes()) {
        const Matrix2x3 world = path->GetWorldMatrix();
        // Stored vertices go through the path's world matrix first; the tool's own points, such as
        // inHandle, are already in page coordinates and use px alone.
        auto wp = [&](const Point2& p) { return px(world.Map(p)); };
        const bool dark = ReadPrefs().darkBackground;
        const int h = nodeHalfSize;
        painter.setPen(Qt::NoPen);
        for (const PathVertex& v : path->verts) {
            const QPointF c = wp(v.Pos());
            if (v.sm) {
                painter.setBrush(QColor(0, 64, 64, 48));
                painter.drawEllipse(c, h + 1, h + 1);
            } else {
                painter.setBrush(QColor(64, 0, 0, 48));
                painter.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
            }
        }
        const QPen handlePen(dark ? QColor(0, 0, 192, 48) : QColor(0, 64, 255, 48), 0);
        const QColor handleFill = dark ? QColor(0, 0, 96, 48) : QColor(0, 0, 128, 48);
        for (const PathPrim& pr : path->prims) {
            if (!pr.IsBezier() || pr.p0 >= path->verts.Size() || pr.p1 >= path->verts.Size())
                continue;
            const PathVertex& a = path->verts[pr.p0];
            const PathVertex& b = path->verts[pr.p1];
            const std::pair<Point2, Point2> lines[2] = {{a.Pos(), a.C0()}, {b.Pos(), b.C1()}};
            for (const auto& l : lines) {
                // A handle lying on its vertex is not drawn, as its square would only cover the
                // node.
                if (l.first == l.second)
                    continue;
                painter.setPen(handlePen);
                painter.drawLine(wp(l.first), wp(l.second));
                painter.setPen(Qt::NoPen);
                painter.setBrush(handleFill);
                const QPointF c = wp(l.second);
                painter.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
            }
        }
    }
    painter.restore();
}
