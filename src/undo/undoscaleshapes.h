#pragma once

#include <QMap>
#include <QSet>
#include <QVector>

#include "foundation/matrix2x3.h"
#include "foundation/point2.h"
#include "undo/undonode.h"

class ArrayShape;
class Shape;

// Scales shapes about a centre with separate factors for x and y (the flips
// are (-1, 1) and (1, -1)). Rectangles, ellipses, polygons and texts that
// stand at right angles (or meet a uniform scale) are resized through their
// own dimensions so that they keep undistorted parameters; everything else
// takes the scale into its transform. Mirroring every source of an array
// mirrors the array's grid directions too.
//
// The selection tool keeps this record pending and takes it back with Undo
// on every mouse move, so Undo puts back exactly what Redo changed:
// transforms, half sizes, text heights and bends, and the array settings.
class UndoScaleShapes : public UndoNode
{
public:
    UndoScaleShapes(const QVector<Shape*>& shapes, const Point2& scale, const Point2& centre);
    // About the centre of the shape's bounds.
    UndoScaleShapes(Shape* shape, const Point2& scale);
    ~UndoScaleShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    // Whether a step handles the shape (locked shapes never, texts on a path
    // only under a uniform scale).
    bool Handles(const Shape* shape) const;
    void FlipArrays();

    Point2 scale;
    Point2 centre;
    QVector<Shape*> shapes;
    bool mirrorX = false;
    bool mirrorY = false;
    bool mirror = false;
    bool uniform = false;

    // One entry per handled shape, in the order the redo step handled them.
    struct Saved
    {
        Matrix2x3 transform;
        float size0 = 0.0f;  // half-width, or for a text the factor used
        float size1 = 0.0f;  // half-height, or for a text its height
        float bendX = 0.0f;  // a resized text's bend parameters
        float bendY = 0.0f;
        QVector<Point2> tabs; // the tab list right after the change
        bool resized = false;
    };
    QVector<Saved> saved;
    QMap<ArrayShape*, QSet<Shape*>> mirroredMembers;
};
