#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

#include "document/autofeedsettings.h"
#include "document/imagepool.h"
#include "document/io/projectreadlimits.h"
#include "document/optimizesettings.h"
#include "document/pathdatapool.h"
#include "document/pooledlist.h"
#include "foundation/minlist.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"

class ArrayShape;
class CutSetting;
class GroupShape;
class PathShape;
class QIODevice;
class QXmlStreamReader;
class QXmlStreamWriter;
class Shape;
struct LayerEntry;

struct ShapeRead;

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
    // Shapes whose bounds meet the rectangle (touching edges count) and
    // whose outline enters it.
    bool GetShapesCrossingRect(const Rect2& r, QVector<Shape*>& out, bool includeHidden) const;
    // Shapes inside the rectangle or crossing it, each once.
    bool GetShapesTouchingRect(const Rect2& r, QVector<Shape*>& out, bool includeHidden) const;
    // Shapes whose outline passes within `tolerance` of the point, topmost
    // first; with stopAtFirst only the topmost. A group answers for its
    // members.
    bool GetShapesAtPoint(const Point2& p, float tolerance, QVector<Shape*>& out, bool includeHidden,
                          bool stopAtFirst) const;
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
    // Whether a text or barcode with variable text, at any depth, lies on a
    // layer that outputs: then a job changes what the next one shows.
    bool HasOutputVariableText() const;
    // Rebuilds every text and barcode with variable text, at any depth, so
    // that their outlines show the current values (serial, date, CSV row).
    void RefreshVariableText();
    // The folder a CSV merge file moved along with the project is looked for
    // in: that of the file being read, else that of the open project; empty
    // for a document never saved.
    QString VariableTextFolder() const;
    // Reloads the program's CSV merge table (VariableTextSettings::LoadCSV)
    // with this document's folder as the place to look for a moved file;
    // what output, framing and printing call before they evaluate.
    int ReloadVariableTextTable(bool resetRange) const;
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

    // ---- project and shape-list files (document/io) -------------------------
    // Writes a project document; false as soon as the writer reports an
    // error, and before writing anything when shapes are nested deeper than
    // a read accepts (`readLimits.maxDepth`): the file could not be opened.
    bool WriteProject(QIODevice* device, qint32 version, const QString& device_name);
    bool WriteProjectXml(QIODevice* device);
    // Writes a shape-list document of the given shapes (clipboard, backups).
    bool WriteShapes(QIODevice* device, const QVector<Shape*>& list);
    // The root's AppVersion ("0.8.06" when absent) and DeviceName; both empty
    // for another root. The device is left where the reader stopped.
    static void ReadProjectHeader(QIODevice* device, QString& version, QString& name);
    // Reads a project into this (fresh) document. False for a foreign root,
    // and for a file beyond `readLimits` (shapes nested too deep): then no
    // shape of the file stays and `loadMessages` names the file and the
    // reason. A file cut short by broken XML keeps what was read before the
    // fault, says in `loadMessages` what was lost and sets `readIncomplete`.
    bool ReadProject(QIODevice* device);
    // Appends the shapes of a shape-list or project document; false for a
    // missing or foreign root, or a refused file (the document is then
    // unchanged but for the message).
    bool ReadShapes(QIODevice* device, bool addCounts);
    // Saves the project at `path` (ProjectSaver): through a temporary file
    // that replaces it only when every byte was written and committed;
    // format 1 for ".kstx2" (letter case ignored), 0 otherwise. Refuses a
    // path that names anything but a regular file, before writing. On
    // failure `error` (when given) names the file and the reason, and the
    // previous file is as it was.
    bool SaveProjectFile(const QString& path, const QString& deviceName, QString* error = nullptr);
    // Shape elements inside each other at the deepest point of the
    // document (an embedded text outline or barcode logo counts one more).
    int NestingDepth() const;
    // Opening a project from disk: sharing on, the header, then the read.
    // On success `modified` stays set only when part of the file was lost;
    // the caller shows `loadMessages`. False (with a message) when the file
    // cannot be opened or is no project.
    bool OpenProjectFile(const QString& path);

    // One shape element and a list of them (group members, top level).
    void WriteShape(Shape* shape, qint32 version, QXmlStreamWriter& writer,
                    const QString& elementName);
    void WriteShapeList(Shape* first, qint32 version, QXmlStreamWriter& writer);
    // Reads the element the reader stands on, up to and including its end
    // tag; a new shape owned by the caller, or null. `read` is the record of
    // the read in progress (link numbers, image-cache switch).
    std::unique_ptr<Shape> ReadShape(QXmlStreamReader& reader, GroupShape* parent, ShapeRead& read);
    void ReadChildShapes(QXmlStreamReader& reader, GroupShape* group, ShapeRead& read);
    // The BackupPath element the reader stands on: a text whose font is
    // missing keeps it as its outline; anything else skips or drops it.
    void ReadBackupPath(QXmlStreamReader& reader, Shape* shape, ShapeRead& read);
    void WriteNotes(QXmlStreamWriter& writer) const;

    // The passes around a read or a write.
    void PrepareForWrite();
    void NumberShapeIds();
    void NumberVirtualArrays();
    void ResolveLinksByRef();
    void ResolveLinksByMap();
    void AttachArraySources();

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
    // Paths of the design holding each shared array, counted before a
    // write: copies kept only by the undo list (a pasted and undone copy)
    // do not make an array shared in the file.
    QHash<const void*, int> pathArrayHolders;
    // Images of the document's bitmaps shared by content.
    ImagePool imagePool;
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
    qint32 nextSourceIndex = 0;
    // Lists read under a VertID or PrimID while sharing is off.
    QHash<qint32, PooledList<PathVertex>> vertListsById;
    QHash<qint32, PooledList<PathPrim>> primListsById;
    // Set by a read that stopped at broken XML: part of the file is missing,
    // so the document must not be taken as a faithful copy of it.
    bool readIncomplete = false;
    // The file being read, for messages (empty for in-memory data).
    QString readingFrom;
    // What a read of this document accepts; tests lower them.
    ProjectReadLimits readLimits;

private:
    void AfterInsert(Shape* shape, bool addCounts);
    // False when the file was refused (ShapeRead::refusal).
    bool ReadProjectElements(QXmlStreamReader& reader);
    // Stops the read: the reader reports an error from here on, so every
    // element loop ends, and the read in progress is refused for `reason`.
    void RefuseRead(QXmlStreamReader& reader, ShapeRead& read, const QString& reason);
    // Takes away the top-level shapes added after `last` (null: all) and
    // says why the file was refused.
    void UndoRefusedRead(Shape* last, bool dropCounts, const ShapeRead& read);
    void BeginShapeRead(ShapeRead& read);
    void EndShapeRead(ShapeRead& read);
    void NoteReaderError(QXmlStreamReader& reader);
    void ReadShapeChildren(QXmlStreamReader& reader, Shape* shape, qint32 vertId, qint32 primId, ShapeRead& read);
    void ApplyVersionGates();
    void DeleteAllShapes();

    MinList shapes{true};
    QHash<const Shape*, Shape*> linkMap;
};
