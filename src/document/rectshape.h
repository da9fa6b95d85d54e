#pragma once

#include "document/pathshape.h"

// A rectangle centred on its local origin, with optional rounded corners.
class RectShape : public Shape {
public:
    RectShape(float halfWidth = 0.0f, float halfHeight = 0.0f, float cornerRadius = 0.0f);

    int GetType() const override { return ShapeType::Rect; }
    // The outline, rebuilt first when the geometry changed.
    PathShape* GetPath() override;
    bool IsClosed() override { return true; }
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    bool IsFillable() override { return true; }
    void NotifyParents() override;
    void FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                          qint32 options) override;

    float halfWidth;
    float halfHeight;
    float cornerRadius;

    // Whether an outline has been built (it is built on first use).
    bool HasOutline() const { return outline != nullptr; }

protected:
    void UpdateBounds() override;

    std::unique_ptr<PathShape> outline; // cached outline in local coordinates
};
