/*
 * Turns shapes into grown, shrunk or united outlines with Clipper's integer offsetter. Compute
 * picks the join and end types, lets Prepare flatten the inputs and load the offsetter, then runs
 * it once or repeatedly and has BuildIteration turn the integer polygons back into paths. Along
 * the way the layers in use are counted, and ResultLayer gives the new paths the most common one.
 * Prepare reuses its flattened pieces while the tolerance stays the same and does not compare the
 * inputs, scale or noInnerOuter, so a caller that changes those on one engine must call
 * ClearPrepared first.
 */
#include "geometry/offsetengine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/shapetosubpaths.h"
#include "foundation/appstate.h"
#include "geometry/clipperunits.h"
#include "geometry/pathtree.h"

OffsetEngine::OffsetEngine()
    : offsetter(2.0, 0.25)
{
}

OffsetEngine::~OffsetEngine()
{
    ClearPrepared();
}

// The empty list of sub-paths is what makes the next Prepare flatten the inputs again. The tree
// goes with it, since its nodes are looked up by the addresses of those sub-paths.
void OffsetEngine::ClearPrepared()
{
    subpaths.clear();
    tree.reset();
}

double OffsetEngine::ArcTolerance() const
{
    return offsetter.ArcTolerance;
}

void OffsetEngine::Compute(bool coarseRun, int fitArcsRun)
{
    coarse = coarseRun;
    fitArcs = fitArcsRun;
    // Dropped before the early return below, so a run with nothing to do leaves null and not the
    // previous outcome.
    result.reset();
    switch (cornerStyle) {
    case 1:
        joinType = ClipperLib::jtSquare;
        openEndType = ClipperLib::etOpenSquare;
        break;
    case 2:
        joinType = ClipperLib::jtMiter;
        openEndType = ClipperLib::etOpenButt;
        break;
    default:
        joinType = ClipperLib::jtRound;
        openEndType = ClipperLib::etOpenRound;
        break;
    }
    // Repeating a distance that does not shrink would never reach an empty
    // offset: nothing to do.
    if (repeat && !(distance < 0.0f))
        return;

    QElapsedTimer timer;
    timer.start();
    const bool clustered = unionByCluster && distance == 0.0f && !repeat;
    Prepare(clustered);
    const qint64 prepMs = timer.elapsed();

    // An override other than 0 wins. Otherwise the test is on the signed distance, so every shrink
    // takes the finer value: 0.1 and -5 both give 0.8, while 5 gives 2.0.
    offsetter.ArcTolerance = arcToleranceOverride != 0.0 ? arcToleranceOverride : (distance < 0.2f ? 0.8 : 2.0);
    offsetter.MiterLimit = 10.0;

    qint64 computeMs = 0;
    qint64 buildMs = 0;
    std::vector<std::unique_ptr<Shape>> rings;
    QElapsedTimer sinceUpdate;
    // A single run does only k = 1. A repeated run starts at k = 0, the union without any offset,
    // and each later ring is a multiple taken from the original outlines, not from the ring
    // before: distance -0.5 at scale 2048 gives 0, -1024, -2048 units and so on until
    // BuildIteration returns null.
    for (int k = repeat ? 0 : 1;; ++k) {
        // The number of rings is not known beforehand, so the bar only cycles through four steps,
        // at most once in 200 ms.
        if (progress && (!sinceUpdate.isValid() || sinceUpdate.elapsed() > 200)) {
            sinceUpdate.start();
            progress->setValue(progressBase + k % 4);
        }
        QElapsedTimer step;
        step.start();
        ClipperLib::Paths polygons;
        try {
            if (clustered)
                polygons = ExecuteByCluster();
            else
                offsetter.Execute(polygons, double(float(k) * distance * float(scale)));
        } catch (const std::exception& e) {
            qWarning() << "Offset failed:" << e.what();
            // A failed step counts as an empty outcome: it ends a repeated run with the rings
            // found so far and leaves a single run with null.
            polygons.clear();
        }
        computeMs += step.restart();
        std::unique_ptr<Shape> outcome = BuildIteration(polygons);
        buildMs += step.elapsed();
        if (!repeat) {
            result = std::move(outcome);
            break;
        }
        if (!outcome)
            break;
        rings.push_back(std::move(outcome));
    }

    if (repeat && !rings.empty()) {
        auto group = std::make_unique<GroupShape>();
        // Backwards, so the ring offset furthest inwards comes first; PostSort then settles the
        // final order.
        for (auto it = rings.rbegin(); it != rings.rend(); ++it)
            group->AddChild(std::move(*it), false);
        PostSort(*group);
        if (refreshChildren) {
            // The children are listed first because taking one out and adding it again changes the
            // sibling chain that the walk follows.
            QVector<Shape*> children;
            for (Shape* c = group->FirstChild(); c; c = c->Next())
                children.append(c);
            for (Shape* c : children)
                group->AddChild(group->RemoveChild(c, true), true);
        }
        result = std::move(group);
    }
    if (AppState::DebugLogging)
        qDebug().noquote() << "Offset prep:" << prepMs << "compute:" << computeMs << "build:" << buildMs;
}

