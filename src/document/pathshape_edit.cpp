#include <QHash>
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "foundation/curvemath.h"

namespace {

float Distance(const Point2& a, const Point2& b)
{
    return (b - a).Length();
}

// Index of the prim that ends the piece at vertex `v` (no prim starts
// there), preferring `guess`; used after a reversal and compaction have
// renumbered the prims.
int FindPieceEnd(const PathShape& path, const PathVertex& v, int guess)
{
    const int n = path.prims.Size();
    auto isEnd = [&](int i) {
        return i >= 0 && i < n && path.verts[path.prims[i].p1] == v
            && path.prims[(i + 1) % n].p0 != path.prims[i].p1;
    };
    if (isEnd(guess))
        return guess;
    for (int i = 0; i < n; ++i)
        if (isEnd(i))
            return i;
    return std::clamp(guess, 0, n - 1);
}

} // namespace

namespace {

// Vertices found by content in an open-addressed table of vertex numbers (a
// hash node per vertex would cost more than the walk): equal hashes and
// equal content are one node, as in any hash lookup.
class VertexTable {
public:
    explicit VertexTable(int expected)
    {
        while (capacity < size_t(2 * std::max(1, expected)))
            capacity *= 2;
        numbers.assign(capacity, -1);
        hashes.assign(capacity, 0);
    }
    // The number filed for a vertex of equal content (-1 for none); `at`
    // receives the slot where the vertex would be filed.
    template <class Lookup>
    int Find(const PathVertex& v, uint h, const Lookup& vertexOf, size_t& at) const
    {
        at = Slot(h);
        while (numbers[at] >= 0) {
            if (hashes[at] == h && vertexOf(numbers[at]) == v)
                return numbers[at];
            at = (at + 1) & (capacity - 1);
        }
        return -1;
    }
    void File(size_t at, int number, uint h)
    {
        numbers[at] = number;
        hashes[at] = h;
    }

private:
    size_t Slot(uint h) const
    {
        // The table takes the low bits. Coordinates on a round grid leave
        // the low bits of their floats, and so of the hash, all alike:
        // mixed first, they spread instead of piling into one run of slots.
        uint mixed = h ^ (h >> 16);
        mixed *= 0x85ebca6bu;
        mixed ^= mixed >> 13;
        mixed *= 0xc2b2ae35u;
        mixed ^= mixed >> 16;
        return mixed & (capacity - 1);
    }

    size_t capacity = 16;
    std::vector<int> numbers;
    std::vector<uint> hashes;
};

// Where the compaction walk starts: after the only break of a path of one
// piece, else at prim 0.
int CompactionStart(const PooledList<PathPrim>& prims)
{
    const int n = prims.Size();
    int breaks = 0;
    int lastBreak = 0;
    for (int i = 0; i < n; ++i) {
        if (prims[i].p0 != prims[(i + n - 1) % n].p1) {
            ++breaks;
            lastBreak = i;
        }
    }
    return breaks < 2 ? lastBreak : 0;
}

} // namespace

bool PathShape::IsCompact() const
{
    const int n = prims.Size();
    const int nv = verts.Size();
    if (CompactionStart(prims) != 0 || startVertex < -1 || startVertex >= nv)
        return false;
    // As Compact's walk, where every vertex keeps its number: the vertices
    // met so far are exactly 0 .. met-1, so the table can read them in place.
    VertexTable table(std::min(nv, 2 * n));
    auto vertexOf = [this](int i) -> const PathVertex& { return verts[i]; };
    int met = 0;
    auto keeps = [&](int old) {
        const PathVertex& v = verts[old];
        const uint h = qHash(v);
        size_t at = 0;
        const int index = table.Find(v, h, vertexOf, at);
        if (index >= 0)
            return index == old;
        if (old != met)
            return false;
        table.File(at, old, h);
        ++met;
        return true;
    };
    // A prim that starts where the one before ended needs no second look
    // at that vertex: it was kept a step ago.
    int previousEnd = -1;
    for (const PathPrim& p : prims) {
        if ((p.p0 != previousEnd && !keeps(p.p0)) || !keeps(p.p1))
            return false;
        previousEnd = p.p1;
    }
    return met == nv;
}

