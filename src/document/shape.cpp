/*
 * Keeps the state common to all canvas objects and computes derived data lazily. An edit sets
 * stale bits, marks the shape and its layer changed, and is passed on to the array and the user
 * shape; a bounds getter that finds a stale bit then calls the class's UpdateBounds. World
 * matrices are worked out on request by walking up the parents. Other helpers copy the common
 * state for clones and gather points into boxes.
 */
#include "document/shape.h"

#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "foundation/appstate.h"

Shape::Shape()
    : selected(0)
    , locked(0)
    , usedByOther(0)
    , usesOther(0)
    , manualTabs(1)
    , changed(1)
    , tabPreview(0)
    , previewManualTabs(1)
    , auxiliarySource(0)
    , identity(++AppState::ShapesMade)
{
    ++AppState::LiveShapeCount;
}

Shape::~Shape()
{
    --AppState::LiveShapeCount;
}

int Shape::LiveCount()
{
    return AppState::LiveShapeCount;
}

quint8 Shape::StateBits() const
{
    // A new shape gives 16 + 32 + 128 = 176, from `manualTabs`, `changed` and `previewManualTabs`;
    // `auxiliarySource` has no place in the byte.
    return quint8(selected | locked << 1 | usedByOther << 2 | usesOther << 3 | manualTabs << 4
                  | changed << 5 | tabPreview << 6 | previewManualTabs << 7);
}

bool Shape::IsLayerHidden() const
{
    return layer && layer->hide;
}

bool Shape::IsLayerOutput() const
{
    return layer && layer->doOutput;
}

void Shape::Invalidate()
{
}

void Shape::SetTransform(const Matrix2x3& m)
{
    // The matrix must be stored first: MarkGeometryDirty reaches NotifyParents, where a rectangle
    // copies it into its cached outline.
    transform = m;
    MarkGeometryDirty();
}

void Shape::Translate(const Point2& v)
{
    transform.dx += v.x;
    transform.dy += v.y;
    bounds.x += v.x;
    bounds.y += v.y;
    MarkGeometryDirty();
}

void Shape::MarkChanged()
{
    changed = 1;
    if (layer)
        layer->changed = true;
}

void Shape::ClearChanged()
{
    changed = 0;
    if (layer)
        layer->changed = false;
}

bool Shape::SupportsTabs() const
{
    return true;
}

bool Shape::IsFillable()
{
    return false;
}

// Tells `arrayOwner` and `usedBy`; the enclosing group in `parent` is not marked here.
void Shape::NotifyParents()
{
    if (arrayOwner) {
        Shape* array = arrayOwner;
        array->SetCacheBits(GeometryChangeBits);
        array->MarkChanged();
        array->Invalidate();
        array->NotifyParents();
    }
    // A user whose outline is already stale has been told; stopping there
    // also ends cycles of shapes that use each other.
    if (usedByOther && usedBy && !usedBy->HasCacheBits(OutlineStale)) {
        Shape* user = usedBy;
        // These bits make the outline stale but not the bounds, so GeometryChangeBits follow
        // below. They must be set before the recursive call: when A and B use each other, A marks
        // B, B marks A, and A then finds B stale and stops.
        user->SetCacheBits(ContentChangeBits);
        user->MarkChanged();
        user->NotifyParents();
        user->SetCacheBits(GeometryChangeBits);
        user->MarkChanged();
        user->Invalidate();
        user->NotifyParents();
    }
}

Rect2 Shape::GetBounds()
{
    // UpdateBounds fills both boxes, so either bit triggers it and both are cleared together.
    if (HasCacheBits(BoundsStale | PathBoundsStale)) {
        UpdateBounds();
        ClearCacheBits(BoundsStale | PathBoundsStale);
    }
    return bounds;
}

Rect2 Shape::GetPathBounds()
{
    if (HasCacheBits(BoundsStale | PathBoundsStale)) {
        UpdateBounds();
        ClearCacheBits(BoundsStale | PathBoundsStale);
    }
    return pathBounds;
}