// Picks the layer with the most counted outlines. The strict comparison lets the lowest index win
// a tie: counts 0, 3, 5, 5 give index 2. Null when no outline had a usable layer entry.
CutSetting* OffsetEngine::ResultLayer() const
{
    int best = -1;
    for (int i = 0; i < layerCounts.size(); ++i)
        if (layerCounts[i] > 0 && (best < 0 || layerCounts[i] > layerCounts[best]))
            best = i;
    if (best >= 0)
        return layerSettings.value(best, nullptr);
    for (CutSetting* s : layerSettings)
        if (s)
            return s;
    return nullptr;
}

// Returns a group for two or more polygons, a bare path for one, and null when there is nothing to
// build; Compute relies on that null to end a repeated run.
std::unique_ptr<Shape> OffsetEngine::BuildIteration(const ClipperLib::Paths& polygons)
{
    CutSetting* layer = ResultLayer();
    std::unique_ptr<GroupShape> group;
    if (polygons.size() >= 2)
        group = std::make_unique<GroupShape>();
    std::unique_ptr<PathShape> single;
    const float arcTolerance = PathShape::CurveTolerance() * 0.25f;
    for (const ClipperLib::Path& polygon : polygons) {
        if (polygon.empty())
            continue;
        auto path = std::make_unique<PathShape>();
        path->layer = layer;
        // The lists are filled apart and handed over whole: a ring of lines
        // through the polygon's points, closed back to the first.
        const int n = int(polygon.size());
        QVector<PathVertex> verts;
        verts.reserve(n);
        for (const ClipperLib::IntPoint& p : polygon)
            verts.append(PathVertex::Line(ClipperUnits::FromPoint(p, scale)));
        QVector<PathPrim> prims;
        prims.reserve(n);
        for (int i = 0; i + 1 < n; ++i)
            prims.append(PathPrim{PathPrim::LineType, i, i + 1});
        if (n > 1)
            prims.append(PathPrim{PathPrim::LineType, n - 1, 0});
        path->verts.Replace(std::move(verts));
        path->prims.Replace(std::move(prims));
        // Works on the finished ring, so both lists must be in place. Coarse runs keep their
        // straight lines.
        if (!coarse && fitArcs == 1)
            path->FitArcs(arcTolerance);
        if (group)
            group->AddChild(std::move(path), false);
        else
            single = std::move(path);
    }
    if (group && group->ChildCount() > 0)
        return group;
    return single;
}

