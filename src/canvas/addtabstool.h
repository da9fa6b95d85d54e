#pragma once

#include "canvas/uitool.h"

class Shape;

// Edits the tabs of the selected shapes by hand (tool id 19): a click on an
// outline adds a tab, a drag moves one along the outlines, Shift-click or a
// double click removes one, Ctrl-click removes all tabs of a shape, and a
// click or band elsewhere changes the selection. Every change is an undo
// step; a moved tab is one step "Move tab", also when it is dropped on
// another selected shape than the one it came from.
class AddTabsTool : public UITool
{
public:
    explicit AddTabsTool(EditWindow* canvas);
    ~AddTabsTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override;
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    bool DoubleClick(const Point2& p) override;
    void Paint(QPainter& painter) override;
    const char* GetName() const override { return "AddTabs"; }

    int Mode() const { return mode; }

private:
    struct Pick {
        Shape* shape = nullptr;
        Point2 local;          // the outline point in the shape's coordinates
        float distance = 1e26f; // page mm
    };
    // The nearest outline point of a selected shape whose layer cuts lines,
    // within 25 pixels.
    Pick OutlinePick(const Point2& p) const;
    // The shape's tab nearest the local point within limit (page mm); the
    // lifted tab counts as one of its tabs while it is carried.
    bool TabNear(Shape* shape, const Point2& local, float limit, Point2& tab);
    static float TabSize(Shape* shape);
    void PutBackLifted();
    // The "Move tab" step: the tab leaves its own shape and lands on `to`.
    void PushMove(Shape* to, const Point2& local);

    Point2 currentPoint;
    Point2 pressPoint;
    Point2 bandEnd;
    bool buttonDown = false;
    int mode = 0;
    Point2 previewPoint;  // local to targetShape
    Shape* targetShape = nullptr;
    Point2 liftedTab;
    Shape* liftedFrom = nullptr;
    bool movingTab = false;
    bool swallowRelease = false;
};
