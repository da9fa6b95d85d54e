/*
 * Flattens two operands, runs them through Clipper and turns the resulting polygons back into
 * paths. Execute drives it: Prepare fills the clipper and counts the layers of the operand paths,
 * then the clipper runs, ResultLayer picks one layer from those counts and BuildPath makes a path
 * from each polygon. The counts, the path lists and the clipper are members, so Prepare empties
 * them before a new run. The flattened paths stay in their lists until the next Prepare or the
 * destructor.
 */
#include "geometry/weldjob.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QProgressDialog>
#include <cmath>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/shapetosubpaths.h"
#include "foundation/appstate.h"
#include "geometry/clipperunits.h"
#include "geometry/pathtree.h"

WeldJob::WeldJob() = default;

WeldJob::~WeldJob()
{
    ClearPathLists();
}

void WeldJob::ClearPathLists()
{
    subjectPaths.clear();
    clipPaths.clear();
}

void WeldJob::CountLayerPath(const CutSetting* setting)
{
    if (!setting)
        return;
    const LayerEntry* entry = setting->GetLayerEntry();
    const int index = entry ? entry->index : 0;
    // Layer numbers are small; anything else is a damaged setting and counts
    // on the first layer rather than growing the list without bound.
    const int i = index >= 0 && index < 4096 ? index : 0;
    if (layerCounts.size() <= i) {
        layerCounts.resize(i + 1);
        countedSettings.resize(i + 1);
    }
    ++layerCounts[i];
    // The last setting seen for an index replaces earlier ones. The const is cast away because the
    // result path's layer takes a non-const pointer.
    countedSettings[i] = const_cast<CutSetting*>(setting);
}

CutSetting* WeldJob::ResultLayer() const
{
    // The most used layer; the lowest index wins a tie, index 0 when no
    // operand path had a layer.
    int best = 0;
    for (int i = 0; i < layerCounts.size(); ++i)
        if (layerCounts[i] > layerCounts[best])
            best = i;
    // The application's own setting for the index comes first, and the one remembered from the
    // operands is the fallback. With nothing counted the list is empty, and value() then gives
    // null instead of reading out of range.
    if (CutSetting* s = GetCutSetting(best, false))
        return s;
    return countedSettings.value(best, nullptr);
}

bool WeldJob::Prepare()
{
    ClearPathLists();
    clipper.Clear();
    layerCounts.clear();
    countedSettings.clear();

    // This is the tolerance handed to the flattening; a coarse run allows six times as much as a
    // fine one.
    const float t = coarse ? 0.15f : 0.025f;
    ShapeToSubpaths(operandA, subjectPaths, t);
    ShapeToSubpaths(operandB, clipPaths, t);
    const int subjects = int(subjectPaths.size());
    const int total = subjects + int(clipPaths.size());

    std::unique_ptr<QProgressDialog> dialog;
    // A progress dialog is a widget and needs a QApplication. Under a plain QCoreApplication, and
    // without a callback, the run goes on silently and cannot be cancelled.
    if (!progress && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        AppState* state = AppState::Current();
        dialog = std::make_unique<QProgressDialog>(state ? state->MainWidget.load() : nullptr,
                                                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setRange(0, total);
        dialog->setMinimumWidth(300);
        dialog->setMinimumDuration(300);
        dialog->setValue(0);
    }
    // Answers true to go on. The callback answers true for cancelled, hence the negation.
    auto report = [&](int value) {
        if (progress)
            return !progress(value, total);
        if (dialog) {
            dialog->setValue(value);
            return !dialog->wasCanceled();
        }
        return true;
    };
    if (!report(0))
        return false;

    // Each operand gets its own tree, so nesting depth is counted within that operand and not
    // across both. With 3 subject and 2 clip paths, the first tree reports 0 to 3 and the second 3
    // to 5.
    for (int side = 0; side < 2; ++side) {
        const auto& paths = side == 0 ? subjectPaths : clipPaths;
        const int from = side == 0 ? 0 : subjects;
        const int to = side == 0 ? subjects : total;
        QVector<Shape*> list;
        list.reserve(int(paths.size()));
        for (const auto& p : paths)
            list.append(p.get());
        PathTree tree;
        tree.logTiming = true;
        tree.markNesting = true;
        tree.includeOpen = true;
        tree.Build(list, false, false, true, dialog.get(), from, to);
        // A tree cut short has no depths to orient by: the run stops here
        // rather than clip outlines whose holes may be filled.
        if (dialog && dialog->wasCanceled())
            return false;
        // Orienting has to come before AddShape, which copies the points into the clipper in the
        // order the prims have by then.
        tree.OrientByDepth();
        if (!report(to))
            return false;
        for (Shape* s : list)
            AddShape(s, side);
    }
    return true;
}

void WeldJob::AddShape(Shape* shape, int side)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            AddShape(c, side);
        return;
    }
    PathShape* outline = shape->GetPath();
    if (!outline)
        return;
    CountLayerPath(outline->layer);
    const ClipperLib::PolyType type = side == 0 ? ClipperLib::ptSubject : ClipperLib::ptClip;
    ClipperLib::Path run;
    int lastEnd = -1;
    auto flush = [&]() {
        // Clipper closes every run; fewer than three points enclose nothing
        // and Clipper leaves them out.
        if (run.size() >= 3) {
            // Clipper throws on coordinates beyond its range; catching that here loses one run and
            // keeps the rest of the operand.
            try {
                clipper.AddPath(run, type, true);
            } catch (const std::exception& e) {
                qWarning() << "Weld: an outline was left out:" << e.what();
            }
        }
        run.clear();
    };
    for (const PathPrim& p : outline->prims) {
        if (p.type != PathPrim::LineType)
            continue;
        if (p.p0 != lastEnd) {
            flush();
            run.push_back(ClipperUnits::ToPoint(outline->verts[p.p0].Pos(), Scale));
        }
        run.push_back(ClipperUnits::ToPoint(outline->verts[p.p1].Pos(), Scale));
        lastEnd = p.p1;
    }
    flush();
}

