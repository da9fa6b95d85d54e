/*
 * Gathers the grouped shapes of a layer slot and pushes one deletion record inside a named undo
 * group. Every early return comes before BeginGroup, so a refused call leaves no open or empty
 * group behind.
 */
#include "undo/deletelayershapes.h"

#include <QCoreApplication>

#include "document/document.h"
#include "foundation/appstate.h"
#include "undo/undodeletelistofshapes.h"
#include "undo/undolist.h"

bool DeleteLayerShapes(Document* document, const LayerEntry* entry)
{
    AppState* app = AppState::Current();
    if (!document || !entry || !app || !app->undoList)
        return false;
    const QVector<Shape*> shapes = document->GetShapesOnLayerGrouped(entry);
    if (shapes.isEmpty())
        return false;
    UndoList& undo = *app->undoList;
    undo.BeginGroup();
    undo.SetGroupName(QCoreApplication::translate("Document", "Delete Layer"));
    undo.Push(std::make_unique<UndoDeleteListOfShapes>(shapes));
    undo.EndGroup();
    return true;
}
