/*
 * Keeps an outline as two lists, vertices and prims that name their end vertices by index, and
 * answers questions about connection, closedness and extent by walking the prims in order.
 * Neighbouring prims belong to one piece when the first ends at the vertex where the second
 * begins, so the order of the prims matters as much as their indices. IsClosed and
 * IsSingleClosedLoop share a set of cached flags, but the first judges multi-prim paths by index
 * and the second by vertex content. Stored positions are local: the bounds code maps them through
 * the world matrix, while appending, splitting and reversing work on the stored values.
 */
#include "document/pathshape.h"

#include <utility>

#include "document/cutsetting.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/preferencevalues.h"

PathShape::PathShape() = default;

float PathShape::CurveTolerance()
{
    const AppState* state = AppState::Current();
    // Both the state and its preferences can be absent; the tolerance then comes from a
    // default-constructed PreferenceValues.
    if (state && state->preferences)
        return state->preferences.Values()->OutputTolerance;
    return PreferenceValues().OutputTolerance;
}

int PathShape::AddVertex(const PathVertex& v)
{
    verts.Edit().append(v);
    return verts.Size() - 1;
}

// The indices are taken as given, so a prim may be added before its vertices; HasValidIndices is
// the check to run afterwards.
void PathShape::AddPrim(int type, int p0, int p1)
{
    prims.Edit().append(PathPrim{type, p0, p1});
}

// Most other methods here index verts without a range check, so this has to hold before they run.
// A path without prims passes.
bool PathShape::HasValidIndices() const
{
    const int n = verts.Size();
    for (const PathPrim& p : prims)
        if (p.p0 < 0 || p.p0 >= n || p.p1 < 0 || p.p1 >= n)
            return false;
    return true;
}

std::unique_ptr<PathShape> PathShape::ClonePath() const
{
    auto copy = std::make_unique<PathShape>();
    copy->prims = prims;
    copy->verts = verts;
    copy->startVertex = startVertex;
    copy->cutDirection = cutDirection;
    copy->tabs = tabs;
    copy->manualTabs = manualTabs;
    copy->CopyBaseFrom(*this);
    copy->sourceGroup = sourceGroup;
    copy->selected = 0;
    // Mask 0x0D carries over IsRasterOutput, OddDepth and IsInner but leaves out IsOffsetFill
    // (0x02). A source value of 0x0B therefore gives 0x09 in the copy, whose own flags start at
    // zero.
    copy->planFlags = quint8((copy->planFlags & ~0x0Du) | (planFlags & 0x0Du));
    copy->scanAngle = scanAngle;
    copy->planIndex = planIndex;
    return copy;
}

std::unique_ptr<Shape> PathShape::Clone() const
{
    return ClonePath();
}

// ---- closedness ------------------------------------------------------------

bool PathShape::IsClosed()
{
    if (!HasCacheBits(ClosedStale))
        return HasCacheBits(ClosedValue);
    const int n = prims.Size();
    if (n < 2) {
        // A lone line cannot enclose anything, but a lone curve can loop back to its start. The
        // ends are compared by position because they may be two separate vertices, as in the
        // one-prim pieces SplitSubpaths builds. Without prims the answer is false.
        const bool closed = n == 1 && prims[0].IsBezier()
            && verts[prims[0].p0].SamePosition(verts[prims[0].p1]);
        ClearCacheBits(ClosedValue | ClosedStale | SingleLoopValue | SingleLoopStale);
        if (closed)
            SetCacheBits(ClosedValue | SingleLoopValue);
        return closed;
    }
    int start = prims[0].p0;
    int last = n - 1;
    for (int i = 1; i < n; ++i) {
        if (prims[i].p0 == prims[i - 1].p1)
            continue;
        // A break in the chain is allowed only where the piece before it has returned to its
        // start. With prims 0→1, 1→0, 2→3, 3→2 the break at the third prim finds end 0 equal to
        // start 0, so the walk goes on with start 2 and the path counts as closed.
        if (prims[i - 1].p1 != start) {
            last = i - 1; // an open piece ends here
            break;
        }
        start = prims[i].p0;
    }
    // After an early break this compares the open piece's end with its own start and yields false;
    // otherwise it tests the last piece, which the loop has not yet checked.
    const bool closed = prims[last].p1 == start;
    ClearCacheBits(ClosedStale | ClosedValue);
    // Ends that share an index also share their content, so a closed result settles the
    // single-loop answer too. An open result does not: separate vertices may still coincide, so
    // that flag is left for IsSingleClosedLoop to work out.
    if (closed) {
        SetCacheBits(ClosedValue | SingleLoopValue);
        ClearCacheBits(SingleLoopStale);
    }
    return closed;
}

