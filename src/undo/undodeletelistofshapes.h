#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "undo/undonode.h"
#include "undo/undoshaperelations.h"

class Document;
class GroupShape;
class Shape;

// Deletes shapes that may stand at the top level or inside groups ("Delete
// shapes": delete duplicates, delete layer). Locked shapes go too. A group
// that loses its last member goes, and so do the ancestors that held nothing
// else; undo restores them all at their places. The record owns what it took
// out while it is out.
class UndoDeleteListOfShapes : public UndoNode
{
public:
    explicit UndoDeleteListOfShapes(const QVector<Shape*>& shapes);
    ~UndoDeleteListOfShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    struct Entry
    {
        GroupShape* parent = nullptr;  // null at the top level
        Shape* previous = nullptr;     // in the parent's children or the document
        Shape* shape = nullptr;
        int selectionIndex = -1;
        UndoShapeRelations relations;
        std::unique_ptr<Shape> owned;
    };

    // Takes the entry's shape out of its parent or the document.
    void TakeOut(Entry& e, UndoSelectionTakes& selection, bool countLayers);
    void PutBack(Entry& e, QVector<UndoSelectionCopy::Place>& places, bool countLayers);

    Document* document;
    bool owns = false;
    std::vector<Entry> entries;
    std::vector<Entry> emptiedGroups;
};
