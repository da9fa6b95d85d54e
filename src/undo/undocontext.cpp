/*
 * Looks up the document and selection through the current application state, giving null, an empty
 * list or no action when the state is absent.
 */
#include "undo/undocontext.h"

#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/selectionservice.h"

namespace UndoContext {

Document* CurrentDocument()
{
    AppState* state = AppState::Current();
    return state ? state->document.get() : nullptr;
}

QVector<Shape*> CopySelection()
{
    AppState* state = AppState::Current();
    if (!state || !state->selection)
        return {};
    return state->selection->GetSelectionList().Shapes();
}

void SetSelection(const QVector<Shape*>& shapes)
{
    AppState* state = AppState::Current();
    if (state && state->selection)
        state->selection->SetSelection(shapes);
}

void Deselect(const QVector<Shape*>& shapes)
{
    QVector<Shape*> selection = CopySelection();
    bool changed = false;
    // The removal stands left of the || so that it runs for every shape, even once changed is
    // true.
    for (Shape* s : shapes)
        changed = selection.removeAll(s) > 0 || changed;
    if (changed)
        SetSelection(selection);
}

} // namespace UndoContext
