#pragma once

#include "canvas/uitool.h"

// The left button pans the view. The canvas does the panning itself while
// this tool is active (its left-click view drag), so the tool has nothing of
// its own to do.
class ViewDragTool : public UITool
{
public:
    explicit ViewDragTool(EditWindow* canvas);
    ~ViewDragTool() override;

    void MousePress(const Point2&) override {}
    void DragUpdate() override {}
    void MouseMove(const Point2&) override {}
    void MouseRelease(const Point2&) override {}
    void Paint(QPainter&) override {}
    const char* GetName() const override { return "ViewDrag"; }
};
