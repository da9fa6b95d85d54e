// Picture conversion and undistortion.
#include "camera/cameracalibration.h"

#include "syntheticcamera.h"

#include <QColor>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

// Turns test pictures into OpenCV matrices and removes lens distortion from them, comparing each
// result with Qt's own conversion, a rendered pinhole picture, OpenCV's fisheye functions or a
// second record. Pictures come from a colour gradient, a rendered circle grid or a flat grey
// matrix, and go through ImageToMat or CameraCalibration::UndistortImage. The record keeps its
// tables, their size, a stale flag and a working picture between calls. Several tests therefore
// call it twice on one record, and there the order of calls is what is tested.
QImage Gradient(int w, int h, QImage::Format format)
{
    // Drawn in ARGB32 first because setPixel on an indexed picture expects a colour table index,
    // not a colour.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        // Alpha runs from 128 to 255, so sources with alpha differ from the opaque output the
        // tests expect. Pixel (10, 3) gets red 70, green 15, blue 13 and alpha 138.
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba((x * 7) & 255, (y * 5) & 255, (x + y) & 255, 128 + (x & 127)));
    }
    return image.convertToFormat(format);
}

// A calibrated record of a standard lens for 640 x 480.
CameraCalibration StandardLens(cv::Size size)
{
    CameraCalibration c;
    c.cameraSizeX = size.width;
    c.cameraSizeY = size.height;
    // A 640 pixel width gives a focal length of 576 on both axes and a centre at (320, 240).
    c.cameraMatrix = (cv::Mat_<double>(3, 3) << 0.9 * size.width, 0, size.width / 2.0, 0, 0.9 * size.width,
                      size.height / 2.0, 0, 0, 1);
    // OpenCV's order is k1, k2, p1, p2, k3. The negative k1 bends straight lines outwards like a
    // barrel, so undistortion has something to move.
    c.distortionMatrix = (cv::Mat_<double>(5, 1) << -0.25, 0.07, 0, 0, 0);
    c.isCalibrated = true;
    return c;
}

// Mean absolute difference of two grey pictures inside a margin.
double MeanDifference(const cv::Mat& a, const cv::Mat& b, int margin)
{
    // A margin of 40 on 640 x 480 leaves 560 x 400 pixels. The margin must stay below half of
    // either side, or nothing is left to compare.
    const cv::Rect inner(margin, margin, a.cols - 2 * margin, a.rows - 2 * margin);
    cv::Mat diff;
    cv::absdiff(a(inner), b(inner), diff);
    // cv::mean returns one value per channel; a grey picture has its mean in the first.
    return cv::mean(diff)[0];
}

cv::Mat FromQImage(const QImage& grey)
{
    cv::Mat m;
    cv::Size size;
    ImageToMat(grey, m, size, false, false);
    return m;
}

} // namespace

TEST(CameraCalibrationImage, ImageToMatConvertsEveryFormatWithoutReadingPastRows)
{
    struct Case
    {
        const char* name;
        QImage::Format format;
        int w, h;
    };
    // Odd widths make Qt pad the rows; the copy must take only the pixels.
    const Case cases[] = {
        {"1x1 grey", QImage::Format_Grayscale8, 1, 1},
        {"1x1 argb", QImage::Format_ARGB32, 1, 1},
        {"indexed", QImage::Format_Indexed8, 37, 11},
        {"rgb888", QImage::Format_RGB888, 33, 7},
        {"premultiplied", QImage::Format_ARGB32_Premultiplied, 31, 9},
        {"grey16", QImage::Format_Grayscale16, 29, 5},
        {"grey odd width", QImage::Format_Grayscale8, 641, 3},
        {"rgb32", QImage::Format_RGB32, 17, 4},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const QImage image = Gradient(t.w, t.h, t.format);
        ASSERT_FALSE(image.isNull());
        // Qt's conversions of the same picture are the reference, so any loss in reaching the
        // tested format is on both sides.
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (const bool colour : {false, true}) {
            cv::Mat m;
            cv::Size size;
            ImageToMat(image, m, size, colour, false);
            // Size and type are asserted before the pixel loop, because at() with a wrong type or
            // index would read the wrong memory.
            ASSERT_EQ(size, cv::Size(t.w, t.h));
            ASSERT_EQ(m.type(), colour ? CV_8UC4 : CV_8UC1);
            for (int y = 0; y < t.h; ++y) {
                for (int x = 0; x < t.w; ++x) {
                    if (colour) {
                        const QRgb p = argb.pixel(x, y);
                        const cv::Vec4b v = m.at<cv::Vec4b>(y, x);
                        // OpenCV's order is blue, green, red, alpha. The alpha must be 255
                        // whatever the source held.
                        ASSERT_EQ(v, cv::Vec4b(uchar(qBlue(p)), uchar(qGreen(p)), uchar(qRed(p)), 255));
                    } else {
                        // constScanLine finds each row through Qt's stride: 641 grey pixels take
                        // 644 bytes, so a copy that ignored the padding would slip by 3 bytes a
                        // row.
                        ASSERT_EQ(m.at<uchar>(y, x), grey.constScanLine(y)[x]);
                    }
                }
            }
        }
    }
}

