#include "geometry/joinshapes.h"

#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/deferredprogress.h"
#include "geometry/duplicatefinder.h"
#include "geometry/linerecords.h"
#include "geometry/openendindex.h"
#include "geometry/shapeset.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Joins that close a chain close it when its ends come this near.
constexpr float CloseDistance = 0.0025f;

struct PathEnd {
    Point2 point;
    Point2 neighbour;  // gives the direction of the path at the end
};

// The open ends of a path in page coordinates: [0] its end, [1] its start.
// A line kept as a record answers as the path it stands for: one prim from
// its start to its end, held by no group.
bool FindEnds(Shape* shape, PathEnd ends[2], const LineRecords* lines)
{
    const int line = lines ? lines->IndexOf(shape) : -1;
    if (line >= 0) {
        const LineRecords::Line& l = lines->lines[size_t(line)];
        const Matrix2x3 w;
        ends[0].point = w.Map(l.to);
        ends[0].neighbour = w.Map(l.from);
        ends[1].point = w.Map(l.from);
        ends[1].neighbour = w.Map(l.to);
        return true;
    }
    PathShape* path = shape ? shape->GetPath() : nullptr;
    if (!path || path->prims.IsEmpty())
        return false;
    int first = 0, previous = 0;
    if (!path->FindSubpathStart(first, previous))
        return false;
    const Matrix2x3 w = shape->GetWorldMatrix();
    const PathPrim& endPrim = path->prims[previous];
    const PathPrim& startPrim = path->prims[first];
    const int n = path->verts.Size();
    if (endPrim.p0 >= n || endPrim.p1 >= n || startPrim.p0 >= n || startPrim.p1 >= n)
        return false;
    ends[0].point = w.Map(path->verts[endPrim.p1].Pos());
    ends[0].neighbour = w.Map(endPrim.IsBezier() ? path->verts[endPrim.p1].C1() : path->verts[endPrim.p0].Pos());
    ends[1].point = w.Map(path->verts[startPrim.p0].Pos());
    ends[1].neighbour =
        w.Map(startPrim.IsBezier() ? path->verts[startPrim.p1].C1() : path->verts[startPrim.p1].Pos());
    return true;
}

// True when the path is one open chain whose prims run in order, each
// starting where the one before ended: a chain that can grow in place.
bool IsOrderedOpenChain(const PathShape& path)
{
    const int n = path.prims.Size();
    const int nv = path.verts.Size();
    if (n == 0)
        return false;
    for (int i = 0; i < n; ++i) {
        const PathPrim& p = path.prims[i];
        if (p.p0 < 0 || p.p1 < 0 || p.p0 >= nv || p.p1 >= nv)
            return false;
        if (i > 0 && p.p0 != path.prims[i - 1].p1)
            return false;
    }
    return path.prims[0].p0 != path.prims[n - 1].p1;
}

