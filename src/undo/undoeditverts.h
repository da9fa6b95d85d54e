#pragma once

#include <QVector>

#include "document/pathvertex.h"
#include "undo/undotimednode.h"

class PathShape;

// Moves path vertices or changes their control points ("Edit Vertices").
// Each entry holds the vertex state that is not in the path: building the
// record swaps the new states in, and every undo or redo swaps again. A node
// drag that pushes a record per mouse move folds into one step that restores
// the positions from before the drag.
class UndoEditVerts : public UndoTimedNode
{
public:
    struct Entry
    {
        PathVertex vertex;
        int index;
        PathShape* path;
    };

    explicit UndoEditVerts(const QVector<Entry>& entries);
    ~UndoEditVerts() override;

    QString GetName() const override;
    void Undo() override { Apply(); }
    void Redo() override { Apply(); }
    int GetMergeKind() const override { return UndoMergeKind::EditVerts; }
    // Folds a previous edit of the same vertices of the same paths, in the
    // same order, made within the merge window.
    bool MergeWith(UndoNode* previous) override;

private:
    void Apply();

    QVector<Entry> entries;
};
