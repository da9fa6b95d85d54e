// The node edit tool's presses, moves, drags, bends and releases.
#include "canvas/nodeedittool.h"

#include "canvas/canvasstate.h"
#include "canvas/editwindow.h"
#include "canvas/segmentbend.h"
#include "canvas/selectiontool.h"
#include "canvas/selectiontoolshared.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/snapcandidate.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undoclosepath.h"
#include "undo/undodeleteshapes.h"
#include "undo/undoeditverts.h"
#include "undo/undolist.h"
#include "undo/undosplitprimitive.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Dropped ends closer than this (page millimetres) meet.
constexpr float NodeMergeDistance = 0.005f;
// The gap a dropped end closes onto its own path's other end.
constexpr float NodeCloseGap = 0.006f;
// The joined path closes when its two remaining ends come this near.
constexpr float NodeJoinClose = 0.0025f;

// Null when no application state exists. PushPending and ReleaseMerge both handle that case.
UndoList* NodeUndoList()
{
    AppState* app = AppState::Current();
    return app ? app->undoList.get() : nullptr;
}

PathShape* AsPath(Shape* s)
{
    return s && s->GetType() == ShapeType::Path ? static_cast<PathShape*>(s) : nullptr;
}

// Copies the vertex with both handles in the path's own coordinates, so a drag can start from
// these values at every update. The vertex index is not checked here; callers pass one that is in
// range.
NodeRef NodeOf(PathShape* path, int vertex, qint32 part)
{
    NodeRef n;
    n.vertex = vertex;
    n.part = part;
    n.shape = path;
    const PathVertex& v = path->verts[vertex];
    const float values[6] = {v.x, v.y, v.c0x, v.c0y, v.c1x, v.c1y};
    std::copy(values, values + 6, n.v);
    return n;
}

// The saved coordinates are left out of the comparison, so a reference still matches after its
// vertex has moved.
bool SameNode(const NodeRef& a, const NodeRef& b)
{
    return a.vertex == b.vertex && a.part == b.part && a.shape == b.shape;
}

// The layout of v is the one NodeOf writes: position, then outgoing handle, then incoming handle.
Point2 SavedPos(const NodeRef& n) { return Point2(n.v[0], n.v[1]); }
Point2 SavedOut(const NodeRef& n) { return Point2(n.v[2], n.v[3]); }
Point2 SavedIn(const NodeRef& n) { return Point2(n.v[4], n.v[5]); }

// The direction from a to b, left as is when it is too short to normalise.
Point2 NodeDirection(const Point2& from, const Point2& to)
{
    const Point2 d = to - from;
    const float l = d.Length();
    // For coinciding points this gives a zero vector instead of a division by zero. The opposite
    // handle of a smooth vertex then lands on its anchor.
    return l > 1e-5f ? d * (1.0f / l) : d;
}

}  // namespace

// ---- life ---------------------------------------------------------------------------

NodeEditTool::NodeEditTool(EditWindow* canvasWindow) : UITool(canvasWindow)
{
    nodeHalfSize = HandleSize() / 2;
}

NodeEditTool::~NodeEditTool()
{
    // A drag that outlives its tool would leave an applied edit that no
    // undo step records, and the live-edit flag set.
    if (buttonDown)
        AppState::LiveEditActive.store(false);
    DropPending();
}

void NodeEditTool::Refresh() { ValidateNodes(); }

// Takes back a drag under way and also clears the node selection, both in one call. The result
// tells whether there was anything to end or clear.
bool NodeEditTool::FinishOrCancel()
{
    bool ended = false;
    if (buttonDown || pending) {
        // The paths the pending record refers to may be about to go (a
        // project being closed): take the edit back now and end the drag.
        DropPending();
        if (buttonDown) {
            AppState::LiveEditActive.store(false);
            // The button is still held at this point, so a release will follow. Without this flag
            // MouseRelease would treat it as a click and could change the selection.
            swallowRelease = true;
        }
        buttonDown = false;
        dragStarted = false;
        constrained = false;
        mode = NodeIdle;
        mergeShape = nullptr;
        mergeVertex = -1;
        bendPath = nullptr;
        ended = true;
    }
    if (nodes.isEmpty())
        return ended;
    nodes.clear();
    SendLaserEvent(LaserEventId::Redraw);
    return true;
}

