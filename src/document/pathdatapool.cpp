#include "document/pathdatapool.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "document/pooledlist.h"

uint qHash(const PathVertex& v, uint seed)
{
    // Adding +0 turns -0 into +0, so nodes that compare equal hash alike.
    const float f[6] = {v.x + 0.0f, v.y + 0.0f, v.c0x + 0.0f, v.c0y + 0.0f, v.c1x + 0.0f,
                        v.c1y + 0.0f};
    quint32 bits[6];
    std::memcpy(bits, f, sizeof bits);
    uint h = seed;
    for (quint32 b : bits)
        h = h * 31u + ::qHash(b);
    return h * 31u + v.sm;
}

namespace {

// Feeds the little-endian bytes of the elements to an MD5 through a buffer
// on the stack, so that no copy of a whole long list is made.
template <class T, int Bytes, class Put>
QByteArray DigestOf(const QVector<T>& items, Put put)
{
    if (items.isEmpty())
        return QByteArray();
    QCryptographicHash md5(QCryptographicHash::Md5);
    constexpr int kPerChunk = 256;
    char chunk[kPerChunk * Bytes];
    int used = 0;
    for (const T& item : items) {
        put(chunk + used * Bytes, item);
        if (++used == kPerChunk) {
            md5.addData(chunk, kPerChunk * Bytes);
            used = 0;
        }
    }
    md5.addData(chunk, used * Bytes);
    return md5.result();
}

void PutFloat(char* out, float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    qToLittleEndian(bits, out);
}

} // namespace

QByteArray PathListDigest(const QVector<PathVertex>& items)
{
    return DigestOf<PathVertex, 25>(items, [](char* out, const PathVertex& v) {
        PutFloat(out, v.x);
        PutFloat(out + 4, v.y);
        PutFloat(out + 8, v.c0x);
        PutFloat(out + 12, v.c0y);
        PutFloat(out + 16, v.c1x);
        PutFloat(out + 20, v.c1y);
        out[24] = char(v.sm);
    });
}

QByteArray PathListDigest(const QVector<PathPrim>& items)
{
    return DigestOf<PathPrim, 12>(items, [](char* out, const PathPrim& p) {
        qToLittleEndian(quint32(p.type), out);
        qToLittleEndian(quint32(p.p0), out + 4);
        qToLittleEndian(quint32(p.p1), out + 8);
    });
}

PathDataPool::PathDataPool()
    : link_(std::make_shared<PathPoolLink>())
{
    link_->pool = this;
}

PathDataPool::~PathDataPool()
{
    link_->pool = nullptr;
}

bool PathDataPool::AcceptKind(Kind kind)
{
    if (kind_ == Kind::None)
        kind_ = kind;
    if (kind_ == kind)
        return true;
    qWarning() << "PathDataPool: a vertex list and a prim list cannot share one pool";
    return false;
}

template <class T>
bool PathDataPool::RegisterList(PooledList<T>& list, qint32 fileId, Kind kind)
{
    if (list.IsEmpty() || !AcceptKind(kind))
        return false;
    list.pool_ = link_;
    const QByteArray digest = list.Digest();

    const auto found = arrays_.constFind(digest);
    if (found != arrays_.cend()) {
        auto* pooled = static_cast<PathArray<T>*>(found.value());
        if (pooled->unsharable)
            return false;
        if (pooled != list.d_.data())
            list.d_ = pooled; // one more holder; the list's own array is released
    } else {
        PathArray<T>* own = list.d_.data();
        if (own->IsRegistered() && own->registeredIn != link_) {
            // Entered in another document's pool: this pool gets an array
            // of its own, since an array remembers one registration.
            list.d_ = new PathArray<T>(*own);
        } else if (own->IsRegistered()) {
            own->Unregister();
        }
        arrays_.insert(digest, list.d_.data());
        list.d_->registeredIn = link_;
        list.d_->registeredDigest = digest;
    }
    if (fileId >= 0)
        fileIds_.insert(fileId, digest);
    return true;
}

template <class T>
bool PathDataPool::UseFileIdFor(PooledList<T>& list, qint32 fileId, Kind kind)
{
    if (kind_ != kind)
        return false;
    const auto id = fileIds_.constFind(fileId);
    if (id == fileIds_.cend())
        return false;
    const auto found = arrays_.constFind(id.value());
    if (found == arrays_.cend())
        return false;
    auto* pooled = static_cast<PathArray<T>*>(found.value());
    if (pooled->unsharable)
        return false;
    list.d_ = pooled;
    list.pool_ = link_;
    return true;
}

bool PathDataPool::Register(PooledList<PathVertex>& list, qint32 fileId)
{
    return RegisterList(list, fileId, Kind::Vertices);
}

bool PathDataPool::Register(PooledList<PathPrim>& list, qint32 fileId)
{
    return RegisterList(list, fileId, Kind::Prims);
}

bool PathDataPool::UseFileId(PooledList<PathVertex>& list, qint32 fileId)
{
    return UseFileIdFor(list, fileId, Kind::Vertices);
}

bool PathDataPool::UseFileId(PooledList<PathPrim>& list, qint32 fileId)
{
    return UseFileIdFor(list, fileId, Kind::Prims);
}

qint32 PathDataPool::FileNumber(const QByteArray& digest, bool* isNew)
{
    auto it = fileNumbers_.constFind(digest);
    const bool fresh = it == fileNumbers_.cend();
    if (isNew)
        *isNew = fresh;
    if (!fresh)
        return it.value();
    const qint32 number = fileNumbers_.size();
    fileNumbers_.insert(digest, number);
    return number;
}

void PathDataPool::ResetFileNumbers()
{
    fileNumbers_.clear();
}

void PathDataPool::NumberLists()
{
    QList<QByteArray> digests = arrays_.keys();
    std::sort(digests.begin(), digests.end());
    fileNumbers_.clear();
    for (int i = 0; i < digests.size(); ++i)
        fileNumbers_.insert(digests[i], i);
    written_.clear();
}

void PathDataPool::ClearFileIds()
{
    fileIds_.clear();
}

void PathDataPool::Clear()
{
    arrays_.clear();
    fileIds_.clear();
    fileNumbers_.clear();
    written_.clear();
}

void PathDataPool::Forget(const QByteArray& digest, const QSharedData* array)
{
    const auto it = arrays_.find(digest);
    if (it != arrays_.end() && it.value() == array)
        arrays_.erase(it);
}
