#include "document/barcodeshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "document/simplifypath.h"
#include "foundation/curvemath.h"

#include <cstring>

namespace {

// Prims no longer than this (mm) leave a flat copy.
constexpr float kFlatMinimumLength = 0.0025f;

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The flat copy of a line-only outline equals the outline node for node
// when every node is used, first met in its own order, lands exactly on
// itself, carries the power in its control points, and SimplifyPath finds
// nothing to do. Such a copy holds the outline's lists instead of copies:
// the first edit of either side copies them. False (the copy untouched)
// otherwise.
bool ShareFlatLists(const PathShape& outline, const Matrix2x3& m, float power, PathShape& out)
{
    const int nv = outline.verts.Size();
    if (outline.prims.IsEmpty() || outline.startVertex < -1 || outline.startVertex >= nv)
        return false;
    int met = 0;
    for (const PathPrim& prim : outline.prims) {
        if (prim.IsBezier())
            return false;
        for (const int v : {prim.p0, prim.p1}) {
            if (v == met)
                ++met;
            else if (v < 0 || v > met)
                return false;
        }
    }
    if (met != nv)
        return false;
    for (const PathVertex& v : outline.verts) {
        const Point2 at = m.Map(v.Pos());
        if (!SameBits(at.x, v.x) || !SameBits(at.y, v.y) || !SameBits(v.c0x, power) || !SameBits(v.c0y, 0.0f)
            || !SameBits(v.c1x, power) || !SameBits(v.c1y, 0.0f) || v.sm != 0)
            return false;
    }
    if (!IsSimplified(outline, kFlatMinimumLength))
        return false;
    if (!out.verts.ShareArrayOf(outline.verts))
        return false;
    if (!out.prims.ShareArrayOf(outline.prims)) {
        out.verts = PooledList<PathVertex>();
        return false;
    }
    out.startVertex = outline.startVertex;
    return true;
}

} // namespace

std::unique_ptr<PathShape> Shape::ToFlatPath(float tolerance, const Matrix2x3& extra, bool mayShareLists)
{
    auto out = std::make_unique<PathShape>();
    out->layer = layer;
    out->cutOrder = cutOrder;
    out->manualTabs = manualTabs;
    out->powerScale = 1.0f;
    out->sourceGroup = parent;
    // The tabs travel as they are; a derived path never regenerates them.
    out->changed = 0;
    PathShape* outline = GetPath();
    if (!outline)
        return out;
    const Matrix2x3 m = GetWorldMatrix().Multiply(extra);
    const float p = powerScale;
    for (const Point2& t : tabs)
        out->tabs.append(m.Map(t));

    if (mayShareLists && ShareFlatLists(*outline, m, p, *out)) {
        out->cutDirection = outline->cutDirection;
        out->MarkGeometryDirty();
        out->changed = 0;
        return out;
    }

    auto powered = [p](const Point2& at) { return PathVertex{at.x, at.y, p, 0.0f, p, 0.0f, 0}; };
    // A path of lines comes out with as many vertices and prims as it has:
    // sized once, the lists are neither regrown nor trimmed afterwards. A
    // curve adds the points of its flattening: room for a few of them each
    // keeps most curved outlines from regrowing their lists.
    int curves = 0;
    for (const PathPrim& prim : outline->prims)
        curves += prim.IsBezier() ? 1 : 0;
    const int room = curves * 6;
    out->verts.Edit().reserve(outline->verts.Size() + room);
    out->prims.Edit().reserve(outline->prims.Size() + room);
    QVector<int> newIndex(outline->verts.Size(), -1);
    auto place = [&](int v) {
        if (newIndex[v] < 0) {
            newIndex[v] = out->AddVertex(powered(m.Map(outline->verts[v].Pos())));
            if (v == outline->startVertex)
                out->startVertex = newIndex[v];
        }
        return newIndex[v];
    };
    QVector<Point2> flat;
    for (const PathPrim& prim : outline->prims) {
        const int a = place(prim.p0);
        const int b = place(prim.p1);
        if (!prim.IsBezier()) {
            out->AddPrim(PathPrim::LineType, a, b);
            continue;
        }
        const PathVertex& va = outline->verts[prim.p0];
        const PathVertex& vb = outline->verts[prim.p1];
        flat.clear();
        FlattenBezier(m.Map(va.Pos()), m.Map(va.C0()), m.Map(vb.C1()), m.Map(vb.Pos()), tolerance, flat);
        int previous = a;
        for (int i = 1; i + 1 < flat.size(); ++i) {
            const int v = out->AddVertex(powered(flat[i]));
            out->AddPrim(PathPrim::LineType, previous, v);
            previous = v;
        }
        out->AddPrim(PathPrim::LineType, previous, b);
    }
    out->cutDirection = outline->cutDirection;
    SimplifyPath(*out, kFlatMinimumLength);
    out->MarkGeometryDirty();
    out->changed = 0;
    return out;
}

std::unique_ptr<PathShape> Shape::ToPathBarcodeAsBounds(float tolerance)
{
    if (GetType() != ShapeType::BarCode)
        return ToFlatPath(tolerance, Matrix2x3::Identity);
    const Rect2 b = GetBounds();
    RectShape box(b.w * 0.5f, b.h * 0.5f);
    box.SetTransform(Matrix2x3::FromTranslation(b.Center()));
    return box.ToFlatPath(tolerance, Matrix2x3::Identity);
}

void Shape::AppendFlatSubpaths(std::vector<std::unique_ptr<PathShape>>& out, float tolerance,
                               const Matrix2x3& extra, bool mayShareLists)
{
    switch (GetType()) {
    case ShapeType::Group:
        for (Shape* c = static_cast<GroupShape*>(this)->FirstChild(); c; c = c->Next())
            c->AppendFlatSubpaths(out, tolerance, extra, mayShareLists);
        return;
    case ShapeType::Bitmap:
    case ShapeType::Array: // expanded by the caller into its copies
        return;
    default:
        break;
    }
    // A shape without an outline (an empty text, a barcode without code)
    // has nothing to cut; an empty path here would only be noise for the
    // callers that measure or nest what they get.
    const PathShape* outline = GetPath();
    if (!outline || outline->prims.IsEmpty())
        return;
    std::unique_ptr<PathShape> path = ToFlatPath(tolerance, extra, mayShareLists);
    const int n = path->prims.Size();
    bool broken = false;
    for (int i = 0; i + 1 < n && !broken; ++i) {
        const int e = path->prims[i].p1;
        const int s = path->prims[i + 1].p0;
        broken = e != s && path->verts[e] != path->verts[s];
    }
    if (!broken) {
        out.push_back(std::move(path));
        return;
    }
    const size_t before = out.size();
    path->SplitSubpaths(out);
    for (size_t i = before; i < out.size(); ++i) {
        out[i]->changed = 0;
    }
}
