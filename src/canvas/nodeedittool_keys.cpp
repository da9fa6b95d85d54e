// The node edit tool's single-key commands. Every command works at the hover
// point: the node search takes vertices and the handles of curves of the
// selected paths, the segment search the nearest point on a segment; each
// command accepts a hit only within its own limit (strictly nearer than a
// tool handle, or within 4 pixels).
#include "canvas/nodeedittool.h"

#include "canvas/editwindow.h"
#include "canvas/segmentbend.h"
#include "canvas/selectiontoolshared.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "geometry/pathtrimmer.h"
#include "services/preferences.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undobreakpath.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteprim.h"
#include "undo/undodeleteshapes.h"
#include "undo/undodeletevertex.h"
#include "undo/undoeditprims.h"
#include "undo/undoeditverts.h"
#include "undo/undogroup.h"
#include "undo/undolist.h"
#include "undo/undorotateshapes.h"
#include "undo/undosplitprimitive.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace {

// Multiplied by Px() before use, so the limit stays the same on screen at any zoom.
constexpr float NearPixels = 4.0f;
// Handle length at a smoothed node as a share of the distance to the neighbour on that side: 35
// for a neighbour 100 away.
constexpr float SmoothHandleShare = 0.35f;
// The same share for the far handle of a line that becomes a curve: 15 for a length of 100.
constexpr float CurveHandleShare = 0.15f;

// Null without an application state or undo list. KeyPress returns before any command in that
// case, so the commands use the result unchecked.
UndoList* KeyUndoList()
{
    AppState* app = AppState::Current();
    return app ? app->undoList.get() : nullptr;
}

// Null for a null shape as well as for one of another type, so callers test a failed search and an
// unsuitable shape in one go.
PathShape* PathOf(Shape* s) { return s && s->GetType() == ShapeType::Path ? static_cast<PathShape*>(s) : nullptr; }

QString QObjectText(const char* text) { return QCoreApplication::translate("QObject", text); }

// The step of the selection's own arrow-key nudge, in millimetres.
float NudgeStep(Qt::KeyboardModifiers m)
{
    Preferences* prefs = AppState::Current() ? AppState::Current()->preferences.get() : nullptr;
    if (!prefs)
        return 1.0f;
    const bool shift = m & Qt::ShiftModifier;
    // Control is looked at before Shift; with both held the Control step is divided by ten, so an
    // increment of 5 moves by 0.5.
    if (m & Qt::ControlModifier)
        return shift ? prefs->ControlMoveIncrement / 10.0f : prefs->ControlMoveIncrement;
    return shift ? prefs->ShiftMoveIncrement : prefs->NormalMoveIncrement;
}

// Finds or adds the entry of one vertex, so that a record never swaps the
// same vertex twice.
PathVertex& EntryFor(QVector<UndoEditVerts::Entry>& edits, PathShape* path, int index)
{
    for (UndoEditVerts::Entry& e : edits)
        if (e.path == path && e.index == index)
            return e.vertex;
    // The entry starts from the vertex as it is in the path now. The returned reference points
    // into the vector, and a later append may move the storage, so finish with it before asking
    // for another entry.
    edits.append({path->verts[index], index, path});
    return edits.last().vertex;
}

}  // namespace

