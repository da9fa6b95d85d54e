// The deform patch and the four-corner warp: the patch against a Bernstein
// sum worked out here, the identity, the cutting of long pieces, prims kept
// by the warp, pictures resampled (each warped pixel checked against the
// source pixel found by inverting the map here), the same picture whatever
// the number of workers, and the refusals of a flat rectangle and of a
// target picture that would be empty or too large.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <random>

#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "geometry/deformmap.h"
#include "geometry/geometrytestsupport.h"
#include "geometry/shapewarper.h"

namespace {

// Weight i of the cubic Bernstein basis. std::pow(0, 0) is 1, so at t = 0 weight 0 is exactly 1
// and the others 0, and at t = 1 the same holds for weight 3.
double Bernstein(int i, double t)
{
    static const double binomial[4] = {1, 3, 3, 1};
    return binomial[i] * std::pow(t, i) * std::pow(1.0 - t, 3 - i);
}

// A picture of 8 x 8 pixel squares, black and white, opaque.
QImage Checkerboard(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, ((x / 8 + y / 8) & 1) ? 0xffffffffu : 0xff000000u);
    return image;
}

// A picture shape showing `image` at 1 pixel per millimetre, centred at (cx, cy).
std::unique_ptr<BitmapShape> Picture(const QImage& image, float cx, float cy)
{
    // The shape takes half extents, so a 64 pixel wide image gets 32 here and spans 64 mm.
    auto bitmap = std::make_unique<BitmapShape>(image.width() / 2.0f, image.height() / 2.0f);
    EXPECT_TRUE(bitmap->SetImage(image, false, true, false));
    bitmap->SetTransform(Matrix2x3::FromTranslation(Point2(cx, cy)));
    return bitmap;
}

// Counts pixels with any opacity at all, so partly covered pixels on a border count in full.
int OpaqueCount(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// (s, t) with q0 + s (q1 - q0) + t (q3 - q0) + s t (q0 - q1 - q3 + q2) = p,
// by Newton's method in double: independent of the code under test.
bool InvertBilinear(const double q[4][2], double px, double py, double& s, double& t)
{
    // The corners go round the outline: q0 at (0,0), q1 at (1,0), q2 at (1,1), q3 at (0,1). The
    // search starts in the middle of that unit square, and a result outside 0 to 1 means that p
    // lies outside the quadrilateral.
    s = 0.5;
    t = 0.5;
    for (int it = 0; it < 50; ++it) {
        double f[2], ds[2], dt[2];
        for (int k = 0; k < 2; ++k) {
            const double ex = q[1][k] - q[0][k], ey = q[3][k] - q[0][k];
            const double g = q[0][k] - q[1][k] - q[3][k] + q[2][k];
            f[k] = q[0][k] + s * ex + t * ey + s * t * g - (k == 0 ? px : py);
            ds[k] = ex + t * g;
            dt[k] = ey + s * g;
        }
        // ds and dt are the columns of the Jacobian, and the step is solved by Cramer's rule.
        // Where the determinant nearly vanishes the map is locally flat and has no usable inverse,
        // so the search gives up.
        const double det = ds[0] * dt[1] - ds[1] * dt[0];
        if (std::fabs(det) < 1e-12)
            return false;
        // f, ds and dt were all worked out before either update, so changing s first does not
        // disturb the step for t.
        s -= (f[0] * dt[1] - f[1] * dt[0]) / det;
        t -= (ds[0] * f[1] - ds[1] * f[0]) / det;
    }
    return std::isfinite(s) && std::isfinite(t);
}

// GoogleTest builds a new fixture for every test, so each one starts with its own document and
// layers and nothing carries over.
class DeformWarpTest : public ::testing::Test {
protected:
    DeformWarpTest() { state.document = MakeOwned<Document>(); }
    AppState state;
    TestLayers layers;
};

TEST_F(DeformWarpTest, PatchPointIsTheBernsteinSumOfTheControlNet)
{
    DeformMap map;
    map.rect = Rect2(0, 0, 100, 50);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
    // Random control points have no symmetry to hide behind: u and v swapped, or the net read as 4
    // * j + i, would give a different point.
    for (Point2& p : map.controlPoints)
        p = Point2(coordinate(random), coordinate(random));
    for (double u : {0.0, 0.1, 0.37, 0.5, 0.83, 1.0}) {
        for (double v : {0.0, 0.25, 0.61, 1.0}) {
            double x = 0.0, y = 0.0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    // i goes with u and j with v, so controlPoints[4 * i + j] steps along v
                    // fastest. At u = 0, v = 1 the one weight left is that of point 3.
                    const double b = Bernstein(i, u) * Bernstein(j, v);
                    x += b * map.controlPoints[4 * i + j].x;
                    y += b * map.controlPoints[4 * i + j].y;
                }
            const Point2 p = map.MapPoint(float(u), float(v));
            EXPECT_NEAR(p.x, x, 1e-3) << u << " " << v;
            EXPECT_NEAR(p.y, y, 1e-3) << u << " " << v;
        }
    }
}

