/*
 * Replaces the fillable entries of the plan's layers with the paths that burn them. Run counts the
 * work, then handles merged image scans, flood fill groups and single entries in that order; paths
 * filed on the way are marked in handled, so that ScanEntries passes them through. The scans here
 * share one scanner, whose threshold and machine fields must be set beforehand. A replacement
 * takes over its source's plan data, graph node and tree place before the source is deleted. On a
 * cancel, entries not yet reached stay in their lists.
 */
#include "planning/rasterstage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProgressDialog>
#include <new>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "geometry/offsetengine.h"
#include "geometry/pathtree.h"
#include "planning/cutbuilder.h"
#include "planning/rasterscanparameters.h"

namespace {

bool IsBitmap(const Shape* s)
{
    return s && s->GetType() == ShapeType::Bitmap;
}

bool IsPathShape(const Shape* s)
{
    return s && s->GetType() == ShapeType::Path;
}

// The texts are looked up under the CutBuilder context, so they must be listed there to be
// translated.
QString TrStage(const char* text)
{
    return QCoreApplication::translate("CutBuilder", text);
}

// Cut types whose entries this stage turns into scan or contour paths.
bool IsRasterType(int type)
{
    return type == CutType::Fill || type == CutType::OffsetFill || type == CutType::ScanPlusCut
        || type == CutType::Image;
}

bool IsSliceLayer(const CutSetting& s)
{
    const SubLayer& sub = s.GetSubLayer();
    // The passes become slices only when they all share one angle. A single pass, or an angle that
    // changes per pass, is scanned in the ordinary way.
    return s.IsImage() && s.ditherMode == ImageMode::Slice3D && sub.numPasses > 1 && sub.anglePerPass == 0.0f;
}

// Appends every path of an offset outcome (a path or nested groups of them).
void AppendPaths(const Shape* s, PathShape& into)
{
    // A null outcome, like a shape of some other type, adds nothing.
    if (!s)
        return;
    if (IsPathShape(s)) {
        into.AppendPath(*static_cast<const PathShape*>(s));
    } else if (s->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<const GroupShape*>(s)->FirstChild(); c; c = c->Next())
            AppendPaths(c, into);
    }
}

} // namespace

// mergesCrossHatch settles whether the 90-degree scan joins the main path or becomes an entry of
// its own. It is true for console and galvo protocols and false without a protocol.
RasterStage::RasterStage(CutBuilder& builder, Protocol* protocol, QSet<Shape*>& fillGroups, PathTree* tree,
                         QProgressDialog* progress, int progressBase)
    : b(builder)
    , protocol(protocol)
    , fillGroups(fillGroups)
    , tree(tree)
    , progress(progress)
    , progressBase(progressBase)
    , mergesCrossHatch(protocol && (protocol->SupportsConsole() || protocol->IsGalvo()))
{
}

void RasterStage::Run()
{
    CountWork();
    // Each step returns false to stop the chain, and the dialog is asked again in between.
    if (!Cancelled() && MergedImageScans() && !Cancelled() && FloodFills() && !Cancelled())
        ScanEntries();
    // Reached after a cancel as well.
    DeleteConsumedBitmaps();
}

// ---- progress ------------------------------------------------------------------

bool RasterStage::Cancelled() const
{
    return progress && progress->wasCanceled();
}

// A unit is one entry times the repeats of its layer, matching the p.repeats added to doneUnits as
// entries are finished.
void RasterStage::CountWork()
{
    totalUnits = 0;
    for (const auto& g : b.layerGroupOrder) {
        const int repeats = g->setting && g->setting->globalRepeat > 1 ? g->setting->globalRepeat : 1;
        for (Shape* e : std::as_const(g->shapes))
            if (e && (fillGroups.contains(e) || IsBitmap(e) || CutBuilder::IsFillEntry(e)))
                totalUnits += repeats;
    }
    // The stage has 2000 progress steps to share out: 8 units get 250 each, and more than 2000
    // units get 0.
    unitRange = totalUnits > 0 ? 2000 / totalUnits : 2000;
    doneUnits = 0;
}

