/*
 * Works out which array a selection refers to, then sorts the other shapes into those to add and
 * those to remove.
 */
#include "editing/arrayselection.h"

#include "document/arrayshape.h"
#include "document/shape.h"

bool AnalyseArraySelection(const QVector<Shape*>& selection, ArraySelection& out)
{
    out = ArraySelection();
    for (Shape* s : selection) {
        if (!s)
            continue;
        ArrayShape* owner = s->arrayOwner;
        if (!owner && s->GetType() == ShapeType::Array)
            owner = static_cast<ArrayShape*>(s);
        if (!owner)
            continue;
        if (out.array && out.array != owner) {
            // Clears the owner already found, so a false result leaves nothing half filled.
            out = ArraySelection();
            return false;
        }
        out.array = owner;
    }
    if (!out.array)
        return false;
    // Needs the array settled first, since its members may precede it in the selection.
    for (Shape* s : selection) {
        if (!s || s == out.array)
            continue;
        if (s->arrayOwner == out.array)
            out.toRemove << s;
        else if (!s->arrayOwner && s->GetType() != ShapeType::Array)
            out.toAdd << s;
    }
    return true;
}
