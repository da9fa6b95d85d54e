// The lens solver: sample sets, scores and the solve itself, on OpenCV's own
// calibration photos and on pictures rendered through a known lens.
#include "camera/cameracalibration.h"
#include "camera/cameracalibrationpatterns.h"
#include "camera/cameracalibrationsolve.h"

#include "calibrationtestutil.h"
#include "syntheticcamera.h"

#include <QFile>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Solves for a camera's lens from pattern pictures and compares the result with a lens known
// beforehand. Sample photos give chessboard corners that go straight to RunCalibration, while
// circle grids are rendered through a synthetic camera and pass through ProcessCalibrationImage,
// which finds the dots, adds a sample set, solves and returns a score. The record gathers
// imagePoints and objectPoints over successive calls, so a score depends on the pictures given
// before. Other tests cover refused pictures, the measure of noise and the commit, revert and
// rollback of sets.
const QString kData = QStringLiteral(KX_TEST_DATA_DIR "/");

// The lens of the rendered camera, with a standard and a fisheye distortion.
const cv::Size kRenderSize(1280, 960);
// The centre x of 645 is 5 pixels off the picture's middle, more than the 2 pixels the tests
// allow, so a solver that kept the middle as its guess would fail.
const cv::Matx33d kRenderLens(1000, 0, 645, 0, 1010, 478, 0, 0, 1);
const std::vector<double> kStandardDistortion{-0.2, 0.05, 0.001, -0.0005, 0.0};
// The fisheye model takes four coefficients where the standard one here has five, and the tests
// check the length of the solved matrix.
const std::vector<double> kFisheyeDistortion{0.03, -0.01, 0.004, -0.001};

// Nine views of the circle grid: straight on, and tilted around both axes.
void CircleGridPose(int view, cv::Vec3d& rotation, cv::Vec3d& translation)
{
    // No view is square on: the fisheye solve cannot start from a picture
    // parallel to the pattern (the library raises an error).
    const double tiltX[] = {4, 20, -20, 3, 3, 15, -15, 15, -15};
    const double tiltY[] = {-3, 3, 3, 20, -20, 15, 15, -15, -15};
    const cv::Point2d shift[] = {{0, 0}, {30, 10}, {-30, -10}, {10, 30}, {-10, -30},
                                 {60, 40}, {-60, 40}, {60, -40}, {-60, -40}};
    // The dots span 7 by 10 steps of 21.75, so the middle is at 3.5 x 21.75 = 76.125 and 5 x 21.75
    // = 108.75. The distance grows from 430 to 510. `view` must lie between 0 and 8, as the tables
    // hold nine entries.
    SyntheticCamera::LookAt({76.125, 108.75, 0}, 430 + 10 * view, tiltX[view], tiltY[view], shift[view], rotation,
                            translation);
}

QImage RenderCircleGrid(const SyntheticCamera& camera, int view)
{
    // Static, so the grid is drawn once and shared by every view.
    static const FlatPattern grid = DrawCircleGrid(8.0);
    cv::Vec3d rotation, translation;
    CircleGridPose(view, rotation, translation);
    return GreyPicture(camera.Render(grid, rotation, translation));
}

// The focal lengths get a relative tolerance and the centre one in pixels: a share of 0.01 allows
// 10 around 1000 and 10.1 around 1010. The size assertion protects the element reads, but it
// leaves only this helper and the calling test goes on.
void ExpectLensNear(const cv::Mat& k, const cv::Matx33d& truth, double focalShare, double centrePixels)
{
    ASSERT_EQ(k.size(), cv::Size(3, 3));
    EXPECT_NEAR(k.at<double>(0, 0), truth(0, 0), truth(0, 0) * focalShare);
    EXPECT_NEAR(k.at<double>(1, 1), truth(1, 1), truth(1, 1) * focalShare);
    EXPECT_NEAR(k.at<double>(0, 2), truth(0, 2), centrePixels);
    EXPECT_NEAR(k.at<double>(1, 2), truth(1, 2), centrePixels);
}

// Entry i of `image` and entry i of `object` belong to the same photo, so both lists must grow
// together. `size` holds the size of the last photo read.
struct ChessboardSets
{
    std::vector<std::vector<cv::Point2f>> image;
    std::vector<std::vector<cv::Point3f>> object;
    cv::Size size;
};