TEST(CameraCalibrationImage, NullPictureGivesAnEmptyMatrix)
{
    // Both outputs start filled, so the test shows that a null picture clears them and does not
    // merely leave them alone.
    cv::Mat m(3, 3, CV_8UC1);
    cv::Size size(3, 3);
    ImageToMat(QImage(), m, size, true, true);
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(size, cv::Size(0, 0));
}

TEST(CameraCalibrationImage, RotationSwapsWidthAndHeight)
{
    const QImage image = Gradient(640, 480, QImage::Format_Grayscale8);
    cv::Mat m;
    cv::Size size;
    ImageToMat(image, m, size, false, true);
    EXPECT_EQ(size, cv::Size(480, 640));
    EXPECT_EQ(m.cols, 480);
    EXPECT_EQ(m.rows, 640);
    // A quarter turn clockwise: the first column of the picture, read from
    // the bottom up, becomes the first row.
    EXPECT_EQ(m.at<uchar>(0, 0), image.constScanLine(479)[0]);
    // In the gradient the bottom left pixel has green 91 and blue 223 while the top left is black,
    // so a turn the wrong way shows up.
    EXPECT_EQ(m.at<uchar>(0, 479), image.constScanLine(0)[0]);
}

TEST(CameraCalibrationImage, UncalibratedRecordReturnsTheInputUnchanged)
{
    const QImage image = Gradient(64, 48, QImage::Format_RGB888);
    CameraCalibration c;
    QImage out;
    // The QImage output stays in colour and unrotated although grey and a rotation are asked for.
    // The matrix output below does get the rotation: 64 x 48 becomes 48 x 64.
    c.UndistortImage(image, out, false, true);
    EXPECT_EQ(out, image);
    EXPECT_EQ(out.format(), QImage::Format_RGB888);

    cv::Mat m;
    c.UndistortImage(image, m, false, true);
    EXPECT_EQ(m.size(), cv::Size(48, 64));
    EXPECT_EQ(m.data, c.workingImage.data);
}

TEST(CameraCalibrationImage, UndistortingARenderMatchesThePinholeRender)
{
    const FlatPattern pattern = DrawCircleGrid(6.0);
    cv::Vec3d rotation, translation;
    SyntheticCamera::LookAt({76, 108, 0}, 330, 10, -8, {0, 0}, rotation, translation);
    const cv::Size size(640, 480);
    // The focal lengths differ and the centre lies off (320, 240), so swapped axes or an assumed
    // centre would spoil the match.
    const cv::Matx33d k(560, 0, 322, 0, 555, 236, 0, 0, 1);
    struct Case
    {
        const char* name;
        bool fisheye;
        std::vector<double> d;
    };
    for (const Case& t : {Case{"standard", false, {-0.28, 0.09, 0.0005, -0.0004, -0.01}},
                          Case{"fisheye", true, {0.04, -0.01, 0.005, -0.001}}}) {
        SCOPED_TRACE(t.name);
        const SyntheticCamera camera(size, k, t.d, t.fisheye);
        const cv::Mat distorted = camera.Render(pattern, rotation, translation);
        const cv::Mat pinhole = camera.Render(pattern, rotation, translation, false);

        CameraCalibration c;
        c.cameraSizeX = size.width;
        c.cameraSizeY = size.height;
        c.cameraMatrix = cv::Mat(k).clone();
        // cv::Mat(t.d) only points at the vector's memory; the clone gives the record coefficients
        // of its own.
        c.distortionMatrix = cv::Mat(t.d).clone();
        c.cameraIsFisheye = t.fisheye;
        c.isCalibrated = true;
        // The QImage wraps the matrix memory without copying it, so `distorted` must outlive
        // `picture`, and the row step has to be passed along.
        const QImage picture(distorted.data, distorted.cols, distorted.rows, int(distorted.step),
                             QImage::Format_Grayscale8);
        QImage out;
        c.UndistortImage(picture, out, false, false);
        ASSERT_EQ(out.size(), QSize(640, 480));
        const cv::Mat undistorted = FromQImage(out);
        const double before = MeanDifference(distorted, pinhole, 40);
        if (!t.fisheye) {
            // newK = K: the undistorted picture is the pinhole camera's.
            EXPECT_LT(MeanDifference(undistorted, pinhole, 40), 2.0) << "distorted differs by " << before;
            // Guards the test itself: if the lens hardly changed the picture, the limit of 2.0
            // above would pass without any undistortion.
            EXPECT_GT(before, 4.0);
        } else {
            // The fisheye tables use a new lens matrix that keeps the whole
            // field: the same as the library's own undistortion.
            cv::Mat newK, reference;
            cv::fisheye::estimateNewCameraMatrixForUndistortRectify(k, t.d, size, cv::Matx33d::eye(), newK, 1.0);
            cv::fisheye::undistortImage(distorted, reference, k, t.d, newK);
            EXPECT_LT(MeanDifference(undistorted, reference, 40), 1.0);
            // and the pinhole render through newK has the same picture
            const SyntheticCamera wide(size, cv::Matx33d(newK), t.d, true);
            const cv::Mat widePinhole = wide.Render(pattern, rotation, translation, false);
            EXPECT_LT(MeanDifference(undistorted, widePinhole, 40), 2.0);
        }
    }
}