int RasterStage::DoneValue() const
{
    // The product is formed in 64 bits so that it cannot overflow, and doneUnits is capped so the
    // bar stays within this stage's range. 3 of 8 units give 750.
    const int share = totalUnits > 0 ? int(qint64(2000) * qMin(doneUnits, totalUnits) / totalUnits) : 0;
    return progressBase + 1000 + share;
}

void RasterStage::SetLabel(const char* text)
{
    if (progress)
        progress->setLabelText(TrStage(text));
}

void RasterStage::SetValue(int value)
{
    if (progress)
        progress->setValue(value);
}

// ---- scanning --------------------------------------------------------------------

std::unique_ptr<PathShape> RasterStage::Scan(const QVector<Shape*>& list, const CutSetting& layer, float angle,
                                             float interval, float overscan, bool bidirectional, bool grouped,
                                             float gap, bool& failed)
{
    // A null result means an error only when failed is set; otherwise there was simply nothing to
    // burn. Callers must check failed first.
    failed = false;
    std::unique_ptr<PathShape> out;
    bool ok = false;
    // A merged fill entry is scanned with the entries that joined it.
    scanner.appendedPaths.clear();
    if (list.size() == 1)
        if (const auto* joined = b.JoinedFills(list.first()))
            for (const auto& p : *joined)
                scanner.appendedPaths.push_back(p.get());
    try {
        ok = scanner.Scan(list, angle, interval, overscan, bidirectional, grouped, gap);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The appended pointers are only lent for this one call and must not stay in the scanner,
    // since their owner may free the paths later.
    scanner.appendedPaths.clear();
    // Ownership is taken before the outcome is looked at, so the partial path of a failed scan is
    // freed here and the scanner does not carry it into the next scan.
    out.reset(scanner.outputPath);
    scanner.outputPath = nullptr;
    if (!ok) {
        if (!scanner.lastError.isEmpty())
            qWarning().noquote() << "Rasterize failed:" << scanner.lastError;
        failed = true;
        // For an empty list value(0) is null, which the report treats like an entry without an
        // image name.
        ReportOutOfMemory(layer, list.value(0));
        return nullptr;
    }
    if (!out || out->prims.IsEmpty())
        return nullptr;
    return out;
}

void RasterStage::ReportOutOfMemory(const CutSetting& layer, const Shape* entry)
{
    QString text;
    if (IsBitmap(entry) && !static_cast<const BitmapShape*>(entry)->fileName.isEmpty())
        text = TrStage("Out of memory attempting to rasterize image '%1' on layer '%2'")
                   .arg(static_cast<const BitmapShape*>(entry)->fileName, layer.name);
    else
        text = TrStage("Out of memory attempting to rasterize output for layer '%1'").arg(layer.name);
    MessageBoxCritical(TrStage("Out of memory error"), text);
}

bool RasterStage::CheckInterval(const CutSetting& layer, float interval, bool bitmap)
{
    // The test also refuses NaN, which compares false, along with 0 and negative intervals.
    if (interval > 0.0f)
        return true;
    // Told once per layer, however many of its shapes cannot be scanned.
    if (!badIntervalTold.contains(&layer)) {
        badIntervalTold.insert(&layer);
        const QString text = bitmap
            ? TrStage("The images on layer '%1' were left out: the layer's resolution must be above 0 DPI.")
            : TrStage("The fills on layer '%1' were left out: the layer's line interval must be above 0.");
        MessageBoxCritical(TrStage("Rasterize error"), text.arg(layer.name));
    }
    return false;
}

// ---- bookkeeping -------------------------------------------------------------------

void RasterStage::TakeOver(PathShape& path, Shape* source, int listIndex)
{
    if (!source)
        return;
    // Read while source still exists: callers delete it only after the path has been filed.
    path.sourceGroup = source->sourceGroup;
    path.cutOrder = source->cutOrder;
    b.SetListIndex(&path, listIndex);
}

// Files a path as a further entry with a node of its own. The node of source is left alone,
// because only FileInSlot passes that on.
Shape* RasterStage::InsertAfter(std::unique_ptr<PathShape> path, Shape* previous, CutSetting* setting,
                                Shape* source, int listIndex, QList<Shape*>& out)
{
    TakeOver(*path, source, listIndex);
    Shape* raw = b.AdoptEntry(std::move(path));
    // The new path stands for the same document shape, so a lookup by plan entry must lead there
    // too.
    if (Shape* doc = b.sourceShapes.Value(source))
        b.sourceShapes.Insert(raw, doc);
    b.orderGraph.CreateNode(raw, CutOrderGraphNode::CutItem);
    // One edge links the new node with previous, the other links the layer's ordering node with
    // it. Without them the node would stand unconnected in the graph.
    b.orderGraph.AddEdge(raw, CutOrderGraphNode::CutItem, previous, CutOrderGraphNode::CutItem);
    b.orderGraph.AddEdge(setting, CutOrderGraphNode::OrderingNode, raw, CutOrderGraphNode::CutItem);
    handled.Insert(raw, 1);
    out.append(raw);
    return raw;
}

// Puts a path in the place of source. The existing graph node is rekeyed instead of a new one
// being made, so this can be done once per source; further paths go through InsertAfter or
// AddPassCopy.
PathShape* RasterStage::FileInSlot(std::unique_ptr<PathShape> path, Shape* source, int listIndex,
                                   bool replaceInTree, QList<Shape*>& out)
{
    PathShape* raw = path.get();
    TakeOver(*raw, source, listIndex);
    b.AdoptEntry(std::move(path));
    if (Shape* doc = b.sourceShapes.Value(source))
        b.sourceShapes.Insert(raw, doc);
    b.orderGraph.RekeyNode(source, raw);
    // Callers that pass false swap the tree entry themselves once all scans are done.
    if (replaceInTree && tree)
        tree->ReplaceShape(source, raw);
    handled.Insert(raw, 1);
    out.append(raw);
    return raw;
}

// path is the path of the current repeat and slotPath the first one made for the entry. With 2
// repeats of 2 passes that all burn something, the first scan takes the slot, the second is
// appended to it, the third becomes a pass copy and the fourth is appended to that copy.
void RasterStage::AddToRepeat(std::unique_ptr<PathShape> scan, PathShape*& path, PathShape*& slotPath,
                              CutSetting* setting, Shape* source, int listIndex, bool replaceInTree,
                              QList<Shape*>& out)
{
    if (path) {
        path->AppendPath(*scan);
        return;
    }
    // The pointer is read before the move below; the builder owns the path from then on, so later
    // scans of this repeat can still append to it.
    path = scan.get();
    if (slotPath) {
        TakeOver(*path, source, listIndex);
        b.AddPassCopy(slotPath, setting, std::move(scan));
        return;
    }
    slotPath = FileInSlot(std::move(scan), source, listIndex, replaceInTree, out);
}

// Used on a cancel: out holds the results for the entries before from, and the untouched ones
// follow in their old order. Nulls are left out.
void RasterStage::KeepRest(LayerGroup& g, int from, QList<Shape*>& out)
{
    for (int j = from; j < g.shapes.size(); ++j)
        if (g.shapes.at(j))
            out.append(g.shapes.at(j));
    g.shapes = out;
}

void RasterStage::DropEntry(Shape* entry)
{
    if (!entry)
        return;
    // The pointer is the key in the tree, the graph and handled, so the entry leaves all three
    // before it is deleted. Callers must keep it out of the list they are building.
    if (tree && tree->shapeNodes.Contains(entry))
        tree->RemoveShape(entry);
    // The node goes whether or not the store holds the entry: a node keyed
    // by a freed pointer would stand for whatever is made there next.
    b.orderGraph.RemoveNode(entry);
    handled.Remove(entry);
    b.DeleteEntry(entry);
}

// ---- flood fills -------------------------------------------------------------------------

bool RasterStage::FloodFills()
{
    const bool preview = (b.options & CutBuilder::Preview) != 0;
    for (const auto& gp : b.layerGroupOrder) {
        LayerGroup& g = *gp;
        if (!g.setting || g.setting->subLayers.isEmpty())
            continue;
        const SubLayer& sub = g.setting->GetSubLayer();
        if (sub.type != CutType::Fill || !sub.floodFill)
            continue;
        const RasterScanParameters p = RasterScanParameters::For(*g.setting, protocol, preview);
        p.Apply(scanner);
        scanner.threshold = 128;

        // The new list grows beside the old one and replaces it at the end. Leaving early must go
        // through KeepRest, or g.shapes would still point at groups already deleted.
        QList<Shape*> out;
        out.reserve(g.shapes.size());
        for (int i = 0; i < g.shapes.size(); ++i) {
            Shape* e = g.shapes.at(i);
            if (Cancelled()) {
                KeepRest(g, i, out);
                return false;
            }
            if (!e)
                continue;
            // Other entries pass through unchanged; ScanEntries deals with them later.
            if (!fillGroups.contains(e) || e->GetType() != ShapeType::Group) {
                out.append(e);
                continue;
            }
            SetLabel("Rasterizing flood fills...");
            SetValue(DoneValue());
            FloodFillGroup(g, p, static_cast<GroupShape*>(e), out);
            doneUnits += p.repeats;
        }
        g.shapes = out;
    }
    return true;
}

// Scans the children one by one and gathers each repeat into one path, the first of which takes
// the slot of the first child. The group and its children are gone from the plan afterwards,
// whether or not the scans succeed.
void RasterStage::FloodFillGroup(LayerGroup& g, const RasterScanParameters& p, GroupShape* group,
                                 QList<Shape*>& out)
{
    CutSetting* s = g.setting;
    QVector<Shape*> children;
    for (Shape* c = group->FirstChild(); c; c = c->Next())
        children.append(c);
    Shape* first = children.value(0, nullptr);
    const int listIndex = b.ListIndex(group);
    // Marks where this group's results begin in out, so that a failure can take back exactly
    // those.
    const int outStart = out.size();
    PathShape* slotPath = nullptr;
    // An empty group counts as failed, which leads straight to its removal below.
    bool failed = !first || !CheckInterval(*s, p.interval, false);

    for (int rep = 0; rep < p.repeats && !failed; ++rep) {
        PathShape* path = nullptr;
        auto add = [&](std::unique_ptr<PathShape> r) {
            AddToRepeat(std::move(r), path, slotPath, s, first, listIndex, true, out);
        };
        for (int pass = 0; pass < p.passCount && !failed; ++pass) {
            const float angle = p.PassAngle(pass);
            for (Shape* c : std::as_const(children)) {
                auto r = Scan({c}, *s, angle, p.interval, p.overscan, p.bidirectional, p.grouped, p.gap, failed);
                if (failed)
                    break;
                if (r)
                    add(std::move(r));
            }
            if (failed || !p.crossHatch)
                continue;
            for (Shape* c : std::as_const(children)) {
                auto x = Scan({c}, *s, angle + 90.0f, p.interval, p.overscan, p.bidirectional, p.grouped, p.gap,
                              failed);
                if (failed)
                    break;
                if (!x)
                    continue;
                // A separate entry is made only while path is the slot path itself. Within a pass
                // copy the cross-hatch is appended, and where nothing has burned yet it starts the
                // path.
                if (!path || mergesCrossHatch || path != slotPath)
                    add(std::move(x));
                else
                    InsertAfter(std::move(x), path, s, first, listIndex, out);
            }
        }
    }

    if (failed) {
        // A group that could not be scanned leaves the plan whole: what was
        // made of it so far goes too.
        if (slotPath)
            b.passCopies.erase(slotPath);
        // Covers the slot path and any separate cross-hatch entries.
        for (int i = outStart; i < out.size(); ++i)
            DropEntry(out.at(i));
        // DropEntry has deleted these shapes, so their pointers must leave the list before
        // anything reads it.
        out.erase(out.begin() + outStart, out.end());
        // With no slot path, the loop below removes the children's nodes instead of replacing
        // them.
        slotPath = nullptr;
    }
    // The children die with the group: their nodes pass to the path that
    // burns them, and none of them may stay in the tree (they leave it all
    // at once: one by one would move the rest of the node list each time).
    for (Shape* c : std::as_const(children)) {
        // FileInSlot has already rekeyed the first child's node to slotPath, so on success this
        // mostly concerns the other children.
        if (b.orderGraph.FindNode(c)) {
            if (slotPath && b.orderGraph.FindNode(slotPath))
                b.orderGraph.ReplaceNode(c, slotPath);
            else
                b.orderGraph.RemoveNode(c);
        }
    }
    if (tree) {
        QVector<Shape*> inTree;
        for (Shape* c : std::as_const(children))
            if (tree->shapeNodes.Contains(c))
                inTree.append(c);
        tree->RemoveShapes(inTree);
    }
    // The set is keyed by pointer: a stale one could later match a new shape made at the same
    // address.
    fillGroups.remove(group);
    b.orderGraph.RemoveNode(group);
    b.DeleteEntry(group);
}

// ---- one entry at a time -------------------------------------------------------------------

bool RasterStage::ScanEntries()
{
    const bool preview = (b.options & CutBuilder::Preview) != 0;
    for (const auto& gp : b.layerGroupOrder) {
        LayerGroup& g = *gp;
        if (!g.setting || g.setting->subLayers.isEmpty() || !IsRasterType(g.setting->GetCutType()))
            continue;
        const RasterScanParameters p = RasterScanParameters::For(*g.setting, protocol, preview);

        QList<Shape*> out;
        out.reserve(g.shapes.size());
        for (int i = 0; i < g.shapes.size(); ++i) {
            Shape* e = g.shapes.at(i);
            if (Cancelled()) {
                KeepRest(g, i, out);
                return false;
            }
            if (!e)
                continue;
            // Paths filed by the earlier steps and remaining fill groups go through as they are;
            // scanning them would treat output as input.
            if (handled.Contains(e) || fillGroups.contains(e)) {
                out.append(e);
                continue;
            }
            // Set again for each entry, so that nothing one entry leaves in these fields reaches
            // the next.
            p.Apply(scanner);
            scanner.threshold = 128;
            ScanEntry(g, p, e, out);
            doneUnits += p.repeats;
            SetValue(DoneValue());
        }
        g.shapes = out;
        // This reads g.shapes, so it must come after the new list is in place.
        RemoveEmptyPaths(g);
    }
    return true;
}

// Sends offset fills and slice images to their own methods and scans anything else once per repeat
// and pass. In each case the entry is deleted by the end, so the caller must not use it again.
void RasterStage::ScanEntry(LayerGroup& g, const RasterScanParameters& p, Shape* entry, QList<Shape*>& out)
{
    CutSetting* s = g.setting;
    if (s->GetCutType() == CutType::OffsetFill) {
        OffsetFillEntry(g, entry, out);
        return;
    }
    SetLabel("Rasterizing vectors / images...");
    scanner.SetProgress(progress, DoneValue(), unitRange);
    if (IsSliceLayer(*s)) {
        SliceEntry(g, p, entry, out);
        return;
    }

    const bool bitmap = IsBitmap(entry);
    const float interval = p.IntervalFor(bitmap);
    const int listIndex = b.ListIndex(entry);
    PathShape* slotPath = nullptr;
    bool scannable = CheckInterval(*s, interval, bitmap);
    // The cross-hatch is spaced by the fill interval even for a bitmap, so both intervals have to
    // be valid before the first scan.
    if (scannable && p.crossHatch)
        scannable = CheckInterval(*s, p.interval, false);

    for (int rep = 0; rep < p.repeats && scannable; ++rep) {
        PathShape* path = nullptr;
        // The entry keeps its tree place until it is known whether any scan
        // takes its slot.
        auto add = [&](std::unique_ptr<PathShape> r) {
            AddToRepeat(std::move(r), path, slotPath, s, entry, listIndex, false, out);
        };
        bool failed = false;
        // A failed scan skips the rest of this repeat's passes only.
        for (int pass = 0; pass < p.passCount && !failed; ++pass) {
            const float angle = p.PassAngle(pass);
            auto r = Scan({entry}, *s, angle, interval, p.overscan, p.bidirectional, p.grouped, p.gap, failed);
            if (failed)
                break;
            if (r)
                add(std::move(r));
            if (!p.crossHatch)
                continue;
            auto x = Scan({entry}, *s, angle + 90.0f, p.interval, p.overscan, p.bidirectional, p.grouped, p.gap,
                          failed);
            if (failed || !x)
                continue;
            // With 2 repeats of one pass and no merging, the first repeat gives the slot path plus
            // a cross-hatch entry, and the second gives one pass copy holding both.
            if (!path || mergesCrossHatch || path != slotPath)
                add(std::move(x));
            else
                InsertAfter(std::move(x), path, s, entry, listIndex, out);
        }
    }

    // FileInSlot has already moved the graph node to slotPath, so only the tree place and the
    // entry itself are left to settle. Without a slot path DropEntry clears everything.
    if (slotPath) {
        if (tree)
            tree->ReplaceShape(entry, slotPath);
        b.DeleteEntry(entry);
    } else {
        DropEntry(entry);
    }
}

void RasterStage::OffsetFillEntry(LayerGroup& g, Shape* entry, QList<Shape*>& out)
{
    CutSetting* s = g.setting;
    SetLabel("Generating offset fills...");
    const float interval = s->GetSubLayer().interval;
    std::unique_ptr<PathShape> path;
    // If the interval is refused, path stays null and the entry is dropped by the same branch as
    // an empty result.
    if (CheckInterval(*s, interval, false)) {
        OffsetEngine engine;
        engine.inputs = {entry};
        engine.distance = -interval;
        engine.cornerStyle = 2;
        engine.repeat = true;
        engine.refreshChildren = protocol && protocol->IsGalvo();
        engine.progress = progress;
        engine.progressBase = progress ? progress->value() : 0;
        engine.Compute(false, 0);

        path = std::make_unique<PathShape>();
        // The base data comes first, so the flags set after it hold whatever the entry carried.
        path->CopyBaseFrom(*entry);
        path->SetOutputFlag(PathShape::IsOffsetFill, true);
        path->SetOutputFlag(PathShape::IsRasterOutput, true);
        AppendPaths(engine.result.get(), *path);
        // The document shape's power scale rides on every vertex.
        const Shape* doc = b.sourceShapes.Value(entry);
        // With a scale of 1 the vertices keep what the engine gave them.
        if (doc && doc->powerScale != 1.0f && !path->verts.IsEmpty())
            for (PathVertex& v : path->verts.Edit())
                v.c0x = doc->powerScale;
    }
    if (!path || path->prims.IsEmpty()) {
        DropEntry(entry);
        return;
    }
    // The path is complete at this point, so it takes the tree place at once and only the deletion
    // of the entry remains.
    FileInSlot(std::move(path), entry, b.ListIndex(entry), true, out);
    b.DeleteEntry(entry);
}

// Burns one entry as a series of slices with falling thresholds. Without clean-up passes the
// slices all go into one path; with them, each clean-up ends the current path and the next slice
// opens a new one. The first path takes the entry's slot and later ones are inserted behind the
// path before them.
void RasterStage::SliceEntry(LayerGroup& g, const RasterScanParameters& p, Shape* entry, QList<Shape*>& out)
{
    CutSetting* s = g.setting;
    const int slices = s->GetSubLayer().numPasses;
    const bool bitmap = IsBitmap(entry);
    const float interval = p.IntervalFor(bitmap);
    const int listIndex = b.ListIndex(entry);
    if (!CheckInterval(*s, interval, bitmap) || (p.crossHatch && !CheckInterval(*s, p.interval, false))) {
        DropEntry(entry);
        return;
    }

    // A second sub-layer cleans up after every m-th slice, on its own copy
    // of the layer.
    CutSetting* cleanLayer = nullptr;
    SubLayer clean;
    int every = 1;
    if (s->subLayers.size() >= 2) {
        qDebug() << "Clean!";
        clean = s->subLayers.at(1);
        // The second sub-layer's pass count is read as the spacing of the clean-ups: 3 cleans
        // after slices 2, 5 and 8, counted from 0, and anything below 1 cleans after each slice.
        every = clean.numPasses > 0 ? clean.numPasses : 1;
        // A refused interval leaves cleanLayer null, and the slices are then burned without
        // clean-up.
        if (CheckInterval(*s, clean.interval, false)) {
            auto copy = s->Clone(1);
            // The count has served as the spacing, so the copy itself is set to a single pass.
            copy->GetSubLayer().numPasses = 1;
            // The resolution is matched to the clean-up interval: 0.1 mm gives 254 dpi.
            copy->dpi = 25.4f / clean.interval;
            copy->sourceSetting = s->sourceSetting;
            copy->priority = s->priority;
            cleanLayer = b.FilePlanSetting(std::move(copy), b.PlanSettingLayer(s), {});
        }
    }
    float cleanAngle = clean.angle;

    PathShape* slotPath = nullptr;
    PathShape* current = nullptr;
    Shape* previous = nullptr;
    auto file = [&](std::unique_ptr<PathShape> r) -> PathShape* {
        PathShape* raw = r.get();
        if (!slotPath) {
            slotPath = FileInSlot(std::move(r), entry, listIndex, false, out);
        } else {
            InsertAfter(std::move(r), previous, s, entry, listIndex, out);
        }
        // Moving previous on with each path keeps the chain in burning order: slices, clean-up,
        // slices, clean-up.
        previous = raw;
        return raw;
    };

    bool failed = false;
    const auto plan = RasterScanParameters::SlicePlan(slices, p.angle);
    for (int k = 0; k < plan.size() && !failed; ++k) {
        scanner.threshold = plan.at(k).threshold;
        // The cross-hatch of a slice uses that slice's threshold and joins its path;
        // mergesCrossHatch plays no part here.
        for (int hatch = 0; hatch < (p.crossHatch ? 2 : 1) && !failed; ++hatch) {
            const float angle = plan.at(k).angle + (hatch ? 90.0f : 0.0f);
            auto r = Scan({entry}, *s, angle, hatch ? p.interval : interval, p.overscan, p.bidirectional, p.grouped,
                          p.gap, failed);
            if (!r)
                continue;
            if (current)
                current->AppendPath(*r);
            else
                current = file(std::move(r));
        }
        if (failed || !cleanLayer || k % every != every - 1)
            continue;
        scanner.threshold = RasterScanParameters::CleanupThreshold(k, every, slices, clean.floodFill);
        // The bitmap is read through its layer: scan it as the clean-up copy.
        entry->layer = cleanLayer;
        auto c = Scan({entry}, *cleanLayer, cleanAngle, clean.interval, 0.0f, clean.bidir, false, 0.0f, failed);
        // Restored at once, even when the scan failed, because the next slice reads the entry
        // through its own layer again.
        entry->layer = s;
        // The angle advances with each clean-up, including one that burned nothing.
        cleanAngle += clean.anglePerPass;
        if (c) {
            // The path carries the clean-up copy as its layer, while file still ties its graph
            // node to the entry's own setting.
            c->layer = cleanLayer;
            file(std::move(c));
        }
        // The next slice must start a new path; appended to the old one, it would be burned ahead
        // of the clean-up.
        current = nullptr;
    }
    // Slices and clean-ups have changed the threshold, so the usual value is put back.
    scanner.threshold = 128;

    if (slotPath) {
        if (tree)
            tree->ReplaceShape(entry, slotPath);
        b.DeleteEntry(entry);
    } else {
        DropEntry(entry);
    }
}

void RasterStage::RemoveEmptyPaths(LayerGroup& g)
{
    QList<Shape*> kept;
    kept.reserve(g.shapes.size());
    for (Shape* e : std::as_const(g.shapes)) {
        if (!e)
            continue;
        if (IsPathShape(e)) {
            const auto* path = static_cast<const PathShape*>(e);
            // A path that still has vertices is kept even without prims. Pass copies are keyed by
            // the entry, so they go before it is deleted.
            if (path->prims.IsEmpty() && path->verts.IsEmpty()) {
                b.passCopies.erase(e);
                DropEntry(e);
                continue;
            }
        }
        kept.append(e);
    }
    g.shapes = kept;
}
