#include "planning/cutoptimizer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <algorithm>
#include <cmath>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "geometry/pathtree.h"
#include "planning/cutordergraph.h"
#include "services/preferences.h"

namespace {

float RoundToGrid(float v, float grid) { return grid * std::round(v / grid); }

Shape* TopGroup(const Shape* item)
{
    Shape* g = item->sourceGroup;
    while (g && g->parent)
        g = g->parent;
    return g;
}

bool IsFillPath(const PathShape& p)
{
    return p.HasOutputFlag(PathShape::IsRasterOutput) || p.HasOutputFlag(PathShape::IsOffsetFill);
}

} // namespace


CutOptimizer::CutOptimizer() : direction(1.0f, 0.0f) {}

float CutOptimizer::WeightedDistance(const Point2& p) const
{
    return Point2((p.x - position.x) * weightX, (p.y - position.y) * weightY).Length();
}

float CutOptimizer::DirectionValue(const Point2& p) const
{
    return (reference.x - p.x) * mirroredDirection.x + (reference.y - p.y) * mirroredDirection.y;
}

float CutOptimizer::DirectionTerm(const Point2& p) const
{
    return DirectionValue(Point2(RoundToGrid(p.x, grid), RoundToGrid(p.y, grid)));
}

void CutOptimizer::SortByKeys()
{
    std::stable_sort(items.begin(), items.end(),
                     [this](Shape* a, Shape* b) { return OrderKey(a) < OrderKey(b); });
}

void CutOptimizer::Run()
{
    mirroredDirection = direction;
    float w = 0.0f, h = 0.0f;
    if (AppState* app = AppState::Current()) {
        w = app->workArea.width;
        h = app->workArea.height;
        if (app->preferences) {
            // The sign of the mirror's effect on each axis.
            const Point2 a = app->preferences->MirrorPoint(Point2(0, 0));
            const Point2 b = app->preferences->MirrorPoint(Point2(1, 1));
            if (b.x < a.x)
                mirroredDirection.x = -mirroredDirection.x;
            if (b.y < a.y)
                mirroredDirection.y = -mirroredDirection.y;
        }
    }
    reference = Point2(w / 2 + mirroredDirection.x * w, h / 2 + mirroredDirection.y * h);
    if (flags & DirectionOrder)
        position = reference;
    orderKeys.clear();
    for (int kind : passes) {
        int start = 0;
        const int n = int(items.size());
        while (start < n) {
            int end = start + 1;
            const int key = OrderKey(items[size_t(start)]);
            while (end < n && OrderKey(items[size_t(end)]) == key)
                ++end;
            switch (kind) {
            case ByGroup: OrderByGroup(start, end); break;
            case ByLayer: OrderByLayer(start, end); break;
            case ByPriority: OrderByPriority(start, end); break;
            case ByScore: OptimizeByScore(start, end); break;
            default: break;
            }
            start = end;
        }
        SortByKeys();
        if (progressDialog && progressDialog->wasCanceled())
            break;
    }
}

void CutOptimizer::OrderByGroup(int start, int end)
{
    // Groups in the order they first appear, so that ties are predictable.
    std::vector<Shape*> groups;
    QSet<Shape*> seen;
    for (int i = start; i < end; ++i) {
        Shape* g = TopGroup(items[size_t(i)]);
        if (!seen.contains(g)) {
            seen.insert(g);
            groups.push_back(g);
        }
    }
    QHash<Shape*, int> keys;
    int next = start;
    while (!groups.empty()) {
        size_t best = 0;
        float bestScore = 0.0f;
        Point2 bestPoint;
        for (size_t i = 0; i < groups.size(); ++i) {
            Point2 point;
            if (groups[i]) {
                point = groups[i]->GetBounds().Center();
            } else if (AppState* app = AppState::Current()) {
                point = Point2(app->workArea.width / 2, app->workArea.height / 2);
            }
            float score = 0.0f;
            if (flags & ReduceTravel)
                score += WeightedDistance(point);
            if (flags & DirectionOrder)
                score += DirectionTerm(point);
            if (i == 0 || score < bestScore) {
                best = i;
                bestScore = score;
                bestPoint = point;
            }
        }
        keys.insert(groups[best], next++);
        position = bestPoint;
        groups.erase(groups.begin() + long(best));
    }
    for (int i = start; i < end; ++i) {
        Shape* item = items[size_t(i)];
        auto it = keys.constFind(TopGroup(item));
        if (it == keys.cend())
            qDebug() << "Couldn't assign shape order in group - this shouldn't be possible";
        else
            orderKeys.insert(item, it.value());
    }
}

