// ShapeCut: which list each piece of each kind of target lands in, on which
// layer; filled shapes cut as areas that still cover the whole shape; the
// convex and concave cutters; bitmaps; groups; the debug line.
#include <gtest/gtest.h>

#include "booleanoracle.h"
#include "geometrytestsupport.h"

#include <QStringList>
#include <limits>

#include "document/bitmapshape.h"
#include "document/sublayer.h"
#include "document/cuttypes.h"
#include "foundation/appstate.h"
#include "geometry/shapecut.h"

namespace {

QStringList* cutLog = nullptr;
void CutLogHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (cutLog)
        cutLog->append(message);
}

struct CutLists {
    size_t inside, outside, insidePieces, outsidePieces, insideCrops, outsideCrops;
    bool operator==(const CutLists& o) const
    {
        return inside == o.inside && outside == o.outside && insidePieces == o.insidePieces
            && outsidePieces == o.outsidePieces && insideCrops == o.insideCrops && outsideCrops == o.outsideCrops;
    }
};

std::ostream& operator<<(std::ostream& os, const CutLists& l)
{
    return os << "{" << l.inside << ", " << l.outside << ", " << l.insidePieces << ", " << l.outsidePieces << ", "
              << l.insideCrops << ", " << l.outsideCrops << "}";
}

CutLists CountLists(const ShapeCut& cut)
{
    return {cut.inside.size(),        cut.outside.size(),     cut.insidePieces.size(),
            cut.outsidePieces.size(), cut.insideCrops.size(), cut.outsideCrops.size()};
}

class ShapeCutTest : public ::testing::Test
{
protected:
    ShapeCutTest()
    {
        layers[2]->GetSubLayer().type = CutType::Fill;
        layers[3]->GetSubLayer().type = CutType::OffsetFill;
    }

    // Cuts the targets with the cutter (the last shape), the weld progress
    // answered here.
    void Cut(ShapeCut& cut, const QVector<Shape*>& targets, Shape* cutter, bool convex)
    {
        QVector<Shape*> list = targets;
        list.append(cutter);
        cut.progress = [](int, int) { return false; };
        EXPECT_EQ(cut.SetShapes(list), convex);
        EXPECT_EQ(cut.targets, targets);
        cut.Run();
        EXPECT_FALSE(cut.cancelled);
    }

    TestLayers layers{4};  // 0, 1 line work; 2 Fill; 3 Offset Fill
};

TEST_F(ShapeCutTest, LineWorkSplitsIntoOpenPieces)
{
    auto cutter = SquarePath(0, 0, 10, layers[0]);
    const struct {
        const char* name;
        QVector<Point2> line;
        bool closed;
        CutLists want;
    } cases[] = {
        {"a line across", {{-5, 5}, {15, 5}}, false, {0, 0, 1, 2, 0, 0}},
        {"a line from inside out", {{5, 5}, {15, 5}}, false, {0, 0, 1, 1, 0, 0}},
        {"a line wholly inside", {{2, 2}, {8, 8}}, false, {1, 0, 0, 0, 0, 0}},
        {"a line far away", {{20, 20}, {30, 30}}, false, {0, 1, 0, 0, 0, 0}},
        // The inside part's two pieces meet at the closed outline's start
        // and join back into one.
        {"a closed unfilled square across", {{5, 2}, {15, 2}, {15, 8}, {5, 8}}, true, {0, 0, 1, 1, 0, 0}},
        // Out, in, out, in, out: two inside pieces and three outside pieces.
        {"a zigzag", {{-2, 2}, {3, 2}, {3, 12}, {6, 12}, {6, 2}, {12, 2}}, false, {0, 0, 2, 3, 0, 0}},
    };
    for (const auto& c : cases) {
        auto line = PolylinePath(c.line, c.closed, layers[1]);
        ShapeCut cut;
        Cut(cut, {line.get()}, cutter.get(), true);
        EXPECT_EQ(CountLists(cut), c.want) << c.name;
        for (const auto* list : {&cut.insidePieces, &cut.outsidePieces}) {
            for (const auto& piece : *list) {
                EXPECT_EQ(piece->layer, layers[1]) << c.name;
                EXPECT_FALSE(piece->IsClosed()) << c.name;
            }
        }
        for (const auto& piece : cut.insidePieces) {
            const Rect2 b = piece->GetBounds();
            EXPECT_TRUE(b.x >= -1e-3f && b.Right() <= 10.001f && b.y >= -1e-3f && b.Bottom() <= 10.001f) << c.name;
        }
    }
}

