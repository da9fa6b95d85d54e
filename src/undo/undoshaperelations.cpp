#include "undo/undoshaperelations.h"

#include "document/arrayshape.h"
#include "document/document.h"
#include "undo/undoshapelinks.h"

namespace UndoSelectionCopy {

int Take(QVector<Shape*>& selection, Shape* shape)
{
    const int at = selection.indexOf(shape);
    if (at >= 0)
        selection.remove(at);
    return at;
}

void Put(QVector<Shape*>& selection, Shape* shape, int at)
{
    if (at < 0 || !shape || selection.contains(shape))
        return;
    selection.insert(qMin(at, selection.size()), shape);
}

} // namespace UndoSelectionCopy

void UndoShapeRelations::Capture(Shape* shape)
{
    user = UndoShapeLinks::UserOf(shape);
    used = UndoShapeLinks::UsedShapeOf(shape);
    if (shape->GetType() == ShapeType::Array)
        arraySources = static_cast<ArrayShape*>(shape)->sources;
    else
        array = shape->arrayOwner;
}

void UndoShapeRelations::Detach(Document* document, Shape* shape, QVector<Shape*>& selection)
{
    // A link already cut (its partner went first) is left alone.
    if (user && shape->usedBy == user)
        UndoShapeLinks::Unlink(document, user, shape);
    if (used && UndoShapeLinks::UsedShapeOf(shape) == used)
        UndoShapeLinks::Unlink(document, shape, used);

    leftArray = false;
    arrayRemoved = false;
    if (array && shape->arrayOwner == array) {
        shape->arrayOwner = nullptr;
        sourceIndex = array->sources.indexOf(shape);
        leftArray = true;
        if (!array->RemoveSource(shape, true) && document && document->ContainsShape(array)) {
            arrayRemoved = true;
            arrayPrevious = array->Prev();
            arraySelectionIndex = UndoSelectionCopy::Take(selection, array);
            ownedArray = document->RemoveShape(array, true);
        }
    } else if (!arraySources.isEmpty()) {
        auto* self = static_cast<ArrayShape*>(shape);
        self->ReleaseSources();
        const QVector<Shape*> current = self->sources;
        for (Shape* source : current)
            self->RemoveSource(source, true);
    }
}

void UndoShapeRelations::PutArrayBack(Document* document, QVector<Shape*>& selection)
{
    if (!arrayRemoved || !ownedArray)
        return;
    if (document)
        document->InsertShapeAfter(std::move(ownedArray), true, arrayPrevious);
    arrayPrevious = nullptr;
    UndoSelectionCopy::Put(selection, array, arraySelectionIndex);
}

void UndoShapeRelations::Reattach(Document* document, Shape* shape)
{
    if (user && !user->usesOther)
        UndoShapeLinks::Link(document, user, shape);
    if (used && !shape->usesOther)
        UndoShapeLinks::Link(document, shape, used);

    if (leftArray) {
        array->AddSource(shape, true, false);
        // The same place among the sources: the array repeats them in order.
        const int now = array->sources.indexOf(shape);
        if (now >= 0 && sourceIndex >= 0 && now != sourceIndex && sourceIndex < array->sources.size())
            array->sources.move(now, sourceIndex);
        shape->arrayOwner = array;
    } else if (!arraySources.isEmpty()) {
        auto* self = static_cast<ArrayShape*>(shape);
        self->AddSources(arraySources);
        self->Refresh(true);
    }
}
