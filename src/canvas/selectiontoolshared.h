#pragma once

#include <QString>
#include <QVector>

#include <memory>

#include "canvas/snapping.h"
#include "foundation/appstate.h"
#include "foundation/point2.h"
#include "foundation/selectionservice.h"

class Document;
class Shape;
class UndoNode;

// What the two source files of the selection tool share (defined in
// selectiontool.cpp).
namespace SelectionToolShared {

// The preferences the tool reads, with their defaults while there are none.
struct ToolPrefs {
    float clickTolerance = 3.0f;  // pixels
    float dragThreshold = 2.0f;   // pixels
    float objSnap = 10.0f;        // pixels
    bool objSnapEnabled = true;
    bool gridSnapEnabled = true;
    bool filledView = false;
    bool darkBackground = false;
    bool alwaysTextDialog = false;
    bool showMove = true;
    bool showScale = true;
    bool showRotate = true;
    bool showShear = true;
    bool mirrorX = false;
    bool mirrorY = false;
};

AppState* App();
Document* CurrentDocument();
QVector<Shape*> SelectedShapes();
// Pushes onto the application's undo list (dropped without one).
void Push(std::unique_ptr<UndoNode> record);
// Page millimetres per canvas pixel.
float Px();
ToolPrefs ReadPrefs();
// The vector with each axis negated that the current device mirrors.
Point2 Mirror(const Point2& v);
// The status texts show inches in the inch display modes.
bool InchUnits();
// A fixed-point number, independent of the locale.
QString Number(double v, int decimals);
// A snap onto a shape whose layer is hidden does not count.
bool OnHiddenLayer(const SnapResult& s);
// A text placed on a path: it follows the path and never moves by itself.
bool FollowsPath(const Shape* s);

}  // namespace SelectionToolShared
