#pragma once

#include <QVector>

#include "foundation/matrix2x3.h"
#include "foundation/point2.h"
#include "undo/undonode.h"

class Shape;

// Shears shapes about a centre ("Shear Selection"). Locked shapes and texts
// placed on a path are left alone. Each redo saves the transforms it
// replaces and the tab lists that result; the undo puts back the transforms
// and, where the user keeps manual tabs, the tabs recorded right after the
// shear.
class UndoShearShapes : public UndoNode
{
public:
    UndoShearShapes(const QVector<Shape*>& shapes, const Point2& shear, const Point2& centre);
    ~UndoShearShapes() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    Point2 shear;
    Point2 centre;
    QVector<Shape*> shapes;
    QVector<Shape*> changed;
    QVector<Matrix2x3> savedTransforms;
    QVector<QVector<Point2>> savedTabs;
};
