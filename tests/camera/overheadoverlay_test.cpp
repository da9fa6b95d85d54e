/*
 * Checks OverheadOverlay::Build, which turns a camera frame, its calibration and a work area in
 * millimetres into a picture of that area. OvtView makes the matrix from camera pixels to output
 * space, OvtCalibration wraps it for Build, and OvtBed draws a picture with known content. The
 * output space has the frame's size and the work area sits at its centre, so expected sizes,
 * offsets and coverage follow from simple arithmetic. The tests assert ok before they read the
 * image, because a failed build leaves it null.
 */
#include "camera/cameracalibration.h"
#include "camera/overheadoverlay.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// A calibration whose inverse perspective is `h` (camera pixels to the
// overlay's pixel space), made for pictures of the frame's own size.
CameraCalibration OvtCalibration(const cv::Mat& h, cv::Size frame, float mapScale = 1.0f)
{
    CameraCalibration c;
    c.hasInversePerspective = true;
    h.convertTo(c.inversePerspective, CV_64F);
    c.cameraSizeX = frame.width;
    c.cameraSizeY = frame.height;
    c.mapScale = mapScale;
    return c;
}

// Scaling by `s` about the frame centre, then a shift, with a little
// perspective: a camera that sees more than the work area.
cv::Mat OvtView(cv::Size frame, double s, double shiftX = 0, double shiftY = 0, double tilt = 0)
{
    const double cx = frame.width / 2.0;
    const double cy = frame.height / 2.0;
    // The offset cx - s * cx keeps the centre in place before the shift: with a width of 2592 and
    // s = 0.5 it is 648, and 0.5 * 1296 + 648 = 1296.
    cv::Mat scale = (cv::Mat_<double>(3, 3) << s, 0, cx - s * cx + shiftX, 0, s, cy - s * cy + shiftY, 0, 0, 1);
    cv::Mat persp = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 1, 0, tilt, 0, 1);
    // The tilt acts about the frame centre too.
    cv::Mat toCentre = (cv::Mat_<double>(3, 3) << 1, 0, -cx, 0, 1, -cy, 0, 0, 1);
    cv::Mat back = (cv::Mat_<double>(3, 3) << 1, 0, cx, 0, 1, cy, 0, 0, 1);
    // The product acts from right to left: the centre moves to the origin, is tilted there and
    // moves back, and only then come scale and shift.
    return scale * back * persp * toCentre;
}

// A smooth bed picture with a few sharp marks.
cv::Mat OvtBed(int w, int h)
{
    cv::Mat bed(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bed.at<uchar>(y, x) = uchar(40 + (150 * x) / w + (50 * y) / h);
    cv::rectangle(bed, cv::Rect(w / 5, h / 4, w / 6, h / 5), cv::Scalar(250), cv::FILLED);
    cv::circle(bed, cv::Point(2 * w / 3, h / 2), h / 6, cv::Scalar(10), cv::FILLED);
    // The blur comes last so that no mark keeps a hard edge, where resampling the picture twice
    // would give large differences.
    cv::GaussianBlur(bed, bed, cv::Size(0, 0), 2.0);
    return bed;
}

} // namespace

TEST(OverheadOverlay, BedSeenThroughAKnownPerspectiveComesBackAsTheBed)
{
    const cv::Size frameSize(2592, 1944);
    const cv::Mat M = OvtView(frameSize, 0.8, 0, 0, 4e-5);
    // The work area of 300 x 200 mm at 5800 dots per metre sits centred on
    // the output space; the camera frame is the bed seen through M.
    const cv::Mat bed = OvtBed(1740, 1160);
    const cv::Mat toBed = (cv::Mat_<double>(3, 3) << 1, 0, -(2592 - 1740) / 2, 0, 1, -(1944 - 1160) / 2, 0, 0, 1);
    cv::Mat frame;
    // WARP_INVERSE_MAP makes OpenCV take the matrix as frame pixel to bed pixel, through M and
    // then toBed; without the flag it would invert the matrix first. The view reaches at least 985
    // pixels to either side of the centre, more than the bed's 870, so the grey border stays out
    // of the work area.
    cv::warpPerspective(bed, frame, toBed * M, frameSize, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, cv::Scalar(128));
    OverheadOverlay::Params p;
    p.workWidth = 300;
    p.workHeight = 200;
    const OverheadOverlay::Result r = OverheadOverlay::Build(frame, frameSize, OvtCalibration(M, frameSize), p);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.image.size(), QSize(1740, 1160));
    EXPECT_EQ(r.image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(r.image.dotsPerMeterX(), 5800);
    EXPECT_NEAR(r.dx, 0.0, 0.2);
    EXPECT_NEAR(r.dy, 0.0, 0.2);
    double sum = 0;
    for (int y = 0; y < bed.rows; ++y) {
        const uchar* line = r.image.constScanLine(y);
        for (int x = 0; x < bed.cols; ++x)
            sum += std::abs(int(line[x]) - int(bed.at<uchar>(y, x)));
    }
    EXPECT_LT(sum / (bed.rows * bed.cols), 2.5);
}