// Keeps two stages apart: the flattened, oriented sub-paths, which depend on the tolerance, and
// the filled offsetter, which also depends on the join type and the outer-only choice. A change of
// corner style therefore refills the offsetter without flattening again.
void OffsetEngine::Prepare(bool clustered)
{
    const float t = coarse ? 0.125f : std::min(PathShape::CurveTolerance(), 0.03125f);
    if (subpaths.empty() || t != preparedTolerance) {
        layerCounts.clear();
        layerSettings.clear();
        ClearPrepared();
        // The pieces are only read (or reversed, which copies first): an
        // input that is flat already lends its lists instead of a copy.
        for (Shape* s : inputs)
            ShapeToSubpaths(s, subpaths, t, true);
        // Without the tree the outlines keep the direction they were drawn in, and outerOnly
        // filters nothing, since there is no depth to ask for.
        if (!noInnerOuter) {
            AppState* state = AppState::Current();
            QProgressDialog dialog(state ? state->MainWidget.load() : nullptr,
                                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
            dialog.setWindowModality(Qt::WindowModal);
            dialog.setLabelText(QCoreApplication::translate("CutBuilder", "Computing Inner/Outer shapes..."));
            dialog.setCancelButton(nullptr);
            dialog.setRange(0, 1000);
            dialog.setMinimumWidth(300);
            dialog.setMinimumDuration(300);
            dialog.setValue(0);

            // Plain pointers: the sub-paths stay owned by the engine and must outlive the tree.
            QVector<Shape*> list;
            list.reserve(int(subpaths.size()));
            for (const auto& p : subpaths)
                list.append(p.get());
            tree = std::make_unique<PathTree>();
            tree->logTiming = false;
            tree->markNesting = true;
            tree->includeOpen = false;
            tree->Build(list, false, false, true, &dialog, 0, 1000);
            tree->OrientByDepth();
            dialog.setValue(1000);
        }
        preparedTolerance = t;
        preparedJoinType = -1; // the sub-paths changed: fill the offsetter again
    }
    const bool fill = !clustered;
    // An offsetter that is already filled also serves a clustered run, which needs just the layer
    // counts. The other way round it has to be filled, because the clustered run left it empty.
    if (joinType == preparedJoinType && outerOnly == preparedOuterOnly && (preparedFilled || !fill))
        return;
    preparedJoinType = joinType;
    preparedOuterOnly = outerOnly;
    preparedFilled = fill;
    // Paths and counts are cleared together because AddShape counts layers as it fills; keeping
    // either would count or offset outlines twice.
    offsetter.Clear();
    layerCounts.clear();
    layerSettings.clear();
    for (const auto& p : subpaths) {
        if (outerOnly && tree) {
            const PathTreeNode* node = tree->shapeNodes.Value(p.get());
            // Depth 0 is an outermost outline. A piece the tree has no node for is kept.
            if (node && node->depth > 0)
                continue;
        }
        if (fill)
            AddShape(p.get());
        else
            CountLayers(p.get());
    }
}

void OffsetEngine::CountLayers(Shape* shape)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CountLayers(c);
        return;
    }
    if (PathShape* outline = shape->GetPath())
        CountLayer(outline);
}

void OffsetEngine::AddShape(Shape* shape)
{
    AddShape(shape, offsetter);
}

void OffsetEngine::CountLayer(PathShape* outline)
{
    const LayerEntry* entry = outline->GetLayerEntry();
    // The index is used directly as a list position, so the upper limit bounds how far the two
    // lists can grow.
    if (entry && entry->index >= 0 && entry->index < 4096) {
        const int i = entry->index;
        // Index 5 on empty lists makes them six long; the new slots start as 0 and null.
        if (layerCounts.size() <= i) {
            layerCounts.resize(i + 1);
            layerSettings.resize(i + 1);
        }
        ++layerCounts[i];
        layerSettings[i] = outline->layer;
    }
}

// Feeds a shape's lines to the given offsetter as unbroken runs of points, opening groups on the
// way.
void OffsetEngine::AddShape(Shape* shape, ClipperLib::ClipperOffset& into)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            AddShape(c, into);
        return;
    }
    PathShape* outline = shape->GetPath();
    if (!outline)
        return;
    // Only the engine's own offsetter counts here. For the cluster offsetters Prepare has already
    // counted through CountLayers, and a second count would double the numbers.
    if (&into == &offsetter)
        CountLayer(outline);
    const ClipperLib::EndType endType
        = outline->IsClosed() ? ClipperLib::etClosedPolygon : ClipperLib::EndType(openEndType);
    ClipperLib::Path run;
    // No vertex has index -1, so the first line always starts a run.
    int lastEnd = -1;
    auto flush = [&]() {
        if (run.size() >= 2)
            into.AddPath(run, ClipperLib::JoinType(joinType), endType);
        run.clear();
    };
    for (const PathPrim& p : outline->prims) {
        if (p.IsBezier())
            continue;
        // A line that does not begin where the last one ended starts a new run: 0-1, 1-2, 5-6
        // become the runs 0, 1, 2 and 5, 6. A closed ring repeats its first point at the end,
        // which Clipper drops for closed polygons.
        if (p.p0 != lastEnd) {
            flush();
            run.push_back(ClipperUnits::ToPoint(outline->verts[p.p0].Pos(), scale));
        }
        run.push_back(ClipperUnits::ToPoint(outline->verts[p.p1].Pos(), scale));
        lastEnd = p.p1;
    }
    flush();
}