// Searches for a node and a segment once and shares the results among B, C, L, S and T. The other
// hover commands search again, because they use different flags or another point, or are methods
// of their own.
bool NodeEditTool::KeyPress(QKeyEvent* event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_A: case Qt::Key_B: case Qt::Key_C: case Qt::Key_D: case Qt::Key_E: case Qt::Key_I:
    case Qt::Key_M: case Qt::Key_L: case Qt::Key_S: case Qt::Key_T: case Qt::Key_Left: case Qt::Key_Up:
    case Qt::Key_Right: case Qt::Key_Down:
        break;
    default:
        return false;
    }
    // A drag under way holds an applied record of its own: a command now
    // would be built on top of it and undone with it.
    if (buttonDown || !KeyUndoList())
        return true;
    // Must come before any command: D and the arrows go through the picked nodes and use their
    // shape pointers, which may name paths that have since been removed.
    ValidateNodes();
    const Point2 h = originPoint;
    const float px = SelectionToolShared::Px();
    const float handle = float(HandleSize()) * px;
    const float near = NearPixels * px;
    NodeRef node;
    const float nodeDistance = FindNearestSelectedNode(h, node, float(HandleSize()), false);
    // The handle limit is strict and the 4 pixel limit inclusive. With Px() at 0.5 the latter is 2
    // page units. A search that finds nothing leaves the shape null, which fails both tests.
    const bool nodeNearerThanHandle = node.shape && nodeDistance < handle;
    const bool nodeWithin4 = node.shape && nodeDistance <= near;
    SegmentHit segment;
    const float segmentDistance = FindNearestSelectedSegment(h, segment, float(HandleSize()), true, false);
    const bool segmentNearerThanHandle = segment.shape && segmentDistance < handle;

    switch (key) {
    case Qt::Key_A:
        AlignSegment(h);
        break;
    case Qt::Key_B:
        if (nodeNearerThanHandle)
            BreakAt(node);
        break;
    case Qt::Key_C:
        if (nodeWithin4) {
            PathShape* path = PathOf(node.shape);
            // Works on the vertex itself, not on a handle, and only if it is smooth, so a corner
            // gets no empty undo step. The handles keep their places; they merely stop following
            // each other when nudged.
            if (node.part == NodePart::Anchor && path && path->verts[node.vertex].sm) {
                PathVertex v = path->verts[node.vertex];
                v.sm = 0;
                KeyUndoList()->Push(std::make_unique<UndoEditVerts>(QVector<UndoEditVerts::Entry>{{v, node.vertex, path}}));
            }
            SendLaserEvent(LaserEventId::Redraw);
        }
        break;
    case Qt::Key_D:
        DeleteNodesOrLine(h);
        break;
    case Qt::Key_E:
        ExtendAt(h);
        break;
    case Qt::Key_I:
    case Qt::Key_M: {
        const Point2 at = key == Qt::Key_I && hoverSnap.Found() ? hoverSnap.point : h;
        SegmentHit hit;
        const float d = FindNearestSelectedSegment(at, hit, float(HandleSize()), true, false);
        PathShape* path = PathOf(hit.shape);
        if (path && d <= near) {
            // The split adds a vertex, so the numbers held by picked nodes of this path may no
            // longer fit; they are dropped before the path changes.
            DeselectNodesOf(path, -1);
            // M splits at half the parameter range, which on a curve need not be half its length.
            const double t = key == Qt::Key_M ? 0.5 : double(hit.t);
            KeyUndoList()->Push(std::make_unique<UndoSplitPrimitive>(path, hit.prim, t));
            SendLaserEvent(LaserEventId::Redraw);
        }
        break;
    }
    case Qt::Key_L: {
        PathShape* path = PathOf(segment.shape);
        // Only the segment's type changes. The handles stay stored in the vertices, so no vertex
        // record is needed.
        if (path && segmentDistance <= near && path->prims[segment.prim].IsBezier()) {
            PathPrim prim = path->prims[segment.prim];
            prim.type = PathPrim::LineType;
            KeyUndoList()->Push(
                std::make_unique<UndoEditPrims>(QVector<UndoEditPrims::Entry>{{prim, segment.prim, path}}));
            SendLaserEvent(LaserEventId::Redraw);
        }
        break;
    }
    case Qt::Key_S:
        // A node in reach takes precedence over the segment. If it is a handle nothing happens,
        // and the segment is not tried instead.
        if (nodeNearerThanHandle) {
            if (node.part == NodePart::Anchor)
                SmoothNode(node);
        } else if (PathShape* path = PathOf(segment.shape); path && segmentNearerThanHandle) {
            if (SegmentBend::MakeSegmentCurve(path, segment.prim, nullptr))
                SendLaserEvent(LaserEventId::Redraw);
        }
        break;
    case Qt::Key_T:
        if (PathShape* path = PathOf(segment.shape); path && segmentNearerThanHandle) {
            QElapsedTimer timer;
            timer.start();
            PathTrimmer trimmer;
            trimmer.tolerance = 0.05f;
            // Picked nodes are given up only once Prepare has succeeded, but still before Trim
            // changes the path; a failed preparation leaves the node selection alone.
            if (trimmer.Prepare(path, segment.prim, segment.t)) {
                DeselectNodesOf(path, -1);
                trimmer.Trim(true);
            }
            trimmer.Reset();
            if (AppState::DebugLogging.load())
                qDebug().noquote() << "Trim: " + QString::number(timer.elapsed()) + " ms";
            SendLaserEvent(LaserEventId::Redraw);
        }
        break;
    case Qt::Key_Left:
        NudgeNodes(-1, 0, event->modifiers());
        break;
    case Qt::Key_Up:
        // Up counts as positive y here; NudgeNodes passes the direction through Mirror before
        // using it.
        NudgeNodes(0, 1, event->modifiers());
        break;
    case Qt::Key_Right:
        NudgeNodes(1, 0, event->modifiers());
        break;
    case Qt::Key_Down:
        NudgeNodes(0, -1, event->modifiers());
        break;
    default:
        break;
    }
    return true;
}

