#pragma once

#include <QVector>

#include <memory>

#include "canvas/uitool.h"

class Shape;
class UndoRotateShapes;
class UndoScaleShapes;

// Rotates the selection by reference points (tool id 14): a click sets the
// centre, then a drag carries a second point to where it should go; with
// Shift the selection is also scaled by the ratio of the distances. The drag
// keeps its rotation (and scaling) applied but not pushed, rebuilt from the
// whole movement on every move; the release pushes them as one step and the
// window returns to the selection tool.
//
// The shapes are those selected when the tool was made. A drag whose second
// point ends on the centre has no angle and no scale: it pushes nothing.
class TwoPointRotateTool : public UITool
{
public:
    explicit TwoPointRotateTool(EditWindow* canvas);
    ~TwoPointRotateTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override;
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    bool IsBusy() override { return step == 1 && buttonDown; }
    bool AllowsEditCommands() override { return false; }
    bool FinishOrCancel() override;
    void Paint(QPainter& painter) override;
    const char* GetName() const override { return "Two Point Rotate"; }

    int Step() const { return step; }

private:
    void DropPending();
    void Message(const char* text, bool highlight);
    void ClearMessage();

    int step = 0;
    bool buttonDown = false;
    Point2 centre;
    Point2 fromPoint;
    Point2 currentPoint;
    std::unique_ptr<UndoRotateShapes> pendingRotation;
    std::unique_ptr<UndoScaleShapes> pendingScaling;
    QVector<Shape*> shapes;
};
