#pragma once

#include <QObject>
#include <QRectF>
#include <QString>

#include "canvas/snapping.h"
#include "foundation/point2.h"

class EditWindow;
class QCursor;
class QKeyEvent;
class QPainter;

// Indices into the tool cursor sets.
namespace ToolCursor {
enum : int {
    Point = 0,
    Intersection = 1,
    Line = 2,
    LineCenter = 3,
    FilletPoint = 4,
    FilletNoCurved = 5,
    FilletNoSpace = 6,
    PointCorner = 7,
    Bend = 8,
    TwoPointRotate = 9,
    Invalid = 10,
    InsertTab = 11,
    MoveTab = 12,
    Trim = 13,
    IBeam = 14,
    BarCode = 15,
    Arrow = 16,
    Count = 17,
};
}  // namespace ToolCursor

// The interactive tool of the canvas. The canvas owns exactly one (or none),
// made from its tool id, and hands it the mouse in world millimetres, the
// keys and committed text; the tool draws its overlay in widget pixels after
// the design. Tools state tolerances in pixels and convert them with the
// canvas's millimetres per pixel, so that picking feels the same at every
// zoom.
class UITool : public QObject
{
public:
    explicit UITool(EditWindow* canvas);
    ~UITool() override;

    virtual void MousePress(const Point2& p) = 0;
    // A modifier key changed: re-evaluate the current interaction.
    virtual void DragUpdate() = 0;
    virtual void MouseMove(const Point2& p) = 0;
    virtual void MouseRelease(const Point2& p) = 0;
    virtual bool IsBusy() { return false; }
    virtual bool AllowsEditCommands() { return true; }
    virtual bool DoubleClick(const Point2&) { return false; }
    // Right after creation and after every change of zoom.
    virtual void Activated() {}
    virtual void Refresh() {}
    // True when an operation in progress was finished or cancelled.
    virtual bool FinishOrCancel() { return false; }
    // Widget pixel coordinates, no transform.
    virtual void Paint(QPainter& painter) = 0;
    virtual void GetStatusText(QString&) {}
    virtual bool KeyPress(QKeyEvent*) { return false; }
    virtual bool KeyRelease(QKeyEvent*) { return false; }
    virtual bool InputMethod(const QString&) { return false; }
    virtual const char* GetName() const = 0;

    EditWindow* Canvas() const { return canvas; }

    // Pixels of tool handles and node markers, and the scale of the cursor
    // pictures; both follow "NodeCursorSize" as tools are made.
    static int HandleSize();
    static float CursorScale();
    // The cursor of a set (the inverted set suits a dark background); the
    // sets are built on first use and again after a size change.
    static QCursor GetToolCursor(int index, bool inverted);
    // Makes the canvas's compiled-in pictures reachable (once per process).
    static void RegisterResources();

    // The rubber band from a to b (page points): red while dragged
    // rightwards on the screen (shapes wholly inside), green leftwards
    // (shapes crossed).
    void DrawRubberBand(QPainter& painter, const Point2& a, const Point2& b);

    QRectF viewRect;
    SnapResult hoverSnap;
    // Set during a mouse move when the overlay changed; the canvas then
    // repaints and clears it.
    quint8 repaintRequest = 0;

protected:
    // Sets the canvas cursor from the set that suits the background.
    void SetToolCursor(int index);
    void SetPointCursor() { SetToolCursor(ToolCursor::Point); }
    void SetIntersectionCursor() { SetToolCursor(ToolCursor::Intersection); }
    void SetLineCursor() { SetToolCursor(ToolCursor::Line); }
    void SetLineCenterCursor() { SetToolCursor(ToolCursor::LineCenter); }
    void SetFilletPointCursor() { SetToolCursor(ToolCursor::FilletPoint); }
    void SetArrowCursor() { SetToolCursor(ToolCursor::Arrow); }
    // Escape goes back to the selection tool and counts as consumed; every
    // other key is left to the canvas.
    bool EscapeToSelectionKeyPress(QKeyEvent* event);
    // The tool's usage hint in the window's highlighted status message (the
    // text is translated in the "QObject" context), and taking it away again
    // when it is shown.
    void ShowHint(const char* text);
    void ClearHint();
    bool HintShown() const { return hintShown; }

    EditWindow* canvas;

private:
    static void LoadToolCursors();
    bool hintShown = false;
};