bool PathShape::IsSingleClosedLoop()
{
    if (!HasCacheBits(SingleLoopStale))
        return HasCacheBits(SingleLoopValue);
    const int n = prims.Size();
    if (n < 2) {
        // Marking the closed answer stale makes IsClosed compute afresh, and its branch for short
        // paths settles both cached answers.
        SetCacheBits(ClosedStale);
        return IsClosed();
    }
    PathVertex start = verts[prims[0].p0];
    for (int i = 1; i < n; ++i) {
        const PathVertex& from = verts[prims[i].p0];
        const PathVertex& prevEnd = verts[prims[i - 1].p1];
        // Compared by content, not by index, so pieces whose meeting ends are stored as duplicate
        // vertices still count as joined.
        if (from == prevEnd)
            continue;
        if (prevEnd != start)
            return false;
        start = from;
    }
    const bool closed = verts[prims[n - 1].p1].SamePosition(start);
    ClearCacheBits(SingleLoopStale | SingleLoopValue);
    if (closed)
        SetCacheBits(SingleLoopValue);
    return closed;
}

// Looks only at neighbours in list order, never from the last prim back to the first, so a single
// open chain answers false. Differing indices with equal vertex content are no break.
bool PathShape::HasMultipleSubpaths() const
{
    const int n = prims.Size();
    for (int i = 0; i + 1 < n; ++i) {
        const int end = prims[i].p1;
        const int next = prims[i + 1].p0;
        if (end != next && verts[end] != verts[next])
            return true;
    }
    return false;
}

// Finds the first prim that does not continue its cyclic predecessor, comparing by index only. The
// prim before the first is the last one, so a lone open line reports itself as both first and
// previous. A list that forms one unbroken ring, or an empty one, answers false and leaves both
// outputs untouched.
bool PathShape::FindSubpathStart(int& first, int& previous) const
{
    const int n = prims.Size();
    for (int i = 0; i < n; ++i) {
        const int prev = (i + n - 1) % n;
        if (prims[i].p0 != prims[prev].p1) {
            first = i;
            previous = prev;
            return true;
        }
    }
    return false;
}

// Counts prim ends, not prims: a prim that starts and ends at the vertex adds two.
int PathShape::CountPrimsUsingVertex(int vertex) const
{
    int count = 0;
    for (const PathPrim& p : prims)
        count += int(p.p0 == vertex) + int(p.p1 == vertex);
    return count;
}

bool PathShape::HasOnlyLines() const
{
    for (const PathPrim& p : prims)
        if (p.IsBezier())
            return false;
    return true;
}

// The points are in the path's own coordinates. A vertex holds two handles: C0 shapes the curve
// leaving it and C1 the curve arriving, hence C0 of the start and C1 of the end. On false, out is
// not written.
bool PathShape::GetBezierOfPrim(int prim, Point2 out[4]) const
{
    if (prim < 0 || prim >= prims.Size() || !prims[prim].IsBezier())
        return false;
    const PathVertex& a = verts[prims[prim].p0];
    const PathVertex& b = verts[prims[prim].p1];
    out[0] = a.Pos();
    out[1] = a.C0();
    out[2] = b.C1();
    out[3] = b.Pos();
    return true;
}

bool PathShape::GetPrimBounds(int prim, Rect2& out) const
{
    if (prim < 0 || prim >= prims.Size())
        return false;
    const PathPrim& p = prims[prim];
    if (p.type != PathPrim::LineType && p.type != PathPrim::BezierType)
        return false;
    const Matrix2x3 w = GetWorldMatrix();
    const PathVertex& a = verts[p.p0];
    const PathVertex& b = verts[p.p1];
    out = Rect2::FromPoints(w.Map(a.Pos()), w.Map(b.Pos()));
    if (p.IsBezier()) {
        out.IncludePoint(w.Map(a.C0()));
        out.IncludePoint(w.Map(b.C1()));
    }
    return true;
}

// ---- whole-path changes ------------------------------------------------------

void PathShape::AppendPath(const PathShape& other)
{
    // Taken before the append, because it is the offset that moves the other path's indices behind
    // the existing ones: with 4 vertices already here, its prim 0→1 becomes 4→5. Vertices are
    // copied as stored and neither transform is applied, so both paths need to share one
    // coordinate space.
    const int base = verts.Size();
    QVector<PathVertex>& myVerts = verts.Edit();
    const int neededVerts = base + other.verts.Size();
    if (myVerts.capacity() < neededVerts)
        myVerts.reserve(qMax(neededVerts, 2 * myVerts.capacity()));
    myVerts += other.verts.Items();
    QVector<PathPrim>& mine = prims.Edit();
    // Grow geometrically: paths that collect many others (merged fills,
    // scan passes) append again and again, and an exact reserve would copy
    // everything each time.
    const int needed = mine.size() + other.prims.Size();
    if (mine.capacity() < needed)
        mine.reserve(qMax(needed, 2 * mine.capacity()));
    for (PathPrim p : other.prims) {
        p.p0 += base;
        p.p1 += base;
        mine.append(p);
    }
    SetCacheBits(BoundsStale);
}

