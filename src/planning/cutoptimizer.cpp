#include "planning/cutoptimizer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QProgressDialog>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "geometry/pathtree.h"
#include "planning/cutordergraph.h"
#include "planning/scoreboundtree.h"
#include "planning/sortbykey.h"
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

// The shape's node in the path tree; null without a tree or a node.
PathTreeNode* TreeNodeOf(const PathTree* tree, const Shape* shape)
{
    return tree ? tree->shapeNodes.Value(shape) : nullptr;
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
    StableSortByKey(items, [this](Shape* item) { return OrderKey(item); });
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
    orderKeys.Clear();
    // Every pass gives each item a key: the map is sized once instead of
    // growing (and rehashing) step by step.
    if (!passes.empty())
        orderKeys.Reserve(int(items.size()));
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
            orderKeys.Insert(item, it.value());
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
        orderKeys.Insert(items[size_t(i)], start + int(at - sorted.begin()));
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
        orderKeys.Insert(items[size_t(i)], start + int(at - sorted.begin()));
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

namespace {

constexpr quint16 kDirectionsKnown = 0x100;

quint16 SignBits(int sign, int shift) { return quint16((sign + 1) << shift); }
int SignAt(quint16 code, int shift) { return int((code >> shift) & 3) - 1; }

} // namespace

void CutOptimizer::EntryDirections(const PathShape& path, int item, int prim, QPoint& leaving, QPoint& closing) const
{
    const int b = path.prims.Size();
    if (prim < 0 || prim >= b || item < 0 || size_t(item) >= directionsOf.size()) {
        GetEntryDirections(path, prim, leaving, closing);
        return;
    }
    KnownDirections& d = directionsOf[size_t(item)];
    if (d.count != b) {
        d.first = int(directions.size());
        d.count = b;
        directions.resize(directions.size() + size_t(b), 0);
    }
    quint16& code = directions[size_t(d.first + prim)];
    if (!(code & kDirectionsKnown)) {
        GetEntryDirections(path, prim, leaving, closing);
        code = quint16(kDirectionsKnown | SignBits(leaving.x(), 0) | SignBits(leaving.y(), 2) | SignBits(closing.x(), 4)
                       | SignBits(closing.y(), 6));
        return;
    }
    leaving = QPoint(SignAt(code, 0), SignAt(code, 2));
    closing = QPoint(SignAt(code, 4), SignAt(code, 6));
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

float CutOptimizer::OtherTermsMin() const
{
    // Choose corners takes up to 500 off a path without a corner; each of
    // the (at most two) turn sums of reduce direction changes can take off
    // two terms of weightTurn x the longer of the exit direction and a unit
    // vector. Everything else only adds.
    float least = 0.0f;
    if (flags & ChooseCorners)
        least -= 500.0f;
    if (flags & ReduceDirChanges)
        least -= 4.0f * weightTurn * std::max(1.0f, exitDirection.Length());
    return least;
}

float CutOptimizer::DirectionTermMin(const Rect2& b) const
{
    float least = 0.0f;
    bool first = true;
    for (float x : {b.x, b.x + b.w})
        for (float y : {b.y, b.y + b.h}) {
            const float v = DirectionTerm(Point2(x, y));
            if (first || v < least)
                least = v;
            first = false;
        }
    return least;
}

template <typename ReadyChild>
bool CutOptimizer::ScorePath(PathShape& path, int item, const PathTreeNode* node, const ReadyChild& readyChild,
                             float best, float& score, int& entryPrim, bool& reverse) const
{
    entryPrim = 0;
    reverse = false;
    score = 0.0f;
    const bool fill = IsFillPath(path);
    const bool closedNode = node && node->closed;
    if ((flags & InnerFirst) && !fill && node) {
        for (const PathTreeNode* child : node->children)
            if (child && readyChild(child))
                return false;
    }
    const int b = path.prims.Size();
    if (b == 0)
        return true;
    // The early skips below pass a path over only when it cannot score
    // below the best so far: each threshold is kept under a true lower
    // bound of the path's score, so the choice never depends on the order
    // the paths are looked at in. With travel weights of at least the
    // direction's length and no terms that lower the score, the 1.5 grid
    // steps of slack are such a bound themselves.
    const float otherMin = (flags & (ChooseCorners | ReduceDirChanges)) ? OtherTermsMin() : 0.0f;
    const float travelFactor = std::min(weightX, weightY);
    if (flags & DirectionOrder) {
        const Rect2 bounds = path.GetBounds();
        const Point2 q = bounds.ClampPoint(position);
        float bound = DirectionValue(q) - 1.5f * grid;
        const float m = mirroredDirection.Length();
        const float sound = ((flags & ReduceTravel) && travelFactor >= m)
            ? DirectionValue(q) - 0.5f * grid * (std::fabs(mirroredDirection.x) + std::fabs(mirroredDirection.y))
            : DirectionTermMin(bounds);
        bound = std::min(bound, sound) + otherMin;
        if (best < bound)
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
            EntryDirections(path, item, entryPrim, leaving, closing);
            e += BacklashPenalty(entry, reverse ? -leaving : closing);
        }
        return e;
    };
    float e = fixedEntryScore();

    if ((flags & ReduceTravel) && startV == -1) {
        if ((flags & BestEntryPoint) && !fill && closedNode && path.IsClosed()) {
            if (path.verts.Size() > 10) {
                const Rect2 bounds = path.GetBounds();
                const Point2 q = bounds.ClampPoint(position);
                float z = (q - position).Length();
                if (flags & DirectionOrder)
                    z += DirectionTerm(q);
                // Every entry lies in the bounds, but its direction term may
                // be below that of q, and other terms may lower the score.
                float sound = std::min(1.0f, travelFactor) * (q - position).Length() + otherMin;
                if (flags & DirectionOrder)
                    sound += DirectionTermMin(bounds);
                if (best < std::min(z, sound))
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
                    EntryDirections(path, item, j, leaving, closing);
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
                    EntryDirections(path, item, entryPrim, leaving, closing);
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

namespace {

// An entry point of a path that may be chosen next, in the nearest-next
// search of a score run that scores by travel alone: the item (by its
// position in the run) and the point, scored exactly as the plain search
// scores it. An item has one or two points.
struct EntryPoint {
    Point2 pos;
    int item = 0;
};

} // namespace

namespace {

// How far below the weighted distance to its box a path's score can go,
// from what the path is: the terms of the score other than travel, each at
// its least. Worked out once per path of a score run.
struct PathBound {
    // Choose corners: 0 the term cannot lower the score (the entry at prim
    // 0 is itself a corner, or the term does not apply), 1 the path has no
    // corner at all (every vertex it may start at scores at least 250
    // before the 500 come off), 2 a corner elsewhere (up to 500 off).
    quint8 corner = 0;
    bool loopTurn = false; // the turn sum of the entry-point walk applies
    bool endTurn = false;  // the turn sum at the chosen entry applies
    float diameter = 0.0f; // weighted diagonal of the box
    // Least backlash penalty of any entry, by the sign of the head's offset
    // on each axis: [x][y], 0 head beyond the box's far side (sign -1),
    // 1 head within the box's range (sign unknown), 2 head before it (+1).
    float penalty[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};

// The kind of a path in the tree of boxes: by its corner kind and how many
// turn sums apply to it, which together bound its other terms.
constexpr int kPathKinds = 9;
int PathKind(const PathBound& pb) { return pb.corner * 3 + int(pb.loopTurn) + int(pb.endTurn); }

constexpr float kCornerBonus = 250.0f; // the least a vertex that is not a corner adds
constexpr float kNoCorner = 500.0f;    // taken off a path without a corner

bool IsCorner(const Point2& u, const Point2& v, const Point2& w)
{
    return (v - u).Normalized().Dot((w - v).Normalized()) < 0.9f;
}

} // namespace

namespace {

// What a score run knows of one of its items, kept by the item's number
// (its position in the run) in one flat list: a step reads and writes the
// state of a few items and their tree nodes, each a record next to the
// others instead of an entry of its own in a hash spread over the heap.
// What belongs to the item's key (ready, its node's counts) is held by the
// first item of that key.
struct RunItem {
    PathTreeNode* node = nullptr;   // in the path tree, looked up once
    PathTreeNode* lifted = nullptr; // chosen: where its children went (see liftedKnown)
    int keyItem = 0;                // the first item of the same key
    int readyChildren = 0;          // inner-first: ready paths directly inside, past chosen ones
    bool path = false;              // a path the run can choose (not a bitmap)
    bool fill = false;
    bool ready = false;
    bool taken = false;
    bool chosen = false; // left the tree in the indexed run, its node still there
    bool liftedKnown = false;
    bool dirty = false;
};

} // namespace

void CutOptimizer::OptimizeByScore(int start, int end)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<Shape*> candidates(items.begin() + start, items.begin() + end);
    const int count = int(candidates.size());
    directions.clear();
    directionsOf.assign(static_cast<size_t>(count), KnownDirections());

    // Each item's number by its key (the graph hands back keys), its tree
    // node and what it is, looked up once.
    std::vector<RunItem> runItems(static_cast<size_t>(count));
    PointerMap<int> itemOf;
    itemOf.Reserve(count);
    for (int i = 0; i < count; ++i) {
        Shape* item = candidates[size_t(i)];
        RunItem& r = runItems[size_t(i)];
        r.keyItem = i;
        if (item) {
            if (const int* first = itemOf.Find(item))
                r.keyItem = *first;
            else
                itemOf.Insert(item, i);
        }
        r.node = TreeNodeOf(pathTree, item);
        r.path = item && item->GetType() == 0;
        r.fill = r.path && IsFillPath(*static_cast<PathShape*>(item));
    }
    // A tree node's item, -1 for a node of no item of the run. Nodes carry
    // their place in the list the tree was built from, distinct within one
    // build, so the items are found by it; should two items' nodes share a
    // place, the node is found through its shape.
    std::vector<int> itemAtPlace;
    bool byPlace = true;
    for (int i = 0; i < count && byPlace; ++i) {
        const PathTreeNode* node = runItems[size_t(i)].node;
        if (!node)
            continue;
        if (node->index < 0) {
            byPlace = false;
            break;
        }
        const size_t place = size_t(node->index);
        if (place >= itemAtPlace.size())
            itemAtPlace.resize(std::max(place + 1, itemAtPlace.size() * 2), -1);
        const int there = itemAtPlace[place];
        if (there < 0)
            itemAtPlace[place] = i;
        else if (runItems[size_t(there)].node != node)
            byPlace = false;
    }
    auto itemOfNode = [&](const PathTreeNode* node) -> int {
        if (!node)
            return -1;
        int i = -1;
        if (byPlace) {
            if (node->index >= 0 && size_t(node->index) < itemAtPlace.size())
                i = itemAtPlace[size_t(node->index)];
        } else if (node->shape) {
            i = itemOf.Value(node->shape, -1);
        }
        return i >= 0 && runItems[size_t(i)].node == node ? i : -1;
    };
    auto isReady = [&](int i) { return runItems[size_t(runItems[size_t(i)].keyItem)].ready; };
    // Whether a tree node's shape is a ready item of the run.
    auto readyChild = [&](const PathTreeNode* child) {
        if (!child->shape)
            return false;
        const int* i = itemOf.Find(child->shape);
        return i && runItems[size_t(*i)].ready;
    };

    // Scored by travel alone, a path's score is the weighted distance to its
    // nearer entry point, so the best next path is a nearest-point search.
    bool indexed = indexedSearch && (flags & ReduceTravel) && (flags & ~quint32(InnerFirst | ReduceTravel | AllowReverse)) == 0
        && weightX > 0.0f && weightY > 0.0f && count > 32;
    std::vector<int> firstEntry(size_t(count), -1);
    std::vector<int> secondEntry(size_t(count), -1);
    // The entry points in a tree of (point) boxes: the nearest live one is
    // found without looking at the far ones, also when the paths around the
    // head are all cut.
    std::unique_ptr<ScoreBoundTree> grid;
    std::vector<EntryPoint> entries;
    if (indexed) {
        for (int i = 0; i < count && indexed; ++i) {
            if (!runItems[size_t(i)].path)
                continue;
            auto* path = static_cast<PathShape*>(candidates[size_t(i)]);
            const int b = path->prims.Size();
            if (b == 0) {
                indexed = false; // scores 0 wherever the head is
                break;
            }
            // The entry ScorePath would take before looking at the distance.
            Point2 entry = path->verts[path->prims[0].p0].Pos();
            const int startV = path->startVertex;
            const PathTreeNode* node = runItems[size_t(i)].node;
            if (startV >= 0 && startV < path->verts.Size()) {
                for (int j = 0; j < b; ++j)
                    if (path->prims[j].p0 == startV) {
                        entry = path->verts[startV].Pos();
                        break;
                    }
                if (node && !node->closed && path->prims[b - 1].p1 == startV)
                    entry = path->verts[startV].Pos();
            }
            firstEntry[size_t(i)] = int(entries.size());
            entries.push_back({entry, i});
            if (startV == -1 && (flags & AllowReverse) && !runItems[size_t(i)].fill) {
                secondEntry[size_t(i)] = int(entries.size());
                entries.push_back({path->verts[path->prims[b - 1].p1].Pos(), i});
            }
        }
        if (indexed) {
            std::vector<Rect2> points;
            points.reserve(entries.size());
            for (const EntryPoint& e : entries)
                points.push_back(Rect2::FromPoint(e.pos));
            grid = std::make_unique<ScoreBoundTree>(points, std::vector<char>(), std::vector<int>(), 1,
                                                    std::vector<ScoreBoundTree::Penalties>(), weightX, weightY);
        }
    }
    // With the other options of the score (backlash, entry points,
    // corners, direction changes) a path's score is still never below the
    // weighted distance to its box, less the most those terms can take off:
    // the boxes near the head are looked at first. (Not with direction
    // order, whose sweep term does not shrink with the distance.)
    std::unique_ptr<ScoreBoundTree> boxes;
    std::vector<PathBound> pathBounds;
    float noCornerDiameter = 0.0f;
    if (!grid && indexedSearch && (flags & ReduceTravel) && !(flags & DirectionOrder) && weightX > 0.0f
        && weightY > 0.0f && count > 32) {
        std::vector<Rect2> bounds(static_cast<size_t>(count));
        std::vector<char> empty(size_t(count), 0);
        for (int i = 0; i < count; ++i) {
            if (!runItems[size_t(i)].path)
                continue;
            const auto* path = static_cast<const PathShape*>(candidates[size_t(i)]);
            if (path->prims.Size() == 0 || path->verts.Size() == 0) {
                empty[size_t(i)] = 1;
                continue;
            }
            Rect2 b = Rect2::FromPoint(path->verts[0].Pos());
            for (const PathVertex& v : path->verts)
                b.IncludePoint(v.Pos());
            bounds[size_t(i)] = b;
        }
        pathBounds.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            if (!runItems[size_t(i)].path || empty[size_t(i)])
                continue;
            auto* path = static_cast<PathShape*>(candidates[size_t(i)]);
            PathBound& pb = pathBounds[size_t(i)];
            const Rect2& b = bounds[size_t(i)];
            pb.diameter = std::hypot(b.w * weightX, b.h * weightY);
            const bool fill = runItems[size_t(i)].fill;
            const PathTreeNode* node = runItems[size_t(i)].node;
            const bool closedNode = node && node->closed;
            const bool bep = (flags & BestEntryPoint) && !fill && closedNode && path->startVertex == -1
                && path->IsClosed();
            pb.loopTurn = bep && (flags & ReduceDirChanges);
            pb.endTurn = (flags & ReduceDirChanges) && !(flags & HideBacklash) && !fill && closedNode;
            const int nPrims = path->prims.Size();
            auto startOf = [&](int j) { return path->verts[path->prims[j].p0].Pos(); };
            auto endOf = [&](int j) { return path->verts[path->prims[j].p1].Pos(); };
            if (bep && (flags & ChooseCorners)) {
                if (IsCorner(startOf(nPrims - 1), startOf(0), endOf(0))) {
                    pb.corner = 0;
                } else {
                    pb.corner = 1;
                    for (int j = 1; j < nPrims && pb.corner == 1; ++j)
                        if (IsCorner(startOf(j - 1), startOf(j), endOf(j)))
                            pb.corner = 2;
                }
                if (pb.corner == 1)
                    noCornerDiameter = std::max(noCornerDiameter, pb.diameter);
            }
            // The entry directions walk the path from each vertex: on long
            // paths that costs more than the bound saves.
            if (bep && (flags & HideBacklash) && nPrims <= 256) {
                for (auto& row : pb.penalty)
                    for (float& v : row)
                        v = 1e9f;
                for (int j = 0; j < nPrims; ++j) {
                    QPoint leaving, closing;
                    EntryDirections(*path, i, j, leaving, closing);
                    for (int ix = 0; ix < 3; ++ix) {
                        for (int iy = 0; iy < 3; ++iy) {
                            auto part = [](int sign, int want) { return sign != 0 && sign != want ? 1500.0f : 0.0f; };
                            const int sx = ix - 1, sy = iy - 1;
                            const float forward = part(sx, closing.x()) + part(sy, closing.y());
                            const float backward = part(sx, -leaving.x()) + part(sy, -leaving.y());
                            pb.penalty[ix][iy] = std::min(pb.penalty[ix][iy], std::min(forward, backward));
                        }
                    }
                }
            }
        }
        std::vector<int> kindOf(size_t(count), 0);
        std::vector<ScoreBoundTree::Penalties> penalties(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const PathBound& pb = pathBounds[size_t(i)];
            kindOf[size_t(i)] = PathKind(pb);
            for (int ix = 0; ix < 3; ++ix)
                for (int iy = 0; iy < 3; ++iy)
                    penalties[size_t(i)][size_t(ix * 3 + iy)] = (flags & HideBacklash) ? pb.penalty[ix][iy] : 0.0f;
        }
        boxes = std::make_unique<ScoreBoundTree>(bounds, empty, kindOf, kPathKinds, penalties, weightX, weightY);
    }

    // With inner-first, a path waits while a path directly inside it is
    // ready: the count of such children per tree node.
    const bool innerFirst = (flags & InnerFirst) && pathTree;
    // The items whose eligibility may have changed since the last settle,
    // each once (so never more than all of them).
    std::vector<int> dirty;
    dirty.reserve(static_cast<size_t>(count));
    auto markIndexDirty = [&](int i) {
        if (i >= 0 && !runItems[size_t(i)].dirty) {
            runItems[size_t(i)].dirty = true;
            dirty.push_back(i);
        }
    };
    // In the indexed run the chosen paths leave the tree all at once at the
    // end; until then a node's place is under its nearest ancestor that was
    // not chosen yet.
    QVector<Shape*> chosenInOrder;
    chosenInOrder.reserve(count);
    auto chosenItemOf = [&](const PathTreeNode* node) {
        const int i = itemOfNode(node);
        return i >= 0 && runItems[size_t(i)].chosen ? i : -1;
    };
    auto parentOf = [&](const PathTreeNode* node) -> PathTreeNode* {
        PathTreeNode* p = node->parent;
        for (int i = chosenItemOf(p); i >= 0; i = chosenItemOf(p)) {
            const RunItem& r = runItems[size_t(i)];
            p = r.liftedKnown ? r.lifted : p->parent;
        }
        // The chosen ones passed on the way now lead there at once.
        PathTreeNode* q = node->parent;
        while (q != p) {
            RunItem& r = runItems[size_t(chosenItemOf(q))];
            PathTreeNode* next = r.liftedKnown ? r.lifted : q->parent;
            r.lifted = p;
            r.liftedKnown = true;
            q = next;
        }
        return p;
    };
    auto makeReady = [&](int i) {
        RunItem& r = runItems[size_t(i)];
        if (r.ready)
            return;
        r.ready = true;
        if (!grid && !boxes)
            return;
        PathTreeNode* node = r.node;
        PathTreeNode* parent = node && innerFirst ? parentOf(node) : nullptr;
        if (const int p = itemOfNode(parent); p >= 0) {
            ++runItems[size_t(p)].readyChildren;
            markIndexDirty(p);
        }
        markIndexDirty(i);
    };
    auto eligible = [&](int i) {
        const RunItem& r = runItems[size_t(i)];
        if (r.taken || !r.path || !isReady(i))
            return false;
        // An item's own node holds the counts at the first item of its key.
        if (innerFirst && !r.fill && r.node && runItems[size_t(r.keyItem)].readyChildren > 0)
            return false;
        return true;
    };
    auto settle = [&]() {
        for (int i : dirty) {
            runItems[size_t(i)].dirty = false;
            const bool on = eligible(i);
            if (boxes) {
                if (on)
                    boxes->Insert(i);
                else
                    boxes->Remove(i);
                continue;
            }
            for (int e : {firstEntry[size_t(i)], secondEntry[size_t(i)]}) {
                if (e < 0)
                    continue;
                if (on)
                    grid->Insert(e);
                else
                    grid->Remove(e);
            }
        }
        dirty.clear();
    };

    // Completes the ordering nodes of a work list and those they free in
    // turn; cut items that become free are ready. (A list, not a hash set
    // drained from its first bucket, which Qt rescans from the start each
    // time.) Every node becomes free once, so none is met twice. The set a
    // completion fills and the work list are kept from step to step rather
    // than made and freed again at each.
    CutOrderGraph::NodeSet freed;
    std::vector<CutOrderGraphNode*> work;
    auto drain = [&]() {
        while (!work.empty()) {
            CutOrderGraphNode* node = work.back();
            work.pop_back();
            if (node->kind != CutOrderGraphNode::OrderingNode) {
                if (const int* i = itemOf.Find(node->key))
                    makeReady(*i);
                continue;
            }
            freed.clear();
            graph->CompleteNode(node->key, freed);
            work.insert(work.end(), freed.begin(), freed.end());
        }
    };

    if (graph) {
        // Ordering nodes that start without prerequisites stand for nothing
        // left to cut: complete them first, or the items after them would
        // never become ready.
        for (CutOrderGraphNode* root : graph->roots) {
            if (root->kind == CutOrderGraphNode::CutItem) {
                if (const int* i = itemOf.Find(root->key))
                    makeReady(*i);
            } else {
                work.push_back(root);
            }
        }
        drain();
    }
    if (grid || boxes)
        settle();

    std::vector<float> kindOffset(static_cast<size_t>(kPathKinds));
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
            if (progressDialog->wasCanceled()) {
                if (pathTree)
                    pathTree->RemoveShapes(chosenInOrder);
                directions.clear();
                directionsOf.clear();
                for (const auto* tree : {grid.get(), boxes.get()})
                    if (tree)
                        searchStats += tree->SearchStats();
                return;
            }
        }
        float best = 1e23f;
        int bestIndex = -1;
        int bestPrim = 0;
        bool bestReverse = false;
        if (grid) {
            // Points of a later item never come before those of an earlier
            // one, so the tree's tie rule (the smaller entry) is the plain
            // search's (the smaller item).
            bool refused = false;
            const int e = grid->Best(
                position, {0.0f}, [](int, const Point2&) { return 0.0f; },
                [&](int k, float& score) {
                    score = WeightedDistance(entries[size_t(k)].pos);
                    return true;
                },
                refused);
            if (e >= 0) {
                const int i = entries[size_t(e)].item;
                float score = 0.0f;
                if (ScorePath(*static_cast<PathShape*>(candidates[size_t(i)]), i, runItems[size_t(i)].node, readyChild,
                              best, score, bestPrim, bestReverse)
                    && score < best)
                    bestIndex = i;
            }
            if (bestIndex < 0 && e >= 0) {
                // The index disagrees with the scorer: finish the run without it.
                searchStats += grid->SearchStats();
                ++droppedIndexes;
                grid.reset();
                if (pathTree)
                    pathTree->RemoveShapes(chosenInOrder);
                chosenInOrder.clear();
                bestPrim = 0;
                bestReverse = false;
            }
        }
        if (boxes) {
            // A turn sum takes off at most this much.
            const float turn = (flags & ReduceDirChanges)
                ? 2.0f * weightTurn * std::max(1.0f, exitDirection.Length()) : 0.0f;
            auto cornerOffset = [&](int kind, float diameter) {
                if (kind == 0)
                    return 0.0f;
                // A path of no corner that is small enough starts at a
                // vertex that scored its bonus (every vertex it could start
                // at lies less than the bonus, less a turn, beyond the best
                // of the path so far).
                if (kind == 1 && diameter * 1.0001f + 1e-3f < kCornerBonus - turn)
                    return kCornerBonus - kNoCorner;
                return -kNoCorner;
            };
            // By kind, the least the terms other than travel and backlash
            // add.
            for (int corner = 0; corner < 3; ++corner)
                for (int turns = 0; turns < 3; ++turns)
                    kindOffset[size_t(corner * 3 + turns)] = cornerOffset(corner, noCornerDiameter) - float(turns) * turn;
            auto offset = [&](int item, const Point2& from) {
                const PathBound& pb = pathBounds[size_t(item)];
                float o = cornerOffset(pb.corner, pb.diameter);
                if (pb.loopTurn)
                    o -= turn;
                if (pb.endTurn)
                    o -= turn;
                if (flags & HideBacklash) {
                    const Rect2 b = boxes->Box(item);
                    const int ix = from.x < b.x ? 2 : (from.x > b.x + b.w ? 0 : 1);
                    const int iy = from.y < b.y ? 2 : (from.y > b.y + b.h ? 0 : 1);
                    o += pb.penalty[ix][iy];
                }
                return o;
            };
            bool refused = false;
            int prim = 0;
            bool reverse = false;
            const int i = boxes->Best(
                position, kindOffset, offset,
                [&](int item, float& score) {
                    int p = 0;
                    bool r = false;
                    return ScorePath(*static_cast<PathShape*>(candidates[size_t(item)]), item,
                                     runItems[size_t(item)].node, readyChild, 1e23f, score, p, r);
                },
                refused);
            if (i >= 0 && ScorePath(*static_cast<PathShape*>(candidates[size_t(i)]), i, runItems[size_t(i)].node,
                                    readyChild, 1e23f, best, prim, reverse)) {
                bestIndex = i;
                bestPrim = prim;
                bestReverse = reverse;
            } else if (refused || i >= 0) {
                // The index disagrees with the scorer: finish the run without it.
                searchStats += boxes->SearchStats();
                ++droppedIndexes;
                boxes.reset();
                if (pathTree)
                    pathTree->RemoveShapes(chosenInOrder);
                chosenInOrder.clear();
                best = 1e23f;
                bestPrim = 0;
                bestReverse = false;
            }
        }
        if (!grid && !boxes && bestIndex < 0) {
            for (int i = 0; i < count; ++i) {
                const RunItem& r = runItems[size_t(i)];
                if (r.taken || !isReady(i) || !r.path)
                    continue;
                auto* path = static_cast<PathShape*>(candidates[size_t(i)]);
                int prim = 0;
                bool reverse = false;
                float score = 0.0f;
                if (flags != 0 && !ScorePath(*path, i, r.node, readyChild, best, score, prim, reverse))
                    continue;
                if (flags == 0) {
                    // No scoring: the default entry of a fixed start, else prim 0.
                    ScorePath(*path, i, r.node, readyChild, best, score, prim, reverse);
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
        }
        if (bestIndex < 0) {
            qDebug() << "Nothing removed - this is bad (broken dependency graph)";
            break;
        }
        Shape* chosen = candidates[size_t(bestIndex)];
        auto* path = static_cast<PathShape*>(chosen);
        directionsOf[size_t(bestIndex)] = KnownDirections();
        if (bestPrim > 0)
            path->RotatePrims(bestPrim);
        if (bestReverse)
            path->Reverse();
        PathTreeNode* node = runItems[size_t(bestIndex)].node;
        if ((flags & ReduceDirChanges) && node && node->shape) {
            const Rect2 b = node->shape->GetBounds();
            weightTurn = std::min(200.0f, 2.0f * std::max(b.w, b.h));
        }
        if ((grid || boxes) && innerFirst && node) {
            // The chosen path leaves the tree: its parent loses it as a ready
            // child and takes over its children.
            PathTreeNode* parent = parentOf(node);
            RunItem& self = runItems[size_t(runItems[size_t(bestIndex)].keyItem)];
            if (const int p = itemOfNode(parent); p >= 0) {
                runItems[size_t(p)].readyChildren += self.readyChildren - 1;
                markIndexDirty(p);
            }
            self.readyChildren = 0;
            self.chosen = true;
            chosenInOrder.append(path);
        } else if ((flags & InnerFirst) && pathTree) {
            pathTree->RemoveShape(path);
        }
        if (path->prims.Size() > 0) {
            const PathPrim& last = path->prims.Last();
            const Point2 a = path->verts[last.p0].Pos();
            position = path->verts[last.p1].Pos();
            exitDirection = (position - a).Normalized();
        }
        orderKeys.Insert(chosen, nextKey++);
        runItems[size_t(bestIndex)].taken = true;
        runItems[size_t(runItems[size_t(bestIndex)].keyItem)].ready = false;
        if (grid || boxes)
            markIndexDirty(bestIndex);
        if (graph) {
            freed.clear();
            graph->CompleteNode(chosen, freed);
            work.assign(freed.begin(), freed.end());
            drain();
        }
        if (grid || boxes)
            settle();
        --remaining;
    }
    if (pathTree && !chosenInOrder.isEmpty())
        pathTree->RemoveShapes(chosenInOrder);
    // Items never chosen follow the chosen ones in their list order, so they
    // can never sort before an item they were meant to wait for.
    for (int i = 0; i < count; ++i)
        if (!runItems[size_t(i)].taken)
            orderKeys.Insert(candidates[size_t(i)], nextKey++);
    directions.clear();
    directionsOf.clear();
    for (const auto* tree : {grid.get(), boxes.get()})
        if (tree)
            searchStats += tree->SearchStats();
    qDebug().noquote() << "Optimize by score:" << timer.elapsed() << "ms";
}
