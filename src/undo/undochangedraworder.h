#pragma once

#include <QVector>

#include "undo/undonode.h"

class Document;
class Shape;

// Moves shapes one step or all the way toward the front (forward, the tail
// of the document list) or the back. Each move saves the shape's former
// predecessor, and Undo puts the shapes back in the reverse order of their
// moves, so any number of shapes returns exactly to the former order.
class UndoChangeDrawOrder : public UndoNode
{
public:
    UndoChangeDrawOrder(const QVector<Shape*>& shapes, bool forward, bool toEnd);
    ~UndoChangeDrawOrder() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    int GetShapeCount() const { return shapes.size(); }

private:
    void MoveAfter(Shape* shape, Shape* after);

    Document* document;
    bool forward;
    bool toEnd;
    QVector<Shape*> shapes;
    QVector<Shape*> previous;  // each shape's predecessor before its move
};
