#include "document/groupshape.h"

#include <vector>

void GroupShape::SortChildrenByProximity(GroupShape& group, float fromRight, float fromBottom)
{
    const Rect2 area = group.GetBounds();
    // Centres are taken while the children are still in the group, so that
    // they and the group's bounds are in the same (world) frame.
    struct Entry {
        std::unique_ptr<Shape> shape;
        Point2 centre;
    };
    std::vector<Entry> rest;
    rest.reserve(size_t(group.ChildCount()));
    std::vector<Point2> centres;
    for (Shape* c = group.FirstChild(); c; c = c->Next())
        centres.push_back(c->GetBounds().Center());
    size_t index = 0;
    while (Shape* child = group.FirstChild())
        rest.push_back(Entry{group.RemoveChild(child, false), centres[index++]});

    Point2 current(fromRight > 0.0f ? area.Right() : area.x,
                   fromBottom > 0.0f ? area.y + area.h : area.y);
    while (!rest.empty()) {
        size_t best = 0;
        float bestDistance = 0.0f;
        for (size_t i = 0; i < rest.size(); ++i) {
            const float d = (rest[i].centre - current).LengthSquared();
            if (i == 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        current = rest[best].centre;
        group.AddChild(std::move(rest[best].shape), false);
        rest.erase(rest.begin() + std::ptrdiff_t(best));
    }
}
