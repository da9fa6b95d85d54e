#pragma once

#include <QString>

#include "foundation/minnode.h"

// Merge kinds: whether a record may fold into the record pushed before it.
// The numbers are fixed; 7 is unassigned.
namespace UndoMergeKind {
enum : int {
    None = 0,
    Group = 1,
    MoveShapes = 2,
    EditVerts = 3,
    DeleteShapes = 4,
    TextProperty = 5,
    TextString = 6,
    TextBend = 8,
    ShapeParameter = 9,
};
} // namespace UndoMergeKind

// One undoable edit. Most records make their change in their constructor and
// are then pushed onto the undo list, which owns them from then on. Undo and
// Redo alternate, beginning with Undo.
class UndoNode : public MinNode
{
public:
    UndoNode() = default;
    UndoNode(const UndoNode&) = delete;
    UndoNode& operator=(const UndoNode&) = delete;
    ~UndoNode() override;

    // The text shown after "Undo " and "Redo ".
    virtual QString GetName() const = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual int GetMergeKind() const;
    // True when this record and the previous one annul each other.
    virtual bool CancelsOut(UndoNode* previous);
    // Absorbs the previous record and answers true, or changes nothing.
    virtual bool MergeWith(UndoNode* previous);

    UndoNode* Next() const { return static_cast<UndoNode*>(next); }
    UndoNode* Prev() const { return static_cast<UndoNode*>(prev); }
};
