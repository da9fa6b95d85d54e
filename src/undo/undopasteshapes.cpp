/*
 * Clones the given shapes, offsets the clones and hands them to the current document as the new
 * selection. The constructor and Redo both insert through PutIn, which empties `held`; Undo
 * withdraws the clones into `held` and reselects what was selected before. The cloner is kept as a
 * member because its clone list and links serve every later insertion and removal.
 */
#include "undo/undopasteshapes.h"

#include "document/document.h"
#include "document/shape.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoPasteShapes::UndoPasteShapes(const QVector<Shape*>& shapes, const Point2& offset)
    : cloner(UndoContext::CurrentDocument())
{
    // Must be taken before PutIn, which replaces the selection with the copies.
    previousSelection = UndoContext::CopySelection();
    QVector<Shape*> list;
    for (Shape* s : shapes)
        if (s)
            list.append(s);
    cloner.Clone(list, 0);
    held = cloner.TakeClones();
    for (const auto& copy : held) {
        copy->locked = 0;
        copy->Translate(offset);
    }
    cloner.LinkReferences();
    PutIn();
}

UndoPasteShapes::~UndoPasteShapes() = default;

QString UndoPasteShapes::GetName() const
{
    return QStringLiteral("Paste selection");
}

void UndoPasteShapes::PutIn()
{
    Document* doc = UndoContext::CurrentDocument();
    if (!doc)
        return;
    for (auto& copy : held)
        doc->AddShape(std::move(copy), true);
    held.clear();
    cloner.RegisterReferences();
    UndoContext::SetSelection(cloner.clones);
    SendLaserEvent(LaserEventId::LayerListChanged);
    SendLaserEvent(LaserEventId::DocumentModified);
}

void UndoPasteShapes::Redo()
{
    PutIn();
}

void UndoPasteShapes::Undo()
{
    Document* doc = UndoContext::CurrentDocument();
    if (!doc)
        return;
    cloner.UnregisterReferences();
    // A null result is not kept, so the next PutIn gets no empty entry from here.
    for (Shape* copy : qAsConst(cloner.clones))
        if (std::unique_ptr<Shape> taken = doc->RemoveShape(copy, true))
            held.push_back(std::move(taken));
    UndoContext::SetSelection(previousSelection);
    SendLaserEvent(LaserEventId::LayerListChanged);
    SendLaserEvent(LaserEventId::DocumentModified);
}