// A pending record stands for an edit that is already applied to the path, so dropping it means
// undoing it. The member is emptied before Undo() runs, so the same record cannot be undone twice.
void NodeEditTool::DropPending()
{
    if (!pending)
        return;
    std::unique_ptr<UndoNode> record = std::move(pending);
    record->Undo();
}

// Hands the applied edit to the undo list as a step. Afterwards pending is empty, so a DropPending
// that follows does nothing.
void NodeEditTool::PushPending()
{
    if (!pending)
        return;
    if (UndoList* undo = NodeUndoList())
        undo->Push(std::move(pending));
    else
        pending.reset();  // nothing to record into: the edit stays applied
}

// ---- the node selection -------------------------------------------------------------

bool NodeEditTool::Editable(Shape* s)
{
    return s && s->GetType() == ShapeType::Path && !s->IsLayerHidden() && !s->locked;
}

// Removes references that no longer point to a selected path or an existing vertex. The other
// methods call it before they follow the shape pointers in nodes, because the selection and the
// paths can change between two mouse events.
void NodeEditTool::ValidateNodes()
{
    if (nodes.isEmpty()) {
        nodeShapes.clear();
        return;
    }
    // Only pointers that are still selected are looked into, and only as
    // the shape they were picked on: a path made where a removed one lay
    // has its address but not its identity.
    QSet<Shape*> selected;
    for (Shape* s : SelectionToolShared::SelectedShapes())
        selected.insert(s);
    const int before = nodes.size();
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [this, &selected](const NodeRef& n) {
                                   // This test has to come first: it compares the address alone,
                                   // while the tests below read from the shape.
                                   if (!selected.contains(n.shape))
                                       return true;
                                   const quint64 picked = nodeShapes.value(n.shape, 0);
                                   // Zero means that no identity was noted for the shape, so the
                                   // reference cannot be confirmed and is dropped.
                                   if (picked == 0 || picked != n.shape->Identity())
                                       return true;
                                   PathShape* path = AsPath(n.shape);
                                   return !path || n.vertex < 0 || n.vertex >= path->verts.Size();
                               }),
                nodes.end());
    NoteNodeShapes();
    if (nodes.size() != before)
        SendLaserEvent(LaserEventId::Redraw);
}

// Brings nodeShapes in line with nodes: one identity for each shape that has a selected node. An
// identity already noted is left alone, since overwriting it would hide that another shape now
// lies at the same address. Call it after adding to nodes, or the next ValidateNodes discards the
// new references.
void NodeEditTool::NoteNodeShapes()
{
    QSet<const Shape*> withNodes;
    for (const NodeRef& n : nodes) {
        withNodes.insert(n.shape);
        if (!nodeShapes.contains(n.shape))
            nodeShapes.insert(n.shape, n.shape->Identity());
    }
    for (auto it = nodeShapes.begin(); it != nodeShapes.end();) {
        if (withNodes.contains(it.key()))
            ++it;
        else
            it = nodeShapes.erase(it);
    }
}

// Reads the saved coordinates again from the paths. Drag offsets are added to these values, so
// they must be fresh when a drag begins and stay untouched while it lasts.
void NodeEditTool::SnapshotNodes()
{
    for (NodeRef& n : nodes) {
        PathShape* path = AsPath(n.shape);
        if (path && n.vertex >= 0 && n.vertex < path->verts.Size())
            n = NodeOf(path, n.vertex, n.part);
    }
}

// A vertex of -1 stands for all nodes of the shape. The loop runs backwards so that a removal does
// not shift the entries still to be looked at.
void NodeEditTool::DeselectNodesOf(Shape* shape, int vertex)
{
    PathShape* path = AsPath(shape);
    if (!path)
        return;
    for (int i = nodes.size() - 1; i >= 0; --i)
        if (nodes[i].shape == path && (vertex == -1 || nodes[i].vertex == vertex))
            nodes.removeAt(i);
}

