#pragma once

#include "foundation/matrix3x4.h"
#include "foundation/vec3.h"
#include "undo/undonode.h"

class ModelShape;

// Rotates a model's 3-D matrix by three angles in degrees, about x, then y, then z ("Rotate Model").
// Each redo saves the matrix it replaces; undo sets it again.
class UndoRotateModel : public UndoNode
{
public:
    UndoRotateModel(ModelShape* model, float x, float y, float z);
    ~UndoRotateModel() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    Vec3 values;  // the angles
    ModelShape* model;
    Matrix3x4 saved;
};