void PathShape::Compact()
{
    const int n = prims.Size();
    const int start = CompactionStart(prims);
    const int nv = verts.Size();
    VertexTable table(std::min(nv, 2 * n));
    // Both lists are sized for the most they can hold and written through
    // plain pointers (this runs on every flattened outline), then cut to
    // what was written.
    QVector<PathVertex> newVerts(std::min(nv, 2 * n));
    QVector<PathPrim> newPrims(n);
    PathVertex* vertOut = newVerts.data();
    PathPrim* primOut = newPrims.data();
    const PathVertex* oldVerts = verts.Items().constData();
    const PathPrim* oldPrims = prims.Items().constData();
    int written = 0;
    auto vertexOf = [vertOut](int i) -> const PathVertex& { return vertOut[i]; };
    int newStart = -1;
    // Whether the walk leaves every vertex and prim where it was.
    bool same = start == 0;
    // A node that does not equal itself (a NaN coordinate, which sums of
    // coordinates near the float range make) is never found again by its
    // content; it is kept once for its old number instead, so that the new
    // list never holds more nodes than the old one and the table never fills.
    std::vector<int> unequalAt;
    auto map = [&](int old) {
        const PathVertex& v = oldVerts[old];
        int index = -1;
        if (!(v == v)) {
            if (unequalAt.empty())
                unequalAt.assign(size_t(nv), -1);
            index = unequalAt[size_t(old)];
            if (index < 0) {
                index = written++;
                vertOut[index] = v;
                unequalAt[size_t(old)] = index;
            }
        } else {
            const uint h = qHash(v);
            size_t at = 0;
            index = table.Find(v, h, vertexOf, at);
            if (index < 0) {
                index = written++;
                vertOut[index] = v;
                table.File(at, index, h);
            }
        }
        if (old == startVertex)
            newStart = index;
        same = same && index == old;
        return index;
    };
    for (int k = 0, i = start; k < n; ++k, i = i + 1 == n ? 0 : i + 1) {
        const PathPrim& p = oldPrims[i];
        const int a = map(p.p0);
        const int b = map(p.p1);
        primOut[k] = PathPrim{p.type, a, b};
    }
    newVerts.resize(written);
    // A start node that no prim uses is gone; naming another node by its
    // old number would start the cut somewhere else.
    same = same && written == nv && newStart == startVertex;
    if (same && !prims.IsRegistered() && !verts.IsRegistered() && !prims.Pool() && !verts.Pool()
        && !prims.IsUnsharable() && !verts.IsUnsharable() && prims.RefCount() == 1 && verts.RefCount() == 1) {
        // Already compact and held by this path alone: the lists stay, only
        // their spare capacity goes, as with new lists.
        verts.Edit().squeeze();
        prims.Edit().squeeze();
        return;
    }
    newVerts.squeeze();
    startVertex = newStart;
    prims.Replace(std::move(newPrims));
    verts.Replace(std::move(newVerts));
}

bool PathShape::ChainPrims()
{
    const int n = prims.Size();
    if (n < 2)
        return true;
    const int nv = verts.Size();
    QVector<int> startOf(nv, -1);
    QVector<int> endOf(nv, -1);
    for (int i = 0; i < n; ++i) {
        const PathPrim& p = prims[i];
        if (startOf[p.p0] >= 0 || endOf[p.p1] >= 0)
            return false; // branching
        startOf[p.p0] = i;
        endOf[p.p1] = i;
    }
    int first = 0;
    for (int steps = 0; steps < n; ++steps) {
        const int before = endOf[prims[first].p0];
        if (before < 0)
            break;
        first = before;
    }
    QVector<PathPrim> order;
    order.reserve(n);
    int c = first;
    do {
        order.append(prims[c]);
        c = startOf[prims[c].p1];
    } while (c >= 0 && c != first && order.size() < n);
    if (order.size() != n)
        return false;
    prims.Edit() = order;
    return true;
}

void PathShape::RotatePrims(int n)
{
    if (n <= 0 || n >= prims.Size())
        return;
    QVector<PathPrim>& list = prims.Edit();
    std::rotate(list.begin(), list.begin() + n, list.end());
}