// ---- press -----------------------------------------------------------------------------

void NodeEditTool::MousePress(const Point2& p)
{
    ValidateNodes();
    pressPoint = originPoint = currentPoint = p;
    buttonDown = true;
    dragStarted = false;
    swallowRelease = false;
    mergeShape = nullptr;
    mergeVertex = -1;
    constrained = false;
    mode = NodeIdle;
    pressModifiers = InputModifiers::Current();
    // An edit left over from an earlier drag must be gone before the hit tests below measure
    // distances to the paths.
    DropPending();

    const float handle = float(HandleSize()) * SelectionToolShared::Px();
    NodeRef node;
    // The node search reaches twice the handle size although a node is grabbed within one. The
    // wider reach is needed to notice a node that lies just outside and keep the segment test away
    // from it.
    const float nodeDistance = FindNearestSelectedNode(p, node, 2.0f * float(HandleSize()), false);
    SegmentHit segment;
    const float segmentDistance = FindNearestSelectedSegment(p, segment, float(HandleSize()), true, false);

    if (node.shape && nodeDistance <= handle) {
        StartNodeDrag(node, pressModifiers & Qt::ShiftModifier);
        return;
    }
    // Between 1 and 1.5 handle sizes from a node neither the node nor the segment reacts, so a
    // near miss does not bend a curve by accident. With a handle size of 6 pixels, a node at 5 is
    // dragged, a node at 8 leads to the rubber band, and with the node at 10 a segment at 3 is
    // bent.
    if ((!node.shape || nodeDistance > 1.5f * handle) && segment.shape && segmentDistance < handle) {
        // Ctrl on its own inserts a node. Any other combination, Ctrl with Shift included, bends
        // the segment.
        if ((pressModifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) !=
            Qt::ControlModifier) {
            mode = NodeBending;
            bendPath = AsPath(segment.shape);
            bendSegment = segment.prim;
            // The position along the segment and its weight are fixed at the press, so the whole
            // bend pulls at the same spot.
            bendT = segment.t;
            bendWeight = SegmentBend::BendWeight(segment.t);
            AppState::LiveEditActive.store(true);
        } else {
            InsertNodeAt(p);
        }
        return;
    }
    mode = NodeRubberBand;
}

// With A and B selected, a plain press on C leaves C alone, a press on A keeps both, and a press
// on C with Shift makes three.
void NodeEditTool::StartNodeDrag(const NodeRef& node, bool shift)
{
    const bool known = std::any_of(nodes.begin(), nodes.end(), [&node](const NodeRef& n) { return SameNode(n, node); });
    if (!shift && !known)
        nodes.clear();
    // The pressed node is taken out and appended again so that it becomes the last one. MouseMove
    // relies on this order when it excludes the dragged vertex from snapping.
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [&node](const NodeRef& n) { return SameNode(n, node); }),
                nodes.end());
    nodes.append(node);
    NoteNodeShapes();
    // Must run before the anchor's saved position is read below, and after the pressed node has
    // joined the list.
    SnapshotNodes();
    if (node.part == NodePart::Anchor) {
        // The vertex does not jump by the offset at which it was grabbed.
        const Point2 at = node.shape->GetWorldMatrix().Map(SavedPos(nodes.last()));
        originPoint = currentPoint = at;
    }
    mode = NodeDragging;
    AppState::LiveEditActive.store(true);
    SendLaserEvent(LaserEventId::Redraw);
}

