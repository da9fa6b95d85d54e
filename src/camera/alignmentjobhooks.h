#pragma once

#include <QPointF>

#include <functional>

// What the overhead camera alignment asks of the main window, which lives
// above the camera area: the project, the job origin, the window's job
// switches, Frame, Start and Stop, and the head moves. The window fills
// these when it opens the wizard; a test fills them with recorders. An
// empty hook does nothing (answers false or 0).
struct AlignmentJobHooks
{
    // Asks to save a modified project and closes it; false when cancelled.
    std::function<bool()> closeProject;
    // Makes a new empty project current (after closeProject).
    std::function<void()> newProject;
    std::function<void(int mode, bool checkController)> selectCutOrigin;
    std::function<int()> cutOrigin;
    // The window's Frame, Start and Stop; Start returns once the job is
    // handed to the machine or refused.
    std::function<void()> frame;
    std::function<void()> start;
    std::function<void()> stop;
    // Set the window's "Cut Selected Graphics" and "Optimize Cut Path"
    // switches; each answers the state it had.
    std::function<bool(bool checked)> setCutSelectedChecked;
    std::function<bool(bool checked)> setOptimizeChecked;
    // The window's support height box, in display units.
    std::function<double()> supportHeight;
    std::function<void(double shown)> setSupportHeight;
    // Moves the head to a bed point (mm), clamped; false when not taken.
    std::function<bool(QPointF& point)> moveTo;
    // A relative move in mm; speed 0 is the jog panel's speed.
    std::function<void(float dx, float dy, float speed)> jogBy;
};
