#pragma once

#include <QVector>
#include <QtGlobal>
#include <memory>
#include <vector>

#include "foundation/matrix2x3.h"
#include "foundation/minnode.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "document/snapcandidate.h"

#include <vector>

class ArrayShape;
class CutSetting;
class Document;
class GroupShape;
class PathShape;
struct LayerEntry;
struct ShapePropertyInfo;

// Type identifiers of the ten shape classes, as GetType answers them.
namespace ShapeType {
enum Value : int {
    Path = 0,
    Ellipse = 1,
    Rect = 2,
    Text = 3,
    Polygon = 4,
    Bitmap = 5,
    BarCode = 6,
    Model = 7,
    Group = 8,
    Array = 9,
};
} // namespace ShapeType

// Base of every object on the design canvas.
//
// Derived data (bounds, path bounds, inverse transform, outline, closedness)
// is computed lazily behind the cache bits. Every edit ends with one of two
// marking sequences: a geometry change (the transform moved) sets
// GeometryChangeBits and runs MarkChanged, Invalidate, NotifyParents (see
// MarkGeometryDirty); a content change (the shape's own geometry) sets
// ContentChangeBits and runs MarkChanged, NotifyParents. Outlines are held in
// local coordinates, so a geometry change keeps them.
class Shape : public MinNode {
public:
    enum CacheBit : quint8 {
        ClosedValue = 1u << 0,
        ClosedStale = 1u << 1,
        SingleLoopValue = 1u << 2,
        SingleLoopStale = 1u << 3,
        OutlineStale = 1u << 4,
        BoundsStale = 1u << 5,
        PathBoundsStale = 1u << 6,
        InverseStale = 1u << 7,
    };
    static constexpr quint8 GeometryChangeBits = 0xEA;
    static constexpr quint8 ContentChangeBits = 0x1A;
    static constexpr quint8 NewShapeCacheBits = 0xFA;

    Shape();
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    ~Shape() override;

