/*
 * Repeats a set of source shapes over a grid of cells. The sources are held as plain pointers, and
 * the grid works out one transform per cell from them. Changes only set refreshNeeded; Refresh
 * then rebuilds the cells when bounds, transforms or copies are next asked for. Shapes that a
 * source depends on are kept in the same list but marked auxiliary, and the grid does not get
 * those.
 */
#include "document/arrayshape.h"

#include "document/bitmapshape.h"
#include "document/textshape.h"

namespace {

// Gives the upright box around the mapped corners. All four are needed, because under a rotation
// any of them can become an extreme: a 10 by 2 box turned by 90 degrees becomes 2 by 10.
Rect2 SpanCorners(const Rect2& r, const Matrix2x3& m)
{
    const auto corners = r.GetCorners();
    Rect2 out = Rect2::FromPoint(m.Map(corners[0]));
    for (const Point2& c : corners)
        out.IncludePoint(m.Map(c));
    return out;
}

// Unites `target` with `box` moved by every cell transform but the first.
void IncludeCells(Rect2& target, const Rect2& box, const QVector<QVector<Matrix2x3>>& cells)
{
    for (int j = 0; j < cells.size(); ++j)
        for (int k = 0; k < cells[j].size(); ++k)
            if (j != 0 || k != 0)
                target.IncludeRect(SpanCorners(box, cells[j][k]));
}

} // namespace

ArrayShape::ArrayShape() = default;

void ArrayShape::MarkArrayDirty()
{
    MarkGeometryDirty();
    refreshNeeded = true;
}

// Closed means that every source is closed, so an array without sources counts as closed. The
// answer is kept in two cache bits, one for the value and one that says it must be worked out
// again.
bool ArrayShape::IsClosed()
{
    if (!HasCacheBits(ClosedStale))
        return HasCacheBits(ClosedValue);
    bool closed = true;
    for (Shape* s : qAsConst(sources)) {
        if (!s->IsClosed()) {
            closed = false;
            break;
        }
    }
    // Both bits are cleared first, so that an earlier "closed" does not survive when the answer is
    // now no.
    ClearCacheBits(ClosedStale | ClosedValue);
    if (closed)
        SetCacheBits(ClosedValue);
    return closed;
}

// The copy lists the same source shapes, not clones of them, and their arrayOwner is not changed.
// Its cells are computed at once.
std::unique_ptr<Shape> ArrayShape::Clone() const
{
    std::unique_ptr<ArrayShape> copy = CloneWithoutSources();
    copy->sources = sources;
    copy->Refresh(true);
    return copy;
}

// Copies the settings only. The cells are not computed here, as there is nothing yet to lay out.
std::unique_ptr<ArrayShape> ArrayShape::CloneWithoutSources() const
{
    auto copy = std::make_unique<ArrayShape>();
    copy->CopyBaseFrom(*this);
    copy->mirrorX = mirrorX;
    copy->mirrorY = mirrorY;
    copy->grid = grid.CopySettings();
    return copy;
}

bool ArrayShape::IsLayerOutput() const
{
    for (Shape* s : sources)
        if (s->IsLayerOutput())
            return true;
    return false;
}

void ArrayShape::NotifyParents()
{
    // A change inside a source can alter the cell layout, so the grid is marked before the news
    // goes further up.
    refreshNeeded = true;
    Shape::NotifyParents();
}

void ArrayShape::AddUsedShape(Shape* shape)
{
    // The shape a source depends on comes along as an auxiliary source: a
    // text's path, an image's crop shape.
    if (!shape->usesOther)
        return;
    if (shape->GetType() == ShapeType::Text) {
        if (Shape* path = static_cast<TextShape*>(shape)->followPath)
            AddSource(path, false, true);
    } else if (shape->GetType() == ShapeType::Bitmap) {
        if (Shape* crop = static_cast<BitmapShape*>(shape)->cropShape)
            AddSource(crop, false, true);
    }
}

void ArrayShape::AddSource(Shape* shape, bool notify, bool auxiliary)
{
    if (!shape)
        return;
    // A shape is listed once. Adding it in its own right turns an auxiliary entry into a full
    // source, while an auxiliary request leaves a full source as it is.
    if (sources.contains(shape)) {
        if (!auxiliary)
            shape->auxiliarySource = 0;
        return;
    }
    shape->auxiliarySource = auxiliary ? 1 : 0;
    // Appended before its dependencies are looked up, so shapes that refer to each other are found
    // in the list and the recursion ends.
    sources.append(shape);
    AddUsedShape(shape);
    if (notify)
        MarkArrayDirty();
}

