#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "document/gridarray.h"
#include "document/pathshape.h"

// A virtual array: shows a grid of copies of its source shapes without
// storing them. The sources stay ordinary shapes of the document and are
// not owned; the grid settings and the cell transforms live in `grid`.
class ArrayShape : public Shape {
public:
    ArrayShape();

    int GetType() const override { return ShapeType::Array; }
    PathShape* GetPath() override { return nullptr; }
    bool IsClosed() override;
    // A second array over the same source shapes.
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    bool IsLayerHidden() const override { return true; }
    bool IsLayerOutput() const override;
    void MarkChanged() override {}
    void ClearChanged() override {}
    void NotifyParents() override;

    void AddSource(Shape* shape, bool notify, bool auxiliary);
    void AddSources(const QVector<Shape*>& shapes);
    void BindSources();
    void ReleaseSources();
    bool ReplaceSource(Shape* oldShape, Shape* newShape, bool notify);
    // Whether sources remain afterwards.
    bool RemoveSource(Shape* shape, bool notify);
    void Refresh(bool force);
    QVector<QVector<Matrix2x3>> GetCellTransforms();
    // Real copies for every cell but the first; the caller owns them.
    std::vector<std::unique_ptr<Shape>> TakeGeneratedShapes();
    std::unique_ptr<ArrayShape> CloneWithoutSources() const;

    QVector<Shape*> sources;  // not owned
    GridArray grid;
    bool refreshNeeded = true;
    bool selectedSourcesOnly = false;
    bool mirrorX = false;     // the device mirror flags the layout was made for
    bool mirrorY = false;

protected:
    void UpdateBounds() override;

private:
    void MarkArrayDirty();
    void AddUsedShape(Shape* shape);
};
