/*
 * Replaces batches of bitmaps in image layers by one scan path each. Bitmaps move out of the layer
 * group's entries into batches, every batch goes through an image scanner, and the resulting path
 * takes the first bitmap's place in the plan list, the order graph and the containment tree. Used
 * bitmaps are marked as handled and collected on the consumed list; their pointers still serve as
 * keys during the bookkeeping, so DeleteConsumedBitmaps has to run after the merged scans.
 */
#include <QDebug>
#include <QHash>
#include <QProgressDialog>
#include <new>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "geometry/pathtree.h"
#include "planning/cutbuilder.h"
#include "planning/imagescanner.h"
#include "planning/rasterscanparameters.h"
#include "planning/rasterstage.h"
#include "services/preferences.h"

namespace {

bool IsBitmapShape(const Shape* s)
{
    return s && s->GetType() == ShapeType::Bitmap;
}

// The group a shape's outermost owner belongs to: bitmaps under one
// top-level group scan together.
Shape* OutermostOwner(Shape* owner)
{
    // A null owner comes back as null, which RasterizeImageGroup relies on when the first bitmap
    // has no group.
    while (owner && owner->parent)
        owner = owner->parent;
    return owner;
}

bool MirroredY()
{
    const AppState* state = AppState::Current();
    // Without an application state or preferences the scan is not mirrored.
    return state && state->preferences && state->preferences->MirrorY;
}

} // namespace

// Returns false only on a cancel, which is checked between layer groups: once a group's bitmaps
// have been pulled out, its paths are appended before the stage can stop.
bool RasterStage::MergedImageScans()
{
    const bool preview = (b.options & CutBuilder::Preview) != 0;
    for (const auto& gp : b.layerGroupOrder) {
        if (Cancelled())
            return false;
        LayerGroup& g = *gp;
        CutSetting* s = g.setting;
        if (!s || s->subLayers.isEmpty())
            continue;
        const SubLayer& sub = s->GetSubLayer();
        if (sub.type != CutType::Image || (sub.scanOpt != 1 && sub.scanOpt != 2) || s->passThrough)
            continue;
        // The image scanner never turns: other angles, and the modes that need
        // the raster scanner's own passes, are scanned one bitmap at a time.
        if (!(sub.angle == 0.0f || sub.angle == 180.0f))
            continue;
        if (s->ditherMode == ImageMode::Grayscale || s->ditherMode == ImageMode::Slice3D
            || s->ditherMode == ImageMode::DotMode)
            continue;
        const RasterScanParameters p = RasterScanParameters::For(*s, protocol, preview);

        // Batches in the order of their first bitmap: all bitmaps of the
        // layer, or those under one outermost group (bitmaps without a group
        // stay for one-by-one scans).
        QVector<QVector<BitmapShape*>> batches;
        // Maps an outermost group to its batch number. With scanOpt 1 and bitmaps A, B, C under
        // groups G, H, G, A opens batch 0, B opens batch 1 and C joins batch 0. With scanOpt 2 the
        // map stays empty and everything goes into batch 0.
        QHash<Shape*, int> batchOf;
        for (Shape*& e : g.shapes) {
            if (!IsBitmapShape(e) || handled.Contains(e))
                continue;
            int index = 0;
            if (sub.scanOpt == 1) {
                if (!e->sourceGroup)
                    continue;
                Shape* key = OutermostOwner(e->sourceGroup);
                auto it = batchOf.constFind(key);
                if (it == batchOf.constEnd()) {
                    it = batchOf.insert(key, batches.size());
                    batches.append(QVector<BitmapShape*>());
                }
                index = it.value();
            } else if (batches.isEmpty()) {
                batches.append(QVector<BitmapShape*>());
            }
            batches[index].append(static_cast<BitmapShape*>(e));
            handled.Insert(e, 1);
            // Only blanked here, since removing would disturb the running loop; the holes go in
            // one sweep below. Entries that were passed over keep their order, and the merged
            // paths follow after them.
            e = nullptr;
        }
        if (batches.isEmpty())
            continue;
        g.shapes.removeAll(nullptr);
        for (const auto& batch : std::as_const(batches))
            if (Shape* path = RasterizeImageGroup(batch, s, p))
                g.shapes.append(path);
    }
    return true;
}

