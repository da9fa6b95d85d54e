#pragma once

#include "foundation/matrix2x3.h"
#include "undo/undonode.h"

class BitmapShape;
class Shape;

// Takes the crop shape off a bitmap; undo crops it again.
class UndoRemoveCropFromImage : public UndoNode
{
public:
    UndoRemoveCropFromImage(BitmapShape* bitmap, Shape* crop);
    ~UndoRemoveCropFromImage() override;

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