void CutOptimizer::OrderByLayer(int start, int end)
{
    std::vector<int> values;
    for (int i = start; i < end; ++i) {
        const CutSetting* layer = items[size_t(i)]->layer;
        values.push_back(layer ? layer->priority : 0);
    }
    std::vector<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int i = start; i < end; ++i) {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), values[size_t(i - start)]);
        orderKeys.insert(items[size_t(i)], start + int(at - sorted.begin()));
    }
}

void CutOptimizer::OrderByPriority(int start, int end)
{
    std::vector<quint32> sorted;
    for (int i = start; i < end; ++i)
        sorted.push_back(items[size_t(i)]->cutOrder);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int i = start; i < end; ++i) {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), items[size_t(i)]->cutOrder);
        orderKeys.insert(items[size_t(i)], start + int(at - sorted.begin()));
    }
}

namespace {

int Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

QPoint Signs(const Point2& v) { return QPoint(Sign(v.x), Sign(v.y)); }

bool FarOnBothAxes(const Point2& v) { return std::fabs(v.x) >= 2.0f && std::fabs(v.y) >= 2.0f; }

} // namespace

void CutOptimizer::GetEntryDirections(const PathShape& path, int prim, QPoint& leaving, QPoint& closing)
{
    const int b = path.prims.Size();
    leaving = closing = QPoint();
    if (b == 0 || prim < 0 || prim >= b)
        return;
    const Point2 c = path.verts[path.prims[prim].p0].Pos();
    Point2 off;
    int k = prim;
    do {
        off = path.verts[path.prims[k].p1].Pos() - c;
        if (FarOnBothAxes(off))
            break;
        k = (k + 1) % b;
    } while (k != prim);
    leaving = Signs(off);
    const int first = (prim - 1 + b) % b;
    k = first;
    do {
        off = c - path.verts[path.prims[k].p0].Pos();
        if (FarOnBothAxes(off))
            break;
        k = (k - 1 + b) % b;
    } while (k != first);
    closing = Signs(off);
}

int CutOptimizer::BacklashPenalty(const Point2& entry, const QPoint& want) const
{
    const QPoint s = Signs(entry - position);
    return (s.x() != want.x() ? 1500 : 0) + (s.y() != want.y() ? 1500 : 0);
}

float CutOptimizer::TurnTerms(const Point2& v, const Point2& w) const
{
    float sum = 0.0f;
    Point2 t;
    if ((v - position).LengthSquared() > 0.01f) {
        t = (v - position).Normalized();
        if (exitDirection.LengthSquared() > 0.01f)
            sum += -weightTurn * exitDirection.Dot(t);
    } else {
        t = exitDirection;
    }
    if (t.LengthSquared() > 0.01f && (w - v).LengthSquared() > 0.01f)
        sum += -weightTurn * (w - v).Normalized().Dot(t);
    return sum;
}