// Corners of OpenCV's sample photos, found as OpenCV's own sample does.
ChessboardSets LeftPhotos()
{
    ChessboardSets sets;
    std::vector<cv::Point3f> board;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x)
            board.emplace_back(x * 25.0f, y * 25.0f, 0.0f);
    }
    // Thirteen photos, with number 10 left out. The test asks for at least 12 sets, so one photo
    // at most may fail detection.
    for (const int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14}) {
        // The number is padded to two digits: 1 gives left01.jpg.
        const QString path = kData + QStringLiteral("left%1.jpg").arg(n, 2, 10, QLatin1Char('0'));
        const QImage photo(path);
        // EXPECT and not ASSERT, because a GoogleTest ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_FALSE(photo.isNull()) << path.toStdString();
        cv::Mat grey;
        ImageToMat(photo, grey, sets.size, false, false);
        std::vector<cv::Point2f> corners;
        // Skipping before either list is touched keeps corners and board points paired.
        if (!cv::findChessboardCorners(grey, cv::Size(9, 6), corners))
            continue;
        // The window is given as a half size, so 11 searches 23 x 23 pixels around each corner.
        // Refinement stops after 30 rounds or once a step is below 0.01 pixel.
        cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
        sets.image.push_back(corners);
        sets.object.push_back(board);
    }
    return sets;
}

} // namespace

TEST(CameraLensSolver, OpenCvSamplePhotosGiveTheSampleLens)
{
    const ChessboardSets sets = LeftPhotos();
    ASSERT_GE(sets.image.size(), 12u);
    ASSERT_EQ(sets.size, cv::Size(640, 480));

    cv::Mat k, d;
    std::vector<cv::Mat> rotations, translations;
    std::vector<float> perSet;
    double overall = 0;
    ASSERT_TRUE(RunCalibration(false, sets.image, sets.size, sets.object, k, d, rotations, translations, perSet,
                               overall));
    // left_intrinsics.yml: fx = fy = 535.92, cx = 342.28, cy = 235.57, RMS
    // 0.393 solved with a fixed aspect ratio; this solve frees it.
    EXPECT_NEAR(k.at<double>(0, 0), 535.92, 535.92 * 0.03);
    // Three percent of 535.92 is about 16 pixels either way.
    EXPECT_NEAR(k.at<double>(1, 1), 535.92, 535.92 * 0.03);
    EXPECT_NEAR(k.at<double>(0, 2), 342.28, 10.0);
    EXPECT_NEAR(k.at<double>(1, 2), 235.57, 10.0);
    EXPECT_LE(overall, 0.5);
    EXPECT_EQ(d.total(), 5u);
    EXPECT_EQ(perSet.size(), sets.image.size());

    // Our error measure is the library's.
    cv::Mat k2, d2;
    std::vector<cv::Mat> r2, t2;
    // The library solves by itself here, and its own poses and lens are measured below. Only the
    // error formula is compared, not two different solves.
    const double libraryRms = cv::calibrateCamera(sets.object, sets.image, sets.size, k2, d2, r2, t2);
    std::vector<float> perSet2;
    EXPECT_NEAR(ComputeReprojectionErrors(false, sets.object, sets.image, r2, t2, k2, d2, perSet2), libraryRms, 1e-4);
}

TEST(CameraLensSolver, OverallErrorOfWidePicturesIsBroughtToTheReferenceWidth)
{
    const SyntheticCamera camera(cv::Size(3264, 2448), cv::Matx33d(2550, 0, 1640, 0, 2575, 1220, 0, 0, 1),
                                 kStandardDistortion, false);
    // The fixed seed repeats the same noise on each run. The noise keeps the error well above
    // zero; with perfect points a missing division could go unnoticed.
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0, 0.3f);
    std::vector<std::vector<cv::Point2f>> image;
    std::vector<std::vector<cv::Point3f>> object;
    for (int view = 0; view < 5; ++view) {
        cv::Vec3d r, t;
        CircleGridPose(view, r, t);
        // The points are projected directly without rendering a picture, so no dot detection takes
        // part.
        std::vector<cv::Point2f> points = camera.Project(CircleGridObjectPoints(), r, t);
        for (cv::Point2f& p : points)
            p += cv::Point2f(noise(random), noise(random));
        image.push_back(points);
        object.push_back(CircleGridObjectPoints());
    }
    // The same points are solved under two picture widths. At 2592 the divisor is 1; at 3264 it is
    // about 1.259, so a measured error of 0.4 would be reported as about 0.318.
    for (const int width : {2592, 3264}) {
        SCOPED_TRACE(width);
        const cv::Size size(width, width * 3 / 4);
        cv::Mat k, d;
        std::vector<cv::Mat> rotations, translations;
        std::vector<float> perSet, raw;
        double overall = 0;
        ASSERT_TRUE(RunCalibration(false, image, size, object, k, d, rotations, translations, perSet, overall));
        // Measures again from the solved lens and poses, which gives the undivided value to
        // compare with.
        const double measured = ComputeReprojectionErrors(false, object, image, rotations, translations, k, d, raw);
        EXPECT_NEAR(overall, measured / std::max(1.0, width / 2592.0), 1e-9);
        EXPECT_EQ(perSet, raw) << "the per-set errors are not divided";
    }
}

