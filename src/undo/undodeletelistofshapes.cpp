/*
 * Deletes a list of shapes, then the groups this leaves empty, and reverses both on undo. The
 * constructor filters the list, captures each shape's relations and runs Redo, which cuts the
 * relations before TakeOut records the place and takes ownership. Undo walks both lists backwards.
 * The owns flag makes Redo and Undo take turns.
 */
#include "undo/undodeletelistofshapes.h"

#include <QSet>

#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerrefcounts.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoDeleteListOfShapes::UndoDeleteListOfShapes(const QVector<Shape*>& shapes)
    : document(UndoContext::CurrentDocument())
{
    QSet<const Shape*> seen;
    seen.reserve(shapes.size());
    for (Shape* s : shapes) {
        if (!s || seen.contains(s))
            continue;
        // A shape must stand in the document, at the top or in a group.
        if (!s->parent && !(document && document->ContainsShape(s)))
            continue;
        // A repeated shape gets one entry, since it can be taken out only once.
        seen.insert(s);
        Entry e;
        e.shape = s;
        e.relations.Capture(s);
        entries.push_back(std::move(e));
    }
    Redo();
}

UndoDeleteListOfShapes::~UndoDeleteListOfShapes() = default;

QString UndoDeleteListOfShapes::GetName() const
{
    return QStringLiteral("Delete shapes");
}

// The predecessor is the one at the moment of removal. Deleting B, then C, from A, B, C saves A
// for both; putting back C after A, then B after A, gives A, B, C again.
void UndoDeleteListOfShapes::TakeOut(Entry& e, UndoSelectionTakes& selection, bool countLayers)
{
    e.parent = e.shape->parent;
    e.previous = e.shape->Prev();
    if (e.parent) {
        e.owned = e.parent->RemoveChild(e.shape, true);
        if (countLayers)
            AdjustLayerRefCounts(e.shape, -1);
    } else {
        e.selectionIndex = selection.Take(e.shape);
        e.owned = document->RemoveShape(e.shape, countLayers);
    }
}

void UndoDeleteListOfShapes::PutBack(Entry& e, QVector<UndoSelectionCopy::Place>& places, bool countLayers)
{
    if (!e.owned)
        return;
    if (e.parent) {
        e.parent->InsertChildAfter(std::move(e.owned), e.previous, true);
        if (countLayers)
            AdjustLayerRefCounts(e.shape, +1);
    } else {
        document->InsertShapeAfter(std::move(e.owned), countLayers, e.previous);
        // Only top-level shapes have a recorded selection place; group members are not queued.
        places.append({e.selectionIndex, e.shape});
    }
    e.previous = nullptr;
}

void UndoDeleteListOfShapes::Redo()
{
    if (!document || owns)
        return;
    UndoSelectionTakes selection(UndoContext::CopySelection());
    QVector<GroupShape*> emptied;
    for (Entry& e : entries) {
        e.relations.Detach(document, e.shape, selection);
        TakeOut(e, selection, true);
        if (e.parent && e.parent->ChildCount() == 0 && !emptied.contains(e.parent))
            emptied.append(e.parent);
    }

    emptiedGroups.clear();
    for (GroupShape* group : emptied) {
        // Up from the emptied group while the next parent holds nothing else.
        Shape* top = group;
        // If G is empty and alone in H, and H has a sibling in K, the climb stops at H, which
        // leaves with G still inside.
        while (top->parent && top->parent->ChildCount() == 1)
            top = top->parent;
        // Already out with an ancestor taken before.
        bool inside = false;
        for (Shape* p = group; p && !inside; p = p->parent)
            for (const Entry& g : emptiedGroups)
                inside = inside || g.shape == p;
        // A top with no parent that the document does not contain is already out, as when a listed
        // top-level group went as an entry itself.
        if (inside || (!top->parent && !document->ContainsShape(top)))
            continue;
        Entry g;
        g.shape = top;
        TakeOut(g, selection, true);
        emptiedGroups.push_back(std::move(g));
    }
    owns = true;
    UndoContext::SetSelection(selection.Remaining());
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void UndoDeleteListOfShapes::Undo()
{
    if (!document || !owns)
        return;
    QVector<UndoSelectionCopy::Place> places;
    // The groups were taken last, so they return first: their saved predecessors were read with
    // the entries already gone.
    for (auto it = emptiedGroups.rbegin(); it != emptiedGroups.rend(); ++it)
        PutBack(*it, places, true);
    emptiedGroups.clear();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        Entry& e = *it;
        PutBack(e, places, true);
        e.relations.PutArrayBack(document, places);
        e.relations.Reattach(document, e.shape);
    }
    owns = false;
    QVector<Shape*> selection = UndoContext::CopySelection();
    UndoSelectionCopy::PutBack(selection, std::move(places));
    UndoContext::SetSelection(selection);
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}