// Keeps prims attached to the same vertices by shifting references at or above the index:
// inserting at 2 turns prim 1→2 into 1→3. The new vertex is not yet used by a prim. An unset
// startVertex of -1 stays below a valid index and is left alone.
void PathShape::InsertVertex(int index, const PathVertex& v)
{
    verts.Edit().insert(index, v);
    for (PathPrim& p : prims.Edit()) {
        if (p.p0 >= index)
            ++p.p0;
        if (p.p1 >= index)
            ++p.p1;
    }
    if (startVertex >= index)
        ++startVertex;
}

void PathShape::ClearGeometry()
{
    verts.Clear();
    prims.Clear();
}

void PathShape::BakeTransform(int mode)
{
    if (mode == 1 ? transform.IsIdentityLinear() : transform.IsIdentity())
        return;
    // Handles are stored as absolute points, so they go through the full matrix like the
    // positions. Resetting the transform afterwards keeps the matrix from being applied twice.
    // Mode 1 affects only the early exit; once past it, the translation is baked as well.
    const Matrix2x3 m = transform;
    for (PathVertex& v : verts.Edit()) {
        v.SetPos(m.Map(v.Pos()));
        v.SetC0(m.Map(v.C0()));
        v.SetC1(m.Map(v.C1()));
    }
    SetTransform(Matrix2x3::Identity);
}

// Three steps belong together: handles swap because the outgoing one becomes the incoming one, the
// prim order flips, and each prim swaps its ends. The chain 0→1, 1→2 thus becomes 2→1, 1→0;
// leaving out a step would break the chain or bend the curves.
void PathShape::Reverse()
{
    for (PathVertex& v : verts.Edit()) {
        std::swap(v.c0x, v.c1x);
        std::swap(v.c0y, v.c1y);
    }
    QVector<PathPrim>& list = prims.Edit();
    std::reverse(list.begin(), list.end());
    for (PathPrim& p : list)
        std::swap(p.p0, p.p1);
}

void PathShape::SplitSubpaths(std::vector<std::unique_ptr<PathShape>>& out) const
{
    const int n = prims.Size();
    if (n == 0)
        return;
    // The walk starts at a piece's first prim, so that no piece wraps past
    // the end of the list and no prim lands in two pieces.
    int first = 0;
    int previous = 0;
    // For the list 2→3, 0→1, 1→2 the start found is prim 1, and the walk 1, 2, 0 yields the single
    // piece 0→1→2→3. When none is found the prims form one ring, which may be opened at prim 0.
    if (!FindSubpathStart(first, previous))
        first = 0;

    const size_t before = out.size();
    PathShape* piece = nullptr;
    int pieceEnd = 0; // the piece's current end vertex
    for (int k = 0; k < n; ++k) {
        const int c = (first + k) % n;
        const PathPrim& prim = prims[c];
        // The first step must open a piece even when its prim continues the last one, as it does
        // in a ring; otherwise piece would still be null below.
        const bool continues = k > 0 && prim.p0 == prims[(c + n - 1) % n].p1;
        if (!continues) {
            auto fresh = std::make_unique<PathShape>();
            fresh->layer = layer;
            fresh->cutOrder = cutOrder;
            fresh->powerScale = powerScale;
            fresh->sourceGroup = sourceGroup;
            fresh->transform = transform;
            // Sized for the whole piece at once: growing it prim by prim
            // would leave a trail of outgrown lists behind every piece.
            int length = 1;
            while (k + length < n) {
                const int next = (first + k + length) % n;
                if (prims[next].p0 != prims[(next + n - 1) % n].p1)
                    break;
                ++length;
            }
            // An open piece of n prims has n + 1 vertices; one that closes on its start needs one
            // fewer.
            fresh->verts.Edit().reserve(length + 1);
            fresh->prims.Edit().reserve(length);
            fresh->AddVertex(verts[prim.p0]);
            fresh->AddVertex(verts[prim.p1]);
            fresh->AddPrim(prim.type, 0, 1);
            pieceEnd = 1;
            piece = fresh.get();
            out.push_back(std::move(fresh));
            continue;
        }
        const PathVertex& end = verts[prim.p1];
        int endIndex;
        // Returning to the start reuses index 0 instead of adding a duplicate, which is what lets
        // IsClosed, judging by index, see the new piece as closed.
        if (end == piece->verts[0])
            endIndex = 0;
        else
            endIndex = piece->AddVertex(end);
        piece->AddPrim(prim.type, pieceEnd, endIndex);
        pieceEnd = endIndex;
    }

    // While a tab preview is on, the preview's own flag decides. With manual tabs each piece gets
    // the whole tab list before ResnapTabs runs on it.
    const bool manual = tabPreview ? previewManualTabs : manualTabs;
    for (size_t i = before; i < out.size(); ++i) {
        PathShape* p = out[i].get();
        if (manual) {
            p->tabs = tabs;
            p->manualTabs = 1;
            p->ResnapTabs(true, 0.0f);
        } else {
            p->MarkChanged();
        }
    }
}

