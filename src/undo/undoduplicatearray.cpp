/*
 * Duplicates an array in two parts: a nested record copies the sources, and a clone of the array
 * without sources is then given those copies. Undo and Redo drive the nested record and move the
 * array themselves, so the order between the two matters.
 */
#include "undo/undoduplicatearray.h"

#include "document/arrayshape.h"
#include "document/document.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"
#include "undo/undoduplicateshapes.h"

UndoDuplicateArray::UndoDuplicateArray(ArrayShape* source) : sourceArray(source)
{
    Document* doc = UndoContext::CurrentDocument();
    if (!sourceArray || !doc)
        return;
    // Building this record already puts the copies into the document.
    duplicate = std::make_unique<UndoDuplicateShapes>(sourceArray->sources);
    std::unique_ptr<ArrayShape> array = sourceArray->CloneWithoutSources();
    newArray = array.get();
    newArray->AddSources(duplicate->GetCopies());
    doc->AddShape(std::move(array), true);
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

UndoDuplicateArray::~UndoDuplicateArray()
{
    // The array refers to the copies: it goes before them.
    heldArray.reset();
    duplicate.reset();
}

QString UndoDuplicateArray::GetName() const
{
    return QStringLiteral("Duplicate Array");
}

void UndoDuplicateArray::Undo()
{
    Document* doc = UndoContext::CurrentDocument();
    if (!newArray || !doc)
        return;
    // The array lets go of its sources before the nested record takes them out.
    newArray->ReleaseSources();
    duplicate->Undo();
    heldArray = doc->RemoveShape(newArray, true);
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void UndoDuplicateArray::Redo()
{
    Document* doc = UndoContext::CurrentDocument();
    if (!newArray || !doc || !heldArray)
        return;
    // The copies return first, because the array binds to them and is refreshed once both are
    // back.
    duplicate->Redo();
    doc->AddShape(std::move(heldArray), true);
    newArray->BindSources();
    newArray->Refresh(true);
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}