bool CutOptimizer::ScorePath(PathShape& path, float best, const QSet<const void*>& ready, float& score,
                             int& entryPrim, bool& reverse) const
{
    entryPrim = 0;
    reverse = false;
    score = 0.0f;
    const bool fill = IsFillPath(path);
    const PathTreeNode* node = pathTree ? pathTree->shapeNodes.value(&path, nullptr) : nullptr;
    const bool closedNode = node && node->closed;
    if ((flags & InnerFirst) && !fill && node) {
        for (const PathTreeNode* child : node->children)
            if (child && child->shape && ready.contains(child->shape))
                return false;
    }
    const int b = path.prims.Size();
    if (b == 0)
        return true;
    if (flags & DirectionOrder) {
        const Point2 q = path.GetBounds().ClampPoint(position);
        if (best < DirectionValue(q) - 1.5f * grid)
            return false;
    }
    auto startOf = [&](int j) { return path.verts[path.prims[j].p0].Pos(); };
    auto endOf = [&](int j) { return path.verts[path.prims[j].p1].Pos(); };

    Point2 entry = startOf(0);
    const int startV = path.startVertex;
    if (startV >= 0 && startV < path.verts.Size()) {
        for (int j = 0; j < b; ++j) {
            if (path.prims[j].p0 == startV) {
                entry = path.verts[startV].Pos();
                entryPrim = j;
                reverse = path.cutDirection != 0;
                break;
            }
        }
        if (node && !node->closed && path.prims[b - 1].p1 == startV) {
            entry = path.verts[startV].Pos();
            entryPrim = 0;
            reverse = true;
        }
    }
    const bool backlash = (flags & HideBacklash) && !fill && closedNode && path.IsClosed();
    auto fixedEntryScore = [&]() {
        float e = (flags & ReduceTravel) ? WeightedDistance(entry) : 0.0f;
        if (backlash) {
            QPoint leaving, closing;
            GetEntryDirections(path, entryPrim, leaving, closing);
            e += BacklashPenalty(entry, reverse ? -leaving : closing);
        }
        return e;
    };
    float e = fixedEntryScore();

    if ((flags & ReduceTravel) && startV == -1) {
        if ((flags & BestEntryPoint) && !fill && closedNode && path.IsClosed()) {
            if (path.verts.Size() > 10) {
                const Point2 q = path.GetBounds().ClampPoint(position);
                float z = (q - position).Length();
                if (flags & DirectionOrder)
                    z += DirectionTerm(q);
                if (best < z)
                    return false;
            }
            float bestHere = 1e26f;
            bool hasCorner = false;
            for (int j = 0; j < b; ++j) {
                const Point2 v = startOf(j);
                const Point2 u = startOf((j - 1 + b) % b);
                const Point2 w = endOf(j);
                float ej = WeightedDistance(v);
                if ((flags & ChooseCorners) && ej < bestHere) {
                    const Point2 in = (v - u).Normalized();
                    const Point2 out = (w - v).Normalized();
                    if (in.Dot(out) < 0.9f)
                        hasCorner = true;
                    else
                        ej += (Sign(in.x) != Sign(out.x) || Sign(in.y) != Sign(out.y)) ? 250.0f : 500.0f;
                }
                if (flags & ReduceDirChanges)
                    ej += TurnTerms(v, w);
                bool rev = false;
                if ((flags & HideBacklash) && ej < bestHere) {
                    if (std::fabs(v.x - position.x) < 2.0f || std::fabs(v.y - position.y) < 2.0f)
                        ej += 50.0f;
                    QPoint leaving, closing;
                    GetEntryDirections(path, j, leaving, closing);
                    const float forward = ej + BacklashPenalty(v, closing);
                    const float backward = ej + BacklashPenalty(v, -leaving);
                    rev = backward < forward;
                    ej = rev ? backward : forward;
                }
                if (ej < bestHere) {
                    bestHere = ej;
                    entry = v;
                    entryPrim = j;
                    reverse = rev;
                }
            }
            e = bestHere;
            if ((flags & ChooseCorners) && !hasCorner)
                e -= 500.0f;
        } else {
            e = fixedEntryScore();
            if ((flags & (AllowReverse | HideBacklash)) && !fill) {
                const Point2 end = endOf(b - 1);
                float other = WeightedDistance(end);
                if (backlash) {
                    QPoint leaving, closing;
                    GetEntryDirections(path, entryPrim, leaving, closing);
                    other += BacklashPenalty(end, -leaving);
                }
                if (other < e) {
                    e = other;
                    entry = end;
                    entryPrim = 0;
                    reverse = true;
                }
            }
        }
    }

    if ((flags & ReduceDirChanges) && !(flags & HideBacklash) && !fill && closedNode) {
        const float base = e;
        e = base + TurnTerms(entry, endOf(entryPrim));
        if ((flags & AllowReverse) && startV != -1) {
            const float alternative = base + TurnTerms(entry, startOf((entryPrim - 1 + b) % b));
            if (alternative < e) {
                e = alternative;
                reverse = true;
            }
        }
    }
    if (flags & DirectionOrder)
        e += DirectionTerm(entry);
    score = e;
    return true;
}

