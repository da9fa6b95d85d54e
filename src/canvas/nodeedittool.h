#pragma once

#include <QHash>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

#include "canvas/uitool.h"

class PathShape;
class Shape;
class UndoNode;

// What one node reference moves: the vertex with both control points (an
// anchor), or one of its control points alone.
namespace NodePart {
enum : qint32 {
    Position = 1,
    Outgoing = 2,  // c0: used by the segment that starts at the vertex
    Incoming = 4,  // c1: used by the segment that ends at the vertex
    Anchor = 7,
};
}  // namespace NodePart

// What the button started.
enum NodeEditMode : int {
    NodeIdle = 0,
    NodeRubberBand = 1,
    NodeDragging = 2,
    NodeBending = 3,
};

// The node edit tool (id 11): shows the nodes and handles of the selected
// paths (on visible layers, not locked), picks nodes by click, Shift-click
// and rubber band, drags nodes and handles with snapping and the Shift angle
// constraint, bends a segment dragged by a point on it, inserts a node with
// Ctrl-click on a segment, and closes or joins paths when one dragged end is
// dropped on another. A drag keeps one applied record (the pending record),
// takes it back at every move and builds the next from the whole movement;
// the release pushes it, so a drag is one undo step.
//
// The node selection refers to paths it does not own. Other commands can
// delete a path or take vertices away (Delete, undo, opening a project), so
// the entries are checked against the selection and the vertex counts on
// every refresh and before every use, and entries that no longer hold are
// dropped.
//
// Presses, moves, releases and the drag are nodeedittool.cpp; painting
// nodeedittool_paint.cpp.
class NodeEditTool : public UITool
{
public:
    explicit NodeEditTool(EditWindow* canvas);
    // A drag under way is taken back (the path returns to its state at the
    // press) and the live-edit flag is cleared.
    ~NodeEditTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override;
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    bool IsBusy() override { return buttonDown; }
    bool AllowsEditCommands() override { return !buttonDown; }
    void Refresh() override;
    // Ends a drag under way as if it never happened, and empties the node
    // selection. False when there was nothing to end or empty (the canvas
    // then leaves the tool).
    bool FinishOrCancel() override;
    void Paint(QPainter& painter) override;
    // The single-key commands at the hover point (nodeedittool_keys.cpp):
    // A B C D E I M L S T and the arrows are consumed whether or not they
    // change anything; every other key is left to the canvas.
    bool KeyPress(QKeyEvent* event) override;
    const char* GetName() const override { return "NodeEdit"; }

    // Prolongs the path at an open end vertex to the nearest outline in the
    // direction the path leaves it (nodeedittool_extend.cpp). The applied
    // records go to `records` for the caller to push as one step; answers
    // the path that now holds the end (a clone replaces a curved end's path),
    // or null when nothing changed.
    static PathShape* ExtendPathEnd(PathShape* path, int vertex, std::vector<std::unique_ptr<UndoNode>>& records);

    // Copies the current coordinates of every selected node's vertex into
    // its saved copy (before a drag or a nudge).
    void SnapshotNodes();
    // Removes the nodes of the path (of its vertex only, unless vertex is
    // -1) from the node selection.
    void DeselectNodesOf(Shape* shape, int vertex);

    // ---- read-outs ----------------------------------------------------------
    const QVector<NodeRef>& Nodes() const { return nodes; }
    int Mode() const { return mode; }
    bool HasPendingRecord() const { return pending != nullptr; }
    bool Constrained() const { return constrained; }
    // The node half-size in pixels of the last paint.
    int NodeHalfSize() const { return nodeHalfSize; }

private:
    // Drops node references whose path is no longer a selected path, is
    // another shape than the one picked (at a freed one's address), or
    // whose vertex is gone.
    void ValidateNodes();
    // Takes the identity of the shapes of newly picked nodes and forgets
    // shapes without nodes.
    void NoteNodeShapes();
    // True when the shape is a selected path that the tool may edit.
    static bool Editable(Shape* s);
    void StartNodeDrag(const NodeRef& node, bool shift);
    void InsertNodeAt(const Point2& p);
    void DragNodes();
    void BendSegment();
    void ReleaseMerge();
    void CollectBandNodes(bool shift);
    void ClickSelect(const Point2& p);
    void SetSnapCursor(const SnapResult& s);
    // Takes the pending record back and deletes it.
    void DropPending();
    // Pushes the pending record onto the undo list.
    void PushPending();

    // ---- nodeedittool_keys.cpp ------------------------------------------------
    void AlignSegment(const Point2& h);
    void BreakAt(const NodeRef& node);
    void DeleteNodesOrLine(const Point2& h);
    void ExtendAt(const Point2& h);
    void SmoothNode(const NodeRef& node);
    void NudgeNodes(int dx, int dy, Qt::KeyboardModifiers modifiers);
    // Replaces the path by two clones, at its place in the selection, as one
    // named step: `side` answers 0 for a prim the first keeps, 1 for the
    // second, -1 for neither. Nothing happens when a clone would be empty.
    void SplitIntoClones(PathShape* path, const std::function<int(int prim)>& side, const QString& name);

    // ---- nodeedittool_paint.cpp --------------------------------------------
    void PaintPath(QPainter& painter, Shape* shape, bool dark);
    void PaintSelectedNodes(QPainter& painter);
    void PaintGuides(QPainter& painter);

    Point2 pressPoint;
    Point2 originPoint;
    Point2 currentPoint;
    bool buttonDown = false;
    bool dragStarted = false;
    bool constrained = false;
    // A drag ended from outside: its release selects nothing.
    bool swallowRelease = false;
    Qt::KeyboardModifiers pressModifiers = Qt::NoModifier;
    int mode = NodeIdle;
    Shape* mergeShape = nullptr;
    int mergeVertex = -1;
    std::unique_ptr<UndoNode> pending;
    QVector<NodeRef> nodes;
    // The identity of each shape with picked nodes, taken when its nodes
    // were picked: a node is kept only while its shape pointer still names
    // that shape (a new shape may be given a removed one's address).
    QHash<const Shape*, quint64> nodeShapes;
    // The bend: the segment of the path grabbed at t, with its weight.
    PathShape* bendPath = nullptr;
    int bendSegment = -1;
    float bendT = 0.0f;
    float bendWeight = 0.0f;
    int nodeHalfSize = 3;
};
