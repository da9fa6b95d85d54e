#pragma once

#include "document/pathshape.h"

// An ellipse centred on its local origin with radii rx, ry.
class EllipseShape : public Shape {
public:
    EllipseShape(float radiusX = 0.0f, float radiusY = 0.0f);

    int GetType() const override { return ShapeType::Ellipse; }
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

    // Number of steps per quarter turn of the sampled extent.
    static constexpr int QuarterSteps = 128;

    float rx;
    float ry;

    // Whether an outline has been built (it is built on first use).
    bool HasOutline() const { return outline != nullptr; }

protected:
    void UpdateBounds() override;

    std::unique_ptr<PathShape> outline; // cached outline in local coordinates
};
