#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "foundation/matrix2x3.h"
#include "undo/undonode.h"

class ArrayShape;
class Document;
class GroupShape;
class Shape;

// Lifts single members out of their groups to the top of the drawing order,
// keeping where they stand on the design; a group that loses its last member
// leaves the design. The selection is not changed.
class UndoUngroupSingleShapes : public UndoNode
{
public:
    explicit UndoUngroupSingleShapes(const QVector<Shape*>& shapes);
    ~UndoUngroupSingleShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    struct GroupEntry
    {
        GroupShape* group;
        bool removed;
        GroupShape* parent;  // null at the top level
        Shape* previous;     // saved by Redo when the group is removed
        std::unique_ptr<Shape> owned;  // the removed group while it is out
    };
    struct MemberEntry
    {
        Shape* shape;
        Matrix2x3 transform;
        GroupShape* group;
        Shape* previous;  // predecessor in the group, saved by Redo
        ArrayShape* groupArray;
    };

    Document* document;
    bool owns = false;
    std::vector<GroupEntry> groups;
    QVector<MemberEntry> members;
};
