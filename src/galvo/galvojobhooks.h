#pragma once

#include <QList>

#include <functional>

#include "foundation/rect2.h"

class QWidget;
class Shape;

// What the galvo tools ask of the main window, which lives above them: the
// job output, the two output switches and the framing dialog. The window
// fills these when it opens a tool; a test fills them with recorders. An
// empty hook does nothing (a tool opened without a window marks nothing).
struct GalvoJobHooks
{
    // The job output with the shapes, their reference bounds and a mode
    // (1 start, 3 save to a machine file, 4 preview).
    std::function<void(QList<Shape*>& shapes, const Rect2& bounds, int mode, QWidget* parent)> outputShapeList;
    // Set the window's Cut Selected Graphics and Optimize switches; each
    // answers the state it had.
    std::function<bool(bool checked)> setCutSelectedChecked;
    std::function<bool(bool checked)> setOptimizeChecked;
    // Frames the shapes (hull mode, no repeat controls) in the framing
    // dialog; true when the user pressed its Start to mark them.
    std::function<bool(QWidget* parent, const QList<Shape*>& shapes)> frameShapes;
    // The same where the framing dialog can move the shapes: the offset the
    // user moved them by (millimetres) comes back in dx, dy. Used in place of
    // frameShapes when set.
    std::function<bool(QWidget* parent, const QList<Shape*>& shapes, float& dx, float& dy)> frameShapesMoved;
    // Traces the bounds on a gantry machine.
    std::function<void(const Rect2& bounds)> frameBounds;
};
