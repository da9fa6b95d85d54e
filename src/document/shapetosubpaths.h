#pragma once

#include <memory>
#include <vector>

class PathShape;
class Shape;

// Converts a shape into one new line-only path per sub-path, in document
// coordinates (identity transform) and on the shape's layer, curves
// flattened within the tolerance. Groups are recursed; bitmaps, virtual
// arrays and shapes without an outline add nothing. Appends to `out`.
void ShapeToSubpaths(Shape* shape, std::vector<std::unique_ptr<PathShape>>& out, float tolerance);
