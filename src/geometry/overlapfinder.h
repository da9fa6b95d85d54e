#pragma once

#include <QPair>
#include <QVector>

class QProgressDialog;
class Shape;

// Finds and removes line work that another shape of the list already
// covers, so the laser does not burn it twice.
class OverlapFinder {
public:
    using ShapePrims = QPair<Shape*, QVector<int>>;

    // Lists, per shape, the prims that lie on a prim of another shape
    // (document coordinates, curves compared by their handles). Of two equal
    // prims only the earlier shape's is listed.
    void FindOverlaps(float tolerance, QProgressDialog* progress, int from, int to);
    void Find(QVector<ShapePrims>& output, float tolerance, QProgressDialog* progress, int from, int to);
    // Edits flattened paths in place (their own coordinates, every prim read
    // as the segment between its ends): covered prims of later shapes are
    // removed or shortened; a prim lying wholly within a later shape's prim
    // is removed from its own shape.
    void RemoveOverlaps(float tolerance, QProgressDialog* progress, int from, int to);
    // Removes the prims (indices ascending) from a path shape; other shapes
    // are left alone. The remaining chain of a closed outline starts right
    // after the gap.
    static void RemovePrims(Shape* shape, const QVector<int>& indices);

    QVector<Shape*> inputs;
    QVector<ShapePrims> overlaps;
};