TEST_F(DeformWarpTest, IdentityDeformLeavesEveryPointWhereItWas)
{
    DeformMap map;
    // The area runs from -20 to 80 in x and from 10 to 110 in y. It holds both the circle (-10 to
    // 70, 20 to 100) and the rectangle (-20 to 20, 30 to 50).
    map.rect = Rect2(-20, 10, 100, 100);
    map.ResetControlPoints();
    std::unique_ptr<PathShape> circle = CirclePath(30, 60, 40, layers[0]);
    RectShape rect(20, 10);
    rect.SetTransform(Matrix2x3::FromTranslation(Point2(0, 40)));
    // The sources are raw pointers, so the circle and the rectangle must outlive the calls that
    // read them.
    map.sources = {circle.get(), &rect};
    ASSERT_TRUE(map.DeformShapes(false));
    ASSERT_EQ(map.results.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        auto* result = static_cast<PathShape*>(map.results[k].get());
        ASSERT_EQ(result->GetType(), ShapeType::Path);
        // The rectangle's outline placed where the rectangle stands.
        std::unique_ptr<PathShape> outline = rect.GetPath()->ClonePath();
        outline->SetTransform(rect.GetWorldMatrix());
        // The deform cuts long pieces before it moves them, so its result has more vertices than
        // the source. Cutting the expected outline at the same length of 20 lets the two be
        // compared index by index; this test is about the mapping, and the cutting has its own
        // test below.
        std::unique_ptr<PathShape> cut = DeformMap::SubdividePath(k == 0 ? circle.get() : outline.get(), 20.0f);
        ASSERT_EQ(result->verts.Size(), cut->verts.Size());
        for (int i = 0; i < cut->verts.Size(); ++i) {
            const PathVertex& a = result->verts[i];
            const PathVertex& b = cut->verts[i];
            EXPECT_NEAR(a.x, b.x, 1e-4);
            EXPECT_NEAR(a.y, b.y, 1e-4);
            if (result->prims[0].IsBezier()) {
                EXPECT_NEAR(a.c0x, b.c0x, 1e-3);
                EXPECT_NEAR(a.c0y, b.c0y, 1e-3);
            }
        }
        // The result carries its source's layer. The rectangle was given none, hence null.
        EXPECT_EQ(result->layer, k == 0 ? layers[0] : nullptr);
    }
}

