#pragma once

#include <memory>
#include <vector>

class PathShape;
class Shape;

// Shape::AppendFlatSubpaths in document coordinates: one new line-only path
// per sub-path, curves flattened within the tolerance. Groups are recursed;
// bitmaps, virtual arrays and shapes without an outline add nothing.
// Appends to `out`; a null shape adds nothing. With mayShareLists a path
// that is already flat and simple holds the shape's lists instead of copies.
void ShapeToSubpaths(Shape* shape, std::vector<std::unique_ptr<PathShape>>& out, float tolerance,
                     bool mayShareLists = false);