bool PathShape::DeleteVertex(int v, DeletedVertex& saved)
{
    if (v < 0 || v >= verts.Size())
        return false;
    int ending = -1;
    int starting = -1;
    const int n = prims.Size();
    for (int i = 0; i < n && (ending < 0 || starting < 0); ++i) {
        if (ending < 0 && prims[i].p1 == v)
            ending = i;
        if (starting < 0 && prims[i].p0 == v)
            starting = i;
    }
    if (ending >= 0 && ending == starting)
        starting = -1;

    saved = DeletedVertex();
    saved.vertex = verts[v];
    saved.endingPrim = ending;
    saved.startingPrim = starting;
    saved.startVertex = startVertex;

    QVector<PathPrim>& list = prims.Edit();
    if (ending >= 0 && starting >= 0) {
        saved.prims = {list[ending], list[starting]};
        PathPrim& joined = list[ending];
        joined.p1 = list[starting].p1;
        if (joined.type != list[starting].type)
            joined.type = PathPrim::LineType;
        list.remove(starting);
    } else if (ending >= 0 || starting >= 0) {
        const int only = ending >= 0 ? ending : starting;
        saved.prims = {list[only]};
        list.remove(only);
    }

    verts.Edit().remove(v);
    for (PathPrim& p : list) {
        if (p.p0 > v)
            --p.p0;
        if (p.p1 > v)
            --p.p1;
    }
    if (startVertex == v)
        startVertex = -1;
    else if (startVertex > v)
        --startVertex;
    MarkGeometryDirty();
    return true;
}

void PathShape::RestoreVertex(int v, const DeletedVertex& saved)
{
    QVector<PathPrim>& list = prims.Edit();
    for (PathPrim& p : list) {
        if (p.p0 >= v)
            ++p.p0;
        if (p.p1 >= v)
            ++p.p1;
    }
    verts.Edit().insert(v, saved.vertex);
    if (saved.prims.size() == 2) {
        list.insert(saved.startingPrim, saved.prims[1]);
        list[saved.endingPrim] = saved.prims[0];
    } else if (saved.prims.size() == 1) {
        if (saved.endingPrim >= 0)
            list.insert(saved.endingPrim, saved.prims[0]);
        else if (saved.startingPrim >= 0)
            list.insert(saved.startingPrim, saved.prims[0]);
    }
    startVertex = saved.startVertex;
    MarkGeometryDirty();
}

bool PathShape::JoinSegmentGaps(float tolerance, bool mergeAtMidpoint)
{
    if (prims.Size() < 2)
        return false;
    const Matrix2x3 w = GetWorldMatrix();
    bool joined = false;
    int pieceFirst = 0;

    // Gap in front of prim j. Prim 0's gap (against the last prim) is looked
    // at last, once the last piece's first prim is known, so a closed last
    // piece is never welded to the first one.
    auto closeGap = [&](int j) {
        const int n = prims.Size();
        const int prev = (j + n - 1) % n;
        const int t = prims[prev].p1;
        const int u = prims[j].p0;
        if (t == u)
            return;
        if (t == prims[pieceFirst].p0) {
            pieceFirst = j; // the previous piece was closed
            return;
        }
        const float d = Distance(w.Map(verts[t].Pos()), w.Map(verts[u].Pos()));
        if (!(d <= tolerance)) {
            pieceFirst = j; // a gap left open starts a new piece
            return;
        }
        if (d < WeldDistance || mergeAtMidpoint) {
            QVector<PathVertex>& vl = verts.Edit();
            if (mergeAtMidpoint)
                vl[u].SetPos(Point2::Lerp(vl[t].Pos(), vl[u].Pos(), 0.5f));
            vl[u].SetC1(vl[t].C1());
            prims.Edit(prev).p1 = u;
        } else if (j == 0) {
            prims.Edit().append(PathPrim{PathPrim::LineType, t, u});
        } else {
            prims.Edit().insert(j, PathPrim{PathPrim::LineType, t, u});
        }
        joined = true;
    };
    // A segment that starts where the one before it ended has no gap in
    // front of it and leaves the piece as it was: the walk begins at the
    // first that does not (a path read from a drawing often has none).
    int first = 1;
    {
        const PathPrim* p = prims.Items().constData();
        const int n = prims.Size();
        while (first < n && p[first - 1].p1 == p[first].p0)
            ++first;
    }
    for (int j = first; j < prims.Size(); ++j) {
        const int before = prims.Size();
        closeGap(j);
        if (prims.Size() != before)
            ++j; // step over the inserted line
    }
    closeGap(0);

    if (joined)
        Compact();
    return joined;
}