TEST_F(DeformWarpTest, LongPiecesAreCutAndShortLinesStay)
{
    struct Case {
        const char* what;
        std::unique_ptr<PathShape> path;
        int prims;
        int beziers;
        bool closes;
    };
    std::vector<Case> cases;
    // With a limit of 20 mm a 100 mm side gives 100 / 20 = 5 pieces, and 41 mm gives 3 because two
    // would be longer than the limit. A line of 12 mm is not divided, yet it still becomes a
    // curve, so that it can bend; one of 4 mm stays straight.
    cases.push_back({"100 mm square sides: 5 curves each", SquarePath(0, 0, 100, nullptr), 20, 20, true});
    cases.push_back({"a 4 mm line stays a line", PolylinePath({{0, 0}, {4, 0}}, false, nullptr), 1, 0, false});
    cases.push_back({"a 12 mm line becomes one curve", PolylinePath({{0, 0}, {12, 0}}, false, nullptr), 1, 1, false});
    cases.push_back({"a 41 mm line: 3 curves", PolylinePath({{0, 0}, {41, 0}}, false, nullptr), 3, 3, false});
    // A quarter circle of radius 50 is 78.5 mm long: 4 pieces of it.
    cases.push_back({"a circle of radius 50: 16 curves", CirclePath(0, 0, 50, nullptr), 16, 16, true});
    for (Case& c : cases) {
        std::unique_ptr<PathShape> cut = DeformMap::SubdividePath(c.path.get(), 20.0f);
        EXPECT_EQ(cut->prims.Size(), c.prims) << c.what;
        int beziers = 0;
        for (const PathPrim& p : cut->prims)
            beziers += p.IsBezier();
        EXPECT_EQ(beziers, c.beziers) << c.what;
        EXPECT_EQ(cut->prims.Last().p1 == cut->prims[0].p0, c.closes) << c.what;
        // A closed outline shares its first vertex with the last prim, so 20 prims have 20
        // vertices. An open one has one more: the 41 mm line has 3 prims and 4 vertices.
        EXPECT_EQ(cut->verts.Size(), c.closes ? c.prims : c.prims + 1) << c.what;
        EXPECT_TRUE(cut->HasValidIndices()) << c.what;
    }
}

TEST_F(DeformWarpTest, WarpKeepsPrimsAndMapsEveryPointBilinearly)
{
    std::unique_ptr<PathShape> circle = CirclePath(50, 50, 30, layers[1]);
    std::unique_ptr<PathShape> line = PolylinePath({{0, 0}, {100, 100}}, false, layers[0]);
    ShapeWarper warper;
    warper.rect = Rect2(0, 0, 100, 100);
    // The corners go by columns, not round the outline: 0 is left at the rectangle's lower y, 1
    // left at its upper y, 2 right at the lower y, 3 right at the upper y.
    warper.corners[0] = Point2(10, 0);
    warper.corners[1] = Point2(30, 100);
    warper.corners[2] = Point2(90, 0);
    warper.corners[3] = Point2(70, 120);
    warper.sources = {circle.get(), line.get()};
    ASSERT_TRUE(warper.WarpShapes(false));
    ASSERT_EQ(warper.results.size(), 2u);
    auto* warpedCircle = static_cast<PathShape*>(warper.results[0].get());
    // Equal prims also mean equal vertex numbering, which the comparison by index below relies on.
    EXPECT_EQ(warpedCircle->prims.Items(), circle->prims.Items()) << "a curve stays one curve";
    EXPECT_EQ(warpedCircle->layer, layers[1]);
    // Finds the points at height v on the left side (corner 0 to 1) and on the right side (corner
    // 2 to 3), then goes the fraction u from one to the other. For (50, 50) these are (20, 50) and
    // (80, 60), which gives (50, 55).
    auto bilinear = [](double x, double y) {
        const double u = x / 100.0, v = y / 100.0;
        const double lx = 10 + 20 * v, ly = 100 * v, rx = 90 - 20 * v, ry = 120 * v;
        return std::make_pair(lx + (rx - lx) * u, ly + (ry - ly) * u);
    };
    for (int i = 0; i < circle->verts.Size(); ++i) {
        const PathVertex& s = circle->verts[i];
        const PathVertex& w = warpedCircle->verts[i];
        // The control points go through the same map as the vertices. The warped curve is the one
        // drawn by the moved control points, not an exact image of every point on the old curve.
        const std::pair<double, double> pos[3] = {bilinear(s.x, s.y), bilinear(s.c0x, s.c0y),
                                                  bilinear(s.c1x, s.c1y)};
        const Point2 got[3] = {w.Pos(), w.C0(), w.C1()};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k].x, pos[k].first, 1e-3);
            EXPECT_NEAR(got[k].y, pos[k].second, 1e-3);
        }
    }
    auto* warpedLine = static_cast<PathShape*>(warper.results[1].get());
    ASSERT_EQ(warpedLine->prims.Size(), 1) << "a line stays one straight line";
    EXPECT_FALSE(warpedLine->prims[0].IsBezier());

    // Corners swapped left for right mirror the shapes in x.
    warper.ResetCorners();
    std::swap(warper.corners[0], warper.corners[2]);
    std::swap(warper.corners[1], warper.corners[3]);
    ASSERT_TRUE(warper.WarpShapes(false));
    // The result is fetched again because the second run makes new shapes. A vertex at x = 80 must
    // now stand at 20, with y unchanged.
    auto* mirrored = static_cast<PathShape*>(warper.results[0].get());
    for (int i = 0; i < circle->verts.Size(); ++i) {
        EXPECT_NEAR(mirrored->verts[i].x, 100.0f - circle->verts[i].x, 1e-4);
        EXPECT_NEAR(mirrored->verts[i].y, circle->verts[i].y, 1e-4);
    }
}

