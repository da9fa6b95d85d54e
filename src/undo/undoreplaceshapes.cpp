/*
 * Puts one list of shapes into the document in place of another, pair by pair, and back again on
 * undo. The two pointer lists name the pairs by index, while `out` owns whichever side is not in
 * the document. `newIn` tells which side is in, so Redo and Undo ignore a call out of turn.
 */
#include "undo/undoreplaceshapes.h"

#include <QDebug>

#include "document/arrayshape.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/selectionservice.h"
#include "undo/undocontext.h"

UndoReplaceShapes::UndoReplaceShapes(const QVector<Shape*>& oldList,
                                     std::vector<std::unique_ptr<Shape>> newList, const QString& recordName)
    : document(UndoContext::CurrentDocument())
    , name(recordName)
{
    // Only full pairs are exchanged: with 3 old shapes and 2 new ones, the third old shape stays
    // in the document.
    const int count = qMin(oldList.size(), int(newList.size()));
    if (oldList.size() != int(newList.size()))
        qWarning().noquote() << QStringLiteral("UndoReplaceShapes: %1 old shapes but %2 new ones; replacing %3")
                                    .arg(oldList.size())
                                    .arg(newList.size())
                                    .arg(count);
    for (int i = 0; i < count; ++i) {
        oldShapes.append(oldList[i]);
        newShapes.append(newList[size_t(i)].get());
        out.push_back(std::move(newList[size_t(i)]));
    }
    // Surplus new shapes never enter the document; the record keeps them until it is destroyed.
    for (size_t i = size_t(count); i < newList.size(); ++i)
        unused.push_back(std::move(newList[i]));
    Redo();
}

UndoReplaceShapes::~UndoReplaceShapes() = default;

void UndoReplaceShapes::Swap(const QVector<Shape*>& from, const QVector<Shape*>& to)
{
    AppState* state = AppState::Current();
    ShapeList* selection = state && state->selection ? &state->selection->GetSelectionList() : nullptr;
    // Entry i must own to[i]. It does, because the loop refills `out` in the order of `from`,
    // which is `to` on the next call.
    std::vector<std::unique_ptr<Shape>> incoming = std::move(out);
    out.clear();
    for (int i = 0; i < from.size(); ++i) {
        Shape* a = from[i];
        Shape* b = to[i];
        // Read before the removal, while the shape still has its place in the drawing order.
        Shape* previous = a->Prev();
        out.push_back(document->RemoveShape(a, false));
        document->InsertShapeAfter(std::move(incoming[size_t(i)]), false, previous);
        if (selection && a->selected)
            selection->Replace(a, b);
        if (a->arrayOwner)
            a->arrayOwner->ReplaceSource(a, b, true);
    }
}

void UndoReplaceShapes::Redo()
{
    if (!document || newIn)
        return;
    Swap(oldShapes, newShapes);
    newIn = true;
}

void UndoReplaceShapes::Undo()
{
    if (!document || !newIn)
        return;
    Swap(newShapes, oldShapes);
    newIn = false;
}