std::unique_ptr<PathShape> WeldJob::BuildPath(const ClipperLib::Path& polygon, CutSetting* layer) const
{
    QVector<PathVertex> verts;
    verts.reserve(int(polygon.size()));
    Point2 last;
    for (const ClipperLib::IntPoint& ip : polygon) {
        const Point2 p = ClipperUnits::FromPoint(ip, Scale);
        // The merged vertex moves to the midpoint, and the next point is compared with that. At
        // equal y, x values 0, 0.01 and 0.02 become 0.005 and 0.02, because the last gap of 0.015
        // exceeds MergeDistance.
        if (!verts.isEmpty() && std::fabs(p.x - last.x) < MergeDistance && std::fabs(p.y - last.y) < MergeDistance) {
            last = Point2::Lerp(last, p, 0.5f);
            verts.last().SetPos(last);
            continue;
        }
        verts.append(PathVertex::Line(p));
        last = p;
    }
    // One or two vertices enclose nothing: as a path they would be a line
    // cut there and back.
    const int n = verts.size();
    if (n < 3)
        return nullptr;
    QVector<PathPrim> prims;
    prims.reserve(n);
    for (int i = 0; i + 1 < n; ++i)
        prims.append(PathPrim{PathPrim::LineType, i, i + 1});
    prims.append(PathPrim{PathPrim::LineType, n - 1, 0});
    auto path = std::make_unique<PathShape>();
    path->layer = layer;
    path->verts.Replace(std::move(verts));
    path->prims.Replace(std::move(prims));
    if (!coarse && fitArcs == 1)
        path->FitArcs(PathShape::CurveTolerance() * 0.25f);
    return path;
}

void WeldJob::Execute(int operation, bool coarseRun, int fitArcsRun)
{
    coarse = coarseRun;
    fitArcs = fitArcsRun;
    result.reset();
    cancelled = !Prepare();
    if (cancelled) {
        // A cancelled Prepare may already have added one operand, so the clipper is emptied here
        // too. The result was reset above and stays null.
        clipper.Clear();
        return;
    }

    ClipperLib::ClipType type = ClipperLib::ctDifference;
    switch (operation) {
    case Intersection: type = ClipperLib::ctIntersection; break;
    case Union: type = ClipperLib::ctUnion; break;
    case ExclusiveOr: type = ClipperLib::ctXor; break;
    default: break;
    }
    ClipperLib::Paths polygons;
    try {
        // A false return is treated like an exception: no polygons, hence a null result.
        if (!clipper.Execute(type, polygons, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
            polygons.clear();
    } catch (const std::exception& e) {
        qWarning() << "Weld failed:" << e.what();
        polygons.clear();
    }
    clipper.Clear();

    CutSetting* layer = ResultLayer();
    std::vector<std::unique_ptr<PathShape>> paths;
    paths.reserve(polygons.size());
    for (const ClipperLib::Path& polygon : polygons)
        if (auto path = BuildPath(polygon, layer))
            paths.push_back(std::move(path));
    // Only polygons that BuildPath kept are counted, so one survivor is returned as a bare path
    // without a group around it.
    if (paths.size() == 1) {
        result = std::move(paths.front());
    } else if (paths.size() > 1) {
        auto group = std::make_unique<GroupShape>();
        for (auto& p : paths)
            group->AddChild(std::move(p), false);
        result = std::move(group);
    }
}