// Splits the segment under the snapped point and goes straight on to dragging the node found
// there. The split is pushed as a step of its own, so a drag that follows is a separate undo step.
void NodeEditTool::InsertNodeAt(const Point2& pressed)
{
    hoverSnap = SnapResult();
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    Point2 p = pressed;
    SnapResult snap;
    SnapPoint(p, prefs.objSnapEnabled, prefs.gridSnapEnabled, nullptr, -1, -1, &snap, SnapFlags::SkipLocked, false);
    const float handle = float(HandleSize()) * SelectionToolShared::Px();
    SegmentHit segment;
    // The search is repeated with the snapped point, because the split has to happen where the
    // snap put it and not where the button went down.
    const float segmentDistance = FindNearestSelectedSegment(p, segment, float(HandleSize()), true, false);
    if (PathShape* path = AsPath(segment.shape); path && segmentDistance < handle) {
        if (UndoList* undo = NodeUndoList())
            undo->Push(std::make_unique<UndoSplitPrimitive>(path, segment.prim, double(segment.t)));
    }
    NodeRef node;
    const float nodeDistance = FindNearestSelectedNode(p, node, float(HandleSize()), false);
    // With no node in reach the mode stays NodeIdle: the moves that follow edit nothing, and the
    // release pushes no record.
    if (!node.shape || nodeDistance >= handle)
        return;
    // Cleared here as well, because StartNodeDrag keeps the other nodes when the given one is
    // already selected.
    nodes.clear();
    StartNodeDrag(node, false);
}

// ---- moves ------------------------------------------------------------------------------

void NodeEditTool::MouseMove(const Point2& at)
{
    Point2 p = at;
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    const float px = SelectionToolShared::Px();
    // A drag or bend starts at twice the drag threshold: with a threshold of 3 the mouse has to
    // travel 6 pixels. Once started, it goes on even if the mouse returns to the press point.
    const float startDistance = 2.0f * prefs.dragThreshold * px;
    Shape* excluded = nullptr;
    int excludedVertex = -1;
    qint32 flags = 0;
    if (buttonDown) {
        switch (mode) {
        case NodeDragging: {
            if (!dragStarted) {
                if ((p - pressPoint).Length() < startDistance)
                    return;
                dragStarted = true;
            }
            // The snap looks at the paths as they were at the press, so that
            // the points it offers do not move with the drag itself; the
            // drag update applies the edit again.
            DropPending();
            // The list can become empty here, and last() below needs at least one entry.
            ValidateNodes();
            if (nodes.isEmpty())
                break;
            const NodeRef& last = nodes.last();
            // The grabbed vertex is left out, since it would otherwise be a snap target for
            // itself.
            excluded = last.shape;
            excludedVertex = last.vertex;
            if (last.part == NodePart::Outgoing)
                flags |= SnapFlags::SkipEditedStartHandle | SnapOption::NoNearest;
            else if (last.part == NodePart::Incoming)
                flags |= SnapFlags::SkipEditedEndHandle | SnapOption::NoNearest;
            break;
        }
        case NodeRubberBand:
            currentPoint = p;
            DragUpdate();
            return;
        case NodeBending:
            if (!dragStarted) {
                if ((p - pressPoint).Length() < startDistance)
                    return;
                dragStarted = true;
            }
            currentPoint = p;
            DragUpdate();
            return;
        default:
            break;
        }
    } else {
        originPoint = p;
        flags |= SnapOption::NoCenter | SnapFlags::SkipLocked;
    }

    hoverSnap = SnapResult();
    // With Ctrl held hoverSnap stays empty, so a drag without snapping also offers no vertex to
    // merge with.
    if (!InputModifiers::Ctrl()) {
        SnapPoint(p, prefs.objSnapEnabled, prefs.gridSnapEnabled, excluded, excludedVertex, -1, &hoverSnap, flags,
                  false);
        if (hoverSnap.shape && (hoverSnap.shape->IsLayerHidden() || hoverSnap.shape->locked))
            hoverSnap.kind = SnapKinds::None;
    }
    if (buttonDown)
        currentPoint = p;
    else
        originPoint = p;
    SetSnapCursor(hoverSnap);
    // DragUpdate takes no point and works from currentPoint and hoverSnap, so both must be set
    // before this call.
    DragUpdate();
}

