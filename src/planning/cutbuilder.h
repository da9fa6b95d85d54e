#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/matrix2x3.h"
#include "foundation/pointermap.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "planning/cutordergraph.h"
#include "planning/layergroup.h"
#include "planning/passcopies.h"
#include "planning/plansettingkey.h"
#include "planning/scoreboundtree.h"

class CutLibraryLookup;
class CutSetting;
class PathTree;
class PathShape;
class Protocol;
class QProgressDialog;
class Shape;

// Turns the shapes chosen for output and their layers' cut settings into the
// cut plan: an ordered list of output paths in machine coordinates, each on
// a plan-owned copy of its layer's setting that holds exactly the sub-layer
// to burn.
//
// What a consumer may rely on after a successful build:
// - `shapes` holds only path entries, none null, in cutting order; each
//   entry's layer is one of `settings`; each vertex carries its power factor
//   in the first control point's x (1.0 = full power); `planIndex` is the
//   entry's position in the plan; fill and raster entries carry the raster
//   output flag.
// - each plan setting has exactly one sub-layer (the one to burn), a
//   `sourceSetting` (the document or library setting it was copied from) and
//   a priority that is the rank of its layer's priority among the plan's
//   distinct priorities (0, 1, 2, ...); `settings` is sorted by it.
//
// Every entry the builder makes belongs to the builder until Clear (or until
// a caller takes it with ReleaseEntry); the lists below hold pointers into
// that store. Used on the UI thread only.
class CutBuilder {
public:
    enum Option : quint32 {
        Optimize = 1,
        InnerToOuter = 2,
        ByLayer = 4,          // recomputed by the main pass from "Optimize_ByLayer"
        RemoveOverlaps = 128,
        Preview = 1024,
    };

    CutBuilder();
    ~CutBuilder();
    CutBuilder(const CutBuilder&) = delete;
    CutBuilder& operator=(const CutBuilder&) = delete;

    void SetOption(quint32 bits, bool on);
    // Makes the plan of the shapes to output (groups and arrays expanded)
    // under a modal progress dialog: flattening, the open-shape check, the
    // pre-sort into groups that never interleave, then per group the
    // containment tree, the per-layer pass, the rasterisers and the score
    // run, and at last the checks and the finishing steps. `origin` is where
    // the head starts; `jobTransform` follows every shape's world transform.
    // The builder must be new or cleared. On return `aborted` tells whether
    // the plan is usable (cancelled or refused by the user when set).
    void Build(const QList<Shape*>& shapes, const Point2& origin, Protocol* protocol,
               const Matrix2x3& jobTransform);
    // The union of the entries' bounds; (0, 0, 0, 0) for an empty plan.
    Rect2 GetBounds();
    // Deletes everything the builder owns and empties every list, map and
    // set; the options, flags, pause time, position and direction stay.
    void Clear();
    // Releases the layer groups of the current group (not their shapes).
    void ReleaseLayerGroups();

    // ---- flattening ---------------------------------------------------------
    // Adds one document shape and everything below it, with the job transform
    // applied after the shape's world transform.
    void AddShape(Shape* shape, const Matrix2x3& jobTransform);
    // Files one ready entry (a path in machine coordinates or a transformed
    // bitmap copy) under its plan setting; `source` is the document shape it
    // came from.
    void AddFlattenedPath(std::unique_ptr<Shape> entry, Shape* source);
    void DeleteTemporaries();

    // Band clipping of the plan: new shapes for the plan entries' parts
    // inside [min, max) along X (alongX) or Y; the plan stays as it is.
    void ClipPlanToBand(float min, float max, bool alongX,
                        std::vector<std::unique_ptr<Shape>>& out) const;

    // ---- checks that ask the user ---------------------------------------------
    // True to go on. Asks about fill entries that are not one closed loop.
    bool CheckOpenFillShapes();
    // True to go on. Collects warnings about layer settings and asks once.
    bool RunPreflightChecks(Protocol* protocol, QProgressDialog* progress);

