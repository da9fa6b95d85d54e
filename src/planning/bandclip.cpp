#include "planning/bandclip.h"

#include "document/pathshape.h"
#include "document/shape.h"
#include "planning/cutbuilder.h"

namespace {

float Along(const Point2& p, bool alongX) { return alongX ? p.x : p.y; }

// The point of segment from->to whose coordinate on the axis is `at`.
Point2 PointAt(const Point2& from, const Point2& to, float at, bool alongX)
{
    const float a = Along(from, alongX);
    const float b = Along(to, alongX);
    if (b == a)
        return from;
    const float t = (at - a) / (b - a);
    Point2 p = Point2::Lerp(from, to, t);
    // Land exactly on the band's edge, whatever the rounding of the blend.
    (alongX ? p.x : p.y) = at;
    return p;
}

// One end of a piece: the point itself when inside the band, else where the
// segment meets the band's edge on the point's side.
Point2 ClipEnd(const Point2& p, const Point2& other, float min, float max, bool alongX)
{
    const float c = Along(p, alongX);
    if (c >= min && c < max)
        return p;
    return PointAt(p, other, c < min ? min : max, alongX);
}

std::unique_ptr<PathShape> ClipCrossing(PathShape& source, float min, float max, bool alongX)
{
    auto clipped = std::make_unique<PathShape>();
    clipped->CopyBaseFrom(source);
    for (const PathPrim& prim : source.prims) {
        const Point2 s = source.verts[prim.p0].Pos();
        const Point2 e = source.verts[prim.p1].Pos();
        const float cs = Along(s, alongX);
        const float ce = Along(e, alongX);
        if ((cs < min && ce < min) || (cs >= max && ce >= max))
            continue;
        const Point2 a = ClipEnd(s, e, min, max, alongX);
        const Point2 b = ClipEnd(e, s, min, max, alongX);
        if (a.IsNear(b))
            continue;
        const int count = clipped->verts.Size();
        if (count == 0 || !clipped->verts[count - 1].Pos().IsNear(a))
            clipped->AddVertex(PathVertex::Line(a));
        const int from = clipped->verts.Size() - 1;
        const int to = clipped->AddVertex(PathVertex::Line(b));
        clipped->AddPrim(PathPrim::LineType, from, to);
    }
    if (clipped->prims.IsEmpty())
        return nullptr;
    clipped->MarkGeometryDirty();
    return clipped;
}

} // namespace

void ClipShapesToBand(QList<Shape*> shapes, float min, float max, bool alongX,
                      std::vector<std::unique_ptr<Shape>>& out)
{
    for (Shape* shape : shapes) {
        if (!shape || shape->GetType() != ShapeType::Path)
            continue;
        const Rect2 b = shape->GetBounds();
        const float lower = alongX ? b.x : b.y;
        const float upper = alongX ? b.Right() : b.Bottom();
        if (min > upper || max <= lower)
            continue;
        if (min <= lower && max > upper) {
            out.push_back(shape->Clone());
            continue;
        }
        // An empty band holds no piece.
        if (min >= max)
            continue;
        if (auto piece = ClipCrossing(*static_cast<PathShape*>(shape), min, max, alongX))
            out.push_back(std::move(piece));
    }
}

void CutBuilder::ClipPlanToBand(float min, float max, bool alongX,
                                std::vector<std::unique_ptr<Shape>>& out) const
{
    ClipShapesToBand(shapes, min, max, alongX, out);
}