namespace {

// Nine circle-grid pictures through the whole capture path recover the lens.
void ExpectNineViewsRecoverTheLens(bool fisheye)
{
    const SyntheticCamera camera(kRenderSize, kRenderLens, fisheye ? kFisheyeDistortion : kStandardDistortion,
                                 fisheye);
    CameraCalibration c;
    c.patternKind = CameraCalibration::CircleGrid;
    c.cameraIsFisheye = fisheye;
    c.ClearSamples();
    for (int view = 0; view < 9; ++view) {
        SCOPED_TRACE(view);
        QImage undistorted;
        bool found = false;
        int count = 0;
        // Each call adds to the same record, so the later solves work on the sets kept so far. The
        // last argument switches the noise check on, which rendered grids must pass.
        const float score = c.ProcessCalibrationImage(RenderCircleGrid(camera, view), undistorted, found, count,
                                                      false, true);
        ASSERT_TRUE(found);
        EXPECT_EQ(count, 44);
        if (view == 0) {
            EXPECT_NE(score, CameraCalibration::kScoreOutlier) << "a first picture is never an outlier";
            EXPECT_EQ(c.acceptedImages, 1);
        }
        EXPECT_LT(score, 1.0f);
    }
    // Up to two of the nine views may be refused without failing the test. The next line then
    // requires that a refused view left no sample set behind.
    EXPECT_GE(c.acceptedImages, 7);
    EXPECT_EQ(int(c.imagePoints.size()), c.acceptedImages);
    ASSERT_TRUE(c.isCalibrated);
    // Allows 1 percent on the focal lengths, about 10 pixels, and 2 pixels on the centre.
    ExpectLensNear(c.cameraMatrix, kRenderLens, 0.01, 2.0);
    EXPECT_LT(c.averageError, 0.2f);
    EXPECT_EQ(c.cameraSizeX, kRenderSize.width);
    EXPECT_EQ(c.distortionMatrix.total(), fisheye ? 4u : 5u);
}

} // namespace

TEST(CameraLensSolver, NineRenderedViewsRecoverAStandardLens)
{
    ExpectNineViewsRecoverTheLens(false);
}

TEST(CameraLensSolver, NineRenderedViewsRecoverAFisheyeLens)
{
    ExpectNineViewsRecoverTheLens(true);
}

TEST(CameraLensSolver, OpenCvsOwnCirclePatternIsFoundInTheSolversRowOrder)
{
    FlatPattern pattern;
    const QImage png(kData + QStringLiteral("acircles_pattern.png"));
    // The pose below aims at (877, 620), half of 1754 x 1240, so another picture size would put
    // the target off the middle.
    ASSERT_EQ(png.size(), QSize(1754, 1240));
    cv::Size size;
    ImageToMat(png, pattern.picture, size, false, false);
    const SyntheticCamera camera(kRenderSize, kRenderLens, kStandardDistortion, false);
    cv::Vec3d rotation, translation;
    SyntheticCamera::LookAt({877, 620, 0}, 1800, 12, -10, {0, 0}, rotation, translation);
    const cv::Mat picture = camera.Render(pattern, rotation, translation);

    std::vector<cv::Point2f> centres;
    ASSERT_TRUE(FindCircleGrid(picture, centres));
    ASSERT_EQ(centres.size(), 44u);
    // In the right order the grid and the centres differ by a lens only:
    // undistorted, one homography maps the one onto the other.
    std::vector<cv::Point2f> undistorted, grid;
    // Passing the lens again as the last argument gives pixel coordinates back; without it the
    // points would be normalised and the limit of 1.0 below would not mean one pixel.
    cv::undistortPoints(centres, undistorted, kRenderLens, kStandardDistortion, cv::noArray(), kRenderLens);
    for (const cv::Point3f& p : CircleGridObjectPoints())
        grid.emplace_back(p.x, p.y);
    // The homography is fitted to all 44 pairs together, so dots in a wrong order cannot be
    // absorbed and show up as large distances.
    const cv::Mat h = cv::findHomography(grid, undistorted);
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(grid, mapped, h);
    for (size_t i = 0; i < mapped.size(); ++i)
        EXPECT_LT(cv::norm(mapped[i] - undistorted[i]), 1.0) << "centre " << i;
}

