/*
 * Selects the given open shapes through the undo list, first lifting those with a parent out of
 * their groups; without an application state or undo list it does nothing.
 */
#include <QCoreApplication>

#include "document/shape.h"
#include "foundation/appstate.h"
#include "planning/cutbuilder.h"
#include "undo/undochangeselection.h"
#include "undo/undolist.h"
#include "undo/undoungroupsingleshapes.h"

void CutBuilder::SelectOpenShapes(const QVector<Shape*>& open)
{
    AppState* state = AppState::Current();
    UndoList* undo = state ? state->undoList.get() : nullptr;
    if (!undo)
        return;
    QVector<Shape*> inGroups;
    for (Shape* s : open)
        if (s->parent)
            inGroups.append(s);
    // One step for the user: lifting the shapes out of their groups and
    // selecting them undo together.
    const bool grouped = !inGroups.isEmpty();
    if (grouped) {
        undo->BeginGroup();
        undo->SetGroupName(QCoreApplication::translate("CutBuilder", "Select open shapes"));
        undo->Push(std::make_unique<UndoUngroupSingleShapes>(inGroups));
    }
    // The whole list is selected, not only the shapes that were in groups, and an empty list is
    // pushed too.
    undo->Push(std::make_unique<UndoChangeSelection>(open));
    if (grouped)
        undo->EndGroup();
}
