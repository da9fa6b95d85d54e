#pragma once

#include "document/pathshape.h"

// An image placed as a centred rectangle with half extents (halfWidth,
// halfHeight). The image itself and its processing are not held here yet.
class BitmapShape : public Shape {
public:
    BitmapShape(float halfWidth = 0.0f, float halfHeight = 0.0f);

    int GetType() const override { return ShapeType::Bitmap; }
    PathShape* GetPath() override { return outline.get(); }
    bool IsClosed() override { return true; }
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    bool SupportsTabs() const override { return false; }
    void NotifyParents() override;

    // Drops the link to the crop shape.
    void ClearCropShape();

    float halfWidth;
    float halfHeight;
    Shape* cropShape = nullptr;  // the shape that crops the image; not owned

protected:
    void UpdateBounds() override;

    std::unique_ptr<PathShape> outline; // cached outline in local coordinates
};