    // ---- the virtual interface ------------------------------------------
    virtual int GetType() const = 0;
    // The outline as a path in local coordinates: the path itself for paths,
    // null for groups and arrays, built on demand and cached by the others.
    virtual PathShape* GetPath() = 0;
    virtual bool IsClosed() = 0;
    // A deep, unlinked, unselected copy. Relations (parent, user, array) are
    // never copied.
    virtual std::unique_ptr<Shape> Clone() const = 0;
    // Grows `out` by the shape's extent under its world matrix followed by
    // `extra`. A shape without a layer, or on an unframed or non-output layer
    // (unless included), adds nothing. The first point added while
    // `outputValid` is false replaces `out`.
    virtual void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                  bool includeNonOutput, bool includeUnframed) = 0;
    virtual bool IsLayerHidden() const;
    virtual bool IsLayerOutput() const;
    // Drops derived data below the shape (groups: their children).
    virtual void Invalidate();
    virtual void SetTransform(const Matrix2x3& m);
    virtual void Translate(const Point2& v);
    virtual void MarkChanged();
    virtual void ClearChanged();
    virtual bool SupportsTabs() const;
    virtual bool IsFillable();
    // Passes a change on to the array that repeats this shape and to the
    // shape that uses it.
    virtual void NotifyParents();
    // Numbered properties (0 "Cut Order Priority", 1 "Power Scale" in
    // percent, 2 "Locked"; classes add theirs from 3): false for an index the
    // shape does not have. Bool and Int values go through the integer
    // operations, Float and Length values through the float ones.
    virtual bool GetIntProperty(int index, qint32& value) const;
    virtual bool GetFloatProperty(int index, float& value) const;
    virtual bool SetIntProperty(int index, qint32 value);
    virtual bool SetFloatProperty(int index, float value);
    // Whether the outline touches the rectangle (world coordinates).
    virtual bool HitTestRect(const Rect2& rect, bool includeHidden);
    // Whether the point lies within the tolerance of the outline; `hit`,
    // when given, receives the shape that was hit.
    virtual bool HitTest(const Point2& point, float tolerance, Shape** hit, bool includeHidden);
    // Appends the snap points within the tolerance (SnapOption bits).
    virtual void FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                                  qint32 options);
    // How many numbered properties the shape has, and the descriptor of one
    // (false for an index it does not have, and for 0 and 1 on a tool layer,
    // where cutting order and power mean nothing).
    virtual int GetPropertyCount() const { return CommonPropertyCount; }
    virtual bool GetPropertyInfo(int index, ShapePropertyInfo& info) const;
    static constexpr int CommonPropertyCount = 3;

    // ---- common operations ----------------------------------------------
    Rect2 GetBounds();
    Rect2 GetPathBounds();
    // The local transform followed by every parent's transform.
    void GetWorldMatrix(Matrix2x3& out) const;
    Matrix2x3 GetWorldMatrix() const;
    void UpdateInverseTransform();
    // The standard reaction to any geometric change.
    void MarkGeometryDirty();
    // Copies the common data (transform, cached bounds, layer, indices, lock
    // and tab state, tabs) from another shape; relations stay unlinked.
    void CopyBaseFrom(const Shape& source);
    bool IsPlainVectorShape() const;
    // Prims of the outline (built when stale); a group sums its children.
    int CountOutlinePrims();
    LayerEntry* GetLayerEntry() const;

    // ---- tabs ---------------------------------------------------------------
    // The active list is the preview list while the preview is on. AddTab,
    // RemoveTab, ClearTabs and SetTabs mark nothing; their callers do.
    void AddTab(const Point2& p, bool setManual);
    // Removes every exactly equal point.
    void RemoveTab(const Point2& p, bool setManual);
    void ClearTabs();
    void SetTabs(QVector<Point2> points, bool manual);
    void SetTabType(bool automatic);
    void SetTabPreview(bool on, bool carry);
    // The up-to-date tab points of the main list (or of the preview while it
    // is on, unless mainList): regenerates automatic tabs of the whole layer
    // or re-snaps manual ones after a change.
    QVector<Point2> GetTabs(bool mainList, bool evenIfDisabled);
    // Moves a point onto the nearest place of the outline within maxDistance
    // (world millimetres); false, point unchanged, when none is that near.
    bool SnapPointToOutline(Point2& point, float maxDistance);
    // Moves the manual main tabs onto the outline after a change and drops
    // those farther than the snap distance (forced: 0.001, else `distance`
    // or four times the layer's tab size).
    void ResnapTabs(bool forced, float distance);
    // Length pieces of one tab split, and the split itself into new paths of
    // line prims (tab pieces flagged); empty when no tab lies on the outline.
    std::vector<std::unique_ptr<PathShape>> SplitAtTabs(float tabWidth, float tabCutPower,
                                                         float tabPulseWidth);

    // ---- output paths -----------------------------------------------------------
    // The outline as a new flat path of line prims in world coordinates
    // (followed by `extra`), carrying layer, power and tabs. Not for groups
    // or arrays.
    // With `mayShareLists`, a copy that would equal the outline node for
    // node holds the outline's lists (copy-on-write) instead of copies.
    std::unique_ptr<PathShape> ToFlatPath(float tolerance, const Matrix2x3& extra, bool mayShareLists = false);
    // For a barcode the rectangle of its bounds; otherwise ToFlatPath.
    std::unique_ptr<PathShape> ToPathBarcodeAsBounds(float tolerance);
    // Appends one flat path per connected piece; groups recurse, images,
    // arrays and shapes without an outline add nothing. With mayShareLists
    // a piece equal to its outline node for node holds the outline's lists
    // (see ToFlatPath).
    void AppendFlatSubpaths(std::vector<std::unique_ptr<PathShape>>& out, float tolerance,
                            const Matrix2x3& extra, bool mayShareLists = false);

    void SetCacheBits(quint8 mask) { cacheBits |= mask; }
    void ClearCacheBits(quint8 mask) { cacheBits &= quint8(~mask); }
    bool HasCacheBits(quint8 mask) const { return (cacheBits & mask) != 0; }
    quint8 CacheBits() const { return cacheBits; }
    // The eight state bits as one byte, bit 0 `selected` to bit 7 `previewManualTabs`.
    quint8 StateBits() const;

    Shape* Next() const { return static_cast<Shape*>(next); }
    Shape* Prev() const { return static_cast<Shape*>(prev); }

    // Shapes currently alive in the process.
    static int LiveCount();
    // A number no other shape of this run has, not even one made later at a
    // removed shape's address. What keeps a shape pointer between events
    // (picked nodes, for one) first finds the pointer among live shapes, then
    // checks by this number that it still names the shape it took.
    quint64 Identity() const { return identity; }

    // ---- the common record ----------------------------------------------
    CutSetting* layer = nullptr;   // not owned; null for none (arrays never have one)
    // The export number: the running number a reader or writer gives the
    // shape (reading or import order, element number of a written file).
    qint32 sourceIndex = -1;
    qint32 spareIndex = 0;
    quint32 cutOrder = 0;
    float powerScale = 1.0f;

    // State bits (see StateBits for the order).
    unsigned selected : 1;
    unsigned locked : 1;
    unsigned usedByOther : 1;
    unsigned usesOther : 1;
    unsigned manualTabs : 1;
    unsigned changed : 1;
    unsigned tabPreview : 1;
    unsigned previewManualTabs : 1;
    unsigned auxiliarySource : 1;

    QVector<Point2> tabs;          // shared copy-on-write between copies
    // A fingerprint of the outline the manual tabs were last placed or
    // snapped on. They are re-snapped only when the outline has changed
    // since, so that unchanged tabs keep their exact values from file to
    // file; unknown after the points were set from outside.
    quint64 tabOutlineKey = 0;
    bool tabOutlineKnown = false;
    QVector<Point2> previewTabs;
    Rect2 bounds;
    Rect2 pathBounds;
    Matrix2x3 transform;
    Matrix2x3 inverse;
    GroupShape* parent = nullptr;
    // The document whose top-level list holds the shape; null inside a group
    // and outside every document. Set and cleared by the document alone, so
    // that membership is known without walking a list of many thousands.
    const Document* topLevelOf = nullptr;
    Shape* sourceGroup = nullptr;  // on derived output shapes: the source's group
    Shape* usedBy = nullptr;       // valid while usedByOther is set
    ArrayShape* arrayOwner = nullptr;
    // Scratch of an import: the shape's colour group index + 1 while the
    // importer's colour map holds it, 0 otherwise. Copies keep it, so that
    // a reader can file a copy with its source's colour.
    quint64 colorGroupTag = 0;

protected:
    // Recomputes `bounds` and `pathBounds`; reached only through GetBounds
    // and GetPathBounds.
    virtual void UpdateBounds() = 0;

    // Announces a stored property value: content-change bits, changed mark,
    // parents told, bounds stale.
    void NotifyPropertyChanged();

    // The layer filters every AccumulateBounds applies first.
    bool PassesBoundsFilters(bool includeNonOutput, bool includeUnframed) const;
    static void IncludeOutputPoint(Rect2& out, bool& outputValid, const Point2& p);
    // Shared implementation of the centred rectangles (rectangle, image, barcode).
    void UpdateCornerBounds(float hx, float hy);
    void AccumulateCornerBounds(float hx, float hy, const Matrix2x3& extra, Rect2& out,
                                bool& outputValid, bool includeNonOutput, bool includeUnframed);

private:
    quint8 cacheBits = NewShapeCacheBits;
    const quint64 identity;
};
