// ShapeSmoother: corners rounded and straight stretches collapsed, the
// window limited to a third of a short path, an open path that ends at its
// own end, plain baked copies without smoothing, the kept smoothing reused,
// the debug line, and undo and redo byte for byte.
#include <gtest/gtest.h>

#include "geometrytestsupport.h"
#include "undoroundtrip.h"

#include <QStringList>
#include <algorithm>

#include "foundation/curvemath.h"
#include "geometry/shapesmoother.h"

namespace {

QStringList* smoothLog = nullptr;
void SmoothLogHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (smoothLog)
        smoothLog->append(message);
}

// Distance from a point to the path's line prims.
float DistanceToPath(const PathShape& path, const Point2& p)
{
    float best = 1e30f;
    for (const PathPrim& prim : path.prims) {
        const Point2 a = path.verts[prim.p0].Pos();
        const Point2 b = path.verts[prim.p1].Pos();
        float t = 0.0f;
        ProjectPointToLine(p, a, b, t);
        const Point2 q = Point2::Lerp(a, b, std::clamp(t, 0.0f, 1.0f));
        best = std::min(best, (q - p).Length());
    }
    return best;
}

TEST(ShapeSmoother, SmoothsSubpaths)
{
    TestLayers layers{1};

    // A 10 mm square at 0.5 mm: rounded corners, straight sides of few points.
    auto square = SquarePath(0, 0, 10, layers[0]);
    ShapeSmoother::SmoothSubpath(*square, 0.5f);
    EXPECT_TRUE(square->IsClosed());
    EXPECT_LT(square->verts.Size(), 80) << "of 640 samples, the straight ones collapse";
    const Rect2 b = square->GetBounds();
    EXPECT_TRUE(b.x >= 0.0f && b.y >= 0.0f && b.Right() <= 10.0f && b.Bottom() <= 10.0f);
    for (const Point2& corner : {Point2(0, 0), Point2(10, 0), Point2(10, 10), Point2(0, 10)}) {
        const float d = DistanceToPath(*square, corner);
        EXPECT_GT(d, 0.05f) << corner.x << ", " << corner.y;
        EXPECT_LT(d, 0.2f) << corner.x << ", " << corner.y;
    }

    // A 2 mm corner path at 1 mm: the window is 2/3 mm, which cuts the
    // corner by 0.118 mm (a whole millimetre would cut 0.177 mm).
    auto corner = PolylinePath({{0, 0}, {1, 0}, {1, 1}}, false, layers[0]);
    ShapeSmoother::SmoothSubpath(*corner, 1.0f);
    EXPECT_NEAR(DistanceToPath(*corner, Point2(1, 0)), 0.1179f, 0.005f);

    // An open path runs out to its own end, not back towards its start.
    auto open = PolylinePath({{0, 0}, {10, 0}, {10, 10}}, false, layers[0]);
    ShapeSmoother::SmoothSubpath(*open, 1.0f);
    ASSERT_GT(open->verts.Size(), 9);
    EXPECT_FALSE(open->IsClosed());
    const PathVertex& first = open->verts[open->prims[0].p0];
    EXPECT_NEAR(first.x, 0.0f, 1e-4f);
    EXPECT_NEAR(first.y, 0.0f, 1e-4f);
    const int n = open->prims.Size();
    for (int k = n - 8; k < n; ++k) {
        const Point2 p = open->verts[open->prims[k].p1].Pos();
        EXPECT_LE((p - Point2(10, 10)).Length(), 1.0f) << "point " << k;
    }
    const Point2 last = open->verts[open->prims[n - 1].p1].Pos();
    EXPECT_LT((last - Point2(10, 10)).Length(), 1e-4f);

    // Too short, or no distance: unchanged.
    for (const float distance : {1.0f, 0.0f, -1.0f}) {
        auto tiny = PolylinePath({{0, 0}, {0.005f, 0}, {0.005f, 0.004f}}, false, layers[0]);
        ShapeSmoother::SmoothSubpath(*tiny, distance);
        EXPECT_EQ(tiny->prims.Size(), 2);
        auto line = PolylinePath({{0, 0}, {4, 0}, {4, 4}}, false, layers[0]);
        if (distance <= 0.0f) {
            ShapeSmoother::SmoothSubpath(*line, distance);
            EXPECT_EQ(line->prims.Size(), 2);
        }
    }
}

