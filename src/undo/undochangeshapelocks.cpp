/*
 * Sets the lock flag on the shapes that do not have it yet, or clears it on those that do, and
 * restores the saved flags on undo.
 */
#include "undo/undochangeshapelocks.h"

#include "document/shape.h"
#include "foundation/laserevent.h"

UndoChangeShapeLocks::UndoChangeShapeLocks(const ShapeList& list, bool lockShapes)
    : lock(lockShapes)
{
    for (Shape* s : list) {
        // Shapes already in the wanted state are left out, so undo does not touch them. Both lists
        // grow together and pair up by index.
        if (s && bool(s->locked) != lock) {
            shapes.append(s);
            oldLocked.append(bool(s->locked));
        }
    }
    Redo();
}

UndoChangeShapeLocks::~UndoChangeShapeLocks() = default;

QString UndoChangeShapeLocks::GetName() const
{
    return lock ? QStringLiteral("Lock Shapes") : QStringLiteral("Unlock Shapes");
}

void UndoChangeShapeLocks::Redo()
{
    for (Shape* s : shapes)
        s->locked = lock ? 1 : 0;
    SendLaserEvent(LaserEventId::SelectionModified);
    SendLaserEvent(LaserEventId::DocumentModified);
}

void UndoChangeShapeLocks::Undo()
{
    for (int i = 0; i < shapes.size(); ++i)
        shapes[i]->locked = oldLocked[i] ? 1 : 0;
    SendLaserEvent(LaserEventId::SelectionModified);
    SendLaserEvent(LaserEventId::DocumentModified);
}