TEST(CameraLensSolver, PicturesThatAddNothing)
{
    CameraCalibration c;
    c.patternKind = CameraCalibration::CircleGrid;
    QImage out;
    // Both outputs start with wrong values, so the checks prove that a null picture resets them.
    bool found = true;
    int count = 5;
    // An undecodable photo arrives as a null picture.
    EXPECT_EQ(c.ProcessCalibrationImage(QImage(), out, found, count, false, true), CameraCalibration::kScoreNotFound);
    EXPECT_FALSE(found);
    EXPECT_EQ(count, 0);

    std::mt19937 random(1);
    QImage noisy(320, 240, QImage::Format_Grayscale8);
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x)
            noisy.scanLine(y)[x] = uchar(random() & 255);
    }
    // With the check on, the random picture is refused before conversion, so imageSize stays at
    // zero. With it off, the same picture is converted and the search finds no grid.
    EXPECT_EQ(c.ProcessCalibrationImage(noisy, out, found, count, false, true), CameraCalibration::kScoreNoisy);
    EXPECT_EQ(c.imageSize, cv::Size(0, 0)) << "a noisy picture is not even converted";
    EXPECT_EQ(c.ProcessCalibrationImage(noisy, out, found, count, false, false), CameraCalibration::kScoreNotFound);
    EXPECT_EQ(c.imageSize, cv::Size(320, 240));
    // The same noisy picture, again with the check on, now scores as not found and not as noisy:
    // the check does not refuse pictures of this pattern kind.
    c.patternKind = CameraCalibration::AprilTagBoard;
    EXPECT_EQ(c.ProcessCalibrationImage(noisy, out, found, count, false, true), CameraCalibration::kScoreNotFound);
    // 1 x 1 pixel and other formats are converted, never read past.
    for (const QImage::Format format : {QImage::Format_Indexed8, QImage::Format_RGB888,
                                        QImage::Format_ARGB32_Premultiplied, QImage::Format_Grayscale16}) {
        QImage tiny(1, 1, format);
        // An indexed picture needs a colour table before fill(0), which writes index 0 and not a
        // colour.
        if (format == QImage::Format_Indexed8)
            tiny.setColorTable({qRgb(10, 20, 30)});
        tiny.fill(0);
        EXPECT_EQ(c.ProcessCalibrationImage(tiny, out, found, count, true, true), CameraCalibration::kScoreNotFound);
    }
    // None of the refused pictures may leave a sample set behind, whichever step refused it.
    EXPECT_TRUE(c.imagePoints.empty());
    EXPECT_EQ(c.acceptedImages, 0);
}

