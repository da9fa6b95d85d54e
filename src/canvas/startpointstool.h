#pragma once

#include "canvas/uitool.h"

class Shape;

// Chooses where each selected shape's outline starts cutting (tool id 13):
// a click on a vertex makes it the start, Shift-click also reverses the
// direction, Ctrl-click returns to the default start; on an open outline
// only its two ends react. A click away from every vertex changes the
// selection. Each change is one undo step, so that it is undone like any
// edit and the document counts as modified.
class StartPointsTool : public UITool
{
public:
    explicit StartPointsTool(EditWindow* canvas);
    ~StartPointsTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override {}
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    void Paint(QPainter& painter) override;
    const char* GetName() const override { return "StartPoints"; }

    // The nearest vertex of a selected shape's outline within 10 pixels:
    // the distance (mm), or 1e26 with no shape when none is that near.
    static float NearestVertex(const Point2& p, Shape*& shape, int& vertex);
    // The page point the start arrow of the outline points to from its
    // start vertex.
    static bool DirectionTarget(Shape* shape, Point2& from, Point2& to);

private:
    Point2 pressPoint;
    Point2 releasePoint;
    Point2 currentPoint;
    int mode = 0;
    bool buttonDown = false;
};
