#pragma once

#include <QList>
#include <QSet>
#include <QVector>
#include <memory>

#include "foundation/pointermap.h"
#include "planning/rasterscanner.h"

class BitmapShape;
class CutBuilder;
class CutSetting;
class GroupShape;
class PathShape;
class PathTree;
class Protocol;
class QProgressDialog;
class Shape;
struct LayerGroup;
struct RasterScanParameters;

// One run of the cut builder's rasterising stage over the current group:
// replaces every fill, offset-fill and image entry by the scan and contour
// paths that burn it, and keeps the builder's slots, order graph, tree and
// pass copies in step with every replacement. Lives on the stack of
// CutBuilder::RasterizeLayers.
class RasterStage {
public:
    RasterStage(CutBuilder& builder, Protocol* protocol, QSet<Shape*>& fillGroups, PathTree* tree,
                QProgressDialog* progress, int progressBase);
    RasterStage(const RasterStage&) = delete;
    RasterStage& operator=(const RasterStage&) = delete;

    void Run();

private:
    // ---- progress ------------------------------------------------------------
    bool Cancelled() const;
    void CountWork();
    int DoneValue() const; // the dialog value for the units done so far
    void SetLabel(const char* text);
    void SetValue(int value);

    // ---- merged image scans (rasterstage_images.cpp) ------------------------------
    bool MergedImageScans();
    // One horizontal scan of several bitmaps of a layer; the path, filed in
    // the plan order in the first bitmap's place, or null. Every bitmap of
    // the batch is used up whatever the outcome.
    Shape* RasterizeImageGroup(const QVector<BitmapShape*>& bitmaps, CutSetting* layer,
                               const RasterScanParameters& p);
    void DeleteConsumedBitmaps();

    // ---- flood fills ---------------------------------------------------------
    bool FloodFills();
    void FloodFillGroup(LayerGroup& g, const RasterScanParameters& p, GroupShape* group, QList<Shape*>& out);

    // ---- one entry at a time -------------------------------------------------
    bool ScanEntries();
    void ScanEntry(LayerGroup& g, const RasterScanParameters& p, Shape* entry, QList<Shape*>& out);
    void OffsetFillEntry(LayerGroup& g, Shape* entry, QList<Shape*>& out);
    void SliceEntry(LayerGroup& g, const RasterScanParameters& p, Shape* entry, QList<Shape*>& out);
    void RemoveEmptyPaths(LayerGroup& g);

    // ---- scanning ------------------------------------------------------------
    // One scan of the list. Null for nothing to burn; `failed` is set (and the
    // user told) when the scanner could not make the scan.
    std::unique_ptr<PathShape> Scan(const QVector<Shape*>& list, const CutSetting& layer, float angle,
                                    float interval, float overscan, bool bidirectional, bool grouped,
                                    float gap, bool& failed);
    void ReportOutOfMemory(const CutSetting& layer, const Shape* entry);
    // False (told once per layer) when the entry's line spacing is not above
    // zero: such an entry cannot be scanned.
    bool CheckInterval(const CutSetting& layer, float interval, bool bitmap);

    // ---- bookkeeping ---------------------------------------------------------
    // A made path takes over the order, owner and list place of its source.
    void TakeOver(PathShape& path, Shape* source, int listIndex);
    // Files a cross-hatch or slice path after `previous` in the plan order:
    // it gets its own node, after `previous` and before the layer's node.
    Shape* InsertAfter(std::unique_ptr<PathShape> path, Shape* previous, CutSetting* setting,
                       Shape* source, int listIndex, QList<Shape*>& out);
    // The entry leaves the plan: tree, graph and store.
    void DropEntry(Shape* entry);
    // On a cancel: the group keeps what was made so far and the entries
    // from `from` on as they are.
    void KeepRest(LayerGroup& g, int from, QList<Shape*>& out);
    // Files a made path in the slot of `source`: besides what TakeOver
    // passes, it takes the source's document shape and order node (and,
    // with replaceInTree, its place in the containment tree), and is
    // handled and appended to `out`.
    PathShape* FileInSlot(std::unique_ptr<PathShape> path, Shape* source, int listIndex, bool replaceInTree,
                          QList<Shape*>& out);
    // Collects the scans of one repeat of `source`: the first goes into the
    // slot (the first repeat) or becomes a pass copy of the slot path (later
    // ones), the rest are appended to it. `path` is this repeat's path.
    void AddToRepeat(std::unique_ptr<PathShape> scan, PathShape*& path, PathShape*& slotPath, CutSetting* setting,
                     Shape* source, int listIndex, bool replaceInTree, QList<Shape*>& out);

    CutBuilder& b;
    Protocol* protocol;
    QSet<Shape*>& fillGroups;
    PathTree* tree;
    QProgressDialog* progress;
    int progressBase;
    bool mergesCrossHatch; // the machine takes cross-hatch lines in the same path

    RasterScanner scanner;
    PointerMap<char> handled;        // a set (made here or consumed): never scanned again
    QVector<Shape*> consumed;        // bitmaps of merged scans, deleted at the end
    QSet<const CutSetting*> badIntervalTold;
    int totalUnits = 0;
    int doneUnits = 0;
    int unitRange = 2000;
};
