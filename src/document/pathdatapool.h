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
// empty list has an empty digest. Project files number their shared lists
// in the order of these digests.
QByteArray PathListDigest(const QVector<PathVertex>& items);
QByteArray PathListDigest(const QVector<PathPrim>& items);

// A quick 64-bit hash of the same bits the digest reads: lists whose
// digests are equal have equal keys. It only finds candidates; equal
// content is confirmed element by element (SameBits).
quint64 PathListKey(const QVector<PathVertex>& items);
quint64 PathListKey(const QVector<PathPrim>& items);
// Whether two lists have the same bits, which is what equal digests stand
// for (+0 and -0 differ, a NaN equals itself).
bool SameBits(const QVector<PathVertex>& a, const QVector<PathVertex>& b);
bool SameBits(const QVector<PathPrim>& a, const QVector<PathPrim>& b);

// One shared array of path elements for each content, so that identical
// vertex or prim lists of different paths cost one array. The pool never
// keeps an array alive: an array leaves the pool when its last holder
// releases it or when its content is edited in place. A pool holds one
// kind of element; the document owns one for vertices and one for prims.
// Arrays are found by their quick key and compared in full; the digests,
// which only saving and loading need, are worked out when first asked for.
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

    bool Contains(const QByteArray& digest) const;
    int Count() const { return arrays_.size(); }
    // Forgets every entry; arrays in use stay with their holders.
    void Clear();

    // The handle lists keep.
    const PathPoolRef& Ref() const { return link_; }

    // Takes this array out of the pool when it is the entry under the key
    // (called by arrays that are being freed or edited in place).
    void Forget(quint64 key, const QSharedData* array);

private:
    enum class Kind { None, Vertices, Prims };
    template <class T>
    bool RegisterList(PooledList<T>& list, qint32 fileId, Kind kind);
    template <class T>
    bool UseFileIdFor(PooledList<T>& list, qint32 fileId, Kind kind);
    bool AcceptKind(Kind kind);
    bool Holds(quint64 key, const QSharedData* array) const;
    // Enters every pooled array in the table of digests, working out the
    // digests not known yet, when arrays came in without one.
    void DigestAll() const;
    QByteArray DigestOf(QSharedData* array) const;
    const QByteArray& KnownDigest(const QSharedData* array) const;

    QMultiHash<quint64, QSharedData*> arrays_; // uncounted
    // The pooled arrays by digest; arrays registered without a digest
    // since the digests were last asked for are not in it yet.
    mutable QHash<QByteArray, QSharedData*> digests_;
    mutable bool digestsPending_ = false;
    QHash<qint32, QByteArray> fileIds_;
    QHash<QByteArray, qint32> fileNumbers_;
    QSet<qint32> written_;
    Kind kind_ = Kind::None;
    PathPoolRef link_;
};