// Turns the whole selection about the hover point until the line under it lies at the nearest
// multiple of 45 degrees. The shape hit need not be a path itself, since its outline is taken from
// GetPath(); curves are ignored.
void NodeEditTool::AlignSegment(const Point2& h)
{
    SegmentHit hit;
    const float d = FindNearestSelectedSegment(h, hit, float(HandleSize()), false, true);
    if (!hit.shape || d >= float(HandleSize()) * SelectionToolShared::Px())
        return;
    PathShape* outline = hit.shape->GetPath();
    if (!outline || hit.prim < 0 || hit.prim >= outline->prims.Size())
        return;
    const PathPrim& prim = outline->prims[hit.prim];
    if (prim.type != PathPrim::LineType)
        return;
    // The angle is measured on the page, so the shape's own rotation and scaling are taken into
    // account.
    const Matrix2x3 m = hit.shape->GetWorldMatrix();
    const Point2 a = m.Map(outline->verts[prim.p0].Pos());
    const Point2 b = m.Map(outline->verts[prim.p1].Pos());
    const float angle = std::atan2(b.y - a.y, b.x - a.x) * 57.29578f;
    // A line at 50 degrees gives k = 1 and a turn of -5 degrees; one at 130 gives k = 3 and a turn
    // of +5. The turn is converted to radians.
    const float k = std::round(angle / 45.0f);
    const float turn = -(angle - 45.0f * k) * 0.017453292f;
    // An aligned line gives a turn of zero, and then no undo step is made.
    const QVector<Shape*> shapes = SelectionToolShared::SelectedShapes();
    if (!shapes.isEmpty() && turn != 0.0f)
        KeyUndoList()->Push(std::make_unique<UndoRotateShapes>(shapes, turn, h));
}

// Both clones start as full copies, so the segments handed to them can keep their old vertex
// numbers while they are sorted out. The document is not touched until both are known to hold
// something.
void NodeEditTool::SplitIntoClones(PathShape* path, const std::function<int(int prim)>& side,
                                   const QString& name)
{
    std::unique_ptr<Shape> firstShape = path->Clone();
    std::unique_ptr<Shape> secondShape = path->Clone();
    auto* first = static_cast<PathShape*>(firstShape.get());
    auto* second = static_cast<PathShape*>(secondShape.get());
    QVector<PathPrim> a, b;
    for (int k = 0; k < path->prims.Size(); ++k)
        if (const int which = side(k); which >= 0)
            (which == 0 ? a : b).append(path->prims[k]);
    // Each clone must keep something: a split that would leave an empty path
    // is no split at all.
    if (a.isEmpty() || b.isEmpty())
        return;
    for (auto [clone, list] : {std::make_pair(first, &a), std::make_pair(second, &b)}) {
        clone->prims.Edit() = *list;
        // The old start vertex belongs to the uncut path's numbering and may lie in the other
        // half, so it is cleared.
        clone->startVertex = -1;
        clone->Compact();
        clone->MarkGeometryDirty();
    }
    // The two clones go where the path stood, so the order of the remaining selection is kept.
    QVector<Shape*> selection;
    for (Shape* s : SelectionToolShared::SelectedShapes()) {
        if (s == path)
            selection << first << second;
        else
            selection << s;
    }
    // The path is about to be deleted, so no picked node may go on referring to it.
    DeselectNodesOf(path, -1);
    UndoList* undo = KeyUndoList();
    undo->BeginGroup();
    undo->SetGroupName(name);
    std::vector<std::unique_ptr<Shape>> both;
    both.push_back(std::move(firstShape));
    both.push_back(std::move(secondShape));
    // The clones are added before the selection names them, and the path is deleted last, when it
    // is no longer selected.
    undo->Push(std::make_unique<UndoAddNewShapes>(std::move(both), nullptr));
    undo->Push(std::make_unique<UndoChangeSelection>(selection));
    undo->Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{path}, false));
    undo->EndGroup();
    SendLaserEvent(LaserEventId::Redraw);
}