bool PathShape::FindOpenEndPrim(int v, int& prim) const
{
    const int n = prims.Size();
    if (n < 2) {
        prim = 0;
        return true;
    }
    int first = 0;
    while (first < n) {
        int last = first;
        while (last + 1 < n && prims[last + 1].p0 == prims[last].p1)
            ++last;
        if (prims[last].p1 != prims[first].p0) {
            if (prims[first].p0 == v) {
                prim = first;
                return true;
            }
            if (prims[last].p1 == v) {
                prim = last;
                return true;
            }
        }
        first = last + 1;
    }
    return false;
}

bool PathShape::RemoveDegenerateSegments(float tolerance)
{
    QVector<PathPrim> kept;
    kept.reserve(prims.Size());
    for (const PathPrim& p : prims) {
        const PathVertex& a = verts[p.p0];
        const PathVertex& b = verts[p.p1];
        bool degenerate = a.Pos().IsWithin(b.Pos(), tolerance);
        if (degenerate && p.IsBezier())
            degenerate = a.Pos().IsWithin(a.C0(), tolerance) && a.Pos().IsWithin(b.C1(), tolerance);
        if (!degenerate)
            kept.append(p);
    }
    if (kept.size() == prims.Size())
        return false;
    prims.Edit() = kept;
    Compact();
    return true;
}

void PathShape::SubdivideLongPrims(float maximum)
{
    // Not above zero (or NaN): no finite number of pieces could satisfy it.
    if (!(maximum > 0.0f))
        return;
    bool divided = false;
    QVector<PathPrim> result;
    result.reserve(prims.Size());
    QVector<PathVertex>* vl = nullptr;
    for (const PathPrim& p : prims.Items()) {
        const Point2 a = verts[p.p0].Pos();
        const Point2 b = verts[p.p1].Pos();
        const double chord = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        if (!(chord > maximum)) {
            result.append(p);
            continue;
        }
        const double pieces = std::ceil(chord / maximum);
        const int k = pieces >= MaxSubdivisions ? MaxSubdivisions : int(pieces);
        if (!vl)
            vl = &verts.Edit();
        const float power = (*vl)[p.p0].c0x;
        int from = p.p0;
        for (int i = 1; i < k; ++i) {
            PathVertex nv;
            nv.SetPos(Point2::Lerp(a, b, float(i) / float(k)));
            nv.c0x = nv.c1x = power;
            nv.c0y = nv.c1y = 0.0f;
            nv.sm = 0;
            vl->append(nv);
            const int to = vl->size() - 1;
            result.append(PathPrim{PathPrim::LineType, from, to});
            from = to;
        }
        result.append(PathPrim{PathPrim::LineType, from, p.p1});
        divided = true;
    }
    if (!divided)
        return;
    prims.Edit() = std::move(result);
    Compact();
}

// ---- joining two paths ---------------------------------------------------------

std::unique_ptr<PathShape> JoinPathsAtNearestEnds(PathShape* a, PathShape* b, float tolerance, float closeDistance)
{
    if (!a || !b || a == b || a->prims.IsEmpty() || b->prims.IsEmpty())
        return nullptr;
    if (!a->GetBounds().IntersectsWithMargin(b->GetBounds(), tolerance + 0.000001f))
        return nullptr;
    int aFirst, aPrev, bFirst, bPrev;
    if (!a->FindSubpathStart(aFirst, aPrev) || !b->FindSubpathStart(bFirst, bPrev))
        return nullptr;
    const Matrix2x3 wa = a->GetWorldMatrix();
    const Matrix2x3 wb = b->GetWorldMatrix();
    const Point2 aStart = wa.Map(a->verts[a->prims[aFirst].p0].Pos());
    const Point2 aEnd = wa.Map(a->verts[a->prims[aPrev].p1].Pos());
    const Point2 bStart = wb.Map(b->verts[b->prims[bFirst].p0].Pos());
    const Point2 bEnd = wb.Map(b->verts[b->prims[bPrev].p1].Pos());

    struct Pairing {
        Point2 pa, pb;
        int primA;
        bool endA;
        int primB;
        bool endB;
    };
    const Pairing pairings[4] = {
        {aStart, bStart, aFirst, false, bFirst, false},
        {aStart, bEnd, aFirst, false, bPrev, true},
        {aEnd, bStart, aPrev, true, bFirst, false},
        {aEnd, bEnd, aPrev, true, bPrev, true},
    };
    const Pairing* chosen = nullptr;
    float best = 0.0f;
    for (const Pairing& p : pairings) {
        const float d = Distance(p.pa, p.pb);
        if (d <= tolerance && (!chosen || d < best)) {
            chosen = &p;
            best = d;
        }
    }
    if (!chosen)
        return nullptr;
    return JoinPathsAtEnds(*a, *b, chosen->primA, chosen->endA, chosen->primB, chosen->endB,
                           tolerance, closeDistance);
}