TEST(CameraLensSolver, CircleGridOutlierScoresAndLosesItsSet)
{
    const SyntheticCamera camera(kRenderSize, kRenderLens, kStandardDistortion, false);
    CameraCalibration c;
    c.patternKind = CameraCalibration::CircleGrid;
    QImage out;
    bool found = false;
    int count = 0;
    // Clean views come first, because an outlier can only be told against sets that already agree
    // on a lens.
    for (int view = 0; view < 5; ++view)
        c.ProcessCalibrationImage(RenderCircleGrid(camera, view), out, found, count, false, false);
    const int accepted = c.acceptedImages;
    const size_t sets = c.imagePoints.size();
    ASSERT_GE(accepted, 4);

    static const FlatPattern pattern = DrawCircleGrid(8.0);
    cv::Vec3d rotation, translation;
    CircleGridPose(5, rotation, translation);
    // The bending leaves the grid complete enough to be found, but its dots no longer fit the lens
    // of the clean views.
    const QImage bent = GreyPicture(Wobble(camera.Render(pattern, rotation, translation), 2.5, 200.0));
    // Set up before the call, as the log lines checked below are written during it.
    const DebugLines log;
    const float score = c.ProcessCalibrationImage(bent, out, found, count, false, false);
    EXPECT_TRUE(DebugLines::Lines().contains(QStringLiteral("image rejected as outlier")));
    // The success line is expected next to the rejection: the solve goes through with the bent
    // picture in it, and only then is the picture refused. The error must be printed with two
    // decimals.
    EXPECT_FALSE(DebugLines::Lines().filter(QRegularExpression(QStringLiteral(
                                                "^Calibration succeeded\\. avg reprojection error = \\d+\\.\\d\\d$")))
                     .isEmpty())
        << DebugLines::Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found);
    EXPECT_EQ(score, CameraCalibration::kScoreOutlier);
    EXPECT_EQ(c.acceptedImages, accepted);
    // Both lists must shrink together, since the solver pairs them by index.
    EXPECT_EQ(c.imagePoints.size(), sets);
    EXPECT_EQ(c.objectPoints.size(), sets);
    EXPECT_FALSE(c.isCalibrated) << "a rejected picture leaves the record uncalibrated until the next solve";
}

TEST(CameraLensSolver, LibraryErrorInTheSolveWithdrawsThePicture)
{
    const SyntheticCamera camera(kRenderSize, kRenderLens, kStandardDistortion, false);
    for (const bool fisheye : {false, true}) {
        SCOPED_TRACE(fisheye);
        CameraCalibration c;
        c.patternKind = CameraCalibration::CircleGrid;
        c.cameraIsFisheye = fisheye;
        // A set whose two halves disagree in length makes the library throw.
        c.imagePoints.push_back(std::vector<cv::Point2f>(43, cv::Point2f(1, 1)));
        // The planted set has 43 image points against 44 object points. The rendered picture is
        // fine in itself, so only the solve over both sets can fail.
        c.objectPoints.push_back(CircleGridObjectPoints());
        QImage out;
        bool found = true;
        int count = 0;
        const float score = c.ProcessCalibrationImage(RenderCircleGrid(camera, 0), out, found, count, false, false);
        EXPECT_EQ(score, CameraCalibration::kScoreNotFound);
        EXPECT_FALSE(found);
        // Only the planted set remains: the new one is taken out again, and `found` is reset
        // although the picture does show a grid.
        EXPECT_EQ(c.imagePoints.size(), 1u);
        EXPECT_EQ(c.acceptedImages, 0);
        EXPECT_FALSE(c.isCalibrated);
    }
}

