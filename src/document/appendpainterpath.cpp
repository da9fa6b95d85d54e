/*
 * Turns the flat element list of a QPainterPath into vertices joined by line and curve prims.
 * Builder remembers the first and the latest vertex of the sub-path being built; each element adds
 * to the latest one, and a move or the end of the path closes the sub-path if its ends meet. A
 * curve's two control points are stored on the vertices at either end of it, not on the prim.
 */
#include "document/appendpainterpath.h"

#include "document/pathshape.h"

#include <algorithm>

void CloseSubpathOnFirst(PathShape& out, int first, int& current)
{
    if (first < 0 || current < 0 || current == first)
        return;
    const PathVertex& last = out.verts[current];
    const PathVertex& start = out.verts[first];
    if (!last.SamePosition(start) || out.prims.Size() == 0)
        return;
    const PathPrim& prim = out.prims[out.prims.Size() - 1];
    // The merge drops the last vertex, so it is done only if that vertex is the latest in the list
    // and the end of the latest prim; otherwise other indices could be left pointing wrong. For a
    // square with vertices 0 to 4, where 4 lies on 0, vertex 4 goes and the prim from 3 to 4
    // becomes 3 to 0.
    if (prim.p1 != current || current != out.verts.Size() - 1)
        return;
    // The first vertex takes over the closing vertex's incoming handle.
    PathVertex joined = start;
    // Copied before the list is edited, because `last` refers to the vertex that is about to be
    // removed.
    joined.c1x = last.c1x;
    joined.c1y = last.c1y;
    auto& verts = out.verts.Edit();
    verts[first] = joined;
    verts.removeLast();
    out.prims.Edit().last().p1 = first;
    current = first;
}

void ReserveForLines(PathShape& outline, int elements, int linesAfter)
{
    // Each element adds at most one vertex and one prim (a line's first
    // element two vertices at most, which the bound's slack covers).
    const qint64 now = std::max(outline.verts.Size(), outline.prims.Size());
    const qint64 next = now + qint64(elements) + 1;
    // With 100 items now, 20 elements and 4 lines after, next is 121 and room is 121 + 21 * 4 =
    // 205. The limit of 8388608 items bounds what is taken ahead for a very long text; beyond it
    // the lists grow as they need.
    const qint64 room = std::min<qint64>(next + qint64(elements + 1) * std::max(linesAfter, 0), 1 << 23);
    auto grow = [&](auto& list) {
        auto& items = list.Edit();
        // Room for this line is enough to leave the list alone, so the lines after the first
        // normally find the space already there.
        if (items.capacity() < next && room > items.capacity())
            items.reserve(int(room));
    };
    grow(outline.verts);
    grow(outline.prims);
}

namespace {

struct Builder {
    PathShape& out;
    int first = -1;
    int current = -1;

    void CloseSubpath() { CloseSubpathOnFirst(out, first, current); }
};

} // namespace

void AppendPainterPath(PathShape& outline, const QPainterPath& path, float scaleX, float scaleY,
                       const Matrix2x3& m)
{
    Builder b{outline};
    auto map = [&](const QPainterPath::Element& e) {
        return m.Map(Point2(float(e.x) * scaleX, float(e.y) * scaleY));
    };
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A move ends the sub-path before it, which must be closed while its end is still the
            // last vertex in the list.
            b.CloseSubpath();
            b.first = b.current = outline.AddVertex(PathVertex::Line(map(e)));
            break;
        case QPainterPath::LineToElement: {
            if (b.current < 0)
                b.first = b.current = outline.AddVertex(PathVertex::Line(map(e)));
            const int v = outline.AddVertex(PathVertex::Line(map(e)));
            outline.AddPrim(PathPrim::LineType, b.current, v);
            b.current = v;
            break;
        }
        case QPainterPath::CurveToElement: {
            // A curve takes three elements: this one is the first control point, the next two are
            // the second control point and the end. With 4 elements a curve at index 1 just fits,
            // as 1 + 2 is below 4.
            if (i + 2 >= count || path.elementAt(i + 1).type != QPainterPath::CurveToDataElement
                || path.elementAt(i + 2).type != QPainterPath::CurveToDataElement || b.current < 0) {
                // Malformed: the curve and its data are skipped.
                while (i + 1 < count && path.elementAt(i + 1).type == QPainterPath::CurveToDataElement)
                    ++i;
                break;
            }
            const Point2 c0 = map(e);
            const Point2 c1 = map(path.elementAt(i + 1));
            const Point2 end = map(path.elementAt(i + 2));
            // The first control point is the outgoing handle of the vertex the curve starts from,
            // which already exists and is changed in place.
            outline.verts.Edit()[b.current].SetC0(c0);
            PathVertex v;
            v.SetPos(end);
            v.SetC1(c1);
            // Stays only until a curve that starts at this vertex sets the outgoing handle.
            v.SetC0(Point2(1.0f, 0.0f));
            const int index = outline.AddVertex(v);
            outline.AddPrim(PathPrim::BezierType, b.current, index);
            b.current = index;
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    // No move follows the last sub-path, so it is closed here.
    b.CloseSubpath();
}
