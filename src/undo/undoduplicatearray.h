#pragma once

#include <memory>

#include "undo/undonode.h"

class ArrayShape;
class Shape;
class UndoDuplicateShapes;

// A copy of a virtual array with copies of its sources. Undo takes the new
// array and the copies out and keeps them; redo puts the very same shapes
// back, so that later records that refer to them stay valid.
class UndoDuplicateArray : public UndoNode
{
public:
    explicit UndoDuplicateArray(ArrayShape* source);
    ~UndoDuplicateArray() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    ArrayShape* GetNewArray() const { return newArray; }
    const UndoDuplicateShapes* GetDuplicate() const { return duplicate.get(); }

private:
    ArrayShape* sourceArray;
    ArrayShape* newArray = nullptr;
    // Declared before the held array, so the array goes first: it refers to
    // the copies that the duplicate may own.
    std::unique_ptr<UndoDuplicateShapes> duplicate;
    std::unique_ptr<Shape> heldArray; // the new array while it is out of the document
};
