/*
 * Runs the planning sequence from document shapes to an ordered list of cut paths. Shapes are
 * flattened into entries, pre-sorted as a whole and divided into groups; each group then goes
 * through the containment tree, the per-layer pass, the order graph, rasterising and a score run
 * before the next one starts. The group at hand is in `shapes`, later groups wait in `pending` and
 * ordered results collect in `finished`, while the head's position and direction carry over
 * between groups. Checks and finishing steps then run once on the joined result. A cancelled
 * dialog or a refused check ends the run with `aborted` set.
 */
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QVector>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/optimizesettings.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "controller/protocol.h"
#include "geometry/pathtree.h"
#include "planning/cutbuilder.h"
#include "planning/cutoptimizer.h"
#include "planning/sortbykey.h"

namespace {

// Progress units per group: the trees and the per-layer pass use 0 to 999, rasterising 1000 to
// 3999 and the score run 4000 to 4999.
constexpr int kGroupSpan = 5000;

QString Tr(const char* text)
{
    return QCoreApplication::translate("CutBuilder", text);
}

OptimizeSettings CurrentOptimizeSettings()
{
    AppState* state = AppState::Current();
    if (state && state->document)
        return state->document->optimizeSettings;
    return OptimizeSettings();
}

// Gives a unit vector along one axis; 0 and every number outside 1 to 3 mean +Y.
Point2 SweepDirection(int which)
{
    switch (which) {
    case 1: return Point2(0.0f, -1.0f);
    case 2: return Point2(-1.0f, 0.0f);
    case 3: return Point2(1.0f, 0.0f);
    default: return Point2(0.0f, 1.0f);
    }
}

// The active tab list of a document shape, as SetTabType marks it.
void MarkTabsManual(Shape& shape)
{
    if (shape.tabPreview)
        shape.previewManualTabs = 1;
    else
        shape.manualTabs = 1;
}

QVector<Shape*> ToVector(const QList<Shape*>& list)
{
    return QVector<Shape*>(list.begin(), list.end());
}

} // namespace

bool CutBuilder::SubLayerNeedsNesting(const CutSetting& s, int k, bool innerToOuter)
{
    const SubLayer& sub = s.subLayers.at(k);
    // A sub-layer that is switched off burns nothing, so it never asks for nesting.
    if (!sub.suboutput)
        return false;
    switch (sub.type) {
    case CutType::OffsetFill:
        return true;
    case CutType::Fill:
        // The one kind of fill that manages without nesting has scanOpt 2 and no flood fill.
        return sub.floodFill || sub.scanOpt != 2;
    case CutType::Line:
        // For inner-to-outer order only the last sub-layer counts, k = 2 of three, matching the
        // outlines that Build later orders from the inside out. A kerf needs nesting in whichever
        // line sub-layer it occurs.
        return (innerToOuter && k == s.subLayers.size() - 1) || sub.kerf != 0.0f;
    default:
        return false;
    }
}

