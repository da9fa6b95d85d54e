#pragma once

#include <QImage>
#include <memory>

#include "foundation/matrix2x3.h"
#include "undo/undonode.h"

class BitmapShape;
class Shape;
class UndoDeleteShapes;

// Bakes a bitmap's crop into its picture: the picture becomes the part seen
// through the crop shape, the bitmap moves to where the crop shape stood and
// the crop shape leaves the document. Undo gives back the picture, the
// bitmap's size and place, the crop shape and the link.
class UndoFlattenImageCrop : public UndoNode
{
public:
    explicit UndoFlattenImageCrop(BitmapShape* bitmap);
    ~UndoFlattenImageCrop() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    // False when there was nothing to flatten (no crop, no picture, or a
    // crop that covers nothing); the record then changes nothing.
    bool IsApplied() const { return applied; }

private:
    BitmapShape* bitmap;
    Shape* crop;
    std::unique_ptr<UndoDeleteShapes> deleteCrop;
    Matrix2x3 savedTransform;
    QImage savedImage;
    float savedSize[4] = {0, 0, 0, 0};
    bool applied = false;
};