TEST_F(DeformWarpTest, GroupsKeepTheirShapeAndPicturesComeOnlyWhenAsked)
{
    GroupShape group;
    group.AddChild(SquarePath(0, 0, 10, nullptr), false);
    group.AddChild(SquarePath(20, 0, 10, nullptr), false);
    // The picture covers 42 to 58 both ways and so lies inside the area; what leaves it out is the
    // false passed to WarpShapes, not its position.
    std::unique_ptr<BitmapShape> picture = Picture(Checkerboard(16, 16), 50, 50);
    ShapeWarper warper;
    warper.rect = Rect2(0, 0, 60, 60);
    warper.ResetCorners();
    warper.sources = {&group, picture.get()};
    ASSERT_TRUE(warper.WarpShapes(false));
    ASSERT_EQ(warper.results.size(), 1u) << "the picture is left out";
    ASSERT_EQ(warper.results[0]->GetType(), ShapeType::Group);
    EXPECT_EQ(static_cast<GroupShape*>(warper.results[0].get())->ChildCount(), 2);
    // Lists the sources that gave a result, so a caller can tell which shapes were really replaced
    // and which were passed over.
    EXPECT_EQ(warper.warpedSources, QVector<Shape*>{&group});

    DeformMap map;
    map.rect = Rect2(0, 0, 60, 60);
    map.ResetControlPoints();
    map.sources = {&group, picture.get()};
    ASSERT_TRUE(map.DeformShapes(false));
    ASSERT_EQ(map.results.size(), 1u);
    EXPECT_EQ(static_cast<GroupShape*>(map.results[0].get())->ChildCount(), 2);
}

