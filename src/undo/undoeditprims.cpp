/*
 * Exchanges stored prims with those in the paths, so one Apply serves construction, undo and redo.
 */
#include "undo/undoeditprims.h"

#include "document/pathshape.h"
#include "foundation/laserevent.h"

UndoEditPrims::UndoEditPrims(const QVector<Entry>& list)
{
    // An entry without a path, or with an index outside its prims, is dropped because Apply
    // indexes unchecked.
    for (const Entry& e : list)
        if (e.path && e.index >= 0 && e.index < e.path->prims.Size())
            entries.append(e);
    Apply();
}

UndoEditPrims::~UndoEditPrims() = default;

QString UndoEditPrims::GetName() const
{
    return QStringLiteral("Edit Prims");
}

void UndoEditPrims::Apply()
{
    for (Entry& e : entries) {
        std::swap(e.prim, e.path->prims.Edit(e.index));
        e.path->MarkGeometryDirty();
    }
    SendLaserEvent(LaserEventId::ShapesModified);
}
