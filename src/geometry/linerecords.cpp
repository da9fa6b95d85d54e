/*
 * Offers each stored line in the forms a join needs: a token for its shape lists, a real path
 * built on demand, and the bounds and layer entry that path would report. Indexes are not checked,
 * so i must lie between 0 and Size() - 1.
 */
#include "geometry/linerecords.h"

#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "foundation/matrix2x3.h"

LineRecords::LineRecords() = default;
LineRecords::~LineRecords() = default;

void LineRecords::Clear()
{
    lines = {};
}

Shape* LineRecords::Token(int i) const
{
    return reinterpret_cast<Shape*>(reinterpret_cast<std::uintptr_t>(lines.data()) + std::uintptr_t(i));
}

std::unique_ptr<PathShape> LineRecords::Make(int i) const
{
    const Line& line = lines[size_t(i)];
    auto path = std::make_unique<PathShape>();
    path->verts.Edit().reserve(2);
    path->AddVertex(PathVertex::Line(line.from));
    path->AddVertex(PathVertex::Line(line.to));
    path->prims = prims;
    path->layer = line.layer;
    path->sourceIndex = line.sourceIndex;
    return path;
}

Rect2 LineRecords::Bounds(int i) const
{
    // The steps of a path's own bounds, by the matrix of a path that no
    // group holds.
    const Line& line = lines[size_t(i)];
    const Matrix2x3 w;
    const Point2 a = w.Map(line.from);
    const Point2 b = w.Map(line.to);
    Rect2 bounds = Rect2::FromPoint(a);
    bounds.IncludePoint(a);
    bounds.IncludePoint(b);
    return bounds;
}

LayerEntry* LineRecords::LayerEntryOf(int i) const
{
    const CutSetting* layer = lines[size_t(i)].layer;
    return layer ? layer->GetLayerEntry() : nullptr;
}
