#pragma once

#include <QVector>

#include "document/pathshape.h"

// A virtual array: repeats its source shapes without owning them. The grid
// settings and the layout of the copies are not held here yet.
class ArrayShape : public Shape {
public:
    ArrayShape();

    int GetType() const override { return ShapeType::Array; }
    PathShape* GetPath() override { return nullptr; }
    bool IsClosed() override;
    // A second array over the same source shapes.
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3&, Rect2&, bool&, bool, bool) override {}
    bool IsLayerHidden() const override { return true; }
    bool IsLayerOutput() const override;
    void MarkChanged() override {}
    void ClearChanged() override {}
    void NotifyParents() override;

    QVector<Shape*> sources;  // not owned
    bool mirrorX = false;     // the device mirror flags the layout was made for
    bool mirrorY = false;
    bool refreshNeeded = true;

protected:
    void UpdateBounds() override;
};