TEST_F(DeformWarpTest, PictureWarpedOntoATrapezoidShowsTheSourcePixelOfEveryPoint)
{
    const QImage source = Checkerboard(64, 48);
    std::unique_ptr<BitmapShape> picture = Picture(source, 32, 24);
    ShapeWarper warper;
    warper.rect = Rect2(0, 0, 64, 48);
    // The lower edge keeps its 64 mm while the upper one shrinks to 32 mm, from x = 16 to 48.
    warper.corners[0] = Point2(0, 0);
    warper.corners[1] = Point2(16, 48);
    warper.corners[2] = Point2(64, 0);
    warper.corners[3] = Point2(48, 48);
    warper.sources = {picture.get()};
    QString refusal;
    ASSERT_TRUE(warper.WarpShapes(true, &refusal));
    EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    ASSERT_EQ(warper.results.size(), 1u);
    auto* result = dynamic_cast<BitmapShape*>(warper.results[0].get());
    ASSERT_TRUE(result);
    const QImage warped = result->sourceImage;
    ASSERT_FALSE(warped.isNull());

    // The trapezoid holds (64 + 32) / 2 x 48 mm; the source's pixel count
    // spread over it.
    const int opaque = OpaqueCount(warped);
    // Keeping the pixel count means about 3072 opaque pixels. The 6 percent of slack is for pixels
    // cut by the border, which count whole.
    EXPECT_NEAR(opaque, 64 * 48, 64 * 48 * 0.06);
    const Rect2 bounds = result->GetBounds();
    EXPECT_NEAR(bounds.x, 0, 0.5);
    EXPECT_NEAR(bounds.w, 64, 0.5);
    EXPECT_NEAR(bounds.h, 48, 0.5);

    // The picture's first scan line lies at its bottom edge (y = 0), so the
    // quadrilateral in target pixels runs (0,0) (64,0) (48,48) (16,48)
    // times K, the pixels per millimetre that keep the source's pixel count.
    const double k = std::sqrt(2.0 * 64 * 48 / (2.0 * 48 * (64 + 32) / 2));
    ASSERT_EQ(warped.width(), int(std::lround(64 * k)));
    // Listed round the outline, as InvertBilinear wants it, so the upper right corner comes before
    // the upper left; the warper's own corners have a different order.
    const double q[4][2] = {{0, 0}, {64 * k, 0}, {48 * k, 48 * k}, {16 * k, 48 * k}};
    int checked = 0;
    for (int py = 0; py < warped.height(); ++py) {
        for (int px = 0; px < warped.width(); ++px) {
            // Expected from the four sample points; compared where they
            // agree (away from the edges of the squares and of the picture).
            int inside = 0, white = 0;
            for (int b = 0; b < 2; ++b)
                for (int a = 0; a < 2; ++a) {
                    double s, t;
                    // The four samples sit 0.33 and 0.66 into the pixel in both directions.
                    ASSERT_TRUE(InvertBilinear(q, px + 0.33 + 0.33 * a, py + 0.33 + 0.33 * b, s, t));
                    // Shutting out 1 itself keeps int(s * 64) at 63 or less, so no sample falls in
                    // a square beyond the picture.
                    if (s < 0 || t < 0 || s >= 1 || t >= 1)
                        continue;
                    ++inside;
                    // The same parity rule as in Checkerboard: s = 0.5, t = 0.1 is source pixel
                    // (32, 4), square (4, 0), an even sum and so black.
                    white += ((int(s * 64) / 8 + int(t * 48) / 8) & 1);
                }
            const QRgb got = warped.pixel(px, py);
            if (inside == 0) {
                EXPECT_EQ(qAlpha(got), 0) << "outside the trapezoid at " << px << "," << py;
            } else if (inside == 4 && (white == 0 || white == 4)) {
                EXPECT_EQ(qAlpha(got), 255) << px << "," << py;
                EXPECT_EQ(qGray(got), white ? 255 : 0) << px << "," << py;
                ++checked;
            }
        }
    }
    // Pixels with mixed samples are passed over without a word, so this makes sure that the loop
    // really compared a good part of the picture.
    EXPECT_GT(checked, warped.width() * warped.height() / 3);
}

TEST_F(DeformWarpTest, PicturesComeOutTheSameWhateverTheNumberOfWorkers)
{
    // A folding deform: cells of different rows cover the same target
    // pixels. The outcome does not hang on which worker ran first.
    const QImage source = Checkerboard(96, 64);
    std::unique_ptr<BitmapShape> picture = Picture(source, 48, 32);
    DeformMap map;
    map.rect = Rect2(0, 0, 96, 64);
    map.ResetControlPoints();
    // Points 5 and 10 are the inner ones at (1,1) and (2,2), by default near (32, 21) and (64,
    // 43). These values carry them past each other, which folds the patch over itself.
    map.controlPoints[5] = Point2(80, 50);
    map.controlPoints[10] = Point2(10, 12);
    map.sources = {picture.get()};
    QImage first;
    for (int workers : {1, 4}) {
        map.workerCount = workers;
        ASSERT_TRUE(map.DeformShapes(true));
        ASSERT_EQ(map.results.size(), 1u);
        // The QImage is a copy of its own (the pixels are shared by reference count), so it stays
        // valid after the next run replaces the results.
        const QImage image = static_cast<BitmapShape*>(map.results[0].get())->sourceImage;
        ASSERT_FALSE(image.isNull());
        // The run with one worker finds no image yet and becomes the yardstick for the run with
        // four.
        if (first.isNull())
            first = image;
        else
            EXPECT_TRUE(image == first) << "4 workers differ from 1";
    }
    EXPECT_GT(OpaqueCount(first), 0);

    ShapeWarper warper;
    warper.rect = Rect2(0, 0, 96, 64);
    warper.corners[0] = Point2(0, 0);
    warper.corners[1] = Point2(30, 64);
    warper.corners[2] = Point2(96, 10);
    warper.corners[3] = Point2(70, 50);
    warper.sources = {picture.get()};
    // Cleared so that the warper is compared with its own first run and not with the deformed
    // picture.
    first = QImage();
    for (int workers : {1, 4}) {
        warper.workerCount = workers;
        ASSERT_TRUE(warper.WarpShapes(true));
        ASSERT_EQ(warper.results.size(), 1u);
        const QImage image = static_cast<BitmapShape*>(warper.results[0].get())->sourceImage;
        if (first.isNull())
            first = image;
        else
            EXPECT_TRUE(image == first);
    }
}

