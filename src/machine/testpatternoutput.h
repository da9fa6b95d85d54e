#pragma once

#include <QList>

#include <functional>

#include "foundation/rect2.h"

class QWidget;
class Shape;

// What the focus and interval tests ask of the main window, which lives
// above them: the job output, the two output switches and framing. The
// window fills these when it opens a test; a test fills them with
// recorders. An empty hook does nothing.
struct TestPatternHooks
{
    // The job output with the shapes, their reference bounds and a mode
    // (1 start, 2 send, 3 save to a machine file, 4 preview).
    std::function<void(QList<Shape*>& shapes, const Rect2& bounds, int mode, QWidget* parent)> outputShapeList;
    // Set the window's Cut Selected Graphics and Optimize switches; each
    // answers the state it had.
    std::function<bool(bool checked)> setCutSelectedChecked;
    std::function<bool(bool checked)> setOptimizeChecked;
    // Traces the bounds at the Move panel's speed.
    std::function<void(const Rect2& bounds)> frameBounds;
};

// Clears, for its lifetime, the preferences "Optimize_OptimizeCuts",
// "ShowLaserPosition" and "SimpleMode" and, when asked, the window's Cut
// Selected Graphics and Optimize switches; puts every one back as it was
// when it ends, whichever way the output returned.
class TestPatternOutputSwitches
{
public:
    TestPatternOutputSwitches(const TestPatternHooks& hooks, bool windowSwitches);
    ~TestPatternOutputSwitches();
    TestPatternOutputSwitches(const TestPatternOutputSwitches&) = delete;
    TestPatternOutputSwitches& operator=(const TestPatternOutputSwitches&) = delete;

private:
    const TestPatternHooks& hooks;
    bool windowSwitches;
    bool hadPrefs = false;
    bool optimize = false;
    bool position = false;
    bool simple = false;
    bool cutSelected = false;
    bool optimizeBox = false;
};
