#pragma once

#include <QVector>

#include "foundation/matrix2x3.h"
#include "undo/undonode.h"

class Shape;

// Gives shapes new transforms under a name the caller gives ("Set shape
// positions" when it gives none): align, nesting results. Lists of unequal
// length are a caller's error: the shorter count is used, with a debug
// warning.
class UndoSetShapeTransforms : public UndoNode
{
public:
    UndoSetShapeTransforms(const QVector<Shape*>& shapes, const QVector<Matrix2x3>& transforms,
                           const QString& name);
    ~UndoSetShapeTransforms() override;

    QString GetName() const override { return name; }
    void Undo() override;
    void Redo() override;

private:
    void Apply(const QVector<Matrix2x3>& transforms);

    QVector<Shape*> shapes;
    QVector<Matrix2x3> newTransforms;
    QVector<Matrix2x3> oldTransforms;
    QString name;
};
