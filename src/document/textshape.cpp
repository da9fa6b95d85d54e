#include "document/textshape.h"

TextShape::TextShape() = default;

std::unique_ptr<Shape> TextShape::Clone() const
{
    auto copy = std::make_unique<TextShape>();
    copy->CopyBaseFrom(*this);
    if (backupPath)
        copy->backupPath.reset(static_cast<PathShape*>(backupPath->Clone().release()));
    return copy;
}

void TextShape::UpdateBounds()
{
    const Matrix2x3 w = GetWorldMatrix();
    if (outline) {
        outline->transform = w;
        outline->SetCacheBits(GeometryChangeBits);
        bounds = outline->GetBounds();
        pathBounds = outline->GetPathBounds();
        return;
    }
    bounds = Rect2::FromPoint(Point2(w.dx, w.dy));
    pathBounds = bounds;
}

void TextShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                 bool includeNonOutput, bool includeUnframed)
{
    if (!outline || !PassesBoundsFilters(includeNonOutput, includeUnframed))
        return;
    outline->transform = GetWorldMatrix();
    outline->layer = layer;
    outline->AccumulateBounds(extra, out, outputValid, includeNonOutput, includeUnframed);
}

void TextShape::SetTransform(const Matrix2x3& m)
{
    transform = m;
    if (FollowsPath()) {
        // The path places the text; only the linear part is the text's own.
        transform.dx = 0.0f;
        transform.dy = 0.0f;
    }
    if (backupPath)
        backupPath->SetTransform(transform);
    MarkGeometryDirty();
}

void TextShape::Translate(const Point2& v)
{
    if (FollowsPath())
        return;
    if (backupPath)
        backupPath->Translate(v);
    Shape::Translate(v);
}

void TextShape::NotifyParents()
{
    if (outline)
        outline->transform = GetWorldMatrix();
    layoutStale = true;
    Shape::NotifyParents();
}
