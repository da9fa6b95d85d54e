#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

#include "document/autofeedsettings.h"
#include "document/optimizesettings.h"
#include "document/pathdatapool.h"
#include "foundation/minlist.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"

class ArrayShape;
class CutSetting;
class Shape;
struct LayerEntry;

// The container of one design: the top-level shapes in drawing order (head =
// bottom, tail = top), the settings a project file carries, the pools of
// shared path data and the links between shapes that depend on each other.
// The document owns its top-level shapes; a shape taken out with RemoveShape
// belongs to the caller. None of the operations sends an application event:
// the callers announce their changes.
class Document
{
public:
    Document();
    // Deletes the top-level shapes from the head on, then empties the pools:
    // a shape's destructor may still hand shared data back.
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- the shape list ---------------------------------------------------
    // Appends the shape at the top of the drawing order. With addCounts the
    // use counts of its layers go up. Sets `modified` and the layer's changed
    // flag. Null is ignored.
    void AddShape(std::unique_ptr<Shape> shape, bool addCounts);
    // As AddShape, linked after `after` (a top-level shape of this document),
    // or at the head for null.
    void InsertShapeAfter(std::unique_ptr<Shape> shape, bool addCounts, Shape* after);
    // Unlinks a top-level shape and hands it to the caller; with dropCounts
    // the use counts of its layers go down. Null for a shape that is not a
    // top-level shape of this document.
    [[nodiscard]] std::unique_ptr<Shape> RemoveShape(Shape* shape, bool dropCounts);
    // True for a top-level shape of this document; false for null.
    bool ContainsShape(const Shape* shape) const;
    Shape* GetFirstShape() const;
    Shape* GetLastShape() const;
    // Top-level shapes plus every node below each top-level group.
    int CountShapes() const;
    // No shapes, not modified, never saved.
    bool IsPristine() const;
    // Every leaf shape depth first; with includeTopGroups each top-level group
    // stands in front of its leaves. Nested groups never appear.
    QVector<Shape*> CollectShapes(bool includeTopGroups) const;

    // ---- queries over the top-level shapes ----------------------------------
    // Each appends and answers whether the output list is not empty.
    bool GetShapesInsideRect(const Rect2& r, QVector<Shape*>& out, bool includeHidden) const;
    // The shape under the point on the layer of highest priority (strictly
    // above `bestPriority`, which returns the winner's); a group answers for
    // its members. Null when none.
    Shape* GetFilledShapeAtPoint(const Point2& p, qint32& bestPriority, bool includeHidden) const;
    // Shapes with an outline on the layer entry, group members one by one.
    QVector<Shape*> GetShapesOnLayer(const LayerEntry* entry) const;
    // The same with a group that lies wholly on the layer taken as one item;
    // `nested` (when given) receives the items that sit inside a group.
    QVector<Shape*> GetShapesOnLayerGrouped(const LayerEntry* entry,
                                            QVector<Shape*>* nested = nullptr) const;
    QVector<Shape*> GetShapesWithCutSettingGrouped(const CutSetting* setting,
                                                   QVector<Shape*>* nested = nullptr) const;

    // ---- changes to many shapes ---------------------------------------------
    void MarkLayerShapesChanged(const LayerEntry* entry);
    // Mirrors the design about the centre of its bounds where the mirror
    // flags of the file differ from the current device's.
    void AdjustForMirrorSettings();
    // Renders the 256 x 256 preview into `thumbnail` as PNG.
    void UpdateThumbnail();

    // ---- links and shared data -----------------------------------------------
    // Records the two-way link of a shape and the shape it depends on (a text
    // and its path, an image and its crop shape); entries are overwritten.
    void LinkShapes(Shape* a, Shape* b);
    // Drops the shape's link and its partner's.
    void RemoveShapeLink(Shape* shape);
    // The same for a used shape and, below a group, for every member.
    void RemoveShapeLinksRecursive(Shape* shape);
    // The partner linked with the shape, or null.
    Shape* GetLinkedShape(const Shape* shape) const;
    int LinkCount() const { return linkMap.size(); }

    void SetPathDataSharing(bool on);
    // Enters every path's lists in the pools while sharing is on.
    void RegisterAllPathData();
    void ClearShapeIdMaps();
    void ClearVArrayMaps();

    // ---- the record --------------------------------------------------------------
    qint32 formatVersion = 0;        // 0 legacy ".kstx", 1 ".kstx2"
    QStringList loadMessages;
    bool modified = false;
    QString projectPath;
    QByteArray jobFileName;
    bool mirrorDeclared = false;
    bool fileMirrorX = false;
    bool fileMirrorY = false;
    float materialHeight = 0.0f;
    OptimizeSettings optimizeSettings;
    AutoFeedSettings autoFeed;
    // The pools also keep the file ids (PrimID, VertID) of a read.
    PathDataPool primListPool;
    PathDataPool vertListPool;
    bool pathDataSharing = false;
    QHash<Shape*, qint32> shapeIds;
    QHash<qint32, Shape*> shapesById;
    QHash<Shape*, qint32> shapeRefs;
    QHash<ArrayShape*, qint32> arrayIds;
    QHash<qint32, QVector<Shape*>> arraySourcesById;
    QByteArray thumbnail;
    QString notes;
    QString sourceVersion;
    QString deviceName;
    qint32 showNotesOnLoad = 0;
    bool imageCacheWasOff = false;
    qint32 nextSourceIndex = 0;

private:
    void AfterInsert(Shape* shape, bool addCounts);
    void DeleteAllShapes();

    MinList shapes{true};
    QHash<const Shape*, Shape*> linkMap;
};
