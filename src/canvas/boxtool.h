#pragma once

#include <QString>

#include <memory>

#include "canvas/uitoolwithguides.h"

class UndoNode;

// The drag shared by the rectangle, ellipse and polygon tools: the press
// fixes a corner (with Ctrl the centre), the drag spans the box (with Shift
// a square), and a release far enough from the press makes one shape as one
// undo step and selects it. While Alt is held the points line up with the
// guides of other shapes. The tool stays active, so shapes can be drawn one
// after another; it keeps no document references between drags.
class BoxTool : public UIToolWithGuides
{
public:
    explicit BoxTool(EditWindow* canvas);
    ~BoxTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override;
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    void Paint(QPainter& painter) override;
    void GetStatusText(QString& text) override;

    // ---- read-outs ----------------------------------------------------------
    bool Dragging() const { return dragging; }
    Point2 Center() const { return center; }
    Point2 Size() const { return size; }
    bool Square() const { return square; }

protected:
    // The record that makes the shape of this tool on the layer.
    virtual std::unique_ptr<UndoNode> CreateRecord(int layerIndex) const = 0;
    // The preview outline in widget pixels, the box given by its mapped corners.
    virtual void PaintOutline(QPainter& painter, const QPointF& a, const QPointF& b) const = 0;
    virtual QString StatusText(bool inches) const;
    // The ellipse tool shows the line cursor over segment midpoints too.
    virtual bool MidpointShowsLineCursor() const { return false; }
    // The ellipse tool repaints through the application's redraw event.
    virtual bool RedrawsByEvent() const { return false; }
    // The barcode tool always drags a square, whatever Shift says.
    virtual bool ForcesSquare() const { return false; }
    // The cursor away from snap points.
    virtual int IdleCursor() const { return ToolCursor::Arrow; }

    Point2 startPoint;
    Point2 cursorPoint;
    Point2 center;
    Point2 size;
    bool square = false;
    bool dragging = false;
};