void NodeEditTool::SetSnapCursor(const SnapResult& s)
{
    switch (s.kind) {
    case SnapKinds::Vertex:
    case SnapKinds::ControlStart:
    case SnapKinds::ControlEnd:
        SetToolCursor(ToolCursor::Point);
        break;
    case SnapKinds::OnSegment:
        SetToolCursor(ToolCursor::Line);
        break;
    case SnapKinds::Midpoint:
        SetToolCursor(ToolCursor::LineCenter);
        break;
    case SnapKinds::Intersection:
        SetToolCursor(ToolCursor::Intersection);
        break;
    default:
        SetToolCursor(ToolCursor::Arrow);
        break;
    }
}

// ---- the drag ---------------------------------------------------------------------------

void NodeEditTool::DragUpdate()
{
    // With the button up there is nothing to update, and hovering asks for no redraw here.
    if (!buttonDown)
        return;
    if (mode == NodeBending) {
        BendSegment();
        return;
    }
    if (mode == NodeDragging && dragStarted) {
        DragNodes();
        return;
    }
    SendLaserEvent(LaserEventId::Redraw);
}

// Builds one record for all selected nodes from their saved coordinates and the total offset since
// the press. Rounding errors therefore do not add up over a long drag, and returning to the origin
// restores the starting shape.
void NodeEditTool::DragNodes()
{
    constrained = false;
    Point2 target = currentPoint;
    if (InputModifiers::Shift()) {
        // The constraint comes after snapping and measures from the origin, so with Shift the
        // target can leave the snapped point.
        target = originPoint + ConstrainTo45Degrees(target - originPoint);
        constrained = true;
    }
    // Every update starts from the paths as they were at the press.
    DropPending();
    ValidateNodes();
    if (nodes.isEmpty())
        return;

    QVector<UndoEditVerts::Entry> edits;
    for (const NodeRef& n : nodes) {
        PathShape* path = AsPath(n.shape);
        const Matrix2x3 back = n.shape->GetWorldMatrix().Inverted();
        // Mapping both points back and subtracting cancels the translation and leaves the offset
        // in the path's own coordinates. In a shape scaled by 2, a drag of 10 on the page moves
        // the vertex by 5.
        const Point2 d = back.Map(target) - back.Map(originPoint);
        // Two references to one vertex (an anchor and its handle) build one
        // entry: a record that swapped the same vertex twice would give the
        // wrong state back on undo.
        auto it = std::find_if(edits.begin(), edits.end(),
                               [&n, path](const UndoEditVerts::Entry& e) { return e.path == path && e.index == n.vertex; });
        if (it == edits.end()) {
            // The entry starts as a copy of the whole vertex, so whatever the selected parts do
            // not change is kept.
            edits.append({path->verts[n.vertex], n.vertex, path});
            it = edits.end() - 1;
        }
        PathVertex& v = it->vertex;
        // An anchor carries both handles along. Since each part is set from saved values, an
        // anchor selected together with its handle moves that handle once and not twice.
        if (n.part == NodePart::Anchor) {
            v.SetPos(SavedPos(n) + d);
            v.SetC0(SavedOut(n) + d);
            v.SetC1(SavedIn(n) + d);
        } else if (n.part == NodePart::Outgoing) {
            v.SetC0(SavedOut(n) + d);
            // On a smooth vertex the other handle turns to stay in line but keeps its own length.
            // With the anchor at (0, 0) and the incoming handle at (-2, 0), dragging the outgoing
            // one to (0, 3) puts the incoming one at (0, -2).
            if (v.sm) {
                const float length = (v.Pos() - v.C1()).Length();
                v.SetC1(v.Pos() + NodeDirection(v.C0(), v.Pos()) * length);
            }
        } else if (n.part == NodePart::Incoming) {
            v.SetC1(SavedIn(n) + d);
            if (v.sm) {
                const float length = (v.Pos() - v.C0()).Length();
                v.SetC0(v.Pos() + NodeDirection(v.C1(), v.Pos()) * length);
            }
        }
    }
    // Merging is offered for a single dragged node. With several selected, an earlier target is
    // forgotten.
    if (nodes.size() == 1 && hoverSnap.kind == SnapKinds::Vertex) {
        mergeShape = hoverSnap.shape;
        mergeVertex = hoverSnap.index;
    } else {
        mergeShape = nullptr;
        mergeVertex = -1;
    }
    // From here on the edit is applied and pending holds the way back. The next update, a cancel
    // or the destructor undoes it, and a release turns it into an undo step.
    pending = std::make_unique<UndoEditVerts>(edits);
    SendLaserEvent(LaserEventId::Redraw);
}

