// The road an SVG takes through File > Import (the application record a
// window has, the file read from the disk, the translator found by its
// extension, the result centred) gives the shapes the translator alone
// gives for the same bytes, moved by the centring and nothing else.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/threadedbounds.h"
#include "platform/usablecores.h"
#include "support/svgimportroad.h"
#include "translators/svg/svgtranslator.h"

namespace {

// The leaves of a result in drawing order, each with its world outline.
struct RoadLeaf {
    const Shape* shape = nullptr;
    QVector<Point2> points;
};

QVector<RoadLeaf> RoadLeaves(Shape* root)
{
    QVector<RoadLeaf> out;
    std::function<void(Shape*)> walk = [&](Shape* s) {
        if (s->GetType() == ShapeType::Group) {
            for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
                walk(c);
            return;
        }
        RoadLeaf leaf;
        leaf.shape = s;
        if (PathShape* path = s->GetPath()) {
            const Matrix2x3 w = s->GetWorldMatrix();
            for (int i = 0; i < path->verts.Size(); ++i)
                leaf.points.append(w.Map(path->verts[i].Pos()));
        }
        out.append(leaf);
    };
    walk(root);
    return out;
}

TEST(SvgImportRoad, RoadGivesTheTranslatorsShapesForTheBenchmarksDrawing)
{
    svgroad::ImportRoadRecord record;
    int paths = 0;
    const QByteArray drawing = svgroad::MixedDrawing(10 * 1000 * 1000, paths);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("drawing.svg"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(drawing), drawing.size());
    }

    SVGTranslator alone;
    std::unique_ptr<Shape> direct(alone.Import(drawing.constData(), drawing.size()));
    ASSERT_TRUE(direct);
    QString reason;
    const Point2 centre(300.0f, 200.0f);
    std::unique_ptr<Shape> road = svgroad::ImportThroughRoad(path, reason, centre);
    ASSERT_TRUE(road) << reason.toStdString();

    const Rect2 b = direct->GetBounds();
    const Point2 shift(centre.x - (b.x + b.w / 2.0f), centre.y - (b.y + b.h / 2.0f));
    const Rect2 rb = road->GetBounds();
    EXPECT_NEAR(rb.x + rb.w / 2.0f, centre.x, 1e-3);
    EXPECT_NEAR(rb.y + rb.h / 2.0f, centre.y, 1e-3);

    const QVector<RoadLeaf> want = RoadLeaves(direct.get());
    const QVector<RoadLeaf> got = RoadLeaves(road.get());
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got.size(), paths);
    for (int i = 0; i < want.size(); ++i) {
        const RoadLeaf& w = want[i];
        const RoadLeaf& g = got[i];
        ASSERT_EQ(g.shape->GetType(), w.shape->GetType()) << i;
        ASSERT_EQ(g.shape->layer, w.shape->layer) << i;
        ASSERT_EQ(g.points.size(), w.points.size()) << i;
        for (int k = 0; k < w.points.size(); ++k) {
            ASSERT_NEAR(g.points[k].x, w.points[k].x + shift.x, 2e-3) << i << "/" << k;
            ASSERT_NEAR(g.points[k].y, w.points[k].y + shift.y, 2e-3) << i << "/" << k;
        }
    }
}

// Every shape of a tree in drawing order, groups before their members.
QVector<Shape*> TreeShapes(Shape* root)
{
    QVector<Shape*> out;
    std::function<void(Shape*)> walk = [&](Shape* s) {
        out.append(s);
        if (s->GetType() == ShapeType::Group)
            for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
                walk(c);
    };
    walk(root);
    return out;
}

bool SameBits(const Rect2& a, const Rect2& b)
{
    return std::memcmp(&a, &b, sizeof(Rect2)) == 0;
}

// The placing of an import takes its paths' bounds on several threads: each
// shape's bounds (outline and control points) must be the very floats the
// shape works out alone, group by group up to the drawing's.
TEST(SvgImportRoad, PathBoundsTakenOnThreadsAreThoseOfOneThread)
{
    struct Case {
        const char* name;
        QByteArray drawing;
    };
    int mixedPaths = 0;
    const Case cases[] = {
        {"22,000 closed cubics in transformed groups", svgroad::CubicGroupsDrawing(22000)},
        {"3 MB of lines, cubics and arcs in rotated groups", svgroad::MixedDrawing(3 * 1000 * 1000, mixedPaths)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SVGTranslator first, second;
        std::unique_ptr<Shape> alone(first.Import(c.drawing.constData(), c.drawing.size()));
        std::unique_ptr<Shape> threaded(second.Import(c.drawing.constData(), c.drawing.size()));
        ASSERT_TRUE(alone && threaded);
        const QVector<Shape*> want = TreeShapes(alone.get());
        const QVector<Shape*> got = TreeShapes(threaded.get());
        ASSERT_EQ(got.size(), want.size());

        long long segments = 0;
        for (Shape* s : got)
            if (s->GetType() == ShapeType::Path)
                segments += static_cast<PathShape*>(s)->prims.Size();
        const bool onThreads = ThreadedBounds::ThreadsFor(segments) >= 2;
        if (UsableCores() >= 2) {
            EXPECT_TRUE(onThreads) << segments << " segments";
        }
        ThreadedBounds::Prepare(threaded.get());
        if (onThreads) {
            // The paths were done by the threads, the groups are left.
            for (Shape* s : got)
                ASSERT_EQ(s->HasCacheBits(Shape::BoundsStale), s->GetType() != ShapeType::Path);
        }
        threaded->GetBounds();
        for (int i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i]->GetType(), want[i]->GetType()) << i;
            ASSERT_TRUE(SameBits(got[i]->GetBounds(), want[i]->GetBounds())) << i;
            ASSERT_TRUE(SameBits(got[i]->GetPathBounds(), want[i]->GetPathBounds())) << i;
        }
    }
}

}  // namespace