void ArrayShape::AddSources(const QVector<Shape*>& shapes)
{
    for (Shape* shape : shapes) {
        if (!shape)
            continue;
        // Done before the check for duplicates: if a text has already brought in its path as
        // auxiliary and the path is also in `shapes`, the path becomes a full source.
        shape->auxiliarySource = 0;
        if (sources.contains(shape))
            continue;
        sources.append(shape);
        AddUsedShape(shape);
    }
    MarkArrayDirty();
    BindSources();
}

// Points every source, auxiliary ones included, back at this array. ReleaseSources undoes it.
void ArrayShape::BindSources()
{
    for (Shape* s : qAsConst(sources)) {
        s->arrayOwner = this;
        s->MarkGeometryDirty();
    }
}

void ArrayShape::ReleaseSources()
{
    for (Shape* s : qAsConst(sources)) {
        s->arrayOwner = nullptr;
        s->MarkGeometryDirty();
    }
}

bool ArrayShape::ReplaceSource(Shape* oldShape, Shape* newShape, bool notify)
{
    const int at = sources.indexOf(oldShape);
    if (at < 0 || !newShape)
        return false;
    // The new shape takes the old one's place in the list, so the order of the sources is kept.
    sources[at] = newShape;
    oldShape->arrayOwner = nullptr;
    newShape->arrayOwner = this;
    newShape->MarkGeometryDirty();
    if (notify)
        MarkArrayDirty();
    return true;
}

// Returns whether the array still has sources, not whether the shape was found.
bool ArrayShape::RemoveSource(Shape* shape, bool notify)
{
    const int at = sources.indexOf(shape);
    if (at >= 0) {
        sources.remove(at);
        shape->MarkGeometryDirty();
        if (notify)
            MarkArrayDirty();
    }
    return !sources.isEmpty();
}

// Rebuilds the grid from the current sources and settings. Without force it does nothing while the
// grid is up to date, so callers can ask for it freely before they read the cells.
void ArrayShape::Refresh(bool force)
{
    if (!force && !refreshNeeded)
        return;
    grid.ClearCopies();
    grid.sources.clear();
    for (Shape* s : qAsConst(sources))
        if (!s->auxiliarySource)
            grid.sources.append(s);
    grid.mirrorXState = mirrorX;
    grid.mirrorYState = mirrorY;
    grid.ComputeCells();
    // ComputeCells works on the grid's own mirror states, so they are read back to keep both sides
    // the same.
    mirrorX = grid.mirrorXState;
    mirrorY = grid.mirrorYState;
    refreshNeeded = false;
}

QVector<QVector<Matrix2x3>> ArrayShape::GetCellTransforms()
{
    Refresh(false);
    return grid.cells;
}

// Forces a rebuild, so the copies start from current cells, and passes ownership of them to the
// caller. With selectedSourcesOnly set, the grid is told to limit itself to selected sources.
std::vector<std::unique_ptr<Shape>> ArrayShape::TakeGeneratedShapes()
{
    Refresh(true);
    grid.GenerateCopies(selectedSourcesOnly);
    return grid.TakeCopies();
}

void ArrayShape::UpdateBounds()
{
    Refresh(false);
    bounds = Rect2();
    if (sources.isEmpty())
        return;
    // Starts from the first source and not from the empty rectangle, so the result covers only
    // real shapes.
    bounds = sources.first()->GetBounds();
    pathBounds = sources.first()->GetPathBounds();
    for (Shape* s : qAsConst(sources)) {
        bounds.IncludeRect(s->GetBounds());
        pathBounds.IncludeRect(s->GetPathBounds());
    }
    // A copy is needed because IncludeCells enlarges its target while it reads the box. Without
    // it, each cell would move a box already grown by the cells before it.
    const Rect2 box = bounds;
    const Rect2 pathBox = pathBounds;
    IncludeCells(bounds, box, grid.cells);
    IncludeCells(pathBounds, pathBox, grid.cells);
}

void ArrayShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                  bool includeNonOutput, bool includeUnframed)
{
    if (sources.isEmpty())
        return;
    Rect2 r;
    bool valid = false;
    // With selectedSourcesOnly set, only the selected sources count. If none of them gives a box,
    // the caller's rectangle and flag stay untouched.
    for (Shape* s : qAsConst(sources))
        if (!selectedSourcesOnly || s->selected)
            s->AccumulateBounds(extra, r, valid, includeNonOutput, includeUnframed);
    if (!valid)
        return;
    Refresh(false);
    const Rect2 box = r;
    IncludeCells(r, box, grid.cells);
    // A caller's rectangle that is not yet valid is replaced, not united, so its starting value
    // cannot widen the result.
    if (outputValid) {
        out.IncludeRect(r);
    } else {
        out = r;
        outputValid = true;
    }
}