// Works like DragNodes: the previous bend is taken back first, and the new one is computed from
// the full offset since the press.
void NodeEditTool::BendSegment()
{
    DropPending();
    if (!dragStarted || !bendPath)
        return;
    // The bent path must still be one the tool may edit.
    const QVector<Shape*> selected = SelectionToolShared::SelectedShapes();
    // The selection is checked by address before the segment count is read, because the path may
    // have been removed during the drag.
    if (!selected.contains(bendPath) || bendSegment >= bendPath->prims.Size()) {
        bendPath = nullptr;
        return;
    }
    pending = SegmentBend::Bend(bendPath, bendSegment, bendT, bendWeight, currentPoint - pressPoint);
}

// ---- release ----------------------------------------------------------------------------

void NodeEditTool::MouseRelease(const Point2& p)
{
    if (swallowRelease) {
        // The drag was ended from outside; this release belongs to it.
        swallowRelease = false;
        return;
    }
    currentPoint = p;
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    const float px = SelectionToolShared::Px();
    // A rubber band shorter than the threshold counts as a click. Clearing buttonDown skips the
    // block below and leads to ClickSelect.
    if (mode == NodeRubberBand && (p - originPoint).Length() < prefs.dragThreshold * px) {
        buttonDown = false;
        mode = NodeIdle;
    }
    if (buttonDown) {
        // A last move brings the snap, the edit and the merge target up to the release point. It
        // has to run while buttonDown is still set, or MouseMove would treat it as hovering.
        MouseMove(p);
        buttonDown = false;
        AppState::LiveEditActive.store(false);
        if (mode == NodeDragging && dragStarted && mergeShape && mergeVertex >= 0 && AsPath(mergeShape)) {
            ReleaseMerge();
        } else if (mode == NodeDragging || mode == NodeBending) {
            // For a press that never became a drag there is no pending record, and nothing is
            // pushed.
            PushPending();
        } else if (mode == NodeRubberBand) {
            CollectBandNodes(InputModifiers::Shift());
        }
        DropPending();  // a pending record that could not be pushed
        mode = NodeIdle;
        bendPath = nullptr;
        SendLaserEvent(LaserEventId::Redraw);
        return;
    }
    mode = NodeIdle;
    ClickSelect(p);
}

// Ends a drag that was dropped on a vertex: closes the path when that vertex belongs to the
// dragged path itself, otherwise tries to join the two paths.
void NodeEditTool::ReleaseMerge()
{
    UndoList* undo = NodeUndoList();
    if (!undo) {
        PushPending();
        return;
    }
    ValidateNodes();
    PathShape* target = AsPath(mergeShape);
    // The group makes the move and the closing or joining one undo step. Every path from here on
    // reaches EndGroup.
    undo->BeginGroup();
    if (pending)
        undo->Push(std::move(pending));
    const Point2 targetAt = target->GetWorldMatrix().Map(
        mergeVertex < target->verts.Size() ? target->verts[mergeVertex].Pos() : Point2());
    PathShape* dragged = nullptr;
    if (mergeVertex < target->verts.Size()) {
        for (const NodeRef& n : nodes) {
            PathShape* path = AsPath(n.shape);
            // Paths on different layers are not joined; the group then records the move alone.
            if (!path || path->layer != target->layer)
                continue;
            const Point2 at = path->GetWorldMatrix().Map(path->verts[n.vertex].Pos());
            // Positions are compared on the page, because the two paths can have different
            // matrices. Shift may have pulled the node away from the snapped vertex, in which case
            // nothing is merged.
            if ((at - targetAt).Length() <= NodeMergeDistance) {
                dragged = path;
                break;
            }
        }
    }
    if (dragged) {
        // The references go before the paths are closed or replaced, since their vertex indexes
        // may not fit afterwards.
        nodes.clear();
        if (dragged == target) {
            undo->Push(std::make_unique<UndoClosePath>(dragged, NodeCloseGap));
        } else if (std::unique_ptr<PathShape> joined =
                       JoinPathsAtNearestEnds(dragged, target, NodeJoinClose, NodeJoinClose)) {
            // The plain pointer is taken for the selection before ownership moves into the add
            // record. If no joined path comes back, both paths stay as they are and only the move
            // is recorded.
            Shape* j = joined.get();
            undo->Push(std::make_unique<UndoChangeSelection>(QVector<Shape*>{j}));
            undo->Push(std::make_unique<UndoAddNewShapes>(std::unique_ptr<Shape>(std::move(joined)), nullptr));
            undo->Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{dragged, target}, false));
        }
    }
    undo->EndGroup();
}

