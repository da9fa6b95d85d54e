#pragma once

#include "document/pathshape.h"

// A regular polygon centred on its local origin: `sides` corners on the
// ellipse with radii rx, ry.
class PolygonShape : public Shape {
public:
    PolygonShape(float radiusX = 0.0f, float radiusY = 0.0f, int sideCount = 6);

    int GetType() const override { return ShapeType::Polygon; }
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

    // Corner i in local coordinates.
    Point2 Corner(int i) const;
    // The number of corners the outline and the bounds use: `sides`, at most
    // MaxSides (a file may name any count; the editor offers 3 to 40).
    int EffectiveSides() const;
    static constexpr int MaxSides = 1000;
    // The fewest corners a polygon read from a file keeps.
    static constexpr int MinSides = 3;

    float rx;
    float ry;
    int sides;

    // Whether an outline has been built (it is built on first use).
    bool HasOutline() const { return outline != nullptr; }

protected:
    void UpdateBounds() override;

    std::unique_ptr<PathShape> outline; // cached outline in local coordinates
};
