/*
 * Finds slots and tabs of a given size in closed outlines and makes copies with them resized.
 * SetShapes gathers the paths and rectangles and builds a tree of their outlines. FindSlots takes
 * each outline's direction from that tree and records matches, trying the whole shape as a
 * rectangle first and then its U-shaped runs of three prims. ResizeSlots clones each matched shape
 * once and applies the matches to the clone. Matches hold prim or side indices, so the shapes must
 * not be edited between finding and resizing. SetTolerance only stores its values, which take
 * effect at the next FindSlots.
 */
#include "geometry/slotresizer.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "document/pathshape.h"
#include "document/rectshape.h"
#include "document/shape.h"
#include "foundation/curvemath.h"
#include "foundation/matrix2x3.h"

namespace {

// Shorter sides do not count as parts of a slot; the bound also keeps the division by side1 *
// side2 in FindNotches away from zero.
constexpr float kSlotMinLength = 1e-4f;

Point2 SlotUnit(const Point2& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    return len > 0.0f ? Point2(v.x / len, v.y / len) : Point2();
}

float SlotLength(const Point2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The four vertices of a closed four-vertex path in document coordinates,
// and its side lengths; false when it is not such a path.
bool SlotQuad(PathShape& path, const Matrix2x3& world, Point2 v[4], float len[4])
{
    if (path.verts.Size() != 4 || path.prims.Size() != 4 || !path.IsClosed())
        return false;
    for (int k = 0; k < 4; ++k)
        v[k] = world.Map(path.verts[k].Pos());
    for (int k = 0; k < 4; ++k)
        len[k] = SlotLength(v[(k + 1) % 4] - v[k]);
    return true;
}

// The prims before and after prim i of an n-prim path, when the three form
// a chain by vertex index with lines on both sides of i.
bool SlotChain(const PathShape& path, int i, int& prev, int& next)
{
    const int n = path.prims.Size();
    // The neighbours wrap round: for i = 0 of 8 prims, prev is 7 and next is 1. Prim i itself may
    // be a curve, so a slot can have a rounded bottom.
    prev = (i - 1 + n) % n;
    next = (i + 1) % n;
    const PathPrim& a = path.prims[prev];
    const PathPrim& b = path.prims[i];
    const PathPrim& c = path.prims[next];
    return a.p1 == b.p0 && b.p1 == c.p0 && !a.IsBezier() && !c.IsBezier();
}

// Moves vertex k of a path to a document position, and its control points
// by the same offset, so that a curve it starts or ends keeps its shape.
class SlotVertexWriter
{
public:
    SlotVertexWriter(PathShape& p, const Matrix2x3& world) : path(p), inverse(world.Inverted())
    {
        // Works out once which vertices carry handles of a curve; that stays right because Move
        // changes no prims.
        const int n = path.verts.Size();
        startsCurve.fill(false, n);
        endsCurve.fill(false, n);
        for (const PathPrim& prim : path.prims) {
            if (!prim.IsBezier())
                continue;
            if (prim.p0 >= 0 && prim.p0 < n)
                startsCurve[prim.p0] = true;
            if (prim.p1 >= 0 && prim.p1 < n)
                endsCurve[prim.p1] = true;
        }
    }
    void Move(int k, const Point2& documentPos)
    {
        PathVertex& v = path.verts.Edit(k);
        const Point2 local = inverse.Map(documentPos);
        const Point2 delta = local - v.Pos();
        v.SetPos(local);
        // Line-only nodes keep the (1, 0) they carry in place of handles.
        if (startsCurve[k])
            v.SetC0(v.C0() + delta);
        if (endsCurve[k])
            v.SetC1(v.C1() + delta);
    }

private:
    PathShape& path;
    Matrix2x3 inverse;
    QVector<bool> startsCurve;
    QVector<bool> endsCurve;
};

void SlotMarkChanged(Shape& copy)
{
    copy.SetCacheBits(Shape::ContentChangeBits | Shape::GeometryChangeBits);
    copy.MarkChanged();
    copy.Invalidate();
    copy.NotifyParents();
}

} // namespace

SlotResizer::SlotResizer()
{
    tree.logTiming = true;
    tree.markNesting = true;
    tree.includeOpen = true;
}

SlotResizer::~SlotResizer() = default;

void SlotResizer::SetShapes(const QVector<Shape*>& list, QProgressDialog* progress, int progressFrom,
                            int progressTo)
{
    // Old matches point at the old shapes, so they go too. No search is run here: matches stay
    // empty until FindSlots is called.
    shapes.clear();
    matches.clear();
    tree.Clear();
    QVector<Shape*> outlines;
    for (Shape* s : list) {
        if (!s || (s->GetType() != ShapeType::Path && s->GetType() != ShapeType::Rect))
            continue;
        PathShape* outline = s->GetPath();
        if (!outline)
            continue;
        shapes.append(s);
        outlines.append(outline);
    }
    tree.Build(outlines, false, false, true, progress, progressFrom, progressTo);
}

void SlotResizer::SetMode(int newMode)
{
    if (newMode == mode)
        return;
    mode = newMode;
    FindSlots();
}

void SlotResizer::SetTolerance(float newTolerance, float second)
{
    tolerance = newTolerance;
    secondTolerance = second;
}

void SlotResizer::FindSlots()
{
    matches.clear();
    if (!(tolerance > 0.0f) || !(oldSize > 0.0f) || !std::isfinite(oldSize) || mode < 0 || mode > 2)
        return;
    for (Shape* s : qAsConst(shapes)) {
        // The tree is looked up by outline pointer, so GetPath must give the same object here as
        // it did in SetShapes. Open outlines and those without area are passed over, as they have
        // no direction to tell a notch from a tab.
        const PathTreeNode* node = tree.shapeNodes.Value(s->GetPath(), nullptr);
        if (!node || !node->closed || !(std::fabs(node->area) > 0.0f))
            continue;
        const bool reversed = node->area < 0.0f;
        if (MatchRectangle(s, reversed))
            continue;
        if (s->GetType() == ShapeType::Path)
            FindNotches(s, reversed);
    }
}

void SlotResizer::FindNotches(Shape* shape, bool reversed)
{
    auto& path = *static_cast<PathShape*>(shape);
    const int n = path.prims.Size();
    const int vertexCount = path.verts.Size();
    if (n < 3)
        return;
    const Matrix2x3 world = shape->GetWorldMatrix();
    const float r = reversed ? -1.0f : 1.0f;
    for (int i = 0; i < n; ++i) {
        int prev = 0;
        int next = 0;
        if (!SlotChain(path, i, prev, next))
            continue;
        const int i0 = path.prims[prev].p0;
        const int i3 = path.prims[next].p1;
        const int i1 = path.prims[i].p0;
        const int i2 = path.prims[i].p1;
        if (i0 < 0 || i1 < 0 || i2 < 0 || i3 < 0 || i0 >= vertexCount || i1 >= vertexCount
            || i2 >= vertexCount || i3 >= vertexCount)
            continue;
        const Point2 p0 = world.Map(path.verts[i0].Pos());
        const Point2 p1 = world.Map(path.verts[i1].Pos());
        const Point2 p2 = world.Map(path.verts[i2].Pos());
        const Point2 p3 = world.Map(path.verts[i3].Pos());
        // Twice the signed area of P0 P1 P2 P3: a U turning against the
        // outline is a notch, one turning with it a tab.
        const float q = p0.Cross(p1) + p1.Cross(p2) + p2.Cross(p3) + p3.Cross(p0);
        // The notch (12, 10), (12, 6), (8, 6), (8, 10) gives q = -32, twice its area of 16 with a
        // minus sign. With r = 1 it is kept in the slot modes and passed over for TabHeight; with
        // r = -1 it is the other way round. The negated tests also drop a q of 0 or NaN.
        if (mode == TabHeight ? !(q * r > 0.0f) : !(q * r < 0.0f))
            continue;
        const Point2 s1 = p1 - p0;
        const Point2 s2 = p3 - p2;
        const float side1 = SlotLength(s1);
        const float bottom = SlotLength(p2 - p1);
        const float side2 = SlotLength(s2);
        if (!(side1 >= kSlotMinLength && bottom >= kSlotMinLength && side2 >= kSlotMinLength))
            continue;
        // One side runs in and the other back out, so their cosine should be -1; 0.001 allows
        // about 2.5 degrees. Only the sides are compared with each other, so the bottom may be
        // slanted.
        const float cosine = s2.Dot(s1) / (side1 * side2);
        if (!(std::fabs(cosine + 1.0f) <= 0.001f))
            continue;
        SlotMatch m;
        m.shape = shape;
        m.index = i;
        m.reversed = reversed;
        if (mode == SlotWidth) {
            if (!(std::fabs(bottom - oldSize) <= tolerance))
                continue;
        } else {
            if (!(std::fabs(side1 - oldSize) <= tolerance && std::fabs(side2 - oldSize) <= tolerance))
                continue;
            m.sidesMatched = true;
        }
        matches.append(m);
    }
}

// Returns true when the shape is dealt with, even if that gave no match, and false when
// FindNotches should still look at it.
bool SlotResizer::MatchRectangle(Shape* shape, bool reversed)
{
    if (!shape)
        return true;
    if (shape->GetType() == ShapeType::Rect) {
        if (mode != SlotWidth)
            return true;
        const auto* rect = static_cast<const RectShape*>(shape);
        const Matrix2x3::Decomposition d = shape->GetWorldMatrix().Decompose();
        if (std::fabs(d.skew) > 0.01f)
            return true;
        // A scale may come out negative, hence the fabs calls below. A halfWidth of 3 at scale -2
        // gives width -12; with newSize 15 the factor is 1.25, so halfWidth becomes 3.75 and the
        // width in the document 15.
        const float width = 2.0f * rect->halfWidth * d.scale.x;
        const float height = 2.0f * rect->halfHeight * d.scale.y;
        if (width == 0.0f || height == 0.0f)
            return true;
        SlotMatch m;
        m.shape = shape;
        m.reversed = reversed;
        m.isRectangle = true;
        // The width is tried first, so a square that fits has only its width resized.
        if (std::fabs(std::fabs(width) - oldSize) <= tolerance) {
            m.index = 0;
            // The factor is fixed at search time, so newSize must be set before FindSlots runs.
            m.scale = std::fabs(newSize / width);
        } else if (std::fabs(std::fabs(height) - oldSize) <= tolerance) {
            m.index = 1;
            m.scale = std::fabs(newSize / height);
        } else {
            return true;
        }
        matches.append(m);
        return true;
    }
    if (shape->GetType() != ShapeType::Path)
        return false;
    Point2 v[4];
    float len[4];
    if (!SlotQuad(*static_cast<PathShape*>(shape), shape->GetWorldMatrix(), v, len))
        return false;
    for (int k = 0; k < 4; ++k) {
        const Point2 a = v[k] - v[(k + 3) % 4];
        const Point2 b = v[(k + 1) % 4] - v[k];
        // a is the side arriving at corner k and b the one leaving it; 0.05 allows about 3 degrees
        // off a right angle.
        const float cosine = a.Dot(b) / (len[(k + 3) % 4] * len[k]);
        if (!(std::fabs(cosine) <= 0.05f))
            return true; // not a right angle (or a side of no length)
    }
    if (std::fabs(len[0] - len[2]) > tolerance || std::fabs(len[1] - len[3]) > tolerance)
        return true;
    const float w = (len[0] + len[2]) / 2.0f;
    const float h = (len[1] + len[3]) / 2.0f;
    const bool widthMatches = std::fabs(w - oldSize) <= tolerance;
    const bool heightMatches = std::fabs(h - oldSize) <= tolerance;
    if (!widthMatches && !heightMatches)
        return false;
    if (mode != SlotWidth)
        return true;
    SlotMatch m;
    m.shape = shape;
    m.reversed = reversed;
    m.isRectangle = true;
    // Index 0 stands for sides 0 and 2, index 1 for sides 1 and 3; when both pairs fit, the first
    // wins.
    m.index = widthMatches ? 0 : 1;
    m.scale = newSize / (widthMatches ? w : h);
    matches.append(m);
    return true;
}

bool SlotResizer::ResizeSlots(QVector<Shape*>& output, std::vector<std::unique_ptr<Shape>>& copies)
{
    // Set before the size check, so that a false return still hands back the unchanged list.
    output = shapes;
    if (!(newSize > 0.0f) || !std::isfinite(newSize))
        return false;
    QHash<Shape*, Shape*> copyOf;
    // The caller's vector may already hold shapes; only those added from here on are marked as
    // changed at the end.
    const size_t firstCopy = copies.size();
    for (const SlotMatch& m : qAsConst(matches)) {
        if (!m.shape || !shapes.contains(m.shape))
            continue;
        const Matrix2x3 world = m.shape->GetWorldMatrix();
        // All matches of a shape share one clone, so that its slots are resized together in one
        // result. The raw pointers stay valid while copies grows, as only the unique_ptrs move.
        Shape* copy = copyOf.value(m.shape);
        if (!copy) {
            copies.push_back(m.shape->Clone());
            copy = copies.back().get();
            copyOf.insert(m.shape, copy);
        }
        if (m.isRectangle && copy->GetType() == ShapeType::Rect) {
            auto* rect = static_cast<RectShape*>(copy);
            if (m.index == 0)
                rect->halfWidth *= m.scale;
            else
                rect->halfHeight *= m.scale;
            continue;
        }
        if (copy->GetType() != ShapeType::Path)
            continue;
        auto& path = *static_cast<PathShape*>(copy);
        SlotVertexWriter writer(path, world);
        if (m.isRectangle) {
            Point2 v[4];
            float len[4];
            if (!SlotQuad(path, world, v, len))
                continue;
            // Both sides of the matched pair grow or shrink about their
            // middles to the new size.
            for (int side : {m.index, m.index + 2}) {
                const int a = side;
                const int b = (side + 1) % 4;
                const Point2 u = SlotUnit(v[b] - v[a]);
                // A side of 6 with newSize 7 gives grow = 0.5, and each end moves out by 0.5. The
                // two sides share no vertex, so v and len still hold for the second.
                const float grow = (newSize - len[side]) / 2.0f;
                writer.Move(a, v[a] - u * grow);
                writer.Move(b, v[b] + u * grow);
            }
            continue;
        }
        int prev = 0;
        int next = 0;
        if (m.index < 0 || m.index >= path.prims.Size() || !SlotChain(path, m.index, prev, next))
            continue;
        const int i0 = path.prims[prev].p0;
        const int i1 = path.prims[m.index].p0;
        const int i2 = path.prims[m.index].p1;
        const int i3 = path.prims[next].p1;
        const int count = path.verts.Size();
        if (std::min({i0, i1, i2, i3}) < 0 || std::max({i0, i1, i2, i3}) >= count)
            continue;
        // Read from the clone and not from the original, so that a match sharing vertices with an
        // earlier one starts from the moved points.
        const Point2 p0 = world.Map(path.verts[i0].Pos());
        const Point2 p1 = world.Map(path.verts[i1].Pos());
        const Point2 p2 = world.Map(path.verts[i2].Pos());
        const Point2 p3 = world.Map(path.verts[i3].Pos());
        if (m.sidesMatched) {
            // Both sides get the new length; their outer ends stay.
            writer.Move(i1, p0 + SlotUnit(p1 - p0) * newSize);
            writer.Move(i2, p3 + SlotUnit(p2 - p3) * newSize);
        } else {
            // The two sides move apart or together until the bottom's
            // width is the new size.
            const float w = DistancePointToLine(p1, p2, p3);
            // For the notch (12, 10), (12, 6), (8, 6), (8, 10) w is 4. With newSize 6, d is -1,
            // first is (1, 0) and second is (-1, 0): the sides go to x = 13 and x = 7, which are 6
            // apart. In a reversed outline the same notch is walked the other way, which flips
            // both normals, so d changes sign to match.
            float d = (w - newSize) / 2.0f;
            if (m.reversed)
                d = -d;
            const Point2 u = SlotUnit(p1 - p0);
            const Point2 v = SlotUnit(p3 - p2);
            const Point2 first = Point2(u.y, -u.x) * d;
            const Point2 second = Point2(v.y, -v.x) * d;
            writer.Move(i0, p0 + first);
            writer.Move(i1, p1 + first);
            writer.Move(i2, p2 + second);
            writer.Move(i3, p3 + second);
        }
    }
    for (size_t k = firstCopy; k < copies.size(); ++k)
        SlotMarkChanged(*copies[k]);
    // Shapes without a match keep their own pointer in output, so the order of the list does not
    // change.
    for (Shape*& s : output)
        if (Shape* copy = copyOf.value(s))
            s = copy;
    return !copyOf.isEmpty();
}
