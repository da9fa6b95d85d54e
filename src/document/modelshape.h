#pragma once

#include <QVector>

#include "document/pathshape.h"
#include "foundation/vec3.h"

// A 3-D model shown by its projection. The 3-D transform, the projection and
// its cached outlines are not held here yet; until they are, the projected
// extent is the centred box (halfWidth, halfHeight).
class ModelShape : public Shape {
public:
    ModelShape();

    int GetType() const override { return ShapeType::Model; }
    PathShape* GetPath() override { return nullptr; }
    bool IsClosed() override { return true; }
    // Copies the vertices, the tabs and the common data: a duplicated, pasted
    // or undo-kept model stays on its layer and where it was.
    std::unique_ptr<Shape> Clone() const override;
    // A model adds nothing to job bounds.
    void AccumulateBounds(const Matrix2x3&, Rect2&, bool&, bool, bool) override {}
    bool IsLayerHidden() const override { return false; }
    void MarkChanged() override {}
    void ClearChanged() override {}
    bool SupportsTabs() const override { return false; }
    void NotifyParents() override;

    QVector<Vec3> vertices;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    bool projectionsStale = true;

protected:
    void UpdateBounds() override;
};