// Joins the ordered open chain b onto the ordered open chain a, which this
// pass made and owns (its transform is baked): a is reversed first when the
// join is at its start, b is walked from the end that meets a. The joined
// vertex keeps a's position and takes b's outgoing handle; the result closes
// when its two ends come within closeDistance. The same join as the path
// join of the document, without copying a: a chain that grows one segment
// at a time costs the segment, not the whole chain. Vertices that no prim
// uses any more stay until the pass compacts the path. Answers whether the
// result closed.
bool AppendChainInPlace(PathShape& a, bool atEndOfA, PathShape& b, bool atEndOfB, float closeDistance)
{
    if (!atEndOfA)
        a.Reverse();
    const Matrix2x3 wb = b.GetWorldMatrix();
    const int nb = b.prims.Size();
    auto vertexOf = [&](int i) {
        PathVertex v = b.verts[i];
        if (atEndOfB) {
            std::swap(v.c0x, v.c1x);
            std::swap(v.c0y, v.c1y);
        }
        v.SetPos(wb.Map(v.Pos()));
        v.SetC0(wb.Map(v.C0()));
        v.SetC1(wb.Map(v.C1()));
        return v;
    };
    auto primOf = [&](int k) {
        if (!atEndOfB)
            return b.prims[k];
        const PathPrim& p = b.prims[nb - 1 - k];
        return PathPrim{p.type, p.p1, p.p0};
    };
    QVector<PathVertex>& va = a.verts.Edit();
    QVector<PathPrim>& pa = a.prims.Edit();
    const int aEnd = pa.last().p1;
    std::vector<int> index(size_t(b.verts.Size()), -1);
    for (int k = 0; k < nb; ++k) {
        const PathPrim p = primOf(k);
        int from;
        if (k == 0) {
            va[aEnd].SetC0(vertexOf(p.p0).C0());
            from = aEnd;
        } else {
            from = index[size_t(p.p0)];
            if (from < 0) {
                from = index[size_t(p.p0)] = va.size();
                va.append(vertexOf(p.p0));
            }
        }
        int to = index[size_t(p.p1)];
        if (to < 0) {
            to = index[size_t(p.p1)] = va.size();
            va.append(vertexOf(p.p1));
        }
        pa.append(PathPrim{p.type, from, to});
    }
    bool closed = false;
    const int firstStart = pa.first().p0;
    const int lastEnd = pa.last().p1;
    if (firstStart != lastEnd && (va[lastEnd].Pos() - va[firstStart].Pos()).Length() <= closeDistance) {
        const Point2 handle = va[lastEnd].C1();
        pa.last().p1 = firstStart;
        va[firstStart].SetC1(handle);
        closed = true;
    }
    a.MarkGeometryDirty();
    return closed;
}

Point2 Unit(const Point2& v)
{
    const float l = v.Length();
    return l > 0.0f ? v * (1.0f / l) : Point2();
}

}  // namespace

JoinShapesParams::JoinShapesParams() = default;

JoinShapesParams::~JoinShapesParams()
{
    progress.reset();
    created.clear();
    consumed.clear();
}

void JoinShapesParams::SetShapes(const QVector<Shape*>& list)
{
    if (&list != &shapes)
        shapes = list;
}

std::vector<std::unique_ptr<Shape>> JoinShapesParams::TakeCreated()
{
    std::vector<std::unique_ptr<Shape>> out;
    for (auto& entry : created)
        out.push_back(std::move(entry.second));
    created.clear();
    return out;
}

bool JoinShapesParams::ReportProgress(int value)
{
    if (!progressSeam)
        return !progress || progress->Update(value);
    QElapsedTimer now;
    now.start();
    const qint64 t = now.msecsSinceReference();
    if (lastReport >= 0 && t - lastReport < 200)
        return true;
    lastReport = t;
    return progressSeam(value);
}

