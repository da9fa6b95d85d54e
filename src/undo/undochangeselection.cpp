/*
 * Swaps the current selection for another and back, by handing one of two saved lists to the undo
 * context.
 */
#include "undo/undochangeselection.h"

#include "undo/undocontext.h"

// The initializer copies the current selection before Redo replaces it; the other two constructors
// delegate here and so keep that order.
UndoChangeSelection::UndoChangeSelection(const QVector<Shape*>& shapes)
    : oldSelection(UndoContext::CopySelection())
{
    // The selection never holds null, so the name counts what is selected.
    for (Shape* s : shapes)
        if (s)
            newSelection.append(s);
    Redo();
}

UndoChangeSelection::UndoChangeSelection(const QList<Shape*>& shapes)
    : UndoChangeSelection(shapes.toVector())
{
}

// A null shape is filtered out, which leaves an empty list and clears the selection.
UndoChangeSelection::UndoChangeSelection(Shape* shape)
    : UndoChangeSelection(QVector<Shape*>{shape})
{
}

UndoChangeSelection::~UndoChangeSelection() = default;

QString UndoChangeSelection::GetName() const
{
    switch (newSelection.size()) {
    case 0:
        return QStringLiteral("Clear selection");
    case 1:
        return QStringLiteral("Select object");
    default:
        return QStringLiteral("Select objects");
    }
}

void UndoChangeSelection::Undo()
{
    UndoContext::SetSelection(oldSelection);
}

void UndoChangeSelection::Redo()
{
    UndoContext::SetSelection(newSelection);
}
