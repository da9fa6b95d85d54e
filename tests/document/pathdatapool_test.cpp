// Shared vertex and prim lists: digests, pooling, copy-on-write and the
// lifetime of pools against the lists that refer to them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>
#include <type_traits>

#include "document/pathshape.h"
#include "pathtestsupport.h"

namespace {

// Stands for the document: the owner of the two pools.
struct PoolOwner {
    PathDataPool vertexPool;
    PathDataPool primPool;
    void Register(PathShape& path) { RegisterPathInPools(path, vertexPool, primPool); }
};

QVector<PathVertex> Square(float size)
{
    return {PathVertex::Line(0, 0), PathVertex::Line(size, 0), PathVertex::Line(size, size),
            PathVertex::Line(0, size)};
}

std::unique_ptr<PathShape> SquarePath(float size)
{
    auto path = std::make_unique<PathShape>();
    path->verts.Replace(Square(size));
    path->prims.Replace({{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 0}});
    return path;
}

} // namespace

TEST(PathDataPool, DigestIsMd5OfLittleEndianRecords)
{
    // The oracle writes the records with QDataStream, independently of the
    // digest code: six single-precision floats and a byte per vertex, three
    // 32-bit integers per prim.
    // Lengths on both sides of the digest's internal chunk of 256 records.
    const QVector<PathVertex> base = {{1.5f, -2.0f, 3.25f, 4.0f, -5.5f, 6.0f, 1},
                                      {0.1f, 1e30f, -0.0f, 7.0f, 8.0f, 9.0f, 0}};
    for (const int count : {2, 255, 256, 257, 600}) {
        SCOPED_TRACE(count);
        QVector<PathVertex> verts;
        QVector<PathPrim> prims;
        for (int i = 0; i < count; ++i) {
            PathVertex v = base[i % 2];
            v.x += float(i);
            verts.append(v);
            prims.append(PathPrim{i % 2, i, i % 3 == 0 ? -7 : i + 1});
        }
        QByteArray vbytes;
        {
            QDataStream s(&vbytes, QIODevice::WriteOnly);
            s.setByteOrder(QDataStream::LittleEndian);
            s.setFloatingPointPrecision(QDataStream::SinglePrecision);
            for (const PathVertex& v : verts)
                s << v.x << v.y << v.c0x << v.c0y << v.c1x << v.c1y << quint8(v.sm);
        }
        QByteArray pbytes;
        {
            QDataStream s(&pbytes, QIODevice::WriteOnly);
            s.setByteOrder(QDataStream::LittleEndian);
            for (const PathPrim& p : prims)
                s << qint32(p.type) << qint32(p.p0) << qint32(p.p1);
        }
        ASSERT_EQ(vbytes.size(), count * 25);
        ASSERT_EQ(pbytes.size(), count * 12);
        EXPECT_EQ(PathListDigest(verts), QCryptographicHash::hash(vbytes, QCryptographicHash::Md5));
        EXPECT_EQ(PathListDigest(prims), QCryptographicHash::hash(pbytes, QCryptographicHash::Md5));
    }
    EXPECT_TRUE(PathListDigest(QVector<PathVertex>()).isEmpty());
    EXPECT_TRUE(PathListDigest(QVector<PathPrim>()).isEmpty());
}

TEST(PathDataPool, EqualListsShareOneArrayAndEditsStayPrivate)
{
    PoolOwner doc;
    auto a = SquarePath(10);
    auto b = SquarePath(10);
    ASSERT_FALSE(a->verts.SharesArrayWith(b->verts));
    doc.Register(*a);
    doc.Register(*b);
    EXPECT_TRUE(a->verts.SharesArrayWith(b->verts));
    EXPECT_TRUE(a->prims.SharesArrayWith(b->prims));
    EXPECT_GE(a->verts.RefCount(), 2);
    EXPECT_EQ(doc.vertexPool.Count(), 1);
    EXPECT_EQ(a->verts.Pool(), &doc.vertexPool);

    b->verts.Edit(2).x = 99.0f;
    EXPECT_EQ(a->verts[2].x, 10.0f) << "editing one path never changes the other";
    EXPECT_FALSE(a->verts.SharesArrayWith(b->verts));
    EXPECT_EQ(a->verts.RefCount(), 1);
    EXPECT_TRUE(a->verts.IsRegistered()) << "the untouched array still stands for its content";

    // A third path of the original content finds a's array.
    auto c = SquarePath(10);
    doc.Register(*c);
    EXPECT_TRUE(c->verts.SharesArrayWith(a->verts));
}

