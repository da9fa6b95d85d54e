#pragma once

#include <QVector>

#include "document/pathprim.h"
#include "undo/undonode.h"

class PathShape;

// Changes path prims: segment types and ends ("Edit Prims"). Each entry holds
// the prim state that is not in the path; building the record swaps the new
// states in, and every undo or redo swaps again.
class UndoEditPrims : public UndoNode
{
public:
    struct Entry
    {
        PathPrim prim;
        int index;
        PathShape* path;
    };

    explicit UndoEditPrims(const QVector<Entry>& entries);
    ~UndoEditPrims() override;

    QString GetName() const override;
    void Undo() override { Apply(); }
    void Redo() override { Apply(); }

private:
    void Apply();

    QVector<Entry> entries;
};
