/*
 * Sends the selection event and then the document event from one shared method, which the
 * constructor runs too, so making the record already announces the change.
 */
#include "undo/undoshapeleevents.h"

#include "foundation/laserevent.h"

UndoShapeLEEvents::UndoShapeLEEvents()
{
    Announce();
}

UndoShapeLEEvents::~UndoShapeLEEvents() = default;

void UndoShapeLEEvents::Announce()
{
    SendLaserEvent(LaserEventId::SelectionModified);
    SendLaserEvent(LaserEventId::DocumentModified);
}

void UndoShapeLEEvents::Undo()
{
    Announce();
}

void UndoShapeLEEvents::Redo()
{
    Announce();
}