// ---- bounds ------------------------------------------------------------------

void PathShape::UpdateBounds()
{
    if (verts.IsEmpty()) {
        bounds = Rect2();
        pathBounds = Rect2();
        return;
    }
    const Matrix2x3 w = GetWorldMatrix();
    // The box is seeded from the first vertex, so that vertex counts even when no prim uses it.
    bounds = Rect2::FromPoint(w.Map(verts[0].Pos()));
    pathBounds = bounds;
    const float tolerance = CurveTolerance();
    for (const PathPrim& p : prims) {
        const PathVertex& a = verts[p.p0];
        const PathVertex& b = verts[p.p1];
        const Point2 pa = w.Map(a.Pos());
        const Point2 pb = w.Map(b.Pos());
        bounds.IncludePoint(pa);
        bounds.IncludePoint(pb);
        pathBounds.IncludePoint(pa);
        pathBounds.IncludePoint(pb);
        if (!p.IsBezier())
            continue;
        const Point2 c0 = w.Map(a.C0());
        const Point2 c1 = w.Map(b.C1());
        pathBounds.IncludePoint(c0);
        pathBounds.IncludePoint(c1);
        // A Bezier curve stays within the hull of its four points. With the ends already included,
        // control points inside the box mean the curve cannot enlarge it, and flattening is
        // skipped. pathBounds takes the control points themselves and may therefore be larger than
        // bounds.
        if (bounds.ContainsPoint(c0) && bounds.ContainsPoint(c1))
            continue;
        IncludeFlattenedBezier(pa, c0, c1, pb, tolerance, bounds);
    }
}

void PathShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                 bool includeNonOutput, bool includeUnframed)
{
    AccumulateBoundsWithLayer(layer, extra, out, outputValid, includeNonOutput, includeUnframed);
}

// Grows one box over several calls: while started is false the first prim overwrites out,
// afterwards prims only extend it, so the caller passes the same pair from shape to shape.
// allFramed and allOutput each override one layer setting, but a null layer contributes nothing.
// The cached bounds are neither read nor changed.
void PathShape::AccumulateBoundsWithLayer(const CutSetting* onLayer, const Matrix2x3& extra,
                                          Rect2& out, bool& started, bool allOutput,
                                          bool allFramed) const
{
    if (!onLayer || (!allFramed && !onLayer->frame) || (!allOutput && !onLayer->doOutput))
        return;
    const Matrix2x3 m = GetWorldMatrix().Multiply(extra);
    const float tolerance = CurveTolerance();
    for (const PathPrim& p : prims) {
        const PathVertex& a = verts[p.p0];
        const PathVertex& b = verts[p.p1];
        const Point2 pa = m.Map(a.Pos());
        const Point2 pb = m.Map(b.Pos());
        if (!started) {
            out = Rect2::FromPoints(pa, pb);
            started = true;
        } else {
            out.IncludePoint(pa);
            out.IncludePoint(pb);
        }
        if (!p.IsBezier())
            continue;
        const Point2 c0 = m.Map(a.C0());
        const Point2 c1 = m.Map(b.C1());
        if (out.ContainsPoint(c0) && out.ContainsPoint(c1))
            continue;
        IncludeFlattenedBezier(pa, c0, c1, pb, tolerance, out);
    }
}

// ---- pools -------------------------------------------------------------------

void RegisterPathInPools(PathShape& path, PathDataPool& vertexPool, PathDataPool& primPool)
{
    // Both pool parameters have the same type, so the compiler would accept them swapped; the
    // order is vertices first, then prims.
    primPool.Register(path.prims);
    vertexPool.Register(path.verts);
}

void RegisterPathInSharedPools(PathShape& path)
{
    // The pools belong to the current document; without one, or while it
    // does not share path data, the path keeps its own arrays.
    AppState* state = AppState::Current();
    Document* doc = state ? state->document.get() : nullptr;
    if (doc && doc->pathDataSharing)
        RegisterPathInPools(path, doc->vertListPool, doc->primListPool);
}
