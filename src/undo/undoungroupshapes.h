#pragma once

#include <QMap>
#include <QVector>
#include <memory>
#include <vector>

#include "foundation/matrix2x3.h"
#include "undo/undonode.h"

class ArrayShape;
class BitmapShape;
class Document;
class GroupShape;
class Shape;

// Dissolves groups: their children go to the top of the drawing order with
// the group's transform built into their own. Undo puts the groups back
// together, each where it stood in the drawing order.
class UndoUngroupShapes : public UndoNode
{
public:
    UndoUngroupShapes(const QVector<Shape*>& groups, bool select);
    ~UndoUngroupShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    // The shapes the groups give up that a selection may hold (arrays are
    // placed by their sources, never selected on their own), in drawing order.
    QVector<Shape*> SelectableParts() const;

private:
    struct ChildEntry
    {
        Shape* child;
        Matrix2x3 transform;
        GroupShape* group;
        ArrayShape* groupArray;
    };

    Document* document;
    bool select;
    QVector<GroupShape*> groups;
    // The groups while they are out of the document (empty then).
    std::vector<std::unique_ptr<Shape>> ownedGroups;
    // The top-level shape each group followed when it was taken out (null at
    // the bottom), in the order of `ownedGroups`.
    std::vector<Shape*> previous;
    QVector<ChildEntry> children;
    // Groups that crop an image, with that image.
    QMap<GroupShape*, BitmapShape*> cropUsers;
};
