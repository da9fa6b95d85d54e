#pragma once

#include <QVector>

#include "foundation/matrix2x3.h"
#include "foundation/point2.h"
#include "undo/undonode.h"

class Shape;

// Rotates shapes about a centre ("Rotate Selection"). Locked shapes and texts
// placed on a path are left alone. Each redo saves the transforms it
// replaces, and the undo puts them back.
class UndoRotateShapes : public UndoNode
{
public:
    // The angle in radians.
    UndoRotateShapes(const QVector<Shape*>& shapes, float angle, const Point2& centre);
    ~UndoRotateShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    Point2 centre;
    float angle;
    QVector<Shape*> shapes;
    QVector<Shape*> changed;           // the shapes the last redo rotated
    QVector<Matrix2x3> savedTransforms;
};
