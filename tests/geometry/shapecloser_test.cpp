// ShapeCloser: gaps closed by merging or by a bridging line as the tolerance
// and the merge flag say; unchanged inputs give no record; undo and redo
// restore the document byte for byte.
#include <gtest/gtest.h>

#include "geometrytestsupport.h"
#include "undoroundtrip.h"

#include "geometry/shapecloser.h"

namespace {

// A square whose outline ends `gap` above its start, short of closing.
std::unique_ptr<PathShape> GappedSquare(float gap, CutSetting* layer)
{
    return PolylinePath({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, gap}}, false, layer);
}

TEST(ShapeCloser, MergeTable)
{
    TestLayers layers{1};
    DocumentWithHistory doc;
    const struct {
        const char* name;
        float gap, tolerance;
        bool merge;
        bool changed;
        int prims;
        float startY;  // where the outline starts afterwards
    } cases[] = {
        {"ends 0.0001 apart merge even with merge off", 0.0001f, 0.01f, false, true, 4, 0.0f},
        {"a gap within the tolerance is bridged", 0.005f, 0.01f, false, true, 5, 0.0f},
        {"with merge the ends meet at their midpoint", 0.005f, 0.01f, true, true, 4, 0.0025f},
        {"a gap beyond the tolerance stays", 0.05f, 0.01f, true, false, 4, 0.0f},
    };
    for (const auto& c : cases) {
        Shape* input = doc.Add(GappedSquare(c.gap, layers[0]));
        ShapeCloser closer;
        closer.inputs = {input};
        EXPECT_EQ(closer.CloseShapes(c.tolerance, c.merge), c.changed) << c.name;
        EXPECT_EQ(closer.processedCount, 1) << c.name;
        EXPECT_EQ(closer.changedCount, c.changed ? 1 : 0) << c.name;
        ASSERT_EQ(closer.results.size(), 1) << c.name;
        Shape* now = c.changed ? closer.results[0] : input;
        ASSERT_TRUE(now) << c.name;
        EXPECT_EQ(doc.state.document->ContainsShape(now), true) << c.name;
        PathShape* path = now->GetPath();
        EXPECT_EQ(path->prims.Size(), c.prims) << c.name;
        EXPECT_EQ(path->IsClosed(), c.changed) << c.name;
        EXPECT_NEAR(path->verts[path->prims[0].p0].y, c.startY, 1e-6f) << c.name;
    }
    EXPECT_EQ(doc.state.undoList->GetUndoCount(), 3);

    // A closed input alone needs nothing: a null entry and no record.
    Shape* closed = doc.Add(SquarePath(20, 0, 5, layers[0]));
    ShapeCloser closer;
    closer.inputs = {closed};
    EXPECT_FALSE(closer.CloseShapes(0.1f, false));
    EXPECT_EQ(closer.results, QVector<Shape*>{nullptr});
    EXPECT_EQ(doc.state.undoList->GetUndoCount(), 3);
    closer.inputs.clear();
    EXPECT_FALSE(closer.CloseShapes(0.1f, false));
}

TEST(ShapeCloser, UndoAndRedoRestoreTheDocumentByteForByte)
{
    TestLayers layers{1};
    DocumentWithHistory doc;
    auto moved = GappedSquare(0.005f, layers[0]);
    moved->SetTransform(Matrix2x3::FromTranslation(Point2(30, 5)));
    Shape* a = doc.Add(std::move(moved));
    Shape* b = doc.Add(SquarePath(0, 0, 5, layers[0]));
    Shape* c = doc.Add(GappedSquare(0.002f, layers[0]));
    const QByteArray before = doc.Bytes();

    ShapeCloser closer;
    closer.inputs = {a, b, c};
    ASSERT_TRUE(closer.CloseShapes(0.01f, true));
    EXPECT_EQ(closer.changedCount, 2);
    EXPECT_EQ(closer.processedCount, 3);
    EXPECT_EQ(doc.state.undoList->GetUndoNames(), QStringList{"Close Shapes"});
    // The moved square's copy carries its place in its points.
    ASSERT_TRUE(closer.results[0]);
    EXPECT_TRUE(closer.results[0]->transform.IsIdentity());
    EXPECT_NEAR(closer.results[0]->GetBounds().x, 30.0f, 1e-4f);
    EXPECT_EQ(doc.TopLevel(), (QVector<Shape*>{closer.results[0], b, closer.results[2]}));
    doc.ExpectRoundTrip(before, "close");
}

} // namespace
