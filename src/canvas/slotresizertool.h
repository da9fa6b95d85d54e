#pragma once

#include <QPen>
#include <QPointF>

#include "canvas/uitool.h"
#include "foundation/rect2.h"

class QPainter;
class SlotResizer;

// The slot resizer tool (id 21): no mouse or keyboard behaviour, only an
// overlay while the slot resizer dialog is open. It draws the structure of
// every selected outline (vertices, lines, curves and handles, sub-path
// starts) and every slot the resizer found with the change applying it will
// make: the measured span red, the sides that move blue, and arrows for the
// direction and amount of each move.
class SlotResizerTool : public UITool
{
public:
    explicit SlotResizerTool(EditWindow* canvas);

    // The dialog's record (not owned; valid while the dialog exists).
    void SetResizer(const SlotResizer* resizer) { this->resizer = resizer; }

    void MousePress(const Point2&) override {}
    void DragUpdate() override {}
    void MouseMove(const Point2&) override {}
    void MouseRelease(const Point2&) override {}
    bool IsBusy() override { return false; }
    bool AllowsEditCommands() override { return false; }
    // Handled, so that Escape does not leave the tool while the dialog is open.
    bool FinishOrCancel() override { return true; }
    void Paint(QPainter& painter) override;
    const char* GetName() const override { return "SlotResizer"; }

    // Both page points and lengths in millimetres.
    void DrawSlot(QPainter& painter, float a, float b, const Point2& p0, const Point2& p1, const Point2& p2,
                  const Point2& p3, bool closing) const;
    void DrawArrow(QPainter& painter, const Point2& base, const Point2& d, float length) const;

private:
    void PaintStructure(QPainter& painter) const;
    void PaintSlots(QPainter& painter) const;
    QPointF ToScreen(const Point2& page) const;
    Rect2 VisiblePage() const;
    void Line(QPainter& painter, const Point2& a, const Point2& b) const;

    const SlotResizer* resizer = nullptr;
    QPen measurePen;
    QPen movePen;
};