TEST_F(DeformWarpTest, WarpedColourPicturesAreGreyedAsThePictureShapeGreysThem)
{
    // The workers grey their own rows: every worker's share must come out as
    // the picture shape's own conversion of the whole colour picture. Blocks
    // of 6 x 6 pixels in random colours and opacities (transparent, half and
    // opaque among them); a height that leaves the workers unequal shares.
    std::mt19937 rng(7);
    QImage source(60, 50, QImage::Format_ARGB32);
    const int alphas[] = {0, 1, 128, 254, 255};
    for (int by = 0; by < 50; by += 6)
        for (int bx = 0; bx < 60; bx += 6) {
            // C++ does not fix the order in which arguments are evaluated, so the blocks may get
            // other colours with another compiler. The test does not mind, since the expected
            // image is made from the same source.
            const QRgb c = qRgba(int(rng() % 256), int(rng() % 256), int(rng() % 256), alphas[rng() % 5]);
            // 50 is not a multiple of 6: the last row of blocks starts at 48 and is 2 pixels high,
            // so the bounds are clipped.
            for (int y = by; y < std::min(by + 6, 50); ++y)
                for (int x = bx; x < std::min(bx + 6, 60); ++x)
                    source.setPixel(x, y, c);
        }
    BitmapShape shape;
    ASSERT_TRUE(shape.SetImage(source, false, false, false));
    // Brought to ARGB32 so that format and pixel values can be compared directly with the warped
    // image.
    const QImage expected = shape.sourceImage.convertToFormat(QImage::Format_ARGB32);
    std::unique_ptr<BitmapShape> picture = Picture(source, 30, 25);
    ShapeWarper warper;
    warper.rect = Rect2(0, 0, 60, 50);
    // Corners equal to the area make the warp an identity, so every target pixel has a source
    // pixel at the same place and the size stays 60 x 50.
    warper.ResetCorners();
    warper.sources = {picture.get()};
    for (int workers : {1, 3, 4}) {
        warper.workerCount = workers;
        ASSERT_TRUE(warper.WarpShapes(true));
        ASSERT_EQ(warper.results.size(), 1u);
        const QImage image = static_cast<BitmapShape*>(warper.results[0].get())->sourceImage;
        ASSERT_EQ(image.size(), QSize(60, 50)) << workers;
        ASSERT_EQ(image.format(), expected.format());
        // Compared inside the blocks, where all four samples agree.
        int compared = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x) {
                // Leaves out the outermost pixels of each block, where a sample could fall into
                // the neighbour. 40 columns and 33 rows remain, 1320 pixels, above the 1000 asked
                // for below.
                if (x % 6 == 0 || x % 6 == 5 || y % 6 == 0 || y % 6 == 5)
                    continue;
                EXPECT_EQ(image.pixel(x, y), expected.pixel(x, y)) << workers << " workers at " << x << "," << y;
                ++compared;
            }
        EXPECT_GT(compared, 60 * 50 / 3);
    }
}