TEST_F(ShapeCutTest, FilledShapesAreCutAsAreasThatCoverTheShape)
{
    auto cutter = SquarePath(0, 0, 10, layers[0]);
    auto circle = CirclePath(10, 5, 4, layers[2]);
    ShapeCut cut;
    Cut(cut, {circle.get()}, cutter.get(), true);
    ASSERT_EQ(CountLists(cut), (CutLists{0, 0, 1, 1, 0, 0}));
    Shape* in = cut.insidePieces[0].get();
    Shape* out = cut.outsidePieces[0].get();
    EXPECT_TRUE(in->IsClosed());
    EXPECT_TRUE(out->IsClosed());
    EXPECT_EQ(in->layer, layers[2]);
    EXPECT_EQ(out->layer, layers[2]);

    // Every point of the circle lies in exactly one piece, and the inside
    // piece only under the cutter.
    const auto rc = oracle::RingsOf({circle.get()});
    const auto rk = oracle::RingsOf({cutter.get()});
    const auto ri = oracle::RingsOf({in});
    const auto ro = oracle::RingsOf({out});
    const auto edges = oracle::RingsOf({circle.get(), cutter.get()});
    int checked = 0;
    for (double y = 0.0; y <= 10.0; y += 0.1) {
        for (double x = 5.0; x <= 15.0; x += 0.1) {
            const oracle::P p{x + 0.011, y + 0.017};
            if (oracle::DistanceToRings(edges, p) < 0.05)
                continue;
            ++checked;
            const bool inCircle = oracle::Inside(rc, p);
            const bool inCutter = oracle::Inside(rk, p);
            EXPECT_EQ(oracle::Inside(ri, p), inCircle && inCutter) << p.x << ", " << p.y;
            EXPECT_EQ(oracle::Inside(ro, p), inCircle && !inCutter) << p.x << ", " << p.y;
        }
    }
    EXPECT_GT(checked, 5000);
}

TEST_F(ShapeCutTest, FilledShapesOnTwoLayersMakeOnePairPerLayer)
{
    auto cutter = SquarePath(0, 0, 10, layers[0]);
    auto a = SquarePath(8, 1, 4, layers[2]);
    auto b = SquarePath(8, 6, 4, layers[3]);
    auto c = SquarePath(-2, 1, 4, layers[2]);
    ShapeCut cut;
    Cut(cut, {a.get(), b.get(), c.get()}, cutter.get(), true);
    ASSERT_EQ(CountLists(cut), (CutLists{0, 0, 2, 2, 0, 0}));
    // The first layer's pair: a group of two pieces each side, every piece
    // on the layer and the group's own layer left alone.
    for (const auto* list : {&cut.insidePieces, &cut.outsidePieces}) {
        Shape* first = (*list)[0].get();
        ASSERT_EQ(first->GetType(), int(ShapeType::Group));
        EXPECT_EQ(first->layer, nullptr);
        EXPECT_EQ(ResultPaths(first).size(), 2);
        for (PathShape* p : ResultPaths(first))
            EXPECT_EQ(p->layer, layers[2]);
        EXPECT_EQ((*list)[1]->layer, layers[3]);
    }
}

