#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "undo/undonode.h"

class ArrayShape;
class Document;
class Shape;

// Puts new shapes into the document ("Add new shapes"): lines, texts, the
// results of the shape commands. Given an array, the shapes become its
// sources; a shape that already names an owner array goes back among that
// array's sources. The record owns the shapes while they are out.
class UndoAddNewShapes : public UndoNode
{
public:
    // Takes the shapes over; they must not stand in the document yet.
    UndoAddNewShapes(std::vector<std::unique_ptr<Shape>> shapes, ArrayShape* array);
    UndoAddNewShapes(std::unique_ptr<Shape> shape, ArrayShape* array);
    ~UndoAddNewShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    const QVector<Shape*>& GetShapes() const { return shapes; }

private:
    Document* document;
    QVector<Shape*> shapes;
    std::vector<std::unique_ptr<Shape>> owned;  // the shapes while they are out
    ArrayShape* array;
    bool owns = true;
};
