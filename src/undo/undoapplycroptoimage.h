#pragma once

#include "foundation/matrix2x3.h"
#include "undo/undonode.h"

class BitmapShape;
class Shape;

// Crops a bitmap by a shape; undo gives the bitmap the transform it had before.
class UndoApplyCropToImage : public UndoNode
{
public:
    UndoApplyCropToImage(BitmapShape* bitmap, Shape* crop);
    ~UndoApplyCropToImage() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Attach();
    void Detach();

    BitmapShape* bitmap;
    Matrix2x3 savedTransform;
    Shape* crop;
};
