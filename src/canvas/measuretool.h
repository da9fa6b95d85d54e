#pragma once

#include <QPointer>

#include "editing/measuretooldialog.h"

#include "canvas/uitool.h"

class Shape;

// Feeds the measure dialog (tool id 20): hovering a segment of any shape
// reports that segment, a drag measures between two points (Shift keeps the
// line horizontal, vertical or diagonal) and the release reports the hovered
// shape. The window hands the dialog over when it opens it; without one the
// tool ignores mouse moves.
class MeasureTool : public UITool
{
public:
    explicit MeasureTool(EditWindow* canvas);
    ~MeasureTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override {}
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    void Paint(QPainter& painter) override;
    bool KeyPress(QKeyEvent* event) override { return EscapeToSelectionKeyPress(event); }
    const char* GetName() const override { return "Measure"; }

    // The window's dialog for this tool (not owned; the window closes it).
    void SetDialog(MeasureToolDialog* d);
    MeasureToolDialog* Dialog() const;
    Shape* HoveredShape() const { return hoveredShape; }
    int HoveredSegment() const { return hoveredSegment; }

    // The Shift constraint of a measuring drag: horizontal, vertical or a
    // diagonal that keeps the larger component.
    static Point2 Constrain(const Point2& v);

private:
    Shape* hoveredShape = nullptr;  // not owned
    int hoveredSegment = -1;
    Point2 start;
    Point2 end;
    bool measuring = false;
    QPointer<MeasureToolDialog> dialog;  // not owned; the window closes it
};
