#pragma once

#include <QPixmap>
#include <QVector>

#include "document/pathshape.h"
#include "foundation/box3.h"
#include "foundation/matrix3x4.h"
#include "foundation/vec3.h"

// A 3-D mesh shown from above: centred on its own bounding box, turned and
// scaled by transform3D, projected by dropping z and placed by the shape's
// 2-D transform. Its outline is the projected wireframe or a rectangle of
// its extent. Models take part in neither selection nor snapping.
class ModelShape : public Shape {
public:
    struct Face {
        QVector<qint32> indices;
        float nx = 0.0f;
        float ny = 0.0f;
        float nz = 0.0f;
    };

    ModelShape();

    int GetType() const override { return ShapeType::Model; }
    PathShape* GetPath() override;
    bool IsClosed() override { return true; }
    // Copies the mesh, the 3-D transform, the tabs and the common data: a
    // duplicated, pasted or undo-kept model stays on its layer and where it was.
    std::unique_ptr<Shape> Clone() const override;
    // A model adds nothing to job bounds.
    void AccumulateBounds(const Matrix2x3&, Rect2&, bool&, bool, bool) override {}
    bool IsLayerHidden() const override { return false; }
    void Invalidate() override {}
    void MarkChanged() override {}
    void ClearChanged() override {}
    bool SupportsTabs() const override { return false; }
    bool IsFillable() override { return false; }
    void NotifyParents() override;
    bool HitTestRect(const Rect2&, bool) override { return false; }
    bool HitTest(const Point2&, float, Shape**, bool) override { return false; }

    Matrix3x4 GetTransform3D() const { return transform3D; }
    void SetTransform3D(const Matrix3x4& m);
    // Centring followed by transform3D, recomputed when stale.
    const Matrix3x4& GetCombinedMatrix();
    // A model offers no editable properties, not even the common ones.
    bool GetPropertyInfo(int, ShapePropertyInfo&) const override { return false; }
    bool GetFloatProperty(int, float&) const override { return false; }
    bool GetIntProperty(int, qint32&) const override { return false; }
    bool SetFloatProperty(int, float) override { return false; }
    bool SetIntProperty(int, qint32) override { return false; }

    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    QPixmap preview;
    bool previewStale = true;
    Box3 localBox;
    bool localBoxStale = true;
    Vec3 centre;
    bool centringStale = true;
    bool wireframe = true;
    float pixelsPerMM = 4.0f;
    QVector<Vec3> vertices;
    QVector<Face> faces;
    Matrix3x4 centring;
    Matrix3x4 transform3D;
    Matrix3x4 combined;
    bool combinedStale = true;
    Box3 worldBox;
    bool worldBoxStale = true;

protected:
    void UpdateBounds() override;

private:
    std::unique_ptr<PathShape> outline; // model coordinates after the combined matrix
};
