#pragma once

#include <QString>
#include <QVector>

#include <functional>

class Preferences;
class Shape;

// Slides shapes in one direction across the work area until each meets
// another shape or the work area's edge, as if they fell towards that side
// and piled up; the nearest stops first and becomes an obstacle for the
// others. Directions in document coordinates: 0 towards +X, 1 towards -X,
// 2 towards +Y, 3 towards -Y. The moves are one undo group "Dock Shapes";
// a cancelled run is undone. The preferences "DockMoveAsGroup",
// "DockLockInner", "DockPadding" and "OutputTolerance" shape the result.
struct DockShapesContext {
    // Console lines ("Docking 3 objects", "3 shapes docked").
    std::function<void(const QString& line)> report;
    // In place of the two progress dialogs (stage 1 analysis, 2 docking):
    // told each value, answers whether the user cancelled. Empty: real,
    // window-modal dialogs over the main window.
    std::function<bool(int stage, int value, int maximum)> progress;
};

void DockShapes(const QVector<Shape*>& shapes, int direction, const Preferences& prefs,
                const DockShapesContext& context);