TEST(OverheadOverlay, ResolutionAndSizeFollowFrameWidthAndMapScale)
{
    // Dots per metre grow with frame width and map scale: 5800 at 2592 pixels, half of that at
    // 1296, and 5800 * 1.05 = 6090. In the last case the work area is wider than the frame itself,
    // 1740 pixels against 1296.
    struct Case {
        int cols, rows;
        float mapScale;
        double w, h;
        int dpm, pw, ph;
    } cases[] = {
        {2592, 1944, 1.0f, 300, 200, 5800, 1740, 1160},
        {1296, 972, 1.0f, 300, 200, 2900, 870, 580},
        {2592, 1944, 1.05f, 300, 200, 6090, 1826, 1218},
        {1296, 972, 1.0f, 600, 400, 2900, 1740, 1160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << " px, scale " << c.mapScale << ", " << c.w << " mm");
        const cv::Size size(c.cols, c.rows);
        cv::Mat frame(size, CV_8UC1, cv::Scalar(100));
        OverheadOverlay::Params p;
        p.workWidth = c.w;
        p.workHeight = c.h;
        const auto r = OverheadOverlay::Build(frame, size, OvtCalibration(OvtView(size, 3.0), size, c.mapScale), p);
        ASSERT_TRUE(r.ok);
        EXPECT_NEAR(r.dotsPerMeter, c.dpm, 0.01);
        EXPECT_EQ(r.image.dotsPerMeterX(), int(r.dotsPerMeter));
        // The width of 1826 is one below 300 * 6.09 = 1827; the tolerance of half a millimetre
        // below accepts it as 299.84 mm.
        EXPECT_EQ(r.image.size(), QSize(c.pw, c.ph));
        // 300 x 200 mm whatever the resolution.
        EXPECT_NEAR(r.image.width() * 1000.0 / c.dpm, c.w, 0.5);
        EXPECT_FALSE(r.resolutionLowered);
    }
}

