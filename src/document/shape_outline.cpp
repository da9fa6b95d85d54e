/*
 * Counts the prims in a shape's outline, adding up a group's children at any depth; a shape
 * without an outline counts as 0.
 */
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"

int Shape::CountOutlinePrims()
{
    if (GetType() == ShapeType::Group) {
        int count = 0;
        for (Shape* c = static_cast<GroupShape*>(this)->FirstChild(); c; c = c->Next())
            count += c->CountOutlinePrims();
        return count;
    }
    const PathShape* path = GetPath();
    return path ? path->prims.Size() : 0;
}