TEST_F(ShapeCutTest, BitmapsAreCopiedWithCropOutlines)
{
    AppState state;
    for (int i = 0; i < 33; ++i)
        state.vectorLayers.push_back(MakeOwned<CutSetting>());
    CutSetting* toolLayer = state.vectorLayers[30].get();

    auto cutter = SquarePath(0, 0, 10, layers[0]);
    const struct {
        const char* name;
        Point2 at;
        CutLists want;
    } cases[] = {
        {"wholly inside", {5, 5}, {1, 0, 0, 0, 0, 0}},
        {"far outside", {30, 30}, {0, 1, 0, 0, 0, 0}},
        {"half under the cutter", {10, 5}, {0, 0, 0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        auto bitmap = std::make_unique<BitmapShape>(2.0f, 2.0f);
        bitmap->layer = layers[1];
        bitmap->SetTransform(Matrix2x3::FromTranslation(c.at));
        ShapeCut cut;
        Cut(cut, {bitmap.get()}, cutter.get(), true);
        ASSERT_EQ(CountLists(cut), c.want) << c.name;
        if (cut.insideCrops.empty())
            continue;
        const ShapeCut::Crop& in = cut.insideCrops[0];
        const ShapeCut::Crop& out = cut.outsideCrops[0];
        EXPECT_EQ(in.bitmap->GetType(), int(ShapeType::Bitmap));
        EXPECT_EQ(out.bitmap->GetType(), int(ShapeType::Bitmap));
        EXPECT_NE(in.bitmap.get(), out.bitmap.get());
        EXPECT_EQ(in.outline->layer, toolLayer);
        ASSERT_EQ(out.outline->GetType(), int(ShapeType::Group));
        const QVector<PathShape*> ring = ResultPaths(out.outline.get());
        ASSERT_EQ(ring.size(), 2);
        EXPECT_EQ(ring[0]->layer, toolLayer);
        EXPECT_EQ(ring[1]->layer, toolLayer);
        const Rect2 frame = ring[1]->GetBounds();
        EXPECT_NEAR(frame.x, 8.0f, 1e-4f);
        EXPECT_NEAR(frame.w, 4.0f, 1e-4f);
    }

    // An image already cropped by another shape is left alone.
    auto cropped = std::make_unique<BitmapShape>(2.0f, 2.0f);
    cropped->cropShape = cutter.get();
    ShapeCut cut;
    Cut(cut, {cropped.get()}, cutter.get(), true);
    EXPECT_EQ(CountLists(cut), (CutLists{0, 0, 0, 0, 0, 0}));
}

TEST_F(ShapeCutTest, GroupChildrenAreCutOneByOneInTheirPlace)
{
    auto cutter = SquarePath(0, 0, 10, layers[0]);
    auto group = std::make_unique<GroupShape>();
    group->AddChild(PolylinePath({{-5, 5}, {5, 5}}, false, layers[1]), false);
    auto inner = std::make_unique<GroupShape>();
    inner->AddChild(SquarePath(1, 1, 2, layers[1]), false);
    group->AddChild(std::move(inner), false);
    // The group stands 2 mm to the right: its children are cut where they
    // appear in the document.
    group->SetTransform(Matrix2x3::FromTranslation(Point2(2, 0)));
    ShapeCut cut;
    Cut(cut, {group.get()}, cutter.get(), true);
    ASSERT_EQ(CountLists(cut), (CutLists{1, 0, 1, 1, 0, 0}));
    EXPECT_EQ(cut.inside[0]->GetType(), int(ShapeType::Path));
    EXPECT_NEAR(cut.inside[0]->GetBounds().x, 3.0f, 1e-4f);
    EXPECT_NEAR(cut.outsidePieces[0]->GetBounds().w, 3.0f, 1e-3f);
    EXPECT_NEAR(cut.insidePieces[0]->GetBounds().w, 7.0f, 1e-3f);
}

TEST_F(ShapeCutTest, AConcaveCutterTakesTheGeneralTest)
{
    // An L: a square target in the notch lies outside although every corner
    // lies inside the L's bounds; one in the leg lies inside.
    auto cutter = PolylinePath({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, true, layers[0]);
    auto notch = SquarePath(6, 6, 2, layers[1]);
    auto leg = SquarePath(1, 6, 2, layers[1]);
    ShapeCut cut;
    Cut(cut, {notch.get(), leg.get()}, cutter.get(), false);
    EXPECT_FALSE(cut.cutterConvex);
    ASSERT_EQ(CountLists(cut), (CutLists{1, 1, 0, 0, 0, 0}));
    EXPECT_NEAR(cut.inside[0]->GetBounds().x, 1.0f, 1e-4f);
    EXPECT_NEAR(cut.outside[0]->GetBounds().x, 6.0f, 1e-4f);
}

TEST_F(ShapeCutTest, BadTargetsAreSortedWithoutACrash)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto cutter = SquarePath(0, 0, 10, layers[0]);
    std::vector<std::unique_ptr<Shape>> targets;
    targets.push_back(std::make_unique<PathShape>());
    targets.push_back(std::make_unique<GroupShape>());
    targets.push_back(PolylinePath({{-5, 5}, {5, 5}, {15, 5}}, true, layers[2]));  // no area, filled layer
    targets.push_back(SquarePath(1e6f, 1e6f, 10, layers[2]));
    targets.push_back(SquarePath(-1e6f, -1e6f, 2e6f, layers[1]));
    targets.push_back(PolylinePath({{-5, 5}, {nan, 5}, {15, 5}}, false, layers[1]));
    targets.push_back(PolylinePath({{2, 2}, {nan, nan}, {15, 5}, {2, 8}}, true, layers[2]));
    QVector<Shape*> list;
    for (const auto& t : targets)
        list.append(t.get());
    ShapeCut cut;
    Cut(cut, list, cutter.get(), true);
    const CutLists n = CountLists(cut);
    // The empty path, the far square and the square around everything stay
    // whole outside; the paths with a NaN are cut into pieces. (The closed
    // path of no area on the filled layer is cut as an area, and an area of
    // nothing leaves no piece.)
    EXPECT_EQ(n.outside, 3u) << n;
    EXPECT_EQ(n.inside, 0u) << n;
    EXPECT_GE(n.insidePieces, 2u) << n;
    EXPECT_GE(n.outsidePieces, 2u) << n;
}

TEST_F(ShapeCutTest, WithoutACutterEverythingStaysOutsideAndTheTimeIsLoggedOnlyInTheDebugLog)
{
    auto line = PolylinePath({{0, 0}, {5, 5}}, false, layers[1]);
    auto empty = std::make_unique<GroupShape>();
    for (const bool debug : {false, true}) {
        QStringList lines;
        cutLog = &lines;
        AppState::DebugLogging = debug;
        const QtMessageHandler previous = qInstallMessageHandler(CutLogHandler);
        ShapeCut cut;
        Cut(cut, {line.get()}, empty.get(), false);
        qInstallMessageHandler(previous);
        AppState::DebugLogging = false;
        cutLog = nullptr;
        EXPECT_FALSE(cut.cutter);
        EXPECT_EQ(CountLists(cut), (CutLists{0, 1, 0, 0, 0, 0}));
        bool logged = false;
        for (const QString& l : lines)
            logged = logged || (l.startsWith("ShapeCut: ") && l.endsWith(" ms"));
        EXPECT_EQ(logged, debug);
    }
    ShapeCut none;
    EXPECT_FALSE(none.SetShapes({}));
    none.Run();
    EXPECT_EQ(CountLists(none), (CutLists{0, 0, 0, 0, 0, 0}));
}

} // namespace
