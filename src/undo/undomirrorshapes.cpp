/*
 * Clones the given shapes, mirrors the clones and passes them back and forth between this record
 * and the document. The constructor builds them once and lets Redo insert them; Undo takes them
 * back into `owned`. Whether `owned` is empty tells which side holds them, and both methods use
 * that to ignore a call out of turn.
 */
#include "undo/undomirrorshapes.h"

#include "document/document.h"
#include "document/shape.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoMirrorShapes::UndoMirrorShapes(const QVector<Shape*>& shapes, const Matrix2x3& mirror)
    : document(UndoContext::CurrentDocument())
    , cloner(document)
{
    cloner.Clone(shapes, 0);
    cloner.LinkReferences();
    owned = cloner.TakeClones();
    for (const auto& copy : owned) {
        copy->SetTransform(copy->transform.Multiply(mirror));
        // The raw pointers outlast the hand-over of ownership, so Undo can name the same shapes to
        // the document.
        copies.append(copy.get());
    }
    Redo();
}

// Copies that stand in the document are the document's, links included;
// copies that are out were unregistered by Undo and go with `owned`.
UndoMirrorShapes::~UndoMirrorShapes() = default;

QString UndoMirrorShapes::GetName() const
{
    return QStringLiteral("Mirror Selection");
}

void UndoMirrorShapes::Redo()
{
    if (!document || owned.empty())
        return;
    for (auto& copy : owned)
        document->AddShape(std::move(copy), true);
    owned.clear();
    cloner.RegisterReferences();
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoMirrorShapes::Undo()
{
    if (!document || !owned.empty())
        return;
    cloner.UnregisterReferences();
    for (Shape* copy : copies)
        owned.push_back(document->RemoveShape(copy, true));
    UndoContext::Deselect(copies);
    SendLaserEvent(LaserEventId::ShapesModified);
}