TEST(ShapeSmoother, ApplyReusesTheSmoothingAndBakesPlainCopies)
{
    TestLayers layers{1};
    DocumentWithHistory doc;
    auto moved = SquarePath(0, 0, 10, layers[0]);
    moved->SetTransform(Matrix2x3::FromTranslation(Point2(20, 0)));
    Shape* a = doc.Add(std::move(moved));
    Shape* b = doc.Add(PolylinePath({{0, 0}, {10, 0}, {10, 10}}, false, layers[0]));
    const QByteArray before = doc.Bytes();

    ShapeSmoother smoother;
    EXPECT_FALSE(smoother.Apply(0.5f, -1, -1)) << "no inputs";
    smoother.inputs = {a, b};

    QStringList lines;
    smoothLog = &lines;
    AppState::DebugLogging = true;
    const QtMessageHandler previous = qInstallMessageHandler(SmoothLogHandler);

    ASSERT_TRUE(smoother.Apply(0.5f, -1, -1));
    EXPECT_EQ(doc.state.undoList->GetUndoNames(), QStringList{"Smooth / Optimize shapes"});
    ASSERT_EQ(smoother.results.size(), 2);
    ASSERT_EQ(smoother.smoothed.size(), 2u);
    EXPECT_EQ(doc.TopLevel(), smoother.results);
    EXPECT_NEAR(smoother.results[0]->GetBounds().x, 20.0f, 0.2f);
    EXPECT_TRUE(smoother.results[0]->transform.IsIdentity());
    doc.ExpectRoundTrip(before, "smooth");

    // The dialog undoes and runs again with another arc tolerance: the
    // kept smoothing is used as it is.
    doc.state.undoList->Undo();
    const PathShape* kept = smoother.smoothed[0].get();
    ASSERT_TRUE(smoother.Apply(0.5f, 0.01f, -1));
    EXPECT_EQ(smoother.smoothed[0].get(), kept);
    EXPECT_EQ(smoother.lastSmoothMicros, 0);

    // No smoothing and no fitting: baked copies of the inputs.
    doc.state.undoList->Undo();
    ASSERT_TRUE(smoother.Apply(0.0f, -1, -1));
    ASSERT_EQ(smoother.results.size(), 2);
    PathShape* copy = smoother.results[0]->GetPath();
    EXPECT_TRUE(copy->transform.IsIdentity());
    ASSERT_EQ(copy->verts.Size(), 4);
    EXPECT_EQ(copy->prims.Size(), 4);
    EXPECT_EQ(copy->verts[2].Pos(), Point2(30, 10));
    EXPECT_EQ(smoother.results[1]->GetPath()->verts.Size(), 3);

    // A new distance smooths anew.
    doc.state.undoList->Undo();
    ASSERT_TRUE(smoother.Apply(1.0f, -1, -1));
    EXPECT_EQ(smoother.smoothedDistance, 1.0f);

    qInstallMessageHandler(previous);
    AppState::DebugLogging = false;
    smoothLog = nullptr;
    QStringList smoothLines;
    for (const QString& l : lines)
        if (l.startsWith("Smooth: "))
            smoothLines.append(l);
    ASSERT_EQ(smoothLines.size(), 4);
    EXPECT_TRUE(smoothLines[1].startsWith("Smooth: 0 uS  Copy: ")) << smoothLines[1].toStdString();
    EXPECT_TRUE(smoothLines[1].endsWith(" uS")) << smoothLines[1].toStdString();

    // Without debug logging, no line.
    lines.clear();
    smoothLog = &lines;
    const QtMessageHandler quiet = qInstallMessageHandler(SmoothLogHandler);
    doc.state.undoList->Undo();
    ASSERT_TRUE(smoother.Apply(1.0f, -1, 0.01f));
    qInstallMessageHandler(quiet);
    smoothLog = nullptr;
    for (const QString& l : lines)
        EXPECT_FALSE(l.startsWith("Smooth:")) << l.toStdString();
}

} // namespace
