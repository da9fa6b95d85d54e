#include "document/pathdatapool.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QtEndian>
#include <algorithm>
#include <cstddef>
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

namespace {

// One step of the list key: the word spread over the whole state, then
// turned so that the order of the words counts.
inline quint64 MixWord(quint64 h, quint64 word)
{
    h ^= word * 0x9E3779B97F4A7C15ull;
    h = (h << 27) | (h >> 37);
    return h * 0xC2B2AE3D27D4EB4Full + 0x165667B19E3779F9ull;
}

// The six floats of a node lie side by side: three words of their bits.
constexpr size_t kVertexFloatBytes = 6 * sizeof(float);
static_assert(offsetof(PathVertex, c1y) + sizeof(float) == kVertexFloatBytes, "the node's floats are contiguous");
static_assert(sizeof(PathPrim) == 3 * sizeof(qint32), "a prim is three integers without padding");

} // namespace

quint64 PathListKey(const QVector<PathVertex>& items)
{
    quint64 h = quint64(items.size());
    for (const PathVertex& v : items) {
        quint64 w[3];
        std::memcpy(w, &v.x, kVertexFloatBytes);
        h = MixWord(h, w[0]);
        h = MixWord(h, w[1]);
        h = MixWord(h, w[2] ^ v.sm);
    }
    return h;
}

quint64 PathListKey(const QVector<PathPrim>& items)
{
    quint64 h = quint64(items.size());
    for (const PathPrim& p : items) {
        h = MixWord(h, quint64(quint32(p.type)) << 32 | quint32(p.p0));
        h = MixWord(h, quint32(p.p1));
    }
    return h;
}

bool SameBits(const QVector<PathVertex>& a, const QVector<PathVertex>& b)
{
    if (a.size() != b.size())
        return false;
    const PathVertex* x = a.constData();
    const PathVertex* y = b.constData();
    for (int i = 0, n = a.size(); i < n; ++i)
        if (std::memcmp(&x[i].x, &y[i].x, kVertexFloatBytes) != 0 || x[i].sm != y[i].sm)
            return false;
    return true;
}

bool SameBits(const QVector<PathPrim>& a, const QVector<PathPrim>& b)
{
    return a.size() == b.size()
        && (a.isEmpty() || std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(PathPrim)) == 0);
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

bool PathDataPool::Holds(quint64 key, const QSharedData* array) const
{
    for (auto it = arrays_.constFind(key); it != arrays_.cend() && it.key() == key; ++it)
        if (it.value() == array)
            return true;
    return false;
}

template <class T>
bool PathDataPool::RegisterList(PooledList<T>& list, qint32 fileId, Kind kind)
{
    if (list.IsEmpty() || !AcceptKind(kind))
        return false;
    list.pool_ = link_;
    PathArray<T>* own = list.d_.data();

    // The pooled array of the list's content: its own when it is the entry
    // already (registering again is then cheap), else one of the arrays
    // under its key with the same bits.
    PathArray<T>* pooled = nullptr;
    quint64 key = 0;
    if (own->registeredIn == link_ && Holds(own->registeredKey, own)) {
        pooled = own;
        key = own->registeredKey;
    } else {
        key = PathListKey(own->items);
        for (auto it = arrays_.constFind(key); it != arrays_.cend() && it.key() == key; ++it) {
            auto* candidate = static_cast<PathArray<T>*>(it.value());
            if (SameBits(candidate->items, own->items)) {
                pooled = candidate;
                break;
            }
        }
    }

    if (pooled) {
        if (pooled->unsharable)
            return false;
        if (pooled != own)
            list.d_ = pooled; // one more holder; the list's own array is released
    } else {
        if (own->IsRegistered() && own->registeredIn != link_) {
            // Entered in another document's pool: this pool gets an array
            // of its own, since an array remembers one registration.
            list.d_ = new PathArray<T>(*own);
        } else if (own->IsRegistered()) {
            own->Unregister();
        }
        pooled = list.d_.data();
        arrays_.insert(key, pooled);
        pooled->registeredIn = link_;
        pooled->registeredKey = key;
        if (pooled->digest.isEmpty())
            digestsPending_ = true;
        else
            digests_.insert(pooled->digest, pooled);
    }
    if (fileId >= 0) {
        const QByteArray digest = list.Digest();
        digests_.insert(digest, pooled);
        fileIds_.insert(fileId, digest);
    }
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
    auto found = digests_.constFind(id.value());
    if (found == digests_.cend()) {
        // The array the id was read with may be gone while another of the
        // same content waits for its digest.
        DigestAll();
        found = digests_.constFind(id.value());
        if (found == digests_.cend())
            return false;
    }
    auto* pooled = static_cast<PathArray<T>*>(found.value());
    if (pooled->unsharable)
        return false;
    list.d_ = pooled;
    list.pool_ = link_;
    return true;
}

QByteArray PathDataPool::DigestOf(QSharedData* array) const
{
    // The array's own cache, as PooledList::Digest keeps it.
    if (kind_ == Kind::Vertices) {
        auto* a = static_cast<PathArray<PathVertex>*>(array);
        if (a->digest.isEmpty())
            a->digest = PathListDigest(a->items);
        return a->digest;
    }
    auto* a = static_cast<PathArray<PathPrim>*>(array);
    if (a->digest.isEmpty())
        a->digest = PathListDigest(a->items);
    return a->digest;
}

const QByteArray& PathDataPool::KnownDigest(const QSharedData* array) const
{
    if (kind_ == Kind::Vertices)
        return static_cast<const PathArray<PathVertex>*>(array)->digest;
    return static_cast<const PathArray<PathPrim>*>(array)->digest;
}

void PathDataPool::DigestAll() const
{
    if (!digestsPending_)
        return;
    for (auto it = arrays_.cbegin(); it != arrays_.cend(); ++it)
        digests_.insert(DigestOf(it.value()), it.value());
    digestsPending_ = false;
}

bool PathDataPool::Contains(const QByteArray& digest) const
{
    DigestAll();
    return digests_.contains(digest);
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
    DigestAll();
    QList<QByteArray> digests = digests_.keys();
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
    digests_.clear();
    digestsPending_ = false;
    fileIds_.clear();
    fileNumbers_.clear();
    written_.clear();
}

void PathDataPool::Forget(quint64 key, const QSharedData* array)
{
    if (arrays_.remove(key, const_cast<QSharedData*>(array)) == 0)
        return;
    // Still whole here (freed or edited only after leaving the pool). An
    // array whose digest nobody asked for is not in the table.
    const QByteArray& digest = KnownDigest(array);
    if (digest.isEmpty())
        return;
    const auto it = digests_.find(digest);
    if (it != digests_.end() && it.value() == array)
        digests_.erase(it);
}