// A closed path is opened at the vertex by a single record and stays one shape; an open one is cut
// into two clones.
void NodeEditTool::BreakAt(const NodeRef& node)
{
    PathShape* path = PathOf(node.shape);
    if (!path)
        return;
    const int v = node.vertex;
    if (path->IsClosed()) {
        DeselectNodesOf(path, -1);
        KeyUndoList()->Push(std::make_unique<UndoBreakPath>(path, v));
        SendLaserEvent(LaserEventId::Redraw);
        return;
    }
    const int n = path->prims.Size();
    if (n == 0)
        return;
    // Finds the segment that does not continue the one before it, which is where the run begins.
    // The list need not start there: for 1-2, 2-3, 0-1 it is the third, so s = 2.
    int s = 0;
    for (int k = 0; k < n; ++k) {
        const int before = k == 0 ? n - 1 : k - 1;
        if (path->prims[k].p0 != path->prims[before].p1) {
            s = k;
            break;
        }
    }
    // The first segment leaving the vertex. At the last vertex none does, and f stays 0.
    int f = 0;
    for (int k = 0; k < n; ++k) {
        if (path->prims[k].p0 == v) {
            f = k;
            break;
        }
    }
    // Segments from lo up to but not including hi form one half, the rest the other, which also
    // covers a run that wraps around the list. For 1-2, 2-3, 0-1 broken at vertex 2, s = 2 and f =
    // 1: the second clone gets 2-3, the first 1-2 and 0-1.
    const int lo = std::min(s, f), hi = std::max(s, f);
    // At an open end (first or last vertex) one clone would hold no
    // segment: there is nothing to break there.
    SplitIntoClones(path, [lo, hi](int k) { return k < lo || k >= hi ? 0 : 1; }, QObjectText("Break Shape"));
}

