/*
 * Declares a UITool whose mouse, drag and paint overrides have empty bodies; it supplies a name
 * and leaves everything else to the base class.
 */
#pragma once

#include "canvas/uitool.h"

// An inert tool behind a hidden debugging action.
class PathTreeTool : public UITool
{
public:
    explicit PathTreeTool(EditWindow* canvas);
    ~PathTreeTool() override;

    void MousePress(const Point2&) override {}
    void DragUpdate() override {}
    void MouseMove(const Point2&) override {}
    void MouseRelease(const Point2&) override {}
    void Paint(QPainter&) override {}
    const char* GetName() const override { return "PathTree"; }
};
