#pragma once

#include "document/shape.h"

// A path: its own outline. The vertex and prim lists and the geometry they
// carry are not here yet; until they are, a path is empty: open, with
// zero-size bounds at the untransformed origin, and no extent to add.
class PathShape : public Shape {
public:
    PathShape();

    int GetType() const override { return ShapeType::Path; }
    PathShape* GetPath() override { return this; }
    bool IsClosed() override;
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    bool IsFillable() override { return IsClosed(); }

protected:
    void UpdateBounds() override;
};
