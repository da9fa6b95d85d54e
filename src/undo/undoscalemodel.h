#pragma once

#include "foundation/matrix3x4.h"
#include "foundation/vec3.h"
#include "undo/undonode.h"

class ModelShape;

// Scales a model's 3-D matrix by three factors, x, y and z ("Scale Model").
// Each redo saves the matrix it replaces; undo sets it again.
class UndoScaleModel : public UndoNode
{
public:
    UndoScaleModel(ModelShape* model, float x, float y, float z);
    ~UndoScaleModel() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    Vec3 values;  // the factors
    ModelShape* model;
    Matrix3x4 saved;
};
