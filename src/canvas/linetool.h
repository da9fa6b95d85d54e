#pragma once

#include <QVector>
#include <QtGlobal>

#include "canvas/uitool.h"
#include "document/pathvertex.h"
#include "undo/undoeditverts.h"

class PathShape;
class Shape;
class UndoNode;

// What the line tool is doing.
enum LineToolState : qint32 {
    LineIdle = 0,
    LineFirstSegment = 1,   // the new path has its first point and a segment to the mouse
    LineAddingPoints = 2,
    LineContinueFromEnd = 3,  // the first click landed on an end node of an open path
    LineContinuing = 4,     // the second click of a continued path
    LineJoining = 5,        // a later click landed on a node of another open path
};

// The line tool (id 2): draws paths point by point. A click places a corner
// point (a smooth one in smooth mode, toggled by S) and the next segment
// follows the mouse; a press dragged 12 pixels places a smooth point whose
// handles follow the drag. A first click on an end node of an open path of
// the current layer continues that path; a click on the line's first node
// closes it; a later click on a node of another such path joins both.
//
// The segment that follows the mouse is itself an undo record (the preview),
// taken back and made again at every move; a release makes it permanent, so
// each placed point is one undo step.
class LineTool : public UITool
{
public:
    explicit LineTool(EditWindow* canvas);
    // Ends a line under way as Escape would: the segment that followed the
    // mouse (after a single click the whole new path) goes.
    ~LineTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override;
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    bool AllowsEditCommands() override { return !down; }
    bool FinishOrCancel() override;
    void Paint(QPainter& painter) override;
    void GetStatusText(QString& text) override;
    bool KeyPress(QKeyEvent* event) override;
    const char* GetName() const override { return "Line"; }

    // The process-wide switch that shows the nodes of the line (H key).
    static bool ShowLineNodes();

    // ---- read-outs ----------------------------------------------------------
    LineToolState State() const { return state; }
    int Count() const { return count; }
    PathShape* Path() const { return path; }
    bool SmoothMode() const { return smoothMode; }
    bool HasPreview() const { return preview != nullptr; }

private:
    void ConstrainAngle(Point2& p, const Point2& anchor);
    // Snaps p as the press and the hover do; the node found, when it lies
    // on an open path of the current layer, comes back in `node`.
    void SnapInput(Point2& p, SnapResult& result);
    PathShape* OpenPathOfCurrentLayer(const SnapResult& s) const;
    void UpdatePreview();
    void UpdateFirstSegment();
    void AddPoint();
    void ContinuePath();
    void JoinPath();
    // Steps 2 to 5 of adding a point, into the open group.
    void AppendPoint(PathVertex n, QVector<UndoEditVerts::Entry>& edits);
    void FinishLine();
    void SimplifySegments();
    void DropPreview();
    void SetHoverCursor(const SnapResult& s);
    PathVertex AutoSmoothHandles(int i) const;
    PathVertex AutoSmoothClosingHandles() const;

    bool down = false;
    bool nodeSmooth = false;
    bool firstSmooth = false;
    bool joinedAtPress = false;
    bool dragging = false;
    bool reverse = false;
    bool firstHasHandles = false;
    bool lastDragged = false;
    bool constrained = false;
    int count = 0;
    Point2 pressPoint;
    Point2 prevPrevPoint;
    Point2 prevPoint;
    Point2 currentPoint;
    Point2 firstPoint;
    Point2 firstHandles[2];  // outgoing, incoming
    Point2 outHandle;
    Point2 inHandle;
    Point2 savedHandles[2];
    Point2 lastMouse;
    PathShape* path = nullptr;
    Shape* joinTarget = nullptr;
    bool inOwnUndo = false;
    UndoNode* preview = nullptr;  // owned by the undo list
    bool closed = false;
    bool smoothMode = false;
    int nodeHalfSize = 3;
    LineToolState state = LineIdle;
    LineToolState savedState = LineIdle;
};
