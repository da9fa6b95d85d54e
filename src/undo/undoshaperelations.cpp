/*
 * Cuts what ties a shape to others when it leaves the document and restores those ties when it
 * returns. Capture must run while they still stand, because Detach cuts a tie only if the live
 * pointer still matches the captured one. On the way back, PutArrayBack returns an emptied array
 * to the document and Reattach rejoins its sources. Selection places travel from Take, through a
 * list of Place entries, to PutBack.
 */
#include "undo/undoshaperelations.h"

#include <QSet>
#include <algorithm>

#include "document/arrayshape.h"
#include "document/document.h"
#include "undo/undoshapelinks.h"

UndoSelectionTakes::UndoSelectionTakes(const QVector<Shape*>& selection)
    : shapes(selection)
    , taken(selection.size(), false)
{
    places.reserve(selection.size());
    for (int i = 0; i < selection.size(); ++i)
        places.insert(selection[i], i);
}

// Places refer to the selection as first given, so earlier takes do not shift them: from A, B, C,
// taking A and then C answers 0 and 2.
int UndoSelectionTakes::Take(Shape* shape)
{
    const auto it = places.constFind(shape);
    if (it == places.constEnd() || taken[it.value()])
        return -1;
    taken[it.value()] = true;
    ++takenCount;
    return it.value();
}

QVector<Shape*> UndoSelectionTakes::Remaining() const
{
    if (takenCount == 0)
        return shapes;
    QVector<Shape*> out;
    out.reserve(shapes.size() - takenCount);
    for (int i = 0; i < shapes.size(); ++i)
        if (!taken[i])
            out.append(shapes[i]);
    return out;
}

namespace UndoSelectionCopy {

// Merges the sorted places with the shapes that stayed. With B, D left and the places A at 0 and C
// at 2, it appends A, fills up with B, appends C and ends with D.
void PutBack(QVector<Shape*>& selection, QVector<Place> places)
{
    places.erase(std::remove_if(places.begin(), places.end(),
                                [](const Place& p) { return p.at < 0 || !p.shape; }),
                 places.end());
    if (places.isEmpty())
        return;
    // The order must ascend because out only grows at its end; equal places keep the order the
    // caller gave.
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.at < b.at; });
    QSet<const Shape*> present;
    present.reserve(selection.size() + places.size());
    for (Shape* s : selection)
        present.insert(s);
    QVector<Shape*> out;
    out.reserve(selection.size() + places.size());
    int next = 0;
    for (const Place& p : places) {
        if (present.contains(p.shape))
            continue;
        // Fills up from the shapes that stayed until the next free index is p.at; when they run
        // out, the shape simply goes last.
        while (out.size() < p.at && next < selection.size())
            out.append(selection[next++]);
        out.append(p.shape);
        present.insert(p.shape);
    }
    while (next < selection.size())
        out.append(selection[next++]);
    selection = std::move(out);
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

void UndoShapeRelations::Detach(Document* document, Shape* shape, UndoSelectionTakes& selection)
{
    // A link already cut (its partner went first) is left alone.
    if (user && shape->usedBy == user)
        UndoShapeLinks::Unlink(document, user, shape);
    if (used && UndoShapeLinks::UsedShapeOf(shape) == used)
        UndoShapeLinks::Unlink(document, shape, used);

    // Cleared first, so a repeated Detach leaves no flag from an earlier run for PutArrayBack and
    // Reattach to act on.
    leftArray = false;
    arrayRemoved = false;
    if (array && shape->arrayOwner == array) {
        shape->arrayOwner = nullptr;
        sourceIndex = array->sources.indexOf(shape);
        leftArray = true;
        if (!array->RemoveSource(shape, true) && document && document->ContainsShape(array)) {
            arrayRemoved = true;
            arrayPrevious = array->Prev();
            arraySelectionIndex = selection.Take(array);
            ownedArray = document->RemoveShape(array, true);
        }
    } else if (!arraySources.isEmpty()) {
        auto* self = static_cast<ArrayShape*>(shape);
        self->ReleaseSources();
        // A copy, because RemoveSource may change the list being walked.
        const QVector<Shape*> current = self->sources;
        for (Shape* source : current)
            self->RemoveSource(source, true);
    }
}

void UndoShapeRelations::PutArrayBack(Document* document, QVector<UndoSelectionCopy::Place>& places)
{
    if (!arrayRemoved || !ownedArray)
        return;
    if (document)
        document->InsertShapeAfter(std::move(ownedArray), true, arrayPrevious);
    arrayPrevious = nullptr;
    // The place is -1 when the array was not selected; PutBack drops such an entry.
    places.append({arraySelectionIndex, array});
}

void UndoShapeRelations::Reattach(Document* document, Shape* shape)
{
    // When both partners were deleted, whichever returns first ties the link; the usesOther tests
    // keep the second from tying it again.
    if (user && !user->usesOther)
        UndoShapeLinks::Link(document, user, shape);
    if (used && !shape->usesOther)
        UndoShapeLinks::Link(document, shape, used);

    if (leftArray) {
        array->AddSource(shape, true, false);
        // The same place among the sources: the array repeats them in order.
        const int now = array->sources.indexOf(shape);
        // If B left A, B, C from index 1 and now stands last, move(2, 1) restores the order. The
        // size test matters while other sources are still out and the old index lies past the end.
        if (now >= 0 && sourceIndex >= 0 && now != sourceIndex && sourceIndex < array->sources.size())
            array->sources.move(now, sourceIndex);
        shape->arrayOwner = array;
    } else if (!arraySources.isEmpty()) {
        auto* self = static_cast<ArrayShape*>(shape);
        self->AddSources(arraySources);
        self->Refresh(true);
    }
}
