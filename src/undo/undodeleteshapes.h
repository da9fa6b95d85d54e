#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "undo/undonode.h"
#include "undo/undoshaperelations.h"

class Document;
class Shape;

// Takes top-level shapes out of the document ("Delete selection", "Cut
// selection"). Locked shapes stay. A deleted shape's link with a text or
// image that depends on it (or that it depends on) is cut, and it leaves the
// virtual array that repeats it; an array that so loses its last source goes
// out of the document with it. Undo puts every shape and array back at its
// place in the drawing order, ties the links again and restores the
// selection. While the shapes are out the record owns them, arrays included.
class UndoDeleteShapes : public UndoNode
{
public:
    UndoDeleteShapes(const QVector<Shape*>& shapes, bool cut);
    explicit UndoDeleteShapes(Shape* shape);
    ~UndoDeleteShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;
    int GetMergeKind() const override { return UndoMergeKind::DeleteShapes; }
    // Absorbs the clearing of a deleted text's string made just before.
    bool MergeWith(UndoNode* previous) override;

    // The shapes the record deletes, in the order given (locked ones left out).
    QVector<Shape*> GetShapes() const;

private:
    struct Entry
    {
        Shape* previous = nullptr;  // predecessor in the document, saved by Redo
        Shape* shape = nullptr;
        int selectionIndex = -1;    // its place in the selection, -1 when not selected
        UndoShapeRelations relations;
        std::unique_ptr<Shape> owned;  // the shape, while it is out
    };

    void Build(const QVector<Shape*>& shapes);

    Document* document;
    bool cut;
    bool owns = false;
    std::vector<Entry> entries;
};
