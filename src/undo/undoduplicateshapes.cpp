/*
 * Clones shapes once, in the constructor, and afterwards only moves those same clones between the
 * document and held. References among the clones are registered after all of them are in and
 * unregistered before the first is taken out. The selection follows: the clones after insertion,
 * the originals after undo.
 */
#include "undo/undoduplicateshapes.h"

#include "document/document.h"
#include "document/shape.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoDuplicateShapes::UndoDuplicateShapes(const QVector<Shape*>& shapes)
    : cloner(UndoContext::CurrentDocument())
{
    for (Shape* s : shapes)
        if (s)
            duplicated.append(s);
    cloner.Clone(duplicated, 0);
    cloner.LinkReferences();
    held = cloner.TakeClones();
    for (const auto& copy : held)
        copy->locked = 0;
    PutIn();
}

UndoDuplicateShapes::~UndoDuplicateShapes() = default;

QString UndoDuplicateShapes::GetName() const
{
    return QStringLiteral("Duplicate selection");
}

void UndoDuplicateShapes::PutIn()
{
    Document* doc = UndoContext::CurrentDocument();
    if (!doc)
        return;
    for (auto& copy : held)
        doc->AddShape(std::move(copy), true);
    // The pointers were moved from; dropping them makes OwnsCopies answer false.
    held.clear();
    cloner.RegisterReferences();
    UndoContext::SetSelection(cloner.clones);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoDuplicateShapes::Redo()
{
    PutIn();
}

void UndoDuplicateShapes::Undo()
{
    Document* doc = UndoContext::CurrentDocument();
    if (!doc)
        return;
    cloner.UnregisterReferences();
    // Taken in clone order, so a redo adds them in that order again.
    for (Shape* copy : qAsConst(cloner.clones))
        if (std::unique_ptr<Shape> taken = doc->RemoveShape(copy, true))
            held.push_back(std::move(taken));
    UndoContext::SetSelection(duplicated);
    SendLaserEvent(LaserEventId::ShapesModified);
}