// An early return leaves the entries and settings made so far in the builder, to be dropped by
// Clear. The dialog goes away with its owner on every path.
void CutBuilder::Build(const QList<Shape*>& input, const Point2& origin, Protocol* protocol,
                       const Matrix2x3& jobTransform)
{
    // 1. A fresh start.
    DeleteTemporaries();
    QElapsedTimer timer;
    timer.start();
    stageTimes.clear();
    searchStats = ScoreBoundTree::Stats();
    QElapsedTimer lapTimer;
    lapTimer.start();
    // Charges the time since the last lap to a stage.
    auto lap = [&](const char* stage) {
        const double ms = double(lapTimer.nsecsElapsed()) / 1e6;
        lapTimer.restart();
        for (auto& entry : stageTimes) {
            // Stages are matched by text, so one that runs for each group adds up in a single row.
            // The row keeps the bare pointer, so stage names must be string literals or live as
            // long.
            if (qstrcmp(entry.first, stage) == 0) {
                entry.second += ms;
                return;
            }
        }
        stageTimes.emplace_back(stage, ms);
    };
    aborted = false;
    showOpenShapes = false;
    sourceShapes.Clear();

    // 2. Flatten. The plan's copies keep exactly the tab points the shape
    // has now, so automatic tabs are generated once and then frozen.
    for (Shape* shape : input) {
        if (!shape)
            continue;
        shape->GetTabs(false, false);
        MarkTabsManual(*shape);
        AddShape(shape, jobTransform);
    }
    lap("flatten");

    // 3. Fill entries that are not closed.
    if (!CheckOpenFillShapes()) {
        aborted = true;
        return;
    }
    lap("open shapes");

    const OptimizeSettings opt = CurrentOptimizeSettings();
    const bool galvo = protocol && protocol->IsGalvo();

    // 4. Which settings need the containment tree.
    bool any = false;
    for (const auto& sp : settings) {
        CutSetting& s = *sp;
        // The repeat count survives only on a galvo machine, for a setting that is not an image,
        // and when ordering by layer is on (byLayer other than -1).
        if (!(galvo && !s.IsImage() && opt.byLayer != -1))
            s.globalRepeat = 1;
        // A lone sub-layer is output whatever its flag said. This has to precede the loop below,
        // since SubLayerNeedsNesting answers false for a sub-layer that is off.
        if (s.subLayers.size() == 1)
            s.subLayers[0].suboutput = true;
        s.needsNesting = false;
        for (int k = 0; k < s.subLayers.size(); ++k) {
            if (SubLayerNeedsNesting(s, k, options & InnerToOuter)) {
                s.needsNesting = true;
                any = true;
                break;
            }
        }
    }

    // 5.
    SetOption(ByLayer, opt.byLayer >= 0);
    const bool optimize = options & Optimize;
    const float weightY = galvo ? 1.0f : 1.5f;

    // 6. Pre-sort whole shapes; the order keys it gives mark the groups.
    std::vector<int> orderKeys; // by position in `shapes` after the pre-sort
    {
        CutOptimizer presort;
        presort.items.assign(shapes.begin(), shapes.end());
        if (optimize) {
            // Each option holds the rank of its pass, and a rank outside 0 to 2 leaves the pass
            // out. With byLayer 0, byPriority 1 and byGroup -1 the passes are ByLayer, then
            // ByPriority.
            for (int k = 0; k < 3; ++k) {
                if (opt.byGroup == k)
                    presort.passes.push_back(CutOptimizer::ByGroup);
                if (opt.byLayer == k)
                    presort.passes.push_back(CutOptimizer::ByLayer);
                if (opt.byPriority == k)
                    presort.passes.push_back(CutOptimizer::ByPriority);
            }
            if (opt.byDirection) {
                presort.flags |= CutOptimizer::DirectionOrder;
                presort.direction = SweepDirection(opt.whichDirection);
            }
            if (opt.reduceTravel)
                presort.flags |= CutOptimizer::ReduceTravel;
            if (opt.hideBacklash)
                presort.flags |= 0x18;
        }
        presort.weightY = weightY;
        presort.position = origin;
        // The run also happens with optimisation off, then without passes or flags, because the
        // order keys read below come from it.
        presort.Run();
        shapes.clear();
        shapes.reserve(int(presort.items.size()));
        orderKeys.reserve(presort.items.size());
        // The keys are copied out in step with `shapes`, because `presort` ends with this block.
        for (Shape* item : presort.items) {
            shapes.append(item);
            orderKeys.push_back(presort.OrderKey(item));
        }
    }
    lap("pre-sort");

    // 7. Groups are runs of equal order keys.
    pending = shapes;
    shapes.clear();
    QVector<int> groupStarts;
    // Keys 4, 4, 7, 7, 7, 9 give the starts 0, 2 and 5: three groups and a progress range of
    // 15000.
    for (int i = 0; i < pending.size(); ++i)
        if (i == 0 || orderKeys[size_t(i)] != orderKeys[size_t(i - 1)])
            groupStarts.append(i);
    // An empty plan counts as one group, because Qt shows a range of 0 to 0 as a busy indicator.
    const int groups = std::max(1, int(groupStarts.size()));
    const int progressEnd = groups * kGroupSpan;

    // 8.
    AppState* state = AppState::Current();
    QWidget* mainWindow = state ? state->MainWidget.load() : nullptr;
    auto dialog = std::make_unique<QProgressDialog>(mainWindow);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->setModal(true);
    dialog->setRange(0, progressEnd);
    dialog->setMinimumWidth(300);
    dialog->setMinimumDuration(500);
    dialog->setValue(0);
    QProgressDialog* progress = dialog.get();

    // 9.
    position = origin;
    direction = Point2(0.0f, 0.0f);

    // 10.
    for (int g = 0; g < groupStarts.size(); ++g) {
        const int base = g * kGroupSpan;
        const int from = groupStarts.at(g);
        const int to = g + 1 < groupStarts.size() ? groupStarts.at(g + 1) : pending.size();
        for (int i = from; i < to; ++i) {
            shapes.append(pending.at(i));
            // Taken slots are nulled, not removed, so that the positions in `groupStarts` stay
            // valid for the later groups.
            pending[i] = nullptr;
        }

        progress->setLabelText(Tr("Computing Inner/Outer shapes..."));
        progress->setValue(base + 1);

        // Declared outside the `any` test because later stages take a pointer to the tree even
        // when nothing needed nesting and it stays empty.
        PathTree tree;
        QSet<Shape*> fillGroups;
        // Follows the ByLayer bit, which step 5 set from the optimise settings, so a value the
        // caller gave for that bit has no effect here.
        const bool sameLayerOnly = options & ByLayer;
        lap("group setup");
        if (any) {
            tree.Build(ToVector(shapes), sameLayerOnly, true, false, progress, base + 1, base + 499);
            if (progress->wasCanceled()) {
                aborted = true;
                return;
            }
        }
        lap("tree");

        if (g == 0)
            TrimImageSubLayers(protocol);
        SplitSubLayers(&tree);
        // The sort is stable, so settings of equal priority keep their relative order.
        std::stable_sort(settings.begin(), settings.end(),
                         [](const std::unique_ptr<CutSetting>& a, const std::unique_ptr<CutSetting>& b) {
                             return a->priority < b->priority;
                         });
        // All groups share the plan settings, so one pass during the first group is enough;
        // settings made after it are normalised as they are made.
        if (g == 0)
            NormalizeSettings(protocol);
        GroupFills(&tree, fillGroups);
        for (Shape* group : std::as_const(fillGroups))
            GroupShape::SortChildrenByProximity(*static_cast<GroupShape*>(group), -1.0f, -1.0f);
        lap("per-layer pass");

        // Each sub-layer of a layer waits for every item of the layer's
        // previous output sub-layer.
        shapes.clear();
        orderGraph.Clear();
        {
            // One node per setting and one per listed shape. Members of group shapes get nodes
            // too, so this is an estimate and not a limit.
            int items = int(layerGroupOrder.size());
            for (const auto& lg : layerGroupOrder)
                items += lg->shapes.size();
            orderGraph.Reserve(items);
        }
        for (const auto& lg : layerGroupOrder) {
            CutSetting* s = lg->setting;
            if (!orderGraph.FindNode(s))
                orderGraph.CreateNode(s, CutOrderGraphNode::OrderingNode);
            CutSetting* prev = FindPreviousOutputSetting(s);
            if (prev)
                orderGraph.AddEdge(s, CutOrderGraphNode::OrderingNode, prev, CutOrderGraphNode::OrderingNode);
            for (Shape* e : std::as_const(lg->shapes)) {
                if (!e)
                    continue;
                shapes.append(e);
                // An edge runs from what waits to what it waits for. A setting's node waits for
                // each of its items, so an item that waits for the previous setting's node waits
                // for everything on it. With 100 items on each of two sub-layers this takes 200
                // edges instead of the 10,000 that direct links would need.
                auto link = [&](Shape* item) {
                    orderGraph.CreateNode(item, CutOrderGraphNode::CutItem);
                    if (prev)
                        orderGraph.AddEdge(item, CutOrderGraphNode::CutItem, prev, CutOrderGraphNode::OrderingNode);
                    orderGraph.AddEdge(s, CutOrderGraphNode::OrderingNode, item, CutOrderGraphNode::CutItem);
                };
                // Only the children of a group become nodes; the group shape itself gets none.
                if (e->GetType() == ShapeType::Group) {
                    for (Shape* c = static_cast<GroupShape*>(e)->FirstChild(); c; c = c->Next())
                        link(c);
                } else {
                    link(e);
                }
            }
        }

        // The entries were gathered layer by layer, so this restores the order in which they were
        // last numbered. The loop after it closes the gaps, making each index the position in
        // `shapes` again.
        StableSortByKey(shapes, [this](Shape* e) { return ListIndex(e); });
        for (int i = 0; i < shapes.size(); ++i)
            SetListIndex(shapes.at(i), i);
        lap("order graph");

        // An enclosing shape is cut after the shapes directly inside it.
        if (any) {
            progress->setLabelText(Tr("Computing Inner/Outer shapes..."));
            progress->setValue(base + 500);
            QVector<Shape*> outlines;
            // Only entries on a layer's last sub-layer take part. FirstChild of an empty group is
            // null, which counts as not last.
            auto isLast = [this](Shape* e) {
                LayerGroup* lg = e ? layerGroups.value(e->layer, nullptr) : nullptr;
                return lg && lg->lastSubLayer;
            };
            for (Shape* e : std::as_const(shapes)) {
                if (e->GetType() == ShapeType::Group) {
                    auto* group = static_cast<GroupShape*>(e);
                    // The first child answers for the whole group.
                    if (!isLast(group->FirstChild()))
                        continue;
                    for (Shape* c = group->FirstChild(); c; c = c->Next())
                        outlines.append(c);
                } else if (isLast(e)) {
                    outlines.append(e);
                }
            }
            // The tree reads a merged fill's whole outline.
            for (Shape* e : std::as_const(outlines))
                MaterializeJoinedFills(e);
            // The first tree held the group's entries before the per-layer pass; this one is
            // rebuilt from the last sub-layers' outlines alone.
            tree.Clear();
            tree.Build(outlines, sameLayerOnly, true, false, progress, base + 500, base + 999);
            // Only direct parents get an edge. When A holds B and B holds C, the edges A to B and
            // B to C already make A wait for C. Nodes without a shape are skipped.
            for (const auto& node : tree.nodes)
                if (node->parent && node->parent->shape && node->shape)
                    orderGraph.AddEdge(node->parent->shape, CutOrderGraphNode::CutItem, node->shape,
                                       CutOrderGraphNode::CutItem);
        }
        lap("inner/outer order");

        progress->setLabelText(Tr("Rasterizing vectors / images..."));
        progress->setValue(base + 1000);
        // From here on a cancel does not return at once: each remaining stage is skipped by its
        // own test, and the check after the score run sets `aborted` and leaves.
        if (!progress->wasCanceled()) {
            shapes.clear();
            RasterizeLayers(protocol, fillGroups, &tree, progress, base);
        }
        if (!progress->wasCanceled()) {
            shapes.clear();
            // Rasterising replaces entries inside the layer groups, so the list is gathered from
            // them again. Null slots have to go before the optimizer receives the items.
            for (const auto& lg : layerGroupOrder)
                shapes.append(lg->shapes);
            shapes.removeAll(nullptr);
        }
        lap("rasterize");

        // The score run: path by path, each the best next one whose
        // prerequisites are done.
        if (!progress->wasCanceled()) {
            progress->setLabelText(Tr("Optimizing cut plan..."));
            progress->setValue(base + 4000);
            CutOptimizer run;
            run.items.assign(shapes.begin(), shapes.end());
            run.passes = {CutOptimizer::ByScore};
            if (optimize) {
                if (opt.innerToOuter)
                    run.flags |= CutOptimizer::InnerFirst;
                if (opt.byDirection) {
                    run.flags |= CutOptimizer::DirectionOrder;
                    run.direction = SweepDirection(opt.whichDirection);
                }
                if (opt.reduceTravel)
                    run.flags |= CutOptimizer::ReduceTravel;
                if (opt.hideBacklash)
                    run.flags |= 0x1d8;
                if (opt.reduceDirChanges)
                    run.flags |= CutOptimizer::ReduceDirChanges;
                if (opt.optimalEntryPoint)
                    run.flags |= CutOptimizer::BestEntryPoint;
                if (opt.chooseCorners)
                    run.flags |= CutOptimizer::ChooseCorners;
                if (opt.allowReverse)
                    run.flags |= CutOptimizer::AllowReverse;
            }
            run.weightY = weightY;
            // The run starts where the previous group's run ended, or at `origin` for the first
            // group.
            run.position = position;
            run.exitDirection = direction;
            run.graph = &orderGraph;
            run.pathTree = &tree;
            run.progressDialog = progress;
            run.progressBase = base + 4000;
            run.progressSpan = 1000;
            // Called after the containment edges have been added and just before the run that uses
            // the graph.
            orderGraph.CollectRoots();
            run.Run();
            searchStats += run.searchStats;
            shapes.clear();
            for (Shape* item : run.items)
                finished.append(item);
            // Hands the end point and exit direction on, so that the next group is planned as a
            // continuation of this one.
            position = run.position;
            direction = run.exitDirection;
        }
        lap("score run");

        if (progress->wasCanceled()) {
            aborted = true;
            return;
        }
        // The groups must be gone before the next round, because FindPreviousOutputSetting
        // considers whichever layer groups exist at the time.
        ReleaseLayerGroups();
        lap("score run");
    }
    pending.clear();

    // 11.
    ReduceFillPasses();
    // Leaves each setting its first sub-layer. Working from the back (of three, index 2 and then
    // 1) keeps index 0 in place, so the number shown to the user does not change.
    for (const auto& s : settings)
        while (s->subLayers.size() > 1)
            RemovePlanSubLayer(s.get(), s->subLayers.size() - 1);
    shapes = finished;
    finished.clear();
    // A whole-layer copy whose entries all went to later sub-layers (its
    // own first sub-layer switched off) burns nothing.
    RemoveSettingsWithoutEntries();
    if (!RunPreflightChecks(protocol, progress)) {
        aborted = true;
        return;
    }
    lap("checks");

    // 12.
    if (!FinishPlan(protocol, progress, progressEnd)) {
        aborted = true;
        return;
    }
    lap("finish");

    // 13.
    RenumberPriorities();

    // 14.
    progress->setValue(progressEnd);
    // An aborted build does not get here; its temporaries stay until the next Build or Clear.
    DeleteTemporaries();
    lap("finish");
    qDebug().noquote() << "CutBuilder took:" << timer.elapsed() << "ms";
    qDebug().noquote() << QString(30, QLatin1Char('-'));
}