Shape* RasterStage::RasterizeImageGroup(const QVector<BitmapShape*>& bitmaps, CutSetting* layer,
                                        const RasterScanParameters& p)
{
    const SubLayer& sub = layer->GetSubLayer();
    BitmapShape* first = bitmaps.first();
    // Recorded before anything can fail: a bad interval, a failed scan or an empty one must still
    // get these bitmaps deleted, as they have already left the group.
    for (BitmapShape* bitmap : bitmaps)
        consumed.append(bitmap);

    std::unique_ptr<PathShape> path;
    if (CheckInterval(*layer, p.imageInterval, true)) {
        SetLabel("Rasterizing vectors / images...");
        ImageScanner scanner;
        scanner.lineShift = p.lineShift;
        scanner.startAdjust = p.startAdjust;
        scanner.dotWidthHalf = p.dotWidthHalf;
        scanner.squareLineChanges = p.squareLineChanges;
        // Each bitmap is worth one unit. doneUnits is raised only after the scan, so the progress
        // range starts at the work finished before this batch.
        scanner.SetProgress(progress, DoneValue(), unitRange * bitmaps.size());
        bool ok = false;
        try {
            ok = scanner.Scan(bitmaps, sub.angle, MirroredY(), p.imageInterval, p.overscan, p.bidirectional);
        } catch (const std::bad_alloc&) {
            // Running out of memory ends like a scan that reports failure: the partial path is
            // dropped and the user is told.
            ok = false;
        }
        path = std::move(scanner.outputPath);
        if (!ok) {
            if (!scanner.lastError.isEmpty())
                qWarning().noquote() << "Rasterize failed:" << scanner.lastError;
            path.reset();
            ReportOutOfMemory(*layer, first);
        }
    }
    doneUnits += bitmaps.size();
    if (path && path->prims.IsEmpty())
        path.reset();
    // Stays usable after the path is moved into the builder below; null from here on means that
    // nothing burns, for whatever reason.
    PathShape* raw = path.get();

    // The plan list, when it holds the bitmaps, holds the path in their place.
    const QSet<Shape*> batch(bitmaps.begin(), bitmaps.end());
    bool placed = false;
    // With a plan list X, A, Y, B and a batch of A and B, the list becomes X, path, Y. Without a
    // path both bitmaps just vanish from it.
    for (Shape*& e : b.shapes) {
        if (e && batch.contains(e)) {
            placed = placed || (e == first && raw);
            e = (e == first) ? raw : nullptr;
        }
    }
    b.shapes.removeAll(nullptr);

    if (!raw) {
        // Nothing burns: the bitmaps leave the plan with their nodes.
        for (BitmapShape* bitmap : bitmaps) {
            b.orderGraph.RemoveNode(bitmap);
            if (tree && tree->shapeNodes.Contains(bitmap))
                tree->RemoveShape(bitmap);
        }
        return nullptr;
    }

    TakeOver(*raw, first, b.ListIndex(first));
    // Set after TakeOver, which passes on the first bitmap's own owner: the path covers bitmaps
    // from different nested groups, so it is filed under the outermost one.
    raw->sourceGroup = OutermostOwner(first->sourceGroup);
    b.AdoptEntry(std::move(path));
    if (Shape* doc = b.sourceShapes.Value(first))
        b.sourceShapes.Insert(raw, doc);
    // The first bitmap was not in the plan list, so there was no place to inherit.
    if (!placed)
        b.shapes.append(raw);

    b.orderGraph.CreateNode(raw, CutOrderGraphNode::CutItem);
    // The other bitmaps' nodes are replaced by the first one's while it is still keyed by the
    // first bitmap; RekeyNode has to wait until this loop is done.
    for (BitmapShape* bitmap : bitmaps) {
        if (bitmap == first)
            continue;
        b.orderGraph.ReplaceNode(bitmap, first);
        b.orderGraph.RemoveNode(bitmap);
        if (tree && tree->shapeNodes.Contains(bitmap))
            tree->RemoveShape(bitmap);
    }
    b.orderGraph.RekeyNode(first, raw);
    if (tree)
        tree->ReplaceShape(first, raw);
    handled.Insert(raw, 1);
    return raw;
}

// The handled map is keyed by address, so each bitmap leaves it before deletion; otherwise a later
// shape allocated at the same address would pass for handled.
void RasterStage::DeleteConsumedBitmaps()
{
    for (Shape* bitmap : std::as_const(consumed)) {
        handled.Remove(bitmap);
        b.orderGraph.RemoveNode(bitmap);
        b.DeleteEntry(bitmap);
    }
    consumed.clear();
}