TEST(PathDataPool, EditAfterRegisterKeepsOtherGeometry)
{
    PoolOwner doc;
    auto edited = SquarePath(10);
    doc.Register(*edited);
    ASSERT_EQ(edited->verts.RefCount(), 1) << "the array has a single holder, so edits are in place";
    const QByteArray oldDigest = edited->verts.Digest();

    edited->verts.Edit(1).x = 50.0f;
    EXPECT_FALSE(doc.vertexPool.Contains(oldDigest))
        << "the pool must not name the edited array by its old content";

    // A paste of the original square registers the old content again.
    auto pasted = SquarePath(10);
    doc.Register(*pasted);
    EXPECT_EQ(pasted->verts.Items(), Square(10)) << "the paste keeps its own geometry";
    EXPECT_FALSE(pasted->verts.SharesArrayWith(edited->verts));
    EXPECT_EQ(edited->verts[1].x, 50.0f);

    // Registering the edited path again files it under its new content.
    doc.Register(*edited);
    EXPECT_TRUE(doc.vertexPool.Contains(edited->verts.Digest()));
    EXPECT_EQ(doc.vertexPool.Count(), 2);
}

TEST(PathDataPool, EveryKindOfInPlaceEditLeavesThePool)
{
    // Each way of changing a registered, unshared list in place.
    const std::vector<std::pair<const char*, std::function<void(PathShape&)>>> edits = {
        {"Reverse", [](PathShape& p) { p.Reverse(); }},
        {"BakeTransform", [](PathShape& p) { p.transform = Matrix2x3(2, 0, 0, 2, 1, 1); p.BakeTransform(0); }},
        {"InsertVertex", [](PathShape& p) { p.InsertVertex(0, PathVertex::Line(7, 7)); }},
        {"ClearGeometry", [](PathShape& p) { p.ClearGeometry(); }},
        {"AppendPath", [](PathShape& p) { p.AppendPath(*SquarePath(3)); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        PoolOwner doc;
        auto path = SquarePath(10);
        doc.Register(*path);
        edit(*path);
        auto fresh = SquarePath(10);
        doc.Register(*fresh);
        EXPECT_EQ(fresh->verts.Items(), Square(10));
        EXPECT_EQ(fresh->prims[3], (PathPrim{0, 3, 0}));
    }
}

TEST(PathDataPool, CloneOutlivesDocument)
{
    auto doc = std::make_unique<PoolOwner>();
    auto original = SquarePath(10);
    doc->Register(*original);
    auto clipboardCopy = original->ClonePath(); // e.g. an internal clipboard entry
    auto undoCopy = original->ClonePath();
    ASSERT_TRUE(clipboardCopy->verts.SharesArrayWith(original->verts));

    original.reset();
    doc.reset(); // the project is replaced

    // Clones release, edit and re-register without touching the freed pool.
    EXPECT_EQ(clipboardCopy->verts.Pool(), nullptr);
    EXPECT_FALSE(clipboardCopy->verts.IsRegistered());
    undoCopy->verts.Edit(0).x = 1.0f;
    undoCopy.reset();

    PoolOwner next;
    next.Register(*clipboardCopy);
    EXPECT_EQ(clipboardCopy->verts.Pool(), &next.vertexPool);
    EXPECT_TRUE(next.vertexPool.Contains(PathListDigest(Square(10))));
    clipboardCopy.reset();
    EXPECT_EQ(next.vertexPool.Count(), 0) << "the last holder takes its array out of the live pool";
}

TEST(PathDataPool, ReleasingTheLastHolderForgetsTheDigest)
{
    PoolOwner doc;
    auto a = SquarePath(10);
    auto b = SquarePath(10);
    doc.Register(*a);
    doc.Register(*b);
    const QByteArray digest = a->verts.Digest();
    a.reset();
    EXPECT_TRUE(doc.vertexPool.Contains(digest)) << "b still holds the array";
    b.reset();
    EXPECT_FALSE(doc.vertexPool.Contains(digest));
    EXPECT_EQ(doc.primPool.Count(), 0);
}

TEST(PathDataPool, ArrayPooledInTwoDocumentsKeepsBothEntriesHonest)
{
    PoolOwner first;
    PoolOwner second;
    auto a = SquarePath(10);
    first.Register(*a);
    auto pasted = a->ClonePath();
    second.Register(*pasted); // pasted into another project
    EXPECT_FALSE(pasted->verts.SharesArrayWith(a->verts));
    EXPECT_TRUE(first.vertexPool.Contains(a->verts.Digest()));
    EXPECT_TRUE(second.vertexPool.Contains(a->verts.Digest()));
    a.reset();
    EXPECT_EQ(first.vertexPool.Count(), 0);
    EXPECT_EQ(second.vertexPool.Count(), 1);
}

TEST(PathDataPool, RefusesEmptyUnsharableAndMixedLists)
{
    PoolOwner doc;
    PathShape empty;
    EXPECT_FALSE(doc.vertexPool.Register(empty.verts));
    EXPECT_EQ(doc.vertexPool.Count(), 0);

    auto pinned = SquarePath(10);
    doc.Register(*pinned);
    pinned->verts.SetUnsharable(true);
    auto other = SquarePath(10);
    EXPECT_FALSE(doc.vertexPool.Register(other->verts));
    EXPECT_FALSE(other->verts.SharesArrayWith(pinned->verts));

    // A copy of an unsharable list is a copy of its elements.
    PooledList<PathVertex> copy = pinned->verts;
    EXPECT_FALSE(copy.SharesArrayWith(pinned->verts));
    EXPECT_EQ(copy.Items(), pinned->verts.Items());

    // A vertex pool never takes prims.
    auto path = SquarePath(4);
    EXPECT_FALSE(doc.vertexPool.Register(path->prims));
}

TEST(PathDataPool, FileIdsAndNumbersLinkListsOfOneFile)
{
    PoolOwner doc;
    auto read = SquarePath(10);
    EXPECT_TRUE(doc.vertexPool.Register(read->verts, 7));
    PathShape later;
    EXPECT_TRUE(doc.vertexPool.UseFileId(later.verts, 7));
    EXPECT_TRUE(later.verts.SharesArrayWith(read->verts));
    EXPECT_FALSE(doc.vertexPool.UseFileId(later.verts, 8));
    EXPECT_FALSE(doc.primPool.UseFileId(later.prims, 7)) << "ids are per pool";

    bool isNew = false;
    EXPECT_EQ(doc.vertexPool.FileNumber("a", &isNew), 0);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(doc.vertexPool.FileNumber("b", &isNew), 1);
    EXPECT_EQ(doc.vertexPool.FileNumber("a", &isNew), 0);
    EXPECT_FALSE(isNew);
    doc.vertexPool.ResetFileNumbers();
    EXPECT_EQ(doc.vertexPool.FileNumber("b"), 0);
}

TEST(PathDataPool, ListsShareExactlyWhenTheirDigestsAreEqual)
{
    // The pool finds arrays by a quick key and compares them: it must share
    // what equal digests would have shared, and nothing else, since the
    // written file numbers its shared lists by digest.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PathVertex v{1.5f, -2.0f, 3.25f, 4.0f, -5.5f, 6.0f, 1};
    auto with = [&](std::function<void(PathVertex&)> change) {
        PathVertex w = v;
        change(w);
        return w;
    };
    // Two lists registered in a fresh pool: one array for both exactly when
    // their digests are equal.
    auto expectSharedAsDigests = [](const auto& first, const auto& second) {
        using Item = typename std::decay_t<decltype(first)>::value_type;
        PoolOwner doc;
        PathDataPool& pool = std::is_same_v<Item, PathVertex> ? doc.vertexPool : doc.primPool;
        PooledList<Item> a(first);
        PooledList<Item> b(second);
        ASSERT_TRUE(pool.Register(a));
        ASSERT_TRUE(pool.Register(b));
        EXPECT_EQ(a.SharesArrayWith(b), PathListDigest(first) == PathListDigest(second));
        EXPECT_EQ(pool.Count(), a.SharesArrayWith(b) ? 1 : 2);
    };
    const QVector<PathVertex> base = {v, PathVertex::Line(7, 8)};
    struct VertCase {
        const char* name;
        QVector<PathVertex> other;
    };
    const VertCase vertCases[] = {
        {"same", base},
        {"flag", {with([](PathVertex& w) { w.sm = 0; }), PathVertex::Line(7, 8)}},
        {"a handle", {with([](PathVertex& w) { w.c1y = 6.0000005f; }), PathVertex::Line(7, 8)}},
        {"order", {PathVertex::Line(7, 8), v}},
        {"longer", {v, PathVertex::Line(7, 8), v}},
        {"shorter", {v}},
    };
    for (const VertCase& c : vertCases) {
        SCOPED_TRACE(c.name);
        expectSharedAsDigests(base, c.other);
    }
    // Nodes that compare equal but differ in their bits, and a NaN, which
    // equals nothing but has the same bits as itself.
    const QVector<std::pair<QVector<PathVertex>, QVector<PathVertex>>> bitCases = {
        {{PathVertex::Line(0.0f, 1)}, {PathVertex::Line(-0.0f, 1)}},
        {{PathVertex::Line(nan, 1)}, {PathVertex::Line(nan, 1)}},
    };
    for (const auto& [first, second] : bitCases)
        expectSharedAsDigests(first, second);
    const QVector<PathPrim> prims = {{0, 0, 1}, {1, 1, 2}};
    const QVector<QVector<PathPrim>> primCases = {
        prims, {{0, 0, 1}, {1, 1, 3}}, {{1, 0, 1}, {1, 1, 2}}, {{1, 1, 2}, {0, 0, 1}}, {{0, 0, 1}}, {{0, 1, 0}, {1, 1, 2}},
    };
    for (const QVector<PathPrim>& other : primCases)
        expectSharedAsDigests(prims, other);
}

TEST(PathDataPool, DigestsNeverAskedForAreKnownWhenSavingOrLoadingAsks)
{
    // An import registers its lists without their digests; what saving and
    // loading ask of the pool must come out as if each had been asked.
    PoolOwner doc;
    auto a = SquarePath(10);
    auto b = SquarePath(20);
    auto c = SquarePath(20);
    doc.Register(*a);
    doc.Register(*b);
    doc.Register(*c);
    const QByteArray da = PathListDigest(Square(10));
    const QByteArray db = PathListDigest(Square(20));
    EXPECT_TRUE(doc.vertexPool.Contains(da));
    EXPECT_TRUE(doc.vertexPool.Contains(db));
    doc.vertexPool.NumberLists();
    EXPECT_EQ(doc.vertexPool.NumberOf(da), da < db ? 0 : 1);
    EXPECT_EQ(doc.vertexPool.NumberOf(db), da < db ? 1 : 0);

    // Released before and after its digest was asked for.
    auto d = SquarePath(30);
    doc.Register(*d);
    d.reset();
    EXPECT_FALSE(doc.vertexPool.Contains(PathListDigest(Square(30))));
    a.reset();
    EXPECT_FALSE(doc.vertexPool.Contains(da));
    EXPECT_EQ(doc.vertexPool.Count(), 1);

    // A file id outlives the array it was read with: a later array of the
    // same content, whose digest nobody asked for, answers for it.
    auto read = SquarePath(40);
    ASSERT_TRUE(doc.vertexPool.Register(read->verts, 3));
    read.reset();
    auto again = SquarePath(40);
    doc.Register(*again);
    PathShape later;
    EXPECT_TRUE(doc.vertexPool.UseFileId(later.verts, 3));
    EXPECT_TRUE(later.verts.SharesArrayWith(again->verts));

    // Emptied, the pool takes lists afresh, also arrays it held before.
    doc.vertexPool.Clear();
    EXPECT_FALSE(doc.vertexPool.Contains(db));
    doc.Register(*b);
    EXPECT_TRUE(doc.vertexPool.Contains(db));
    EXPECT_EQ(doc.vertexPool.Count(), 1);
    doc.Register(*c);
    EXPECT_EQ(doc.vertexPool.Count(), 1);
    EXPECT_TRUE(b->verts.SharesArrayWith(c->verts));
}

TEST(PathDataPool, SharedArraysSurviveUseFromTwoThreads)
{
    // Reference counts are atomic: copies made and dropped on two threads
    // leave the count where it started.
    auto path = SquarePath(10);
    std::atomic<bool> go{false};
    auto work = [&] {
        while (!go) {
        }
        for (int i = 0; i < 20000; ++i) {
            PooledList<PathVertex> copy = path->verts;
            (void)copy.Size();
        }
    };
    std::thread t1(work);
    std::thread t2(work);
    go = true;
    t1.join();
    t2.join();
    EXPECT_EQ(path->verts.RefCount(), 1);
}

TEST(PathDataPool, ReadingAListNeverCopiesIt)
{
    // A list made from a vector shares that vector's elements. Reading it
    // must neither copy nor write anything: two threads reading at once
    // would both copy, and race.
    const QVector<PathVertex> source = Square(10);
    const PooledList<PathVertex> list(source);
    EXPECT_EQ(&list[0], source.constData());
    EXPECT_EQ(&list.At(1), source.constData() + 1);
    EXPECT_EQ(&list.Last(), source.constData() + 3);
    EXPECT_EQ(list.Items().constData(), source.constData());
}
