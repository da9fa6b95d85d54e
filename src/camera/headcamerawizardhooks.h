#pragma once

#include "foundation/rect2.h"

#include <QList>

#include <functional>

class QWidget;
class Shape;

// What the head-mounted camera alignment asks of the main window, which
// lives above it: the job output, the framing of the target, the window's
// height boxes and output switches, and the jog of the machine control. The
// window fills these when it opens the wizard; a test fills them with
// recorders. An empty hook does nothing.
struct HeadCameraWizardHooks
{
    // The job output with the shapes, their bounds and a mode (1 start,
    // 4 preview).
    std::function<void(QList<Shape*>& shapes, const Rect2& bounds, int mode, QWidget* parent)> outputShapeList;
    // Traces the bounds with the head.
    std::function<void(const Rect2& bounds)> frameBounds;
    // The window's support and material height boxes show the new heights.
    std::function<void()> refreshHeightBoxes;
    // Set the window's Cut Selected Graphics and Optimize Cut Path boxes;
    // each answers the state it had.
    std::function<bool(bool checked)> setCutSelectedChecked;
    std::function<bool(bool checked)> setOptimizeChecked;
    // A relative head move (mm) at a speed (mm/s, 0 the jog panel's).
    std::function<void(float dx, float dy, float speed)> jogBy;
};
