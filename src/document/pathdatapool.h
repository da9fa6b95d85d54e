#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QSharedData>
#include <QVector>
#include <memory>

#include "document/pathprim.h"
#include "document/pathvertex.h"

class PathDataPool;
template <class T>
class PooledList;

// The handle through which lists and arrays reach the pool they are
// registered in. The pool owns the one link object and clears it when it
// goes away, so a list or array that outlives its document (a clipboard
// copy, an undo record) finds no pool instead of writing into freed memory.
struct PathPoolLink {
    PathDataPool* pool = nullptr;
};
using PathPoolRef = std::shared_ptr<PathPoolLink>;

// The MD5 digests of path lists, little-endian: 25 bytes per vertex (six
// IEEE floats and the flag byte), 12 per prim (three 32-bit integers). An
// empty list has an empty digest.
QByteArray PathListDigest(const QVector<PathVertex>& items);
QByteArray PathListDigest(const QVector<PathPrim>& items);

// A map from content digest to one shared array of path elements, so that
// identical vertex or prim lists of different paths cost one array. The
// pool never keeps an array alive: an array leaves the pool when its last
// holder releases it or when its content is edited in place. A pool holds
// one kind of element; the document owns one for vertices and one for
// prims.
class PathDataPool {
public:
    PathDataPool();
    ~PathDataPool();
    PathDataPool(const PathDataPool&) = delete;
    PathDataPool& operator=(const PathDataPool&) = delete;

    // Makes the list use the pooled array of equal content, or enters the
    // list's own array when the content is new. False for an empty list, a
    // pooled array marked unsharable, or a list of the other element kind
    // than the pool already holds. A file id (not negative) is remembered
    // for the content.
    bool Register(PooledList<PathVertex>& list, qint32 fileId = -1);
    bool Register(PooledList<PathPrim>& list, qint32 fileId = -1);

    // Makes the list share the array recorded under a file id; false when
    // the id is unknown or its array is gone.
    bool UseFileId(PooledList<PathVertex>& list, qint32 fileId);
    bool UseFileId(PooledList<PathPrim>& list, qint32 fileId);

    // The writer's numbering: the number given to a digest in this file,
    // a new one (from 0 up) the first time. `isNew` tells which.
    qint32 FileNumber(const QByteArray& digest, bool* isNew = nullptr);
    void ResetFileNumbers();
    void ClearFileIds();
    // Numbers every pooled list 0, 1, 2 ... in the order of the digests'
    // bytes, for the file about to be written, and empties the written set.
    void NumberLists();
    // The number of a digest in the current file, -1 when it has none.
    qint32 NumberOf(const QByteArray& digest) const { return fileNumbers_.value(digest, -1); }
    // Numbers whose list the current file already carries.
    bool IsWritten(qint32 number) const { return written_.contains(number); }
    void MarkWritten(qint32 number) { written_.insert(number); }

    bool Contains(const QByteArray& digest) const { return arrays_.contains(digest); }
    int Count() const { return arrays_.size(); }
    // Forgets every entry; arrays in use stay with their holders.
    void Clear();

    // The handle lists keep.
    const PathPoolRef& Ref() const { return link_; }

    // Removes the digest when it names exactly this array (called by arrays
    // that are being freed or edited in place).
    void Forget(const QByteArray& digest, const QSharedData* array);

private:
    enum class Kind { None, Vertices, Prims };
    template <class T>
    bool RegisterList(PooledList<T>& list, qint32 fileId, Kind kind);
    template <class T>
    bool UseFileIdFor(PooledList<T>& list, qint32 fileId, Kind kind);
    bool AcceptKind(Kind kind);

    QHash<QByteArray, QSharedData*> arrays_; // uncounted
    QHash<qint32, QByteArray> fileIds_;
    QHash<QByteArray, qint32> fileNumbers_;
    QSet<qint32> written_;
    Kind kind_ = Kind::None;
    PathPoolRef link_;
};
