/*
 * Writes one of two stored material heights into the current document; construction already
 * applies the new one, as a redo would.
 */
#include "undo/undoeditmaterialheight.h"

#include "document/document.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoEditMaterialHeight::UndoEditMaterialHeight(float height, float previous)
    : oldHeight(previous), newHeight(height)
{
    Redo();
}

UndoEditMaterialHeight::~UndoEditMaterialHeight() = default;

QString UndoEditMaterialHeight::GetName() const
{
    return QStringLiteral("Set Material Height");
}

void UndoEditMaterialHeight::Apply(float height)
{
    if (Document* doc = UndoContext::CurrentDocument())
        doc->materialHeight = height;
    // The event goes out even when no document took the height.
    SendLaserEvent(LaserEventId::MaterialHeightChanged);
}

void UndoEditMaterialHeight::Redo()
{
    Apply(newHeight);
}

void UndoEditMaterialHeight::Undo()
{
    Apply(oldHeight);
}
