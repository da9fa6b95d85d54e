#pragma once

#include <QVector>
#include <memory>

class ArrayShape;
class Document;
class Shape;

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
    void Detach(Document* document, Shape* shape, QVector<Shape*>& selection);
    // Puts back an array that Detach took out, after its former predecessor.
    void PutArrayBack(Document* document, QVector<Shape*>& selection);
    // Ties the links again and rejoins the array's sources at the former place.
    void Reattach(Document* document, Shape* shape);
};

// Selection copies: taking a shape out answers its place (-1 when it was not
// selected); putting it back at that place restores the order exactly when
// done in the reverse order of the takes.
namespace UndoSelectionCopy {
int Take(QVector<Shape*>& selection, Shape* shape);
void Put(QVector<Shape*>& selection, Shape* shape, int at);
} // namespace UndoSelectionCopy
