/*
 * Cuts a job's shape list down in two passes: first every shape not wholly inside the area is
 * taken out, then the groups among them hand back the members that fit. One crossing count runs
 * through both.
 */
#include "machine/outofboundsfilter.h"

#include "document/groupshape.h"
#include "document/shape.h"

namespace OutOfBounds {

bool IsOutside(const Rect2& r, const Rect2& area)
{
    return r.x < area.x || r.Right() > area.Right() || r.y < area.y || r.Bottom() > area.Bottom();
}

int LeaveOutShapes(QList<Shape*>& shapes, const Rect2& area, const Matrix2x3& outputTransform)
{
    int crossing = 0;
    // Groups wait here until the loop ends, because collecting members gets the same list the loop
    // is indexing.
    QList<GroupShape*> straddling;
    // Runs backwards, so removeAt moves no entry still to be visited.
    for (int i = shapes.size() - 1; i >= 0; --i) {
        Shape* shape = shapes[i];
        Rect2 bounds;
        bool valid = false;
        shape->AccumulateBounds(outputTransform, bounds, valid, true, false);
        if (!valid) {
            shapes.removeAt(i);
            continue;
        }
        if (area.ContainsRectWithMargin(bounds, kTolerance))
            continue;
        shapes.removeAt(i);
        if (shape->GetType() == ShapeType::Group)
            straddling.prepend(static_cast<GroupShape*>(shape));
        else if (area.Intersects(bounds))
            ++crossing;
    }
    for (GroupShape* group : straddling)
        group->CollectMembersInArea(area, shapes, crossing);
    return crossing;
}

} // namespace OutOfBounds
