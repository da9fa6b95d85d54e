#pragma once

#include <QHash>
#include <QVector>
#include <memory>

class ArrayShape;
class Document;
class Shape;
class UndoSelectionTakes;
namespace UndoSelectionCopy {
struct Place;
}

// The relations a deleted shape has to leave behind and get back: its link
// with the shape that depends on it or that it depends on, and its place
// among the sources of the virtual array that repeats it. An array that loses
// its last source goes out of the document too and is held here, owned, until
// it comes back.
struct UndoShapeRelations
{
    Shape* user = nullptr;         // the shape that depends on this one
    Shape* used = nullptr;         // the shape this one depends on
    ArrayShape* array = nullptr;   // the virtual array repeating it
    bool leftArray = false;        // Detach took it out of the array's sources
    int sourceIndex = -1;          // its place among the array's sources
    bool arrayRemoved = false;     // the array lost its last source and went out
    Shape* arrayPrevious = nullptr;
    int arraySelectionIndex = -1;
    QVector<Shape*> arraySources;  // for an array: its sources when captured
    std::unique_ptr<Shape> ownedArray;

    // Notes the relations of the shape as they stand.
    void Capture(Shape* shape);
    // Cuts the links, leaves the array (taking an emptied top-level array out
    // of the document and the selection copy); for an array, releases its
    // sources.
    void Detach(Document* document, Shape* shape, UndoSelectionTakes& selection);
    // Puts back an array that Detach took out, after its former predecessor,
    // and notes its place in the selection.
    void PutArrayBack(Document* document, QVector<UndoSelectionCopy::Place>& places);
    // Ties the links again and rejoins the array's sources at the former place.
    void Reattach(Document* document, Shape* shape);
};

// A copy of the selection that shapes leave one by one, in time linear in
// its size: each shape that leaves is given its place in the selection as
// it stood before the first one left.
class UndoSelectionTakes
{
public:
    explicit UndoSelectionTakes(const QVector<Shape*>& selection);
    // The shape's place, -1 when it is not selected or has left already.
    int Take(Shape* shape);
    // The shapes that stayed, in order.
    QVector<Shape*> Remaining() const;

private:
    QVector<Shape*> shapes;
    QHash<const Shape*, int> places;
    QVector<bool> taken;
    int takenCount = 0;
};

namespace UndoSelectionCopy {
struct Place
{
    int at = -1;  // as UndoSelectionTakes::Take answered it
    Shape* shape = nullptr;
};
// Puts the shapes back at their places, lowest first, in one pass: a
// selection left as the takes left it comes back exactly. A place of -1 and
// a shape selected already are passed over; a place beyond the end appends.
void PutBack(QVector<Shape*>& selection, QVector<Place> places);
} // namespace UndoSelectionCopy
