#pragma once

#include <QVector>
#include <memory>

#include "foundation/matrix2x3.h"
#include "undo/undonode.h"

class ArrayShape;
class Document;
class GroupShape;
class Shape;

// Puts shapes into a new group at the top of the drawing order. Shapes that
// depend on each other go together: a text set along a path takes its path,
// and a used shape takes its user. When all the shapes repeat in one virtual
// array, the group takes their place among that array's sources.
class UndoGroupShapes : public UndoNode
{
public:
    explicit UndoGroupShapes(const QVector<Shape*>& shapes);
    ~UndoGroupShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    GroupShape* GetGroup() const { return group; }

private:
    struct Entry
    {
        Shape* previous;  // predecessor in the document, saved by Redo
        Shape* shape;
        Matrix2x3 transform;
        ArrayShape* array;
    };

    Document* document;
    GroupShape* group;
    std::unique_ptr<GroupShape> ownedGroup;  // set while the group is out of the document
    QVector<Entry> entries;
    ArrayShape* commonArray = nullptr;
};
