/*
 * Serves three kinds of array edit with one record: creating an array, changing its grid settings,
 * and adding or removing sources. The constructor used sets the flags or fills one of the two
 * source lists, and Redo and Undo branch on these in the same order. The record holds the array
 * itself while a creation is undone or a removal has left it without sources.
 */
#include "undo/undoeditarray.h"

#include "document/arrayshape.h"
#include "document/document.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"

UndoEditArray::UndoEditArray(std::unique_ptr<ArrayShape> created)
    : create(true), array(created.get()), name(QStringLiteral("Create Array"))
{
    held = std::move(created);
    Redo();
}

UndoEditArray::UndoEditArray(ArrayShape* target, const QVector<Shape*>& shapes, bool remove)
    : array(target)
    , name(remove ? QStringLiteral("Remove Array Shapes") : QStringLiteral("Add Array Shapes"))
{
    // Only one list is ever filled, which is how Redo and Undo tell adding from removing.
    for (Shape* s : shapes) {
        if (!s)
            continue;
        if (remove)
            removedSources.append(s);
        else
            addedSources.append(s);
    }
    Redo();
}

UndoEditArray::UndoEditArray(ArrayShape* target, const GridArray& settings)
    : parameters(true), array(target), name(QStringLiteral("Remove Array Shapes"))
{
    newSettings = settings;
    // A null array leaves the settings unused, as Redo then returns at once.
    if (array)
        oldSettings = array->grid;
    Redo();
}

UndoEditArray::~UndoEditArray() = default;

QString UndoEditArray::GetName() const
{
    return name;
}

void UndoEditArray::Announce() const
{
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

// Swaps the whole settings record, so Undo need not know which values changed.
void UndoEditArray::SetSettings(const GridArray& settings)
{
    array->grid = settings;
    array->Refresh(true);
    array->MarkGeometryDirty();
}

void UndoEditArray::PutArrayIn()
{
    Document* doc = UndoContext::CurrentDocument();
    if (doc && held)
        doc->AddShape(std::move(held), true);
}

void UndoEditArray::TakeArrayOut()
{
    Document* doc = UndoContext::CurrentDocument();
    if (doc && !held)
        held = doc->RemoveShape(array, true);
}

void UndoEditArray::Redo()
{
    if (!array)
        return;
    if (create) {
        PutArrayIn();
        array->BindSources();
    } else if (parameters) {
        SetSettings(newSettings);
    } else if (!addedSources.isEmpty()) {
        applied.clear();
        for (Shape* s : qAsConst(addedSources)) {
            // A shape that already has an owner is skipped and not noted in applied. Adding A and
            // B when B belongs to another array notes only A, so Undo leaves B alone.
            if (s->arrayOwner)
                continue;
            s->arrayOwner = array;
            array->AddSource(s, true, false);
            applied.append(s);
        }
    } else if (!removedSources.isEmpty()) {
        applied.clear();
        for (Shape* s : qAsConst(removedSources)) {
            if (s->arrayOwner != array)
                continue;
            s->arrayOwner = nullptr;
            array->RemoveSource(s, true);
            applied.append(s);
        }
        // An array without sources does not stay in the document; the record keeps it for Undo.
        if (array->sources.isEmpty())
            TakeArrayOut();
    }
    Announce();
}

void UndoEditArray::Undo()
{
    if (!array)
        return;
    if (create) {
        // Sources are released before the array leaves, the reverse of Redo, which binds them
        // after it is in.
        array->ReleaseSources();
        TakeArrayOut();
    } else if (parameters) {
        SetSettings(oldSettings);
    } else if (!addedSources.isEmpty()) {
        for (Shape* s : qAsConst(applied)) {
            if (s->arrayOwner != array)
                continue;
            s->arrayOwner = nullptr;
            array->RemoveSource(s, true);
        }
    } else if (!removedSources.isEmpty()) {
        // No sources means Redo took the array out, so it returns before its sources do.
        if (array->sources.isEmpty())
            PutArrayIn();
        for (Shape* s : qAsConst(applied)) {
            if (s->arrayOwner)
                continue;
            s->arrayOwner = array;
            array->AddSource(s, true, false);
        }
    }
    Announce();
}