void Shape::GetWorldMatrix(Matrix2x3& out) const
{
    if (!parent) {
        out = transform;
        return;
    }
    Matrix2x3 parentWorld;
    static_cast<const Shape*>(parent)->GetWorldMatrix(parentWorld);
    // The local matrix applies first: a child moved by (1, 0) inside a group scaled by 2 has its
    // origin at (2, 0).
    out = transform.Multiply(parentWorld);
}

Matrix2x3 Shape::GetWorldMatrix() const
{
    Matrix2x3 m;
    GetWorldMatrix(m);
    return m;
}

void Shape::UpdateInverseTransform()
{
    inverse = transform.Inverted();
    ClearCacheBits(InverseStale);
}

void Shape::MarkGeometryDirty()
{
    SetCacheBits(GeometryChangeBits);
    MarkChanged();
    Invalidate();
    NotifyParents();
}

void Shape::CopyBaseFrom(const Shape& source)
{
    transform = source.transform;
    inverse = source.inverse;

    bounds = source.bounds;
    pathBounds = source.pathBounds;
    constexpr quint8 copied = BoundsStale | PathBoundsStale | InverseStale;
    // The stale bits must travel with the cached values they describe. A fresh copy at 0xFA and a
    // source at 0 give 0x1A: boxes and inverse count as current, while outline and closedness are
    // still to be found.
    cacheBits = quint8((cacheBits & ~copied) | (source.cacheBits & copied));

    layer = source.layer;
    sourceGroup = source.sourceGroup;
    sourceIndex = source.sourceIndex;
    spareIndex = source.spareIndex;
    colorGroupTag = source.colorGroupTag;
    cutOrder = source.cutOrder;
    powerScale = source.powerScale;

    // Selection, `changed`, `tabPreview` and the relation flags are left out, so a fresh clone
    // keeps its constructor values for them.
    locked = source.locked;
    manualTabs = source.manualTabs;
    previewManualTabs = source.manualTabs;

    tabs = source.tabs;
    tabOutlineKey = source.tabOutlineKey;
    tabOutlineKnown = source.tabOutlineKnown;
    previewTabs = source.previewTabs;
}

bool Shape::IsPlainVectorShape() const
{
    const int type = GetType();
    return type == ShapeType::Path || type == ShapeType::Ellipse || type == ShapeType::Rect
        || type == ShapeType::Polygon;
}

LayerEntry* Shape::GetLayerEntry() const
{
    return layer ? layer->GetLayerEntry() : nullptr;
}

bool Shape::PassesBoundsFilters(bool includeNonOutput, bool includeUnframed) const
{
    if (!layer)
        return false;
    if (!layer->frame && !includeUnframed)
        return false;
    if (!layer->doOutput && !includeNonOutput)
        return false;
    return true;
}

void Shape::IncludeOutputPoint(Rect2& out, bool& outputValid, const Point2& p)
{
    if (!outputValid) {
        out = Rect2::FromPoint(p);
        outputValid = true;
    } else {
        out.IncludePoint(p);
    }
}

void Shape::UpdateCornerBounds(float hx, float hy)
{
    const Matrix2x3 w = GetWorldMatrix();
    const Point2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    bounds = Rect2::FromPoint(w.Map(corners[0]));
    for (const Point2& c : corners)
        bounds.IncludePoint(w.Map(c));
    pathBounds = bounds;
}

void Shape::AccumulateCornerBounds(float hx, float hy, const Matrix2x3& extra, Rect2& out,
                                   bool& outputValid, bool includeNonOutput, bool includeUnframed)
{
    if (!PassesBoundsFilters(includeNonOutput, includeUnframed))
        return;
    // Corners go through the combined matrix in one step, because boxing twice would inflate the
    // result. A square of half-width 1 turned 45 degrees here and 45 more by `extra` spans 1 each
    // way; boxing in between would give 2.
    const Matrix2x3 m = GetWorldMatrix().Multiply(extra);
    const Point2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    for (const Point2& c : corners)
        IncludeOutputPoint(out, outputValid, m.Map(c));
}
