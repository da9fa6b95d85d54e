/*
 * Takes top-level shapes out of the document and puts them back, together with their links, arrays
 * and selection places. Both constructors go through Build, which makes one entry per accepted
 * shape and runs Redo. Redo and Undo walk the entries in opposite directions, and the owns flag
 * makes them take turns. Each works on a copy of the selection and sets it once, after its loop.
 */
#include "undo/undodeleteshapes.h"

#include <QSet>

#include "document/arrayshape.h"
#include "document/document.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"
#include "undo/undotextstringedit.h"


UndoDeleteShapes::UndoDeleteShapes(const QVector<Shape*>& shapes, bool cutShapes)
    : document(UndoContext::CurrentDocument())
    , cut(cutShapes)
{
    Build(shapes);
}

UndoDeleteShapes::UndoDeleteShapes(Shape* shape)
    : document(UndoContext::CurrentDocument())
    , cut(false)
{
    Build({shape});
}

UndoDeleteShapes::~UndoDeleteShapes() = default;

void UndoDeleteShapes::Build(const QVector<Shape*>& shapes)
{
    QSet<const Shape*> seen;
    seen.reserve(shapes.size());
    entries.reserve(shapes.size());
    for (Shape* s : shapes) {
        // A rejected shape gets no entry, so nothing later touches it; without a current document
        // the list stays empty.
        if (!s || s->locked || !document || !document->ContainsShape(s) || seen.contains(s))
            continue;
        seen.insert(s);
        Entry e;
        e.shape = s;
        e.relations.Capture(s);
        entries.push_back(std::move(e));
    }
    Redo();
}

QString UndoDeleteShapes::GetName() const
{
    return cut ? QStringLiteral("Cut selection") : QStringLiteral("Delete selection");
}

QVector<Shape*> UndoDeleteShapes::GetShapes() const
{
    QVector<Shape*> out;
    for (const Entry& e : entries)
        out.append(e.shape);
    return out;
}

void UndoDeleteShapes::Redo()
{
    if (!document || owns)
        return;
    UndoSelectionTakes selection(UndoContext::CopySelection());
    for (Entry& e : entries) {
        Shape* s = e.shape;
        e.relations.Detach(document, s, selection);
        // Read after Detach, which can take an emptied array out: the predecessor saved here must
        // still be in the document.
        e.previous = s->Prev();
        e.owned = document->RemoveShape(s, true);
        // Every deleted shape leaves the selection: it must not hold a shape
        // that is out of the document.
        e.selectionIndex = selection.Take(s);
    }
    owns = true;
    UndoContext::SetSelection(selection.Remaining());
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void UndoDeleteShapes::Undo()
{
    if (!document || !owns)
        return;
    QVector<UndoSelectionCopy::Place> places;
    places.reserve(int(entries.size()));
    // Backwards, because each predecessor was saved with the earlier entries already out.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        Entry& e = *it;
        Shape* s = e.shape;
        if (e.owned)
            document->InsertShapeAfter(std::move(e.owned), true, e.previous);
        e.previous = nullptr;
        places.append({e.selectionIndex, s});
        // Redo detached before it removed, so the shape goes in first here, then its array, then
        // the links.
        e.relations.PutArrayBack(document, places);
        e.relations.Reattach(document, s);
    }
    owns = false;
    // Every shape and array back at its place in the selection.
    QVector<Shape*> selection = UndoContext::CopySelection();
    UndoSelectionCopy::PutBack(selection, std::move(places));
    UndoContext::SetSelection(selection);
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

// Merges only if the record before is a text string edit, its new text is blank after trimming,
// and the text it edited is among the entries. A new string of three spaces qualifies, the string
// "A" does not.
bool UndoDeleteShapes::MergeWith(UndoNode* previous)
{
    if (!previous || previous->GetMergeKind() != UndoMergeKind::TextString)
        return false;
    auto* textEdit = dynamic_cast<UndoTextStringEdit*>(previous);
    if (!textEdit || !textEdit->GetNewText().trimmed().isEmpty())
        return false;
    Shape* text = textEdit->GetEditedText();
    bool deleted = false;
    for (const Entry& e : entries)
        deleted = deleted || (text && e.shape == text);
    if (!deleted)
        return false;
    // The text is out of the document now; its former string comes back with
    // it when this record is undone.
    previous->Undo();
    return true;
}
