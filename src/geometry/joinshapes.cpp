#include "geometry/joinshapes.h"

#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "geometry/duplicatefinder.h"
#include "geometry/shapegrid.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProgressDialog>

#include <cmath>

namespace {

// Joins that close a chain close it when its ends come this near.
constexpr float CloseDistance = 0.0025f;

struct PathEnd {
    Point2 point;
    Point2 neighbour;  // gives the direction of the path at the end
};

// The open ends of a path in page coordinates: [0] its end, [1] its start.
bool FindEnds(Shape* shape, PathEnd ends[2])
{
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
    if (!progressSeam && !progress)
        return true;
    QElapsedTimer now;
    now.start();
    const qint64 t = now.msecsSinceReference();
    if (lastReport >= 0 && t - lastReport < 200)
        return true;
    lastReport = t;
    if (progressSeam)
        return progressSeam(value);
    progress->setValue(value);
    return !progress->wasCanceled();
}

bool JoinShapesParams::JoinPass(QVector<Shape*> list, int progressBase, QVector<Shape*>& out)
{
    ShapeGrid grid;
    grid.BuildQuiet(list, ShapeGrid::OpenEnds);
    QVector<bool> closedFlags(list.size());
    QHash<Shape*, int> indexOf;
    for (int i = 0; i < list.size(); ++i) {
        closedFlags[i] = list[i] && list[i]->IsClosed();
        if (list[i])
            indexOf.insert(list[i], i);
    }
    out = list;
    QSet<Shape*> candidates;
    for (int k = 0; k < out.size(); ++k) {
        Shape* current = out[k];
        PathShape* currentPath = current ? current->GetPath() : nullptr;
        if (!current || closedFlags[k] || !currentPath || currentPath->prims.IsEmpty())
            continue;
        if (!ReportProgress(progressBase + k))
            return false;
        PathEnd ends[2];
        if (!FindEnds(current, ends))
            continue;
        float bestDistance = tolerance;
        float bestScore = 1e23f;
        Shape* best = nullptr;
        for (const PathEnd& end : ends) {
            grid.QueryNear(end.point, tolerance, candidates);
            const Point2 u = Unit(end.point - end.neighbour);
            for (Shape* candidate : candidates) {
                if (candidate == current)
                    continue;
                PathShape* other = candidate->GetPath();
                PathEnd otherEnds[2];
                if (!other || other->prims.IsEmpty() || candidate->GetLayerEntry() != current->GetLayerEntry() ||
                    !FindEnds(candidate, otherEnds))
                    continue;
                for (const PathEnd& o : otherEnds) {
                    const float d = (o.point - end.point).Length();
                    if (d > bestDistance)
                        continue;
                    const Point2 v = Unit(o.neighbour - o.point);
                    const float score = 1.0f - (u.x * v.x + u.y * v.y);
                    if (d < bestDistance || score < bestScore) {
                        best = candidate;
                        bestDistance = d;
                        bestScore = score;
                    }
                }
            }
        }
        if (!best)
            continue;
        std::unique_ptr<PathShape> joined =
            JoinPathsAtNearestEnds(currentPath, best->GetPath(), bestDistance, CloseDistance);
        if (!joined)
            continue;
        Shape* j = joined.get();
        grid.RemoveShape(current);
        grid.RemoveShape(best);
        created[j] = std::move(joined);
        out[k] = nullptr;
        const int bestIndex = indexOf.value(best, -1);
        if (bestIndex >= 0)
            out[bestIndex] = nullptr;
        indexOf.remove(current);
        indexOf.remove(best);
        for (Shape* gone : {current, best}) {
            auto it = created.find(gone);
            if (it != created.end())
                created.erase(it);  // an intermediate result
            else
                consumed.insert(gone);
        }
        out[k] = j;
        indexOf.insert(j, k);
        closedFlags[k] = j->IsClosed();
        grid.InsertShape(j, ShapeGrid::OpenEnds);
        --k;  // the joined path grows on until no end finds a partner
    }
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
    const QVector<Shape*> flat = FlattenShapeList(input);

    DuplicateFinder finder;
    finder.inputs = flat;
    QVector<Shape*> matches;
    finder.FindDuplicates(DuplicateFinder::DefaultTolerance, &matches);
    QVector<Shape*> duplicates = finder.duplicates;

    ArrayShape* commonArray = nullptr;
    if (params.recordUndo) {
        bool first = true;
        for (Shape* s : input) {
            if (!s || !s->arrayOwner)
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
        AppState* app = AppState::Current();
        QWidget* parent = app ? app->MainWidget.load() : nullptr;
        params.progress = std::make_unique<QProgressDialog>(parent);
        params.progress->setWindowFlags(params.progress->windowFlags() & ~Qt::WindowContextHelpButtonHint);
        params.progress->setRange(0, input.size());
        params.progress->setMinimumWidth(300);
        params.progress->setMinimumDuration(100);
        params.progress->setWindowModality(Qt::WindowModal);
        params.progress->setValue(0);
        params.progress->setLabelText(QCoreApplication::translate("JoinShapes", "Join Lines"));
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
        for (Shape* m : matches)
            if (m && !partners.contains(m)) {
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
    for (Shape* s : input)
        if (params.consumed.contains(s))
            removed.append(s);
    for (Shape* s : params.consumed)
        if (!removed.contains(s))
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