namespace {

// A camera of one of the wizard's picture sizes (lens about as wide as the
// rendered camera's) looking at the circle grid from where its grid fills
// `share` of the picture's height, tilted as the capture guide asks.
struct GridView
{
    cv::Size size;
    double share;
    double tiltX, tiltY;
    // Keeps the field of view alike at each picture size: 0.78 x 1280 is about 998, close to the
    // rendered camera's 1000.
    double focal() const { return 0.78 * size.width; }
    // The grid is 10 x 21.75 = 217.5 high. For 1600 x 1200 at a share of 0.85 the focal length is
    // 1248, so the distance is 1248 x 217.5 / 1020, about 266.
    double distance() const { return focal() * 10 * 21.75 / (share * size.height); }
    QImage Render() const
    {
        static const FlatPattern grid = DrawCircleGrid(12.0);
        // Pixel centres lie on whole numbers, so the middle of 1600 columns is 799.5 and not 800.
        const double cx = size.width * 0.5 - 0.5, cy = size.height * 0.5 - 0.5;
        const SyntheticCamera camera(size, cv::Matx33d(focal(), 0, cx, 0, focal(), cy, 0, 0, 1), {}, false);
        cv::Vec3d rotation, translation;
        SyntheticCamera::LookAt({76.125, 108.75, 0}, distance(), tiltX, tiltY, {0, 0}, rotation, translation);
        // Without the lens's distortion: the check looks at edges, not at
        // where they lie.
        return GreyPicture(camera.Render(grid, rotation, translation, false));
    }
};

// The picture behind a honeycomb: hexagon cells of `cellMm` millimetres
// across with walls of `wallMm`, seen at the pattern's distance, in the
// grey of a lit metal mesh.
QImage BehindHoneycomb(const QImage& clean, const GridView& view, double cellMm, double wallMm, int grey)
{
    QImage picture = clean.convertToFormat(QImage::Format_RGB32);
    // For the first view this is 1248 / 266, about 4.7 pixels per millimetre, so a 6 mm cell is
    // about 28 pixels from corner to corner.
    const double pixelsPerMm = view.focal() / view.distance();
    const double r = cellMm * pixelsPerMm / 2;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Walls are never thinner than one pixel: 0.25 mm at 3264 x 2448 and a share of 0.3 would be
    // about 0.84 pixel and could fade out.
    painter.setPen(QPen(QColor(grey, grey, grey), std::max(1.0, wallMm * pixelsPerMm)));
    // Hexagons with corners to the left and right share their walls when columns stand 1.5 radii
    // apart and rows the square root of 3 radii.
    const double dx = 1.5 * r, dy = std::sqrt(3.0) * r;
    // Starting at -1 and running one radius past the far side covers the borders too, so no strip
    // of clean picture is left.
    for (int col = -1; col * dx < picture.width() + r; ++col) {
        for (int row = -1; row * dy < picture.height() + r; ++row) {
            // Odd columns sit half a cell lower so that the cells interlock. This holds for column
            // -1 as well, since -1 & 1 is 1.
            const QPointF c(col * dx, row * dy + ((col & 1) ? dy / 2 : 0));
            QPolygonF hexagon;
            for (int k = 0; k < 6; ++k)
                hexagon << c + QPointF(r * std::cos(k * CV_PI / 3), r * std::sin(k * CV_PI / 3));
            painter.drawPolygon(hexagon);
        }
    }
    // Painting has to be finished before the picture is converted.
    painter.end();
    return picture.convertToFormat(QImage::Format_Grayscale8);
}

QImage Blurred(const QImage& grey, double sigma)
{
    cv::Mat m(grey.height(), grey.width(), CV_8UC1);
    // Copied row by row because Qt may pad its rows while the matrix has none. The picture must
    // have one byte per pixel.
    for (int y = 0; y < grey.height(); ++y)
        std::copy(grey.constScanLine(y), grey.constScanLine(y) + grey.width(), m.ptr<uchar>(y));
    // A size of (0, 0) lets OpenCV derive the kernel from sigma.
    cv::GaussianBlur(m, m, cv::Size(0, 0), sigma);
    return GreyPicture(m);
}

// A new record for each picture, so the score cannot depend on sets from earlier ones. The last
// argument turns the noise check on.
float ScoreWithTheCheck(const QImage& picture)
{
    CameraCalibration c;
    c.patternKind = CameraCalibration::CircleGrid;
    c.ClearSamples();
    QImage undistorted;
    bool found = false;
    int count = 0;
    return c.ProcessCalibrationImage(picture, undistorted, found, count, false, true);
}

} // namespace

// The honeycomb check takes clean circle grids at every picture size the
// wizard offers, from dots as large as the grid finder takes them to small
// ones, sharp as rendered or softened by a lens; the same grid seen through
// a honeycomb bed or a fly screen is refused.
TEST(CameraLensSolver, HoneycombCheckPassesCleanGridsAndRefusesAMesh)
{
    const GridView views[] = {
        {{1600, 1200}, 0.85, 4, -3},
        {{2592, 1944}, 0.5, -15, 10},
        {{3840, 2160}, 0.45, 10, -5},
        {{3264, 2448}, 0.3, 20, -20},
    };
    for (const GridView& view : views) {
        SCOPED_TRACE(testing::Message() << view.size.width << " x " << view.size.height << ", grid at "
                                        << view.share * 100 << "% of the height");
        const QImage clean = view.Render();
        for (const QImage& picture : {clean, Blurred(clean, 1.2)}) {
            // Measured only for the failure message; the decision under test is the score.
            const float noise = CameraCalibration::MeasureNoise(picture);
            const float score = ScoreWithTheCheck(picture);
            EXPECT_NE(score, CameraCalibration::kScoreNoisy) << "noise " << noise;
            EXPECT_LT(score, 1.0f) << "the grid is found";
        }
        // A 6 mm honeycomb, sharp and through a lens, and a fly screen.
        const QImage honeycomb = BehindHoneycomb(clean, view, 6.0, 0.3, 90);
        const QImage screen = BehindHoneycomb(clean, view, 2.0, 0.25, 120);
        // The screen is tested only sharp, while the honeycomb must also be refused after blurring
        // has softened its edges.
        for (const QImage& picture : {honeycomb, Blurred(honeycomb, 1.2), screen})
            EXPECT_EQ(ScoreWithTheCheck(picture), CameraCalibration::kScoreNoisy)
                << "noise " << CameraCalibration::MeasureNoise(picture);
    }
}