// Tries three targets in turn and stops at the first that applies: the picked nodes, wherever the
// pointer is, then the node under it, then the segment under it.
void NodeEditTool::DeleteNodesOrLine(const Point2& h)
{
    UndoList* undo = KeyUndoList();
    const float handle = float(HandleSize()) * SelectionToolShared::Px();
    // A path left without a segment goes in the same step.
    auto dropEmptied = [undo](const QVector<PathShape*>& paths) {
        QVector<Shape*> empty;
        // A path is listed once for each vertex deleted from it, so the contains check keeps it
        // from being deleted twice.
        for (PathShape* p : paths)
            if (p->prims.IsEmpty() && !empty.contains(p))
                empty << p;
        if (!empty.isEmpty())
            undo->Push(std::make_unique<UndoDeleteShapes>(empty, false));
    };
    if (!nodes.isEmpty()) {
        QVector<NodeRef> sorted = nodes;
        // Within a path the highest vertex goes first, so that a deletion does not shift numbers
        // still to come: with 2 and 5 picked, 5 is removed while 2 still names the same vertex.
        // Sorting also puts several picked parts of one vertex side by side.
        std::stable_sort(sorted.begin(), sorted.end(), [](const NodeRef& a, const NodeRef& b) {
            if (a.shape != b.shape)
                return std::less<Shape*>()(a.shape, b.shape);
            return a.vertex > b.vertex;
        });
        // Emptied before the path changes, since the numbers will not hold afterwards; the loop
        // works on the sorted copy.
        nodes.clear();
        undo->BeginGroup();
        QVector<PathShape*> touched;
        Shape* lastShape = nullptr;
        int lastVertex = -1;
        for (const NodeRef& n : sorted) {
            PathShape* path = PathOf(n.shape);
            // A vertex picked by its anchor and by a handle appears more than once but must be
            // deleted once.
            if (!path || (n.shape == lastShape && n.vertex == lastVertex))
                continue;
            lastShape = n.shape;
            lastVertex = n.vertex;
            // Earlier deletions in this loop may have shortened the vertex list.
            if (n.vertex < path->verts.Size()) {
                undo->Push(std::make_unique<UndoDeleteVertex>(path, n.vertex, path->startVertex));
                touched << path;
            }
        }
        dropEmptied(touched);
        undo->EndGroup();
        SendLaserEvent(LaserEventId::Redraw);
        return;
    }
    NodeRef node;
    const float nodeDistance = FindNearestSelectedNode(h, node, float(HandleSize()), false);
    if (PathShape* path = PathOf(node.shape); path && nodeDistance < handle) {
        DeselectNodesOf(path, -1);
        undo->BeginGroup();
        std::unique_ptr<UndoNode> record = std::make_unique<UndoDeleteVertex>(path, node.vertex, path->startVertex);
        // The group takes the record's own name, which has to be read before the record is moved
        // away.
        undo->SetGroupName(record->GetName());
        undo->Push(std::move(record));
        dropEmptied({path});
        undo->EndGroup();
        SendLaserEvent(LaserEventId::Redraw);
        return;
    }
    SegmentHit segment;
    const float segmentDistance = FindNearestSelectedSegment(h, segment, float(HandleSize()), true, false);
    PathShape* path = PathOf(segment.shape);
    if (!path || segmentDistance >= handle)
        return;
    DeselectNodesOf(path, -1);
    const int n = path->prims.Size();
    const int cut = segment.prim;
    // Without its only segment the path would be empty, so the whole shape goes.
    if (n == 1) {
        undo->Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{path}, false));
    } else if (!path->IsClosed() && cut > 0 && cut < n - 1) {
        // The first clone keeps the prims before the hit one, the second
        // those after it.
        SplitIntoClones(path, [cut](int k) { return k < cut ? 0 : (k > cut ? 1 : -1); }, QObjectText("Delete line"));
        // SplitIntoClones has already asked for the redraw.
        return;
    } else {
        // Reached for a closed path, or for the first or last segment of an open one; the path is
        // edited in place instead of being replaced by clones.
        undo->Push(std::make_unique<UndoDeletePrim>(path, cut, path->startVertex));
    }
    SendLaserEvent(LaserEventId::Redraw);
}