TEST_F(DeformWarpTest, IdentityDeformOfAPictureKeepsItsPixels)
{
    const QImage source = Checkerboard(64, 64);
    std::unique_ptr<BitmapShape> picture = Picture(source, 32, 32);
    DeformMap map;
    map.rect = Rect2(0, 0, 64, 64);
    map.ResetControlPoints();
    map.sources = {picture.get()};
    ASSERT_TRUE(map.DeformShapes(true));
    ASSERT_EQ(map.results.size(), 1u);
    const QImage image = static_cast<BitmapShape*>(map.results[0].get())->sourceImage;
    // An undistorted area at the source's pixel count gives 1 pixel per millimetre, so the size
    // must not change by even one pixel.
    ASSERT_EQ(image.size(), QSize(64, 64));
    int same = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            same += image.pixel(x, y) == source.pixel(x, y);
    // Cell borders cut through a few pixels; nearly all are the source's.
    EXPECT_GT(same, 64 * 64 * 95 / 100);
}

TEST_F(DeformWarpTest, FlatAreasAndHopelessPicturesAreRefusedWithAReason)
{
    std::unique_ptr<PathShape> line = PolylinePath({{0, 5}, {100, 5}}, false, nullptr);
    {
        ShapeWarper warper;
        // The height is 0, so a position across the area cannot be expressed as a fraction of it.
        // The whole call fails, even for a line that lies exactly on that area.
        warper.rect = Rect2(0, 5, 100, 0);
        warper.ResetCorners();
        warper.sources = {line.get()};
        QString reason;
        EXPECT_FALSE(warper.WarpShapes(true, &reason));
        EXPECT_TRUE(warper.results.empty());
        EXPECT_FALSE(reason.isEmpty());
    }
    {
        DeformMap map;
        // The same for the other direction: here the width is 0.
        map.rect = Rect2(0, 5, 0, 10);
        map.ResetControlPoints();
        map.sources = {line.get()};
        QString reason;
        EXPECT_FALSE(map.DeformShapes(true, &reason));
        EXPECT_TRUE(map.results.empty());
        EXPECT_FALSE(reason.isEmpty());
    }

    // A picture squeezed to a line has no area; one squeezed to a sliver
    // would need a target of 100,000 pixels a side.
    std::unique_ptr<BitmapShape> picture = Picture(Checkerboard(100, 100), 50, 50);
    struct Case {
        const char* what;
        float top;
    };
    for (const Case& c : {Case{"collapsed", 0.0f}, Case{"sliver", 1e-4f}}) {
        ShapeWarper warper;
        warper.rect = Rect2(0, 0, 100, 100);
        warper.corners[0] = Point2(0, 0);
        // The upper corners stand c.top above the lower ones. For the sliver that leaves 100 x
        // 0.0001 = 0.01 square millimetres for 10,000 source pixels, or 1000 pixels per
        // millimetre, and so 100,000 pixels across the 100 mm width.
        warper.corners[1] = Point2(0, c.top);
        warper.corners[2] = Point2(100, 0);
        warper.corners[3] = Point2(100, c.top);
        warper.sources = {picture.get(), line.get()};
        QString reason;
        // A picture that cannot be made does not fail the call: the line is still warped, and the
        // picture's absence shows in the reason and in warpedSources.
        EXPECT_TRUE(warper.WarpShapes(true, &reason)) << c.what;
        EXPECT_FALSE(reason.isEmpty()) << c.what;
        ASSERT_EQ(warper.results.size(), 1u) << c.what << ": the line alone";
        EXPECT_EQ(warper.warpedSources, QVector<Shape*>{line.get()}) << c.what;

        DeformMap map;
        map.rect = Rect2(0, 0, 100, 100);
        map.ResetControlPoints();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                map.controlPoints[4 * i + j].y = c.top * float(j) / 3.0f;
        map.sources = {picture.get()};
        // Even with the picture as the sole source the call succeeds, so a caller has to look at
        // the results and the reason and not just at the return value.
        EXPECT_TRUE(map.DeformShapes(true, &reason)) << c.what;
        EXPECT_TRUE(map.results.empty()) << c.what;
        EXPECT_FALSE(reason.isEmpty()) << c.what;
    }
}

} // namespace
