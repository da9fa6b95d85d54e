#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <memory>
#include <vector>

#include "canvas/uitoolwithguides.h"
#include "foundation/rect2.h"

class Shape;
class UndoNode;
class QTimerEvent;

// Kinds of the selection tool's handles (1 is never made).
namespace SelectionHandleKind {
enum : qint32 {
    Locked = 0,        // a plus-shaped marker: nothing of the selection can change
    Move = 2,          // the centre
    Scale = 3,
    Rotate = 4,
    Shear = 5,
    TextBend = 6,
    CornerRadius = 7,
    PolygonSides = 8,
    ModelScale = 9,
    ModelRotate = 10,
};
}  // namespace SelectionHandleKind

// One handle of the selection tool, at a page position. What the flags say
// depends on the kind: scale handles carry their sides (1 +X, 2 -X, 4 -Y,
// 8 +Y), rotate handles their screen corner (1 left, 2 right, 4 top,
// 8 bottom), shear and model-rotate handles 2 beside the +X edge or 4
// beyond the +Y edge, locked markers their corner.
struct SelectionHandle {
    float x = 0.0f;
    float y = 0.0f;
    qint32 kind = 0;
    qint32 flags = 0;
};

// What the press started; each handle kind starts the mode of its number.
namespace SelectionMode {
enum : int {
    Pick = 0,
    Picked = 1,  // left after every release; picks like 0
    Move = 2,
    Scale = 3,
    Rotate = 4,
    Shear = 5,
    TextBend = 6,
    CornerRadius = 7,
    PolygonSides = 8,
    ModelScale = 9,
    ModelRotate = 10,
    GuideLine = 11,  // pressed on a ruler
};
}  // namespace SelectionMode

// How a pick changes the selection under the modifiers of the release.
struct PickResult {
    QVector<Shape*> selection;
    bool changed = false;
    bool nothingToDo = false;
};

// The shapes a release picks: a click (moved less than "DragSelThreshold"
// pixels) takes the topmost shape at the press point; a band takes the
// shapes wholly inside it, or, dragged leftwards on the screen, the shapes
// it crosses. Top-level shapes only, hidden layers excluded.
QVector<Shape*> CollectPickedShapes(float distancePx, const Point2& release, const Point2& press,
                                    const Point2& current);
// Shift adds, Ctrl toggles, Ctrl+Shift removes, none replaces.
PickResult CombinePickWithSelection(const QVector<Shape*>& picked, Qt::KeyboardModifiers modifiers);

// The default canvas tool (id 1): picks shapes by click and band, grabs the
// selection by its body or a handle and moves, scales, rotates or shears it
// while the button is down, edits a single text's bend, a rectangle's corner
// radius or a polygon's side count, turns and scales a single 3-D model, and
// drags guide lines off the rulers. A drag keeps one applied record of the
// change so far (the pending record), takes it back at every mouse move and
// builds the next from the whole movement; the release pushes the last one,
// so one drag is one undo step.
//
// The handling of presses, picks, keys and handles is selectiontool.cpp; what
// a drag does, its release and its painting selectiontool_drag.cpp.
class SelectionTool : public UIToolWithGuides
{
public:
    explicit SelectionTool(EditWindow* canvas);
    ~SelectionTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override;
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    bool IsBusy() override { return buttonDown; }
    bool DoubleClick(const Point2& p) override;
    void Activated() override;
    void Refresh() override;
    // Ends a drag in progress: the shapes go back to how they were at the
    // press and nothing is recorded.
    bool FinishOrCancel() override;
    void Paint(QPainter& painter) override;
    void GetStatusText(QString& text) override;
    bool KeyPress(QKeyEvent* event) override;
    bool KeyRelease(QKeyEvent* event) override;
    const char* GetName() const override { return "Selection"; }

    // Rebuilds the handles around the selection; shape controls are the
    // corner radius and polygon side handles (shown while Ctrl is held).
    void UpdateHandles(bool showShapeControls);
    // The nearest handle within 8 pixels, or -1.
    int HandleAt(const Point2& p) const;
    // The Ctrl hint of a single rectangle or polygon.
    void UpdateModifierHint();
    // While Alt is held, lines the moved selection's edges and centres up
    // with other shapes' (the hover snap then carries the aligned point).
    void UpdateAlignmentSnap(bool alt, SnapResult& hover, const Point2& d, const Point2& c);
    // The best alignment of the moved bounds, or a result of kind 0.
    SnapResult FindAlignmentTarget(const Point2& c, const Rect2& moved) const;

    // ---- read-outs ----------------------------------------------------------
    const std::vector<SelectionHandle>& Handles() const { return handles; }
    int Mode() const { return mode; }
    bool HasPendingRecord() const { return pending != nullptr; }
    using UITool::HintShown;
    bool AutoScrolling() const { return scrollTimer != 0; }
    Rect2 SelectionBounds() const { return bounds; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // ---- selectiontool_drag.cpp ---------------------------------------------
    void DragWithButtonDown();
    void DragMove(bool ctrl, bool shift, bool alt, bool objectSnap);
    void DragScale(bool ctrl, bool shift, bool alt);
    void DragRotate(bool ctrl, bool shift);
    void DragShear();
    void DragTextBend();
    void DragCornerRadius();
    void DragPolygonSides();
    void DragModelScale();
    void DragModelRotate(bool ctrl, bool shift);
    void DragGuideLine(bool objectSnap);
    void ReleaseDrag();
    void AddGuideLine();
    void PaintDrag(QPainter& painter);
    // Takes the pending record back (the shapes return to their state at
    // the press) and deletes it.
    void DropPending();

    // ---- selectiontool.cpp --------------------------------------------------
    void Hover();
    void SetHandleCursor(const SelectionHandle& h);
    void PaintHandles(QPainter& painter);
    void StopAutoScroll();
    QString BoundsStatusText(const Rect2& b, int count) const;
    // The one selected shape, or null.
    Shape* SingleSelected() const;

    Point2 pressPoint;
    Point2 currentPoint;
    QPointF currentPixel;
    Point2 grabOffset;
    Point2 hoverPoint;
    bool buttonDown = false;
    bool anchorApplied = false;
    bool dragStarted = false;
    bool constrainedMove = false;
    bool swallowRelease = false;
    bool horizontalGuideLine = false;
    int scrollTimer = 0;
    int mode = SelectionMode::Pick;
    SelectionHandle grabbed;
    std::unique_ptr<UndoNode> pending;
    Rect2 bounds;
    Rect2 pressBounds;
    SnapResult anchorSnap;
    QString status;
    bool hasStatus = false;
    std::vector<SelectionHandle> handles;
};