    // ---- the per-layer pass -----------------------------------------------------
    void TrimImageSubLayers(Protocol* protocol);
    void SplitSubLayers(PathTree* tree);
    void NormalizeSettings(Protocol* protocol);
    void GroupFills(PathTree* tree, QSet<Shape*>& fillGroups);
    static bool IsFillEntry(Shape* shape);
    void ReduceFillPasses();
    void AddPassCopy(Shape* key, CutSetting* setting, std::unique_ptr<Shape> shape);
    void RenumberPriorities();

    // ---- the rasterising stage ------------------------------------------------
    // Replaces every entry of the current group on a fill, offset-fill or
    // image layer by the scan and contour paths that burn it; advances the
    // dialog within [progressBase + 1000, progressBase + 4000).
    void RasterizeLayers(Protocol* protocol, QSet<Shape*>& fillGroups, PathTree* tree,
                         QProgressDialog* progress, int progressBase);

    // ---- finishing the ordered plan ---------------------------------------------
    // Kerf, start points and leads; overlap removal; tabs, perforation and
    // dots; galvo repeats; cylinder correction; fast-pause splitting. False
    // (with `aborted` set) when the dialog was cancelled. `progressEnd` is the
    // dialog's maximum.
    bool FinishPlan(Protocol* protocol, QProgressDialog* progress, int progressEnd);

    // ---- the entry store -----------------------------------------------------
    // Takes ownership of an entry; answers the pointer the lists use.
    Shape* AdoptEntry(std::unique_ptr<Shape> entry);
    // Deletes an entry of the store (nothing for one the store does not hold).
    void DeleteEntry(Shape* entry);
    // Hands an entry to the caller; null when the store does not hold it.
    [[nodiscard]] std::unique_ptr<Shape> ReleaseEntry(Shape* entry);
    bool OwnsEntry(const Shape* entry) const;
    int EntryCount() const { return entryStore.Size(); }

    // ---- merged fills ---------------------------------------------------------
    // The fill entries that a merged fill entry burns with its own outline,
    // in the order they join it, or null. Only the raster scanner reads a
    // merged fill, so its members stay where they are instead of being
    // copied into one path; they go with the entry. The list pointer holds
    // until the next join, materialisation or deletion of any entry (the
    // members themselves stay where they are).
    const std::vector<std::unique_ptr<PathShape>>* JoinedFills(const Shape* entry) const;
    // Appends the joined entries to the entry's own outline, as a merge
    // does, for a reader that needs the whole outline in one path.
    void MaterializeJoinedFills(Shape* entry);

    // ---- plan settings ----------------------------------------------------------
    // The plan setting of a document layer for one of its sub-layer numbers,
    // or null.
    CutSetting* FindPlanSetting(const CutSetting* layer, int subLayer) const;
    // The document layer a plan setting was made for (null for settings the
    // builder did not make).
    const CutSetting* PlanSettingLayer(const CutSetting* setting) const;
    // The layer's numbers of the sub-layers a plan setting holds, in order.
    QVector<int> SubLayerNumbers(const CutSetting* setting) const;
    // Removes sub-layer i of a plan setting, keeping its numbers in step.
    void RemovePlanSubLayer(CutSetting* setting, int i);
    // The plan setting of the same layer with the largest sub-layer number
    // below this one's among the settings that have a layer group now, or
    // null: the sub-layer this one must wait for.
    CutSetting* FindPreviousOutputSetting(const CutSetting* setting) const;
    // Removes a plan setting with no entries from `settings` and the lookups.
    void RemoveSetting(CutSetting* setting);
    // Removes every plan setting that no plan entry and no stored raster
    // pass burns, so that no reader meets (or warns about) a setting that
    // outputs nothing.
    void RemoveSettingsWithoutEntries();
    // Makes a plan setting known under (layer, numbers.first()) and files it
    // into `settings` after the settings of its priority and below, so that
    // `settings` stays in priority order. Empty numbers: known by its layer
    // only.
    CutSetting* FilePlanSetting(std::unique_ptr<CutSetting> setting, const CutSetting* layer,
                                QVector<int> numbers);
    // Whether sub-layer k of a setting burns something that depends on what
    // lies inside what (its entries must nest in the containment tree).
    static bool SubLayerNeedsNesting(const CutSetting& s, int k, bool innerToOuter);

