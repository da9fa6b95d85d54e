#pragma once

#include <QList>
#include <memory>
#include <vector>

class Shape;

// Cuts output paths down to the part inside the band [min, max) along X
// (alongX) or Y. Only path shapes take part; a path wholly inside the band is
// cloned as it is, one crossing it becomes a new open path of straight pieces,
// each vertex with the power factor the source had at that point (the ends'
// factors blended where a prim is cut). The given list and its shapes are
// left unchanged; the new shapes are appended to `out` in input order.
void ClipShapesToBand(QList<Shape*> shapes, float min, float max, bool alongX,
                      std::vector<std::unique_ptr<Shape>>& out);
