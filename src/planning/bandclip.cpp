#include "planning/bandclip.h"

#include "document/pathshape.h"
#include "document/shape.h"
#include "planning/cutbuilder.h"

namespace {

float Along(const Point2& p, bool alongX) { return alongX ? p.x : p.y; }

// Where a piece of a prim ends: the point, and how far along the prim from
// its start to its end it lies (0 at the start, 1 at the end).
struct BandPoint {
    Point2 at;
    float t = 0.0f;
};

// One end of a piece: the point itself when inside the band, else where the
// segment meets the band's edge on the point's side. `t` is measured from
// `p` towards `other`.
BandPoint ClipEnd(const Point2& p, const Point2& other, float min, float max, bool alongX)
{
    const float c = Along(p, alongX);
    if (c >= min && c < max)
        return {p, 0.0f};
    const float edge = c < min ? min : max;
    const float o = Along(other, alongX);
    if (o == c)
        return {p, 0.0f};
    const float t = (edge - c) / (o - c);
    Point2 q = Point2::Lerp(p, other, t);
    // Land exactly on the band's edge, whatever the rounding of the blend.
    (alongX ? q.x : q.y) = edge;
    return {q, t};
}

// A plan vertex carries its power factor in both control points' x; a
// point cut out of a prim burns at the factor the prim has there.
PathVertex PoweredVertex(const Point2& p, float factor)
{
    return PathVertex{p.x, p.y, factor, 0.0f, factor, 0.0f, 0};
}

std::unique_ptr<PathShape> ClipCrossing(PathShape& source, float min, float max, bool alongX)
{
    auto clipped = std::make_unique<PathShape>();
    clipped->CopyBaseFrom(source);
    for (const PathPrim& prim : source.prims) {
        const PathVertex& sv = source.verts[prim.p0];
        const PathVertex& ev = source.verts[prim.p1];
        const Point2 s = sv.Pos();
        const Point2 e = ev.Pos();
        const float cs = Along(s, alongX);
        const float ce = Along(e, alongX);
        if ((cs < min && ce < min) || (cs >= max && ce >= max))
            continue;
        const BandPoint a = ClipEnd(s, e, min, max, alongX);
        const BandPoint b = ClipEnd(e, s, min, max, alongX);
        if (a.at.IsNear(b.at))
            continue;
        const float fa = sv.c0x + (ev.c0x - sv.c0x) * a.t;
        const float fb = ev.c0x + (sv.c0x - ev.c0x) * b.t;
        const int count = clipped->verts.Size();
        // A run goes on through a shared vertex only where the power does
        // too: separate runs that meet (grey levels side by side) keep a
        // vertex each, or a run would burn at its neighbour's level.
        if (count == 0 || !clipped->verts[count - 1].Pos().IsNear(a.at) || clipped->verts[count - 1].c0x != fa)
            clipped->AddVertex(PoweredVertex(a.at, fa));
        const int from = clipped->verts.Size() - 1;
        const int to = clipped->AddVertex(PoweredVertex(b.at, fb));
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
