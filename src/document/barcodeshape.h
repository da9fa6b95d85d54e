#pragma once

#include "document/pathshape.h"

// A barcode placed as a centred rectangle with half extents (halfWidth,
// halfHeight). Symbology, data and options are not held here yet.
class BarCodeShape : public Shape {
public:
    BarCodeShape(float halfWidth = 0.0f, float halfHeight = 0.0f);

    int GetType() const override { return ShapeType::BarCode; }
    PathShape* GetPath() override { return outline.get(); }
    bool IsClosed() override { return true; }
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    bool SupportsTabs() const override { return false; }
    bool IsFillable() override { return true; }
    void NotifyParents() override;

    float halfWidth;
    float halfHeight;

protected:
    void UpdateBounds() override;

    std::unique_ptr<PathShape> outline; // cached outline in local coordinates
};
