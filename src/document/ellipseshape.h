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
    // Editable properties (see Shape); this class adds its own from index 3.
    int GetPropertyCount() const override;
    bool GetPropertyInfo(int index, ShapePropertyInfo& info) const override;
    bool GetFloatProperty(int index, float& value) const override;
    bool GetIntProperty(int index, qint32& value) const override;
    bool SetFloatProperty(int index, float value) override;
    bool SetIntProperty(int index, qint32 value) override;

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