TEST(CameraLensSolver, NoiseIsTheShareOfStrongSteps)
{
    // Horizontal and vertical neighbours all differ by 255: every step
    // is strong.
    const int w = 2592, h = 1944;
    QImage stripes(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        uchar* row = stripes.scanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = ((x + y) & 1) ? 255 : 0;
    }
    EXPECT_NEAR(CameraCalibration::MeasureNoise(stripes), 100.0, 1e-3);

    // A smooth ramp and sensor noise of a few grey levels have no strong
    // step; one sharp edge across the picture is one step in a row.
    QImage ramp(64, 64, QImage::Format_Grayscale8);
    QImage edge(64, 64, QImage::Format_Grayscale8);
    std::mt19937 random(5);
    std::normal_distribution<float> grain(128, 4);
    QImage grainy(64, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // x + y is 126 at most, so the ramp never wraps within a byte and neighbours differ by
            // one grey level.
            ramp.scanLine(y)[x] = uchar(x + y);
            edge.scanLine(y)[x] = x < 32 ? 0 : 255;
            // Clamped before the cast, because converting a float outside the range of a byte is
            // undefined.
            grainy.scanLine(y)[x] = uchar(std::clamp(grain(random), 0.0f, 255.0f));
        }
    }
    EXPECT_EQ(CameraCalibration::MeasureNoise(ramp), 0.0f);
    EXPECT_LT(CameraCalibration::MeasureNoise(grainy), 0.5f);
    // Each of 63 x 63 pixels is compared with two neighbours, which makes 7938 steps. The edge is
    // one strong step in each of 63 rows, so the share is 6300 / 7938, about 0.79 percent.
    EXPECT_NEAR(CameraCalibration::MeasureNoise(edge), 100.0 * 63 / (2 * 63 * 63), 1e-3);
    EXPECT_EQ(CameraCalibration::MeasureNoise(QImage()), 0.0f);
}

TEST(CameraLensSolver, CommitRevertAndRollBack)
{
    CameraCalibration c;
    // The sets are empty because only their number matters here. Both lists grow together, as they
    // do when a picture is accepted.
    const auto addSets = [&c](int n) {
        for (int i = 0; i < n; ++i) {
            c.imagePoints.emplace_back();
            c.objectPoints.emplace_back();
        }
    };
    c.RollbackSamples(true); // empty stack: nothing but the log line
    EXPECT_EQ(c.committedCount, 0);

    addSets(4);
    c.CommitSamples();
    EXPECT_EQ(c.committedCount, 4);
    addSets(4);
    // Reverting cuts both lists back to the committed count, so 8 sets become 4.
    c.RevertSamples();
    EXPECT_EQ(c.imagePoints.size(), 4u);
    EXPECT_EQ(c.objectPoints.size(), 4u);
    addSets(4);
    c.CommitSamples();
    EXPECT_EQ(c.committedCount, 8);
    // Each commit pushes the previous count before taking the new one: 0 at the first commit, 4 at
    // the second, while the current count is 8.
    EXPECT_EQ(c.commitStack, (QList<int>{0, 4}));

    // With false only the mark moves back from 8 to 4; the sets above it stay and can be committed
    // again.
    c.RollbackSamples(false);
    EXPECT_EQ(c.committedCount, 4);
    EXPECT_EQ(c.imagePoints.size(), 8u);
    c.CommitSamples();
    // With true the sets above the restored mark are dropped as well, so 8 become 4.
    c.RollbackSamples(true);
    EXPECT_EQ(c.committedCount, 4);
    EXPECT_EQ(c.imagePoints.size(), 4u);
    EXPECT_EQ(c.objectPoints.size(), 4u);
}
