#pragma once

#include "canvas/uitool.h"
#include "geometry/pathtrimmer.h"

// The scissor tool (id 18): while the mouse hovers over a path, ellipse,
// rectangle or polygon, the piece between the two crossings nearest to it
// is drawn in red with dots on the cuts; a click removes it (with Ctrl the
// remains are not joined again). A shape that nothing crosses is drawn red
// whole and a click deletes it. Members of groups are refused.
//
// The target is what the last hover found. Delete, an undo or a project
// being opened can take it out of the document before the click, so the
// tool forgets it on every selection or shape change and acts only on a
// target that is still in the document.
class ScissorTool : public UITool
{
public:
    explicit ScissorTool(EditWindow* canvas);
    ~ScissorTool() override;

    void MousePress(const Point2& p) override;
    void DragUpdate() override {}
    void MouseMove(const Point2& p) override;
    void MouseRelease(const Point2& p) override;
    // The document may have changed under the hover: the target goes.
    void Refresh() override;
    // An operation ended from outside: the target goes; false, so that
    // Escape still returns to the selection tool.
    bool FinishOrCancel() override;
    void Paint(QPainter& painter) override;
    const char* GetName() const override { return "Scissor"; }

    // Forgets the target (the shape it points at may be gone).
    void DropTarget();

    // ---- read-outs ----------------------------------------------------------
    Shape* Target() const { return target; }
    bool Trimmable() const { return trimmable; }
    const PathTrimmer& Trimmer() const { return trimmer; }

private:
    Shape* target = nullptr;  // not owned
    bool trimmable = false;
    PathTrimmer trimmer;
    Point2 pressPoint;
    Point2 currentPoint;
    bool buttonDown = false;
};