// Selects the anchors of editable selected paths that lie inside the band; handles are not
// collected. Without Shift the result replaces the node selection, so an empty band clears it.
// With Shift the nodes not yet selected are added.
void NodeEditTool::CollectBandNodes(bool shift)
{
    const Rect2 band = Rect2::FromPoints(originPoint, currentPoint);
    QVector<NodeRef> found;
    for (Shape* s : SelectionToolShared::SelectedShapes()) {
        if (!Editable(s))
            continue;
        PathShape* path = static_cast<PathShape*>(s);
        const Matrix2x3 w = path->GetWorldMatrix();
        for (int i = 0; i < path->verts.Size(); ++i) {
            const Point2 at = w.Map(path->verts[i].Pos());
            // The edges belong to the band: with x running from 0 to 10, a vertex at 10 is still
            // taken.
            if (at.x >= band.x && at.x <= band.x + band.w && at.y >= band.y && at.y <= band.y + band.h)
                found.append(NodeOf(path, i, NodePart::Anchor));
        }
    }
    if (!shift) {
        nodes = found;
        NoteNodeShapes();
        return;
    }
    for (const NodeRef& n : found)
        if (std::none_of(nodes.begin(), nodes.end(), [&n](const NodeRef& m) { return SameNode(m, n); }))
            nodes.append(n);
    NoteNodeShapes();
}

// Changes which shapes are selected. A short movement looks for shapes around the origin within
// the click tolerance, a longer one for shapes inside the rectangle.
void NodeEditTool::ClickSelect(const Point2& p)
{
    Document* doc = SelectionToolShared::CurrentDocument();
    if (!doc)
        return;
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    const float px = SelectionToolShared::Px();
    QVector<Shape*> hits;
    if ((p - originPoint).Length() < prefs.dragThreshold * px)
        doc->GetShapesAtPoint(originPoint, prefs.clickTolerance * px, hits, false, true);
    else
        doc->GetShapesInsideRect(Rect2::FromPoints(originPoint, p), hits, false);
    const Qt::KeyboardModifiers modifiers = InputModifiers::Current();
    // A click with neither Shift nor Ctrl drops the node selection even when it hits no shape.
    if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        nodes.clear();
        SendLaserEvent(LaserEventId::Redraw);
    }
    const PickResult pick = CombinePickWithSelection(hits, modifiers);
    // Clicking empty canvas never empties the shape selection here.
    if (!pick.changed || pick.selection.isEmpty())
        return;
    // This runs before the push, while SelectedShapes() still returns the old selection, to find
    // the shapes that are about to leave it. Nodes on shapes that stay selected are kept.
    for (Shape* s : SelectionToolShared::SelectedShapes())
        if (!pick.selection.contains(s))
            DeselectNodesOf(s, -1);
    SelectionToolShared::Push(std::make_unique<UndoChangeSelection>(pick.selection));
}
