#pragma once

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

#include "foundation/point2.h"
#include "foundation/rect2.h"

class Shape;

// Maps shapes through a four-corner warp: the rectangle `bounds` is
// stretched bilinearly onto the quadrilateral of `corners`, stored per
// column: (x, y), (x, y + h), (x + w, y), (x + w, y + h) at rest.
struct ShapeWarper {
    Rect2 bounds;
    Point2 corners[4];
    QVector<Shape*> sources;
    std::vector<std::unique_ptr<Shape>> output;

    // Puts the corners at rest on the bounds.
    void ResetCorners();
    // Where a document point goes: first along v within each column, then
    // along u between the columns.
    Point2 Map(const Point2& p) const;
    // Empties the output and adds a warped copy of every source: outlines in
    // document coordinates with every vertex mapped (a group gives a group of
    // its members' copies). Pictures cannot be warped yet: a source that is
    // or holds a bitmap refuses the whole warp with the reason, and the
    // output stays empty.
    bool WarpShapes(QString* refusal = nullptr);
};