// The union of every prepared outline, found cluster by cluster: outlines
// whose bounds (a little wider than the Clipper units they round to) touch
// form one cluster, and nothing of one cluster can meet another's, so each
// is united alone. The clusters' outcomes follow one another in the order a
// single sweep over all outlines meets them (from the largest Clipper y).
ClipperLib::Paths OffsetEngine::ExecuteByCluster()
{
    struct Piece {
        PathShape* outline;
        ClipperLib::IntRect box;
    };
    std::vector<Piece> pieces;
    pieces.reserve(subpaths.size());
    for (const auto& p : subpaths) {
        // The same choice as in Prepare, so the clusters hold just the outlines whose layers were
        // counted.
        if (outerOnly && tree) {
            const PathTreeNode* node = tree->shapeNodes.Value(p.get());
            if (node && node->depth > 0)
                continue;
        }
        PathShape* outline = p->GetPath();
        if (!outline || outline->prims.IsEmpty())
            continue;
        // The box is in Clipper units with top as the smallest y and bottom as the largest. The
        // first point sets all four sides; starting from zeros would stretch every box to the
        // origin.
        ClipperLib::IntRect box{0, 0, 0, 0};
        bool first = true;
        for (const PathPrim& prim : outline->prims) {
            for (const int v : {prim.p0, prim.p1}) {
                const ClipperLib::IntPoint q = ClipperUnits::ToPoint(outline->verts[v].Pos(), scale);
                if (first) {
                    box = {q.X, q.Y, q.X, q.Y};
                    first = false;
                }
                box.left = std::min(box.left, q.X);
                box.right = std::max(box.right, q.X);
                box.top = std::min(box.top, q.Y);
                box.bottom = std::max(box.bottom, q.Y);
            }
        }
        pieces.push_back(Piece{outline, box});
    }
    // Clusters by a sweep along x: the pieces still open at a piece's left
    // edge that overlap it in y join its cluster.
    const int n = int(pieces.size());
    std::vector<int> parent(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        parent[size_t(i)] = i;
    // Follows the parents to the cluster's representative and shortens the chain as it goes, so
    // later lookups stay quick.
    auto root = [&](int i) {
        while (parent[size_t(i)] != i) {
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    };
    std::vector<int> byLeft(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        byLeft[size_t(i)] = i;
    std::sort(byLeft.begin(), byLeft.end(),
              [&](int a, int b) { return pieces[size_t(a)].box.left < pieces[size_t(b)].box.left; });
    const ClipperLib::cInt margin = 2;
    std::vector<int> open;
    for (const int i : byLeft) {
        const ClipperLib::IntRect& b = pieces[size_t(i)].box;
        // Drops finished pieces in place: the write position never passes the read position, so
        // nothing unread is overwritten.
        size_t kept = 0;
        for (const int j : open) {
            const ClipperLib::IntRect& o = pieces[size_t(j)].box;
            // Pieces come by rising left edge, so one that ended before this edge cannot reach any
            // later piece either. With a right edge at 100, a left edge at 102 still touches and
            // 103 does not.
            if (o.right + margin < b.left)
                continue;
            open[kept++] = j;
            if (o.top <= b.bottom + margin && b.top <= o.bottom + margin)
                parent[size_t(root(i))] = root(j);
        }
        open.resize(kept);
        open.push_back(i);
    }
    // Clusters are numbered as their first member turns up, which keeps the order of the sub-paths
    // between clusters and within them.
    std::vector<std::vector<int>> clusters;
    std::vector<int> clusterOf(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const int r = root(i);
        if (clusterOf[size_t(r)] < 0) {
            clusterOf[size_t(r)] = int(clusters.size());
            clusters.emplace_back();
        }
        clusters[size_t(clusterOf[size_t(r)])].push_back(i);
    }
    struct Outcome {
        ClipperLib::cInt bottom;
        ClipperLib::Paths polygons;
    };
    std::vector<Outcome> outcomes;
    outcomes.reserve(clusters.size());
    for (const std::vector<int>& members : clusters) {
        // A fresh offsetter for each cluster, with the limits Compute has just set, so both ways
        // of uniting work to the same tolerances.
        ClipperLib::ClipperOffset part(offsetter.MiterLimit, offsetter.ArcTolerance);
        Outcome o;
        o.bottom = pieces[size_t(members.front())].box.bottom;
        for (const int i : members) {
            AddShape(pieces[size_t(i)].outline, part);
            o.bottom = std::max(o.bottom, pieces[size_t(i)].box.bottom);
        }
        part.Execute(o.polygons, 0.0);
        outcomes.push_back(std::move(o));
    }
    // Stable, so clusters with the same largest y stay in the order of their first members.
    std::stable_sort(outcomes.begin(), outcomes.end(),
                     [](const Outcome& a, const Outcome& b) { return a.bottom > b.bottom; });
    ClipperLib::Paths all;
    for (Outcome& o : outcomes)
        for (ClipperLib::Path& p : o.polygons)
            all.push_back(std::move(p));
    return all;
}