TEST(CameraCalibrationImage, APictureOfAnotherSizeGetsItsOwnTables)
{
    CameraCalibration c = StandardLens(cv::Size(640, 480));
    const QImage large = Gradient(640, 480, QImage::Format_Grayscale8);
    const QImage small = Gradient(320, 240, QImage::Format_Grayscale8);
    QImage out;
    c.UndistortImage(large, out, false, false);
    ASSERT_EQ(c.mapSize, cv::Size(640, 480));
    EXPECT_FALSE(c.mapsStale);

    // The first call left tables for 640 x 480. The smaller picture must replace them, which
    // mapSize shows.
    c.UndistortImage(small, out, false, false);
    EXPECT_EQ(out.size(), QSize(320, 240));
    EXPECT_EQ(c.mapSize, cv::Size(320, 240));

    // This record never saw the large picture, so equal output proves that nothing of the first
    // tables is left in the second result.
    CameraCalibration fresh = StandardLens(cv::Size(640, 480));
    QImage expected;
    fresh.UndistortImage(small, expected, false, false);
    EXPECT_EQ(out, expected);
}

TEST(CameraCalibrationImage, FailedTableBuildPassesThePictureThrough)
{
    CameraCalibration c = StandardLens(cv::Size(640, 480));
    QImage out;
    // A successful build comes first so that there are old tables to drop; otherwise the check for
    // an empty map1 would prove nothing.
    c.UndistortImage(Gradient(640, 480, QImage::Format_Grayscale8), out, false, false);
    ASSERT_FALSE(c.map1.empty());

    // Three coefficients are no lens model the library knows.
    c.distortionMatrix = (cv::Mat_<double>(3, 1) << 0.1, 0.1, 0.1);
    // The test writes the lens directly into the record, so it also has to mark the tables as out
    // of date itself.
    c.mapsStale = true;
    const QImage small = Gradient(320, 240, QImage::Format_ARGB32);
    c.UndistortImage(small, out, true, false);
    EXPECT_TRUE(c.map1.empty());
    EXPECT_FALSE(c.mapsStale);
    ASSERT_EQ(out.size(), QSize(320, 240));
    // The gradient's alpha is below 255 in places, so both sides go to RGB32 and only the colours
    // are compared.
    EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), small.convertToFormat(QImage::Format_RGB32));

    cv::Mat m;
    c.UndistortImage(small, m, false, false);
    EXPECT_EQ(m.size(), cv::Size(320, 240));
}

TEST(CameraCalibrationImage, MatrixOutputSharesTheWorkingImage)
{
    CameraCalibration c = StandardLens(cv::Size(320, 240));
    cv::Mat first;
    c.UndistortImage(Gradient(320, 240, QImage::Format_Grayscale8), first, false, false);
    EXPECT_EQ(first.data, c.workingImage.data);
    // `first` shares the working picture, so only a clone keeps its pixels past the next call.
    const cv::Mat kept = first.clone();
    cv::Mat second;
    // Mirroring changes the content but not the size, so the buffer can be reused and the
    // overwritten pixels still show.
    c.UndistortImage(Gradient(320, 240, QImage::Format_Grayscale8).mirrored(true, false), second, false, false);
    EXPECT_EQ(second.data, first.data) << "the next undistortion reuses the working picture";
    EXPECT_GT(cv::norm(first, kept, cv::NORM_INF), 0.0);
}

TEST(CameraCalibrationImage, PassThroughNeverWritesIntoTheCallersPicture)
{
    CameraCalibration c; // not calibrated: the matrix is shared
    cv::Mat source(48, 64, CV_8UC1, cv::Scalar(77));
    QImage out;
    c.UndistortImage(source, out, false);
    EXPECT_EQ(c.workingImage.data, source.data);

    // The record is calibrated later (a solve): the working picture is still
    // the caller's, and the remap must go elsewhere.
    const CameraCalibration lens = StandardLens(cv::Size(64, 48));
    // The fields are set one by one because assigning the whole record would also replace
    // workingImage, and the shared buffer is the point here.
    c.cameraSizeX = 64;
    c.cameraSizeY = 48;
    c.cameraMatrix = lens.cameraMatrix;
    c.distortionMatrix = lens.distortionMatrix;
    c.isCalibrated = true;
    cv::Mat other(48, 64, CV_8UC1, cv::Scalar(200));
    c.UndistortImage(other, out, false);
    EXPECT_NE(c.workingImage.data, source.data);
    // The second picture is 200 throughout, so a remap written into the old buffer would leave
    // pixels other than 77.
    EXPECT_EQ(cv::countNonZero(source != 77), 0);
}