bool JoinShapesParams::JoinPass(QVector<Shape*> list, int progressBase, QVector<Shape*>& out)
{
    auto lineOf = [this](const Shape* s) { return lines ? lines->IndexOf(s) : -1; };
    auto layerOf = [&](Shape* s) {
        const int line = lineOf(s);
        return line >= 0 ? lines->LayerEntryOf(line) : s->GetLayerEntry();
    };
    QVector<bool> closedFlags(list.size());
    for (int i = 0; i < list.size(); ++i)
        closedFlags[i] = list[i] && lineOf(list[i]) < 0 && list[i]->IsClosed();
    // A shape listed twice is entered at its last place only. Each entered
    // end carries its shape's place in `out`, so a partner's place needs no
    // look-up.
    std::vector<Shape*> byAddress(list.cbegin(), list.cend());
    std::sort(byAddress.begin(), byAddress.end(), std::less<Shape*>());
    const bool repeats = std::adjacent_find(byAddress.begin(), byAddress.end(),
                                            [](Shape* a, Shape* b) { return a && a == b; }) != byAddress.end();
    byAddress = {};
    QHash<Shape*, int> lastPlace;
    for (int i = 0; repeats && i < list.size(); ++i)
        lastPlace.insert(list[i], i);
    consumed.reserve(consumed.size() + list.size());
    // The free ends of every path, entered once (a shape listed twice at its
    // last place), hashed by cells of the tolerance. The cells' size needs
    // the largest coordinate first, so the ends are found twice rather than
    // kept in a list of their own between the passes: on a drawing of
    // hundreds of thousands of lines such a list was some 15 MB of new pages
    // written once and read once.
    auto entered = [&](int i, PathEnd ends[2]) {
        return list[i] && (!repeats || lastPlace.value(list[i]) == i) && FindEnds(list[i], ends, lines);
    };
    float extent = 0.0f;
    int endCount = 0;
    for (int i = 0; i < list.size(); ++i) {
        PathEnd ends[2];
        if (!entered(i, ends))
            continue;
        endCount += 2;
        for (int which = 0; which < 2; ++which)
            for (float c : {ends[which].point.x, ends[which].point.y})
                if (std::isfinite(c))
                    extent = std::max(extent, std::fabs(c));
    }
    OpenEndIndex index(tolerance, extent);
    index.Reserve(endCount);
    for (int i = 0; i < list.size(); ++i) {
        PathEnd ends[2];
        if (entered(i, ends))
            for (int which = 0; which < 2; ++which)
                index.Insert(OpenEndIndex::End{ends[which].point, ends[which].neighbour, list[i], i, which});
    }
    auto enter = [this, &index](Shape* shape, int order) {
        PathEnd ends[2];
        if (FindEnds(shape, ends, lines))
            for (int which = 0; which < 2; ++which)
                index.Insert(OpenEndIndex::End{ends[which].point, ends[which].neighbour, shape, order, which});
    };
    auto leave = [&index](Shape* shape, const PathEnd ends[2]) {
        index.Remove(shape, ends[0].point);
        index.Remove(shape, ends[1].point);
    };

    out = list;
    // Paths made here that are ordered open chains (they grow in place), and
    // those that grew in place (compacted at the end of the pass).
    ShapeSet chains;
    ShapeSet grown;
    auto compactGrown = [this, &grown] {
        grown.ForEach([this](Shape* s) {
            if (created.count(s)) {
                static_cast<PathShape*>(s)->Compact();
                s->MarkGeometryDirty();
            }
        });
    };
    for (int k = 0; k < out.size(); ++k) {
        Shape* current = out[k];
        const int currentLine = current ? lineOf(current) : -1;
        PathShape* currentPath = current && currentLine < 0 ? current->GetPath() : nullptr;
        if (!current || closedFlags[k] || (currentLine < 0 && (!currentPath || currentPath->prims.IsEmpty())))
            continue;
        if (!ReportProgress(progressBase + k))
            return false;
        PathEnd ends[2];
        if (!FindEnds(current, ends, lines))
            continue;
        // The partner: the nearest end within the tolerance on the same
        // layer; at equal distance the straighter continuation; then this
        // path's end before its start, the earlier path of the list, and the
        // partner's end before its start.
        const LayerEntry* layer = layerOf(current);
        float bestDistance = tolerance;
        float bestScore = 1e23f;
        Shape* best = nullptr;
        int bestOwn = 0, bestOrder = 0, bestWhich = 0;
        for (int own = 0; own < 2; ++own) {
            const PathEnd& end = ends[own];
            const Point2 u = Unit(end.point - end.neighbour);
            index.ForEachNear(end.point, [&](const OpenEndIndex::End& o) {
                if (o.shape == current)
                    return;
                const float d = (o.point - end.point).Length();
                if (!(d <= bestDistance) || layerOf(o.shape) != layer)
                    return;
                const Point2 v = Unit(o.neighbour - o.point);
                const float score = 1.0f - (u.x * v.x + u.y * v.y);
                const bool better =
                    !best || d < bestDistance ||
                    (score < bestScore ||
                     (score == bestScore && own == bestOwn &&
                      (o.order < bestOrder || (o.order == bestOrder && o.which < bestWhich))));
                if (!better)
                    return;
                best = o.shape;
                bestDistance = d;
                bestScore = score;
                bestOwn = own;
                bestOrder = o.order;
                bestWhich = o.which;
            });
        }
        if (!best)
            continue;
        PathEnd bestEnds[2];
        if (!FindEnds(best, bestEnds, lines))
            continue;

        // A line kept as a record takes part as the path it stands for,
        // made for this join and gone with it.
        std::unique_ptr<PathShape> madeBest, madeCurrent;
        const int bestLine = lineOf(best);
        if (bestLine >= 0)
            madeBest = lines->Make(bestLine);
        if (currentLine >= 0)
            madeCurrent = lines->Make(currentLine);
        PathShape* bestPath = madeBest ? madeBest.get() : best->GetPath();
        if (madeCurrent)
            currentPath = madeCurrent.get();
        const bool inPlace = created.count(current) && chains.Contains(current) &&
                             (bestLine >= 0 || best->GetType() == ShapeType::Path) &&
                             (chains.Contains(best) || IsOrderedOpenChain(*bestPath));
        if (inPlace) {
            // The pairing the path join would take: the nearest of the four
            // end pairs, the first of equals in its order.
            const struct {
                Point2 a, b;
                bool endOfA, endOfB;
            } pairs[4] = {{ends[1].point, bestEnds[1].point, false, false},
                          {ends[1].point, bestEnds[0].point, false, true},
                          {ends[0].point, bestEnds[1].point, true, false},
                          {ends[0].point, bestEnds[0].point, true, true}};
            int chosen = -1;
            float nearest = 0.0f;
            for (int i = 0; i < 4; ++i) {
                const float d = (pairs[i].b - pairs[i].a).Length();
                if (d <= bestDistance && (chosen < 0 || d < nearest)) {
                    chosen = i;
                    nearest = d;
                }
            }
            if (chosen < 0)
                continue;
            leave(current, ends);
            leave(best, bestEnds);
            const bool closed =
                AppendChainInPlace(*currentPath, pairs[chosen].endOfA, *bestPath, pairs[chosen].endOfB, CloseDistance);
            grown.Insert(current);
            out[bestOrder] = nullptr;
            chains.Remove(best);
            grown.Remove(best);
            auto it = created.find(best);
            if (it != created.end())
                created.erase(it);  // an intermediate result
            else
                consumed.insert(best);
            closedFlags[k] = closed;
            if (closed)
                chains.Remove(current);
            else
                enter(current, k);
            --k;  // the joined path grows on until no end finds a partner
            continue;
        }

        std::unique_ptr<PathShape> joined = JoinPathsAtNearestEnds(currentPath, bestPath, bestDistance, CloseDistance);
        if (!joined)
            continue;
        Shape* j = joined.get();
        leave(current, ends);
        leave(best, bestEnds);
        created[j] = std::move(joined);
        out[k] = nullptr;
        out[bestOrder] = nullptr;
        for (Shape* gone : {current, best}) {
            chains.Remove(gone);
            grown.Remove(gone);
            auto it = created.find(gone);
            if (it != created.end())
                created.erase(it);  // an intermediate result
            else
                consumed.insert(gone);
        }
        out[k] = j;
        closedFlags[k] = j->IsClosed();
        if (!closedFlags[k] && IsOrderedOpenChain(*static_cast<PathShape*>(j)))
            chains.Insert(j);
        enter(j, k);
        --k;  // the joined path grows on until no end finds a partner
    }
    compactGrown();
    return true;
}

