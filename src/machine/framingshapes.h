#pragma once

#include <QList>
#include <QSet>

#include <memory>
#include <vector>

#include "foundation/rect2.h"

class Shape;

// The collector of the advanced framing: for one top-level shape, the items
// that frame inside `area`. A virtual array stands for its generated copies
// (kept in `deleteLater`, which the caller frees after framing, and noted in
// `generated` when they count); a group stands for its non-group
// descendants; any other shape for itself. An item counts when its layer
// outputs or it lies on a tool layer that is framed; it is appended to
// `inside` when its bounds lie inside the area, otherwise `someOutside` is set.
void CollectFramingShapes(Shape* topLevel, const Rect2& area, QList<Shape*>& inside, QSet<Shape*>& generated,
                          std::vector<std::unique_ptr<Shape>>& deleteLater, bool& someOutside);
