#pragma once

#include "document/pathshape.h"

// A regular polygon centred on its local origin: `sides` corners on the
// ellipse with radii rx, ry.
class PolygonShape : public Shape {
public:
    PolygonShape(float radiusX = 0.0f, float radiusY = 0.0f, int sideCount = 3);

    int GetType() const override { return ShapeType::Polygon; }
    PathShape* GetPath() override { return outline.get(); }
    bool IsClosed() override { return true; }
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    bool IsFillable() override { return true; }
    void NotifyParents() override;

    // Corner i in local coordinates.
    Point2 Corner(int i) const;

    float rx;
    float ry;
    int sides;

protected:
    void UpdateBounds() override;

    std::unique_ptr<PathShape> outline; // cached outline in local coordinates
};