    // The position of an entry in the plan as last numbered (-1 before).
    int ListIndex(const Shape* entry) const;
    void SetListIndex(Shape* entry, int index);

    // ---- the record ---------------------------------------------------------------
    // The material library linked layers are resolved against; the
    // application's current library when null.
    const CutLibraryLookup* library = nullptr;
    quint32 options = 0;
    bool aborted = false;
    bool showOpenShapes = false;
    float pauseSegmentTime = 0.0f; // seconds; 0 = off
    // Set by the job start for whoever turns the built plan into machine
    // data later (the framing dialogs): the job's anchor point, its
    // reference bounds and the starting Z height (mm). Clear keeps them.
    Point2 anchor;
    Rect2 referenceBounds;
    float zStart = 0.0f;
    CutOrderGraph orderGraph;
    QMap<CutSetting*, LayerGroup*> layerGroups;            // views into layerGroupOrder
    std::vector<std::unique_ptr<LayerGroup>> layerGroupOrder; // creation order, owning
    std::map<Shape*, std::unique_ptr<PassCopies>> passCopies;
    QList<Shape*> pending;   // null once taken by its group
    QList<Shape*> finished;
    QList<Shape*> shapes;    // the plan
    std::vector<std::unique_ptr<CutSetting>> settings; // the plan settings
    QHash<const CutSetting*, bool> layerHasTabs;       // per source setting
    QSet<const CutSetting*> sourceSettings;
    PointerMap<Shape*> sourceShapes;                   // entry -> document shape
    QStringList warnings;
    std::vector<std::unique_ptr<Shape>> temporaries;   // array copies, crop clones
    Point2 position;
    Point2 direction;
    // Milliseconds spent in each stage of the last Build, summed over the
    // groups, in the order the stages first ran; for the debug log and for
    // measuring.
    std::vector<std::pair<const char*, double>> stageTimes;
    // What the indexed searches of the last Build's score runs cost.
    ScoreBoundTree::Stats searchStats;

private:
    struct PlanSettingInfo {
        const CutSetting* layer = nullptr; // the document layer
        QVector<int> numbers;              // the layer's sub-layer number per held sub-layer
    };

    // Selects the document's open fill shapes in one undo step, lifting
    // single members out of their groups so that they can be seen.
    void SelectOpenShapes(const QVector<Shape*>& open);
    void AddShapeWithOwner(Shape* shape, const Matrix2x3& t, Shape* owner);
    // The per-setting adjustments that NormalizeSettings makes to one plan setting.
    void NormalizeSetting(CutSetting& s, Protocol* protocol);
    // The plan setting that burns sub-layer `position` of a whole-layer
    // copy, made when missing.
    CutSetting* PlanSettingForSubLayer(CutSetting* whole, int position);
    // Deletes every entry on the setting in the plan's lists.
    void DropEntriesOn(const CutSetting* setting);
    void MergeHoles(LayerGroup& group, PathTree& copy, PathTree* tree, const CutSetting& s, bool flood);
    // Drops an entry from the lookups of every layer group.
    void ForgetEntry(Shape* entry);

    // Hands entry x over to the merged fill entry `into`: it leaves the
    // store and every lookup as a deleted entry would.
    void JoinFillLater(Shape* into, Shape* x);
    // Takes an entry out of the store and every lookup; null when not owned.
    std::unique_ptr<Shape> DetachEntry(Shape* entry);

    // Flat lookups: a large plan files, looks up and drops tens of thousands
    // of entries, and a node per entry would scatter them over the heap.
    PointerMap<std::unique_ptr<Shape>> entryStore;
    PointerMap<std::vector<std::unique_ptr<PathShape>>> joinedFills;
    PointerMap<int> otherListIndex; // list indexes of entries that are not paths
    QMap<PlanSettingKey, CutSetting*> planSettings;
    QHash<const CutSetting*, PlanSettingInfo> planInfo;
    // Set once the settings were normalised; settings made later are
    // normalised as they are made.
    bool normalized = false;
    Protocol* normalizedFor = nullptr;
};
