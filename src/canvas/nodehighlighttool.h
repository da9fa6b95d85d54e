#pragma once

#include "canvas/uitool.h"

// The node highlight tool (id 12): only shows the vertices and control
// points of the selected shapes while a dialog that changes them is open.
// It ignores the mouse and swallows every key, so nothing else can change
// the shapes meanwhile.
class NodeHighlightTool : public UITool
{
public:
    explicit NodeHighlightTool(EditWindow* canvas) : UITool(canvas) {}

    void MousePress(const Point2&) override {}
    void DragUpdate() override {}
    void MouseMove(const Point2&) override {}
    void MouseRelease(const Point2&) override {}
    void Paint(QPainter& painter) override;
    bool KeyPress(QKeyEvent*) override { return true; }
    const char* GetName() const override { return "NodeHighlight"; }
};
