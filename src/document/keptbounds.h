#pragma once

#include <vector>

#include "foundation/point2.h"
#include "foundation/rect2.h"

class Shape;

// The world bounds of a tree of shapes, carried across a step that moves
// the whole tree by a known offset or gives its members other parents
// without moving them. Either step marks every member's bounds unknown, and
// the next reader (the selection's frame, the edit bar) computed them again
// from every outline: for a drawing of tens of thousands of curves that was
// as long as reading the file. Only groups and plain vector shapes whose
// bounds were known are carried; the rest are computed again as before.
class KeptBounds
{
public:
    // Takes the bounds of the shape and of everything in it that has them
    // known now.
    void Take(Shape* root);
    // Puts them back, moved by the offset, as known.
    void Restore(const Point2& shift = Point2());

private:
    void TakeTree(Shape* root);

    struct Entry {
        Shape* shape;
        Rect2 bounds;
        Rect2 pathBounds;
    };
    std::vector<Entry> entries;
};