// Extends the one end under the pointer or, from a segment, one or both of its ends. The records
// of all extensions are gathered first and pushed as one step.
void NodeEditTool::ExtendAt(const Point2& h)
{
    const float px = SelectionToolShared::Px();
    NodeRef node;
    const float nodeDistance = FindNearestSelectedNode(h, node, float(HandleSize()), false);
    std::vector<std::unique_ptr<UndoNode>> records;
    if (PathShape* path = PathOf(node.shape); path && nodeDistance <= NearPixels * px) {
        // A handle within reach ends the command; the segment below it is not tried.
        if (node.part != NodePart::Anchor)
            return;
        ExtendPathEnd(path, node.vertex, records);
    } else {
        SegmentHit segment;
        const float d = FindNearestSelectedSegment(h, segment, float(HandleSize()), true, false);
        PathShape* hitPath = PathOf(segment.shape);
        if (!hitPath || d >= float(HandleSize()) * px)
            return;
        const PathPrim prim = hitPath->prims[segment.prim];
        // The two ranges overlap: t = 0.1 extends the start only, 0.9 the end only, and 0.5 both.
        const bool atStart = segment.t >= 0.0f && segment.t < 0.7f;
        const bool atEnd = segment.t > 0.3f && segment.t <= 1.0f;
        // The end vertex is found again by its position: extending the
        // first end of a curve replaces the path by a clone whose vertex
        // numbers differ.
        const Point2 endAt = hitPath->verts[prim.p1].Pos();
        PathShape* current = hitPath;
        if (atStart) {
            // Null means this end is not open or met no outline; the path is then unchanged and
            // the other end is still tried.
            if (PathShape* now = ExtendPathEnd(current, prim.p0, records))
                current = now;
        }
        if (atEnd) {
            // The old number holds only while the path is the same object. Lengthening a straight
            // end keeps the object; a clone needs the search below.
            int vertex = current == hitPath ? prim.p1 : -1;
            if (vertex < 0) {
                for (int i = 0; i < current->verts.Size(); ++i) {
                    int endPrim = -1;
                    // The position alone could match a vertex inside the path, so it must be an
                    // open end too. If none matches, this end is left as it is.
                    if (current->verts[i].Pos() == endAt && current->FindOpenEndPrim(i, endPrim)) {
                        vertex = i;
                        break;
                    }
                }
            }
            if (vertex >= 0)
                ExtendPathEnd(current, vertex, records);
        }
    }
    if (records.empty())
        return;
    DeselectNodesOf(node.shape, -1);
    // One named step, even for a lone record.
    auto group = std::make_unique<UndoGroup>(QObjectText("Extend Path"));
    // Added in the order they were made, because a second extension may build on the clone from
    // the first.
    for (auto& r : records)
        group->AddNewest(std::move(r));
    KeyUndoList()->Push(std::move(group));
}

// Gives the vertex handles along one common direction and turns the lines next to it into curves.
// All new values are collected in entries first and pushed as one step, so the path keeps its old
// values while they are computed.
void NodeEditTool::SmoothNode(const NodeRef& node)
{
    PathShape* path = PathOf(node.shape);
    if (!path)
        return;
    const int v = node.vertex;
    int in = -1, out = -1;
    // Finds the first segment ending at the vertex and the first starting there; at an open end
    // one of them stays -1.
    for (int k = 0; k < path->prims.Size() && (in < 0 || out < 0); ++k) {
        if (in < 0 && path->prims[k].p1 == v)
            in = k;
        if (out < 0 && path->prims[k].p0 == v)
            out = k;
    }
    if (in < 0 && out < 0)
        return;
    QVector<UndoEditVerts::Entry> verts;
    QVector<UndoEditPrims::Entry> prims;
    const Point2 vp = path->verts[v].Pos();
    EntryFor(verts, path, v);
    const int p = in >= 0 ? path->prims[in].p0 : -1;
    const int n = out >= 0 ? path->prims[out].p1 : -1;
    const Point2 pp = p >= 0 ? path->verts[p].Pos() : Point2();
    const Point2 np = n >= 0 ? path->verts[n].Pos() : Point2();
    {
        // This reference is confined to its block because the EntryFor calls further down may
        // append and move the storage.
        PathVertex& e = EntryFor(verts, path, v);
        if (in >= 0 && out >= 0) {
            // The mean of the directions next to vertex and vertex to previous. For previous
            // (0,0), vertex (10,0) and next (10,10) it is (-0.707,-0.707), which puts c0 at about
            // (12.47,2.47) and c1 at (7.53,-2.47): opposite each other, each 3.5 long.
            const Point2 u1 = (vp - np).Normalized();
            const Point2 u2 = (pp - vp).Normalized();
            const Point2 dir = ((u1 + u2) / 2.0f).Normalized();
            e.SetC0(vp - dir * (SmoothHandleShare * (vp - np).Length()));
            e.SetC1(vp + dir * (SmoothHandleShare * (pp - vp).Length()));
            e.sm = 1;
        } else if (in >= 0) {
            const Point2 dir = (pp - vp).Normalized();
            e.SetC1(vp + dir * (SmoothHandleShare * (pp - vp).Length()));
            // With a segment on one side only there is nothing to stay in line with, so the node
            // is not marked smooth.
            e.sm = 0;
        } else {
            const Point2 dir = (vp - np).Normalized();
            e.SetC0(vp - dir * (SmoothHandleShare * (vp - np).Length()));
            e.sm = 0;
        }
    }
    if (in >= 0 && path->prims[in].type == PathPrim::LineType) {
        // A curve also needs a handle at its far end. From (0,0) towards a vertex at (10,0) it
        // goes to (1.5,0). A segment that is already a curve keeps its far handle.
        EntryFor(verts, path, p).SetC0(pp + (vp - pp) * CurveHandleShare);
        PathPrim prim = path->prims[in];
        prim.type = PathPrim::BezierType;
        prims.append({prim, in, path});
    }
    if (out >= 0 && path->prims[out].type == PathPrim::LineType) {
        // If previous and next are the same vertex, EntryFor returns the entry used above, so both
        // of its handles end up in one record.
        EntryFor(verts, path, n).SetC1(np + (vp - np) * CurveHandleShare);
        PathPrim prim = path->prims[out];
        prim.type = PathPrim::BezierType;
        prims.append({prim, out, path});
    }
    UndoList* undo = KeyUndoList();
    undo->BeginGroup();
    undo->SetGroupName(QObjectText("Smooth Point"));
    undo->Push(std::make_unique<UndoEditVerts>(verts));
    if (!prims.isEmpty())
        undo->Push(std::make_unique<UndoEditPrims>(prims));
    undo->EndGroup();
    path->MarkGeometryDirty();
    SendLaserEvent(LaserEventId::Redraw);
}