std::unique_ptr<PathShape> JoinPathsAtEnds(PathShape& a, PathShape& b, int primOfA, bool endOfA,
                                           int primOfB, bool endOfB, float tolerance, float closeDistance)
{
    if (closeDistance < 0.0f)
        closeDistance = tolerance;
    std::unique_ptr<PathShape> result = a.ClonePath();
    result->BakeTransform(0);
    if (!endOfA) {
        const PathVertex joinVertex = result->verts[result->prims[primOfA].p0];
        const int mirrored = result->prims.Size() - primOfA - 1;
        result->Reverse();
        PathVertex reversed = joinVertex;
        std::swap(reversed.c0x, reversed.c1x);
        std::swap(reversed.c0y, reversed.c1y);
        result->Compact();
        primOfA = FindPieceEnd(*result, reversed, mirrored);
    }
    const int na = result->prims.Size();
    if (primOfA != na - 1) {
        result->RotatePrims(primOfA + 1);
        primOfA = na - 1;
    }

    const Matrix2x3 wb = b.GetWorldMatrix();
    std::unique_ptr<PathShape> reversedB;
    const PathShape* src = &b;
    if (endOfB) {
        reversedB = b.ClonePath();
        const int mirrored = reversedB->prims.Size() - primOfB - 1;
        reversedB->Reverse();
        reversedB->Compact();
        // The join is now at the start of the piece that held b's end.
        const PathVertex& endVertex = b.verts[b.prims[primOfB].p1];
        PathVertex flipped = endVertex;
        std::swap(flipped.c0x, flipped.c1x);
        std::swap(flipped.c0y, flipped.c1y);
        const int n = reversedB->prims.Size();
        primOfB = std::clamp(mirrored, 0, n - 1);
        for (int i = 0; i < n; ++i) {
            const PathPrim& p = reversedB->prims[i];
            if (reversedB->verts[p.p0] == flipped && reversedB->prims[(i + n - 1) % n].p1 != p.p0) {
                primOfB = i;
                break;
            }
        }
        src = reversedB.get();
    }

    const int base = result->verts.Size();
    const int aEnd = result->prims[primOfA].p1;
    {
        QVector<PathVertex>& vl = result->verts.Edit();
        vl.reserve(base + src->verts.Size());
        for (PathVertex v : src->verts) {
            v.SetPos(wb.Map(v.Pos()));
            v.SetC0(wb.Map(v.C0()));
            v.SetC1(wb.Map(v.C1()));
            vl.append(v);
        }
        vl[aEnd].SetC0(vl[base + src->prims[primOfB].p0].C0());
    }
    {
        QVector<PathPrim>& pl = result->prims.Edit();
        const int nb = src->prims.Size();
        for (int k = 0; k < nb; ++k) {
            PathPrim p = src->prims[(primOfB + k) % nb];
            p.p0 += base;
            p.p1 += base;
            if (k == 0)
                p.p0 = aEnd;
            pl.append(p);
        }
    }
    result->Compact();

    const int n = result->prims.Size();
    const int firstStart = result->prims[0].p0;
    const int lastEnd = result->prims[n - 1].p1;
    if (firstStart != lastEnd
        && Distance(result->verts[firstStart].Pos(), result->verts[lastEnd].Pos()) <= closeDistance) {
        const Point2 handle = result->verts[lastEnd].C1();
        result->prims.Edit(n - 1).p1 = firstStart;
        result->verts.Edit(firstStart).SetC1(handle);
        result->Compact();
    }
    result->MarkGeometryDirty();
    return result;
}
