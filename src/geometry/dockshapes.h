#pragma once

#include <QString>
#include <QVector>

#include <functional>
#include <vector>

#include "geometry/dockedge.h"

class Preferences;
class Shape;

// Slides shapes in one direction across the work area until each meets
// another shape or the work area's edge, as if they fell towards that side
// and piled up; the nearest stops first and becomes an obstacle for the
// others. Directions in document coordinates: 0 towards +X, 1 towards -X,
// 2 towards +Y, 3 towards -Y. The moves are one undo group "Dock Shapes";
// a cancelled run is undone. The preferences "DockMoveAsGroup",
// "DockLockInner", "DockPadding" and "OutputTolerance" shape the result.
// A source of a virtual array docks with all the array's copies as one
// body; the copies of other arrays stop what meets them.
struct DockShapesContext {
    // Console lines ("Docking 3 objects", "3 shapes docked").
    std::function<void(const QString& line)> report;
    // In place of the two progress dialogs (stage 1 analysis, 2 docking):
    // told each value, answers whether the user cancelled. Empty: real,
    // window-modal dialogs over the main window.
    std::function<bool(int stage, int value, int maximum)> progress;
    // Searches the obstacle edges end to end instead of through the edge
    // tree: the reference the tree is checked and timed against.
    bool linearSearch = false;
};

void DockShapes(const QVector<Shape*>& shapes, int direction, const Preferences& prefs,
                const DockShapesContext& context);

// The shape's straight edges whose outside faces `side`, in document
// coordinates, flattened at `tolerance`: a group by its members, a source of
// a virtual array by the whole array. Edges with coordinates that are not
// numbers are left out.
std::vector<DockEdge> CollectDockEdges(Shape* shape, int side, float tolerance);
// Inserts the shape's edges facing `side` into the tree below `root` (which
// then owns them) and returns the new root.
DockEdge* AddObstacleEdges(DockEdge* root, Shape* shape, int side, float tolerance);