// Moves each picked part by one step measured on the page and records all paths together as a
// single undo step.
void NodeEditTool::NudgeNodes(int dx, int dy, Qt::KeyboardModifiers modifiers)
{
    if (nodes.isEmpty())
        return;
    const Point2 mirrored = SelectionToolShared::Mirror(Point2(float(dx), float(dy)));
    const Point2 step = mirrored * NudgeStep(modifiers);
    SnapshotNodes();
    const bool logging = AppState::DebugLogging.load();
    if (logging)
        qDebug().noquote() << QStringLiteral("Delt: %1,%2 in page space").arg(double(step.x)).arg(double(step.y));
    QVector<UndoEditVerts::Entry> edits;
    for (const NodeRef& n : nodes) {
        PathShape* path = PathOf(n.shape);
        if (!path || n.vertex < 0 || n.vertex >= path->verts.Size())
            continue;
        // The step is turned into the path's own coordinates as a displacement, without the path's
        // offset: in a path scaled by 2 a page step of 1 becomes 0.5.
        const Point2 d = n.shape->GetWorldMatrix().Inverted().MapVector(step);
        // Several picked parts of one vertex share an entry, so a later part continues from the
        // values an earlier one left.
        PathVertex& v = EntryFor(edits, path, n.vertex);
        if (logging)
            qDebug() << "Before: " << v.Pos();
        // Both handles travel with the vertex, which keeps their directions and lengths relative
        // to it.
        if (n.part == NodePart::Anchor) {
            v.SetPos(v.Pos() + d);
            v.SetC0(v.C0() + d);
            v.SetC1(v.C1() + d);
        } else if (n.part == NodePart::Outgoing) {
            v.SetC0(v.C0() + d);
            // On a smooth node the other handle swings to the opposite side and keeps its length:
            // with the vertex at (0,0), c0 moved to (3,4) and c1 10 long, c1 becomes (-6,-8).
            if (v.sm) {
                const float length = (v.Pos() - v.C1()).Length();
                v.SetC1(v.Pos() + (v.Pos() - v.C0()).Normalized() * length);
            }
        } else if (n.part == NodePart::Incoming) {
            v.SetC1(v.C1() + d);
            if (v.sm) {
                const float length = (v.Pos() - v.C0()).Length();
                v.SetC0(v.Pos() + (v.Pos() - v.C1()).Normalized() * length);
            }
        }
        if (logging)
            qDebug() << "After: " << v.Pos();
    }
    if (edits.isEmpty())
        return;
    KeyUndoList()->Push(std::make_unique<UndoEditVerts>(edits));
    // The saved copies are taken again so that they match the moved vertices.
    SnapshotNodes();
    SendLaserEvent(LaserEventId::Redraw);
}
