/*
 * Advances the walk one shape at a time, with a stack of resume points in place of recursion.
 */
#include "document/shapeiterator.h"

#include "document/groupshape.h"

bool ShapeIterator::Next(bool descend)
{
    if (current) {
        Shape* following = current->Next();
        if (descend && current->GetType() == ShapeType::Group) {
            if (following)
                pending.append(following);
            current = static_cast<GroupShape*>(current)->FirstChild();
        } else {
            current = following;
        }
        if (current)
            return true;
    }
    // An empty group or a chain's end resumes at the innermost saved sibling.
    if (!pending.isEmpty())
        current = pending.takeLast();
    return current != nullptr;
}