void CutOptimizer::OptimizeByScore(int start, int end)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<Shape*> candidates(items.begin() + start, items.begin() + end);
    const QSet<const void*> runItems(candidates.begin(), candidates.end());

    QSet<const void*> ready;
    if (graph) {
        // Ordering nodes that start without prerequisites stand for nothing
        // left to cut: complete them first, or the items after them would
        // never become ready.
        CutOrderGraph::NodeSet pending;
        for (CutOrderGraphNode* root : graph->roots) {
            if (root->kind == CutOrderGraphNode::CutItem) {
                if (runItems.contains(root->key))
                    ready.insert(root->key);
            } else {
                pending.insert(root);
            }
        }
        while (!pending.isEmpty()) {
            CutOrderGraphNode* node = *pending.begin();
            pending.erase(pending.begin());
            if (node->kind == CutOrderGraphNode::CutItem) {
                if (runItems.contains(node->key))
                    ready.insert(node->key);
                continue;
            }
            CutOrderGraph::NodeSet freed;
            graph->CompleteNode(node->key, freed);
            pending.unite(freed);
        }
    }

    weightTurn = 0.1f;
    const int total = int(items.size());
    int remaining = end - start;
    int nextKey = start;
    qint64 lastUpdate = 0;
    while (remaining > 0) {
        if (progressDialog && timer.elapsed() - lastUpdate > 250) {
            lastUpdate = timer.elapsed();
            progressDialog->setValue(progressBase + int(float(end - remaining) / float(std::max(1, total))
                                                        * float(progressSpan)));
            if (progressDialog->wasCanceled())
                return;
        }
        float best = 1e23f;
        int bestIndex = -1;
        int bestPrim = 0;
        bool bestReverse = false;
        for (int i = 0; i < int(candidates.size()); ++i) {
            Shape* item = candidates[size_t(i)];
            if (!ready.contains(item) || item->GetType() != 0)
                continue;
            auto* path = static_cast<PathShape*>(item);
            int prim = 0;
            bool reverse = false;
            float score = 0.0f;
            if (flags != 0 && !ScorePath(*path, best, ready, score, prim, reverse))
                continue;
            if (flags == 0) {
                // No scoring: the default entry of a fixed start, else prim 0.
                ScorePath(*path, best, ready, score, prim, reverse);
            }
            if (score < best || flags == 0) {
                best = score;
                bestIndex = i;
                bestPrim = prim;
                bestReverse = reverse;
                if (flags == 0)
                    break;
            }
        }
        if (bestIndex < 0) {
            qDebug() << "Nothing removed - this is bad (broken dependency graph)";
            break;
        }
        Shape* chosen = candidates[size_t(bestIndex)];
        auto* path = static_cast<PathShape*>(chosen);
        if (bestPrim > 0)
            path->RotatePrims(bestPrim);
        if (bestReverse)
            path->Reverse();
        PathTreeNode* node = pathTree ? pathTree->shapeNodes.value(path, nullptr) : nullptr;
        if ((flags & ReduceDirChanges) && node && node->shape) {
            const Rect2 b = node->shape->GetBounds();
            weightTurn = std::min(200.0f, 2.0f * std::max(b.w, b.h));
        }
        if ((flags & InnerFirst) && pathTree)
            pathTree->RemoveShape(path);
        if (path->prims.Size() > 0) {
            const PathPrim& last = path->prims.Last();
            const Point2 a = path->verts[last.p0].Pos();
            position = path->verts[last.p1].Pos();
            exitDirection = (position - a).Normalized();
        }
        orderKeys.insert(chosen, nextKey++);
        candidates.erase(candidates.begin() + bestIndex);
        ready.remove(chosen);
        if (graph) {
            CutOrderGraph::NodeSet freed;
            graph->CompleteNode(chosen, freed);
            while (!freed.isEmpty()) {
                CutOrderGraphNode* node = *freed.begin();
                freed.erase(freed.begin());
                if (node->kind == CutOrderGraphNode::OrderingNode) {
                    CutOrderGraph::NodeSet more;
                    graph->CompleteNode(node->key, more);
                    freed.unite(more);
                } else if (runItems.contains(node->key)) {
                    ready.insert(node->key);
                }
            }
        }
        --remaining;
    }
    // Items never chosen follow the chosen ones in their list order, so they
    // can never sort before an item they were meant to wait for.
    for (Shape* item : candidates)
        orderKeys.insert(item, nextKey++);
    qDebug().noquote() << "Optimize by score:" << timer.elapsed() << "ms";
}