void FlattenShapeInto(QVector<Shape*>& list, Shape* shape)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            FlattenShapeInto(list, c);
        return;
    }
    list.append(shape);
}

QVector<Shape*> FlattenShapeList(const QVector<Shape*>& list)
{
    QVector<Shape*> out;
    for (Shape* s : list)
        FlattenShapeInto(out, s);
    return out;
}

bool JoinShapes(JoinShapesParams& params)
{
    params.changed = false;
    const QVector<Shape*> input = params.shapes;
    const LineRecords* lines = params.lines;
    auto isLine = [lines](const Shape* s) { return lines && lines->IndexOf(s) >= 0; };
    QVector<Shape*> flat;
    if (lines) {
        flat.reserve(input.size());
        for (Shape* s : input) {
            if (isLine(s))
                flat.append(s);
            else
                FlattenShapeInto(flat, s);
        }
    } else {
        flat = FlattenShapeList(input);
    }

    DuplicateFinder finder;
    finder.inputs = flat;
    finder.lines = lines;
    QVector<Shape*> matches;
    finder.FindDuplicates(DuplicateFinder::DefaultTolerance, &matches);
    QVector<Shape*> duplicates = finder.duplicates;

    ArrayShape* commonArray = nullptr;
    if (params.recordUndo) {
        bool first = true;
        for (Shape* s : input) {
            if (!s || isLine(s) || !s->arrayOwner)
                continue;
            if (first) {
                commonArray = s->arrayOwner;
                first = false;
            } else if (s->arrayOwner != commonArray) {
                commonArray = nullptr;
                break;
            }
        }
    }

    if (params.showProgress && !params.progressSeam) {
        params.progress =
            std::make_unique<DeferredProgress>(QCoreApplication::translate("JoinShapes", "Join Lines"), 100, true);
        params.progress->SetRange(0, input.size());
    }
    params.created.clear();
    params.consumed.clear();

    auto cancel = [&params] {
        params.created.clear();
        params.consumed.clear();
        params.progress.reset();
        return false;
    };

    QVector<Shape*> finalList;
    if (!duplicates.isEmpty()) {
        QSet<Shape*> handled;
        int batched = 0;
        for (;;) {
            QVector<Shape*> batch;
            QSet<Shape*> usedPartners;
            for (int i = 0; i < duplicates.size(); ++i) {
                if (!duplicates[i] || usedPartners.contains(matches.value(i)))
                    continue;
                batch.append(duplicates[i]);
                handled.insert(duplicates[i]);
                duplicates[i] = nullptr;
                usedPartners.insert(matches.value(i));
            }
            if (batch.isEmpty())
                break;
            QVector<Shape*> out;
            if (!params.JoinPass(batch, batched, out))
                return cancel();
            batched += batch.size();
            for (Shape* s : out)
                if (s)
                    finalList.append(s);
            if (batched >= duplicates.size())
                break;
        }
        QVector<Shape*> partners;
        QSet<Shape*> partnerSet;
        for (Shape* m : matches)
            if (m && !partnerSet.contains(m)) {
                partnerSet.insert(m);
                partners.append(m);
                handled.insert(m);
            }
        if (!partners.isEmpty()) {
            QVector<Shape*> out;
            if (!params.JoinPass(partners, batched, out))
                return cancel();
            for (Shape* s : out)
                if (s)
                    finalList.append(s);
        }
        for (Shape* s : input)
            if (!handled.contains(s))
                finalList.append(s);
    } else {
        finalList = input;
    }

    QVector<Shape*> result;
    if (!params.JoinPass(finalList, 0, result))
        return cancel();
    params.progress.reset();

    params.changed = !params.consumed.isEmpty() || !params.created.empty();
    QVector<Shape*> selection;
    for (Shape* s : result)
        if (s)
            selection.append(s);
    if (!params.recordUndo) {
        params.result = result;
        params.consumedShapes = params.consumed.values().toVector();
        params.consumed.clear();
        return true;
    }
    if (!params.changed)
        return true;
    AppState* app = AppState::Current();
    UndoList* undo = app ? app->undoList.get() : nullptr;
    if (!undo)
        return cancel();
    // The new paths in the order of the result.
    std::vector<std::unique_ptr<Shape>> newShapes;
    for (Shape* s : result) {
        auto it = params.created.find(s);
        if (it != params.created.end()) {
            newShapes.push_back(std::move(it->second));
            params.created.erase(it);
        }
    }
    QVector<Shape*> removed;
    QSet<Shape*> listed;
    for (Shape* s : input)
        if (params.consumed.contains(s) && !listed.contains(s)) {
            listed.insert(s);
            removed.append(s);
        }
    for (Shape* s : params.consumed)
        if (!listed.contains(s))
            removed.append(s);
    params.consumed.clear();
    undo->BeginGroup();
    // Inside a tool's own group the tool names the step.
    if (undo->GetOpenGroupCount() == 1)
        undo->SetGroupName(QCoreApplication::translate("JoinShapes", "Join shapes"));
    undo->Push(std::make_unique<UndoChangeSelection>(selection));
    undo->Push(std::make_unique<UndoAddNewShapes>(std::move(newShapes), commonArray));
    undo->Push(std::make_unique<UndoDeleteShapes>(removed, false));
    undo->EndGroup();
    return true;
}