TEST(OverheadOverlay, OffsetSignsFollowTheMirrorFlags)
{
    const cv::Size size(2592, 1944);
    cv::Mat frame(size, CV_8UC1, cv::Scalar(100));
    // The camera sees only the right and lower part of the work area.
    const cv::Mat M = OvtView(size, 0.5, 700, 500);
    // In output space the frame covers x from 1348 to 2644 and y from 986 to 1958, while the work
    // area spans 426 to 2166 and 392 to 1552. The overlap lies right of and below the middle,
    // which gives a positive dx and a negative dy; each mirror flag reverses its own axis.
    struct Case {
        bool mirrorX, mirrorY;
        int signX, signY;
    } cases[] = {{false, false, 1, -1}, {true, false, -1, -1}, {false, true, 1, 1}, {true, true, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MirrorX " << c.mirrorX << " MirrorY " << c.mirrorY);
        OverheadOverlay::Params p;
        p.workWidth = 300;
        p.workHeight = 200;
        p.mirrorX = c.mirrorX;
        p.mirrorY = c.mirrorY;
        const auto r = OverheadOverlay::Build(frame, size, OvtCalibration(M, size), p);
        ASSERT_TRUE(r.ok);
        EXPECT_GT(r.dx * c.signX, 10.0);
        EXPECT_GT(r.dy * c.signY, 10.0);
        EXPECT_LT(r.image.width(), 1740);
    }
}

TEST(OverheadOverlay, AreaOutsideTheFrameIsFilledDarkOrLight)
{
    const cv::Size size(2592, 1944);
    // Both frames are black, so a value of 72 or 248 can only come from the fill.
    cv::Mat grey(size, CV_8UC1, cv::Scalar(0));
    cv::Mat colour(size, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // A tilted view whose outline does not fill its bounding box.
    const cv::Mat M = OvtView(size, 0.6, 0, 0, 2e-4);
    // The perspective divisor is about 1.26 at the right edge and 0.74 at the left, so the
    // outline's half height is some 463 pixels on the right and 787 on the left. The work area's
    // is 580, which leaves the right-hand corners uncovered.
    for (const bool dark : {true, false}) {
        OverheadOverlay::Params p;
        p.workWidth = 300;
        p.workHeight = 200;
        p.darkBackground = dark;
        const int expected = dark ? 72 : 248;
        const auto g = OverheadOverlay::Build(grey, size, OvtCalibration(M, size), p);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.image.format(), QImage::Format_Grayscale8);
        // Top right lies outside the tilted outline, the centre inside.
        EXPECT_EQ(qGray(g.image.pixel(g.image.width() - 1, 0)), expected);
        EXPECT_EQ(qGray(g.image.pixel(g.image.width() / 2, g.image.height() / 2)), 0);
        const auto c = OverheadOverlay::Build(colour, size, OvtCalibration(M, size), p);
        ASSERT_TRUE(c.ok);
        EXPECT_EQ(c.image.format(), QImage::Format_RGB32);
        EXPECT_EQ(c.image.pixel(c.image.width() - 1, 0), qRgb(expected, expected, expected));
        EXPECT_EQ(c.image.pixel(c.image.width() / 2, c.image.height() / 2), qRgb(0, 0, 0));
    }
}

TEST(OverheadOverlay, FrameMissingTheWorkAreaBuildsNothing)
{
    const cv::Size size(640, 480);
    cv::Mat frame(size, CV_8UC1, cv::Scalar(100));
    OverheadOverlay::Params p;
    p.workWidth = 300;
    p.workHeight = 200;
    // The frame shrinks to 64 pixels and lands at x from 5288 to 5352, far to the right of a work
    // area centred on x = 320.
    const auto r = OverheadOverlay::Build(frame, size, OvtCalibration(OvtView(size, 0.1, 5000, 0), size), p);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.image.isNull());
    EXPECT_EQ(r.error, "The camera picture does not reach the work area");
}

TEST(OverheadOverlay, LargeWorkAreaLowersTheResolutionToStayWithinTheLimit)
{
    const cv::Size size(3840, 2160);
    cv::Mat frame(size, CV_8UC1, cv::Scalar(100));
    OverheadOverlay::Params p;
    p.workWidth = 2000;
    p.workHeight = 1000;
    // In proportion to its width this frame would get about 8593 dots per metre, and 2 m would
    // need some 17185 pixels. At 6000 the picture is 12000 x 6000. The factor 6 keeps the view
    // larger than the work area, so nothing is cut off.
    const auto r = OverheadOverlay::Build(frame, size, OvtCalibration(OvtView(size, 6.0), size), p);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.resolutionLowered);
    EXPECT_EQ(int(r.dotsPerMeter), 6000);
    EXPECT_LE(r.image.width(), OverheadOverlay::kMaxWidth);
    EXPECT_LE(r.image.height(), OverheadOverlay::kMaxHeight);
    // Still the whole work area in millimetres.
    EXPECT_NEAR(r.image.width() * 1000.0 / r.image.dotsPerMeterX(), 2000.0, 1.0);
    EXPECT_NEAR(r.image.height() * 1000.0 / r.image.dotsPerMeterY(), 1000.0, 1.0);
}

TEST(OverheadOverlay, WithoutPerspectiveTheFrameIsCroppedToTheWorkArea)
{
    const cv::Size size(2592, 1944);
    cv::Mat frame(size, CV_8UC1, cv::Scalar(100));
    CameraCalibration none;
    OverheadOverlay::Params p;
    p.workWidth = 300;
    p.workHeight = 200;
    const auto r = OverheadOverlay::Build(frame, size, none, p);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.size(), QSize(1740, 1160));
    // The crop is centred, so the offsets are exactly zero and need no tolerance.
    EXPECT_EQ(r.dx, 0.0);
    EXPECT_EQ(r.dy, 0.0);
}
