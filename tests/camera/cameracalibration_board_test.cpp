// The AprilTag board: the marker detector against the reference library,
// the share of markers a picture needs, and outliers.
#include "camera/cameracalibration.h"
#include "camera/cameracalibrationpatterns.h"

#include "calibrationtestutil.h"
#include "syntheticcamera.h"

extern "C" {
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
}

#include <gtest/gtest.h>

#include <map>
#include <numeric>

namespace {

// Renders an AprilTag board through a synthetic lens of known values and checks what the
// calibration code makes of the pictures. BoardPose turns a view number into a pose and
// RenderBoard draws the board in it, so a test can ask for the same pose again to work out where
// the corners truly lie. The tests compare the detected corners with a second detector and with
// that truth, probe the marker count at which a picture is accepted, and solve the lens from seven
// views before adding a bent one.
const cv::Size kBoardCamera(1280, 960);
// Focal lengths 1000 and 1010 differ on purpose of the checks, and the principal point (645, 478)
// is off the picture centre (640, 480), so a solver that just returned the centre would miss cx by
// 5.
const cv::Matx33d kBoardLens(1000, 0, 645, 0, 1010, 478, 0, 0, 1);
const std::vector<double> kBoardDistortion{-0.15, 0.03, 0.0, 0.0, 0.0};

// The same view number gives the same pose each time. View 5, for example, takes tilts 12 and 12,
// 430 + 50 = 480, and the offset (10, -5). The view must not be negative, because it indexes the
// tilt tables through a remainder.
void BoardPose(int view, cv::Vec3d& rotation, cv::Vec3d& translation)
{
    // Seven tilt pairs, so views 0 to 6 all differ. Planar calibration needs differently tilted
    // boards, since parallel ones add nothing to separate focal length from distance.
    const double tiltX[] = {0, 18, -18, 0, 0, 12, -12};
    const double tiltY[] = {0, 0, 0, 18, -18, 12, -12};
    SyntheticCamera::LookAt({85, 130, 0}, 430 + 10 * view, tiltX[view % 7], tiltY[view % 7],
                            {5.0 * (view % 3), -5.0 * (view % 2)}, rotation, translation);
}

cv::Mat RenderBoard(const SyntheticCamera& camera, int view, int markers = 54)
{
    const FlatPattern board = DrawAprilTagBoard(10.0, markers);
    cv::Vec3d rotation, translation;
    BoardPose(view, rotation, translation);
    return camera.Render(board, rotation, translation);
}

// The reference library's detections: id to its four corners.
std::map<int, std::vector<cv::Point2f>> ReferenceDetections(const cv::Mat& grey)
{
    // The library may pad its rows, so each row is copied to y * stride and not to y * cols.
    image_u8_t* image = image_u8_create(unsigned(grey.cols), unsigned(grey.rows));
    for (int y = 0; y < grey.rows; ++y)
        std::copy(grey.ptr<uchar>(y), grey.ptr<uchar>(y) + grey.cols, image->buf + y * image->stride);
    apriltag_family_t* family = tag36h11_create();
    apriltag_detector_t* detector = apriltag_detector_create();
    apriltag_detector_add_family(detector, family);
    // Searches the picture at full resolution; a larger factor would look for the quads in a
    // shrunken copy.
    detector->quad_decimate = 1.0f;
    detector->nthreads = 1;
    zarray_t* detections = apriltag_detector_detect(detector, image);
    std::map<int, std::vector<cv::Point2f>> result;
    for (int i = 0; i < zarray_size(detections); ++i) {
        // The array holds pointers, so zarray_get fills in d without handing over ownership. The
        // corners are copied out here because the detections are destroyed below.
        apriltag_detection_t* d = nullptr;
        zarray_get(detections, i, &d);
        std::vector<cv::Point2f>& corners = result[d->id];
        for (int k = 0; k < 4; ++k)
            corners.emplace_back(float(d->p[k][0]), float(d->p[k][1]));
    }
    // The detector refers to the family but does not free it, so the family is destroyed
    // separately and after the detector.
    apriltag_detections_destroy(detections);
    apriltag_detector_destroy(detector);
    tag36h11_destroy(family);
    image_u8_destroy(image);
    return result;
}

} // namespace

TEST(CameraBoard, DetectorAgreesWithTheReferenceLibrary)
{
    const SyntheticCamera camera(kBoardCamera, kBoardLens, kBoardDistortion, false);
    const cv::Mat picture = RenderBoard(camera, 1);
    std::vector<int> ids;
    std::vector<std::vector<cv::Point2f>> corners;
    DetectBoardMarkers(picture, ids, corners);
    const std::map<int, std::vector<cv::Point2f>> reference = ReferenceDetections(picture);

    // Sorts a copy, because ids[m] and corners[m] belong together and are read as pairs below.
    std::vector<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    // The full board carries ids 42 to 95. Comparing whole vectors makes a missing, extra or
    // doubled id fail.
    std::vector<int> board(54);
    std::iota(board.begin(), board.end(), 42);
    EXPECT_EQ(sorted, board);
    ASSERT_EQ(reference.size(), 54u);

    // The two libraries start their corners at different places: each of
    // ours must lie near one of the reference's. The reference puts pixel
    // centres at +0.5, OpenCV at 0.
    const auto nearest = [](const cv::Point2f& p, const std::vector<cv::Point2f>& candidates) {
        // With no candidates this large start value is returned, which breaks the limit on the
        // worst distance.
        double best = 1e9;
        for (const cv::Point2f& q : candidates)
            best = std::min(best, double(cv::norm(p - q)));
        return best;
    };
    // Must be the view number the picture was rendered with, or the projected corners would belong
    // to another pose.
    cv::Vec3d rotation, translation;
    BoardPose(1, rotation, translation);
    double worst = 0;
    std::vector<double> toReference, toTruth;
    for (size_t m = 0; m < ids.size(); ++m) {
        const auto found = reference.find(ids[m]);
        ASSERT_NE(found, reference.end()) << ids[m];
        std::vector<cv::Point2f> shifted;
        for (const cv::Point2f& q : found->second)
            shifted.push_back(q - cv::Point2f(0.5f, 0.5f));
        cv::Point3f at;
        ASSERT_TRUE(BoardMarkerPosition(ids[m], at));
        // The marker's square on the board, 20 units a side from the position looked up, projected
        // through the same lens as the picture.
        const std::vector<cv::Point2f> truth =
            camera.Project({at, at + cv::Point3f(20, 0, 0), at + cv::Point3f(20, 20, 0), at + cv::Point3f(0, 20, 0)},
                           rotation, translation);
        for (const cv::Point2f& p : corners[m]) {
            toReference.push_back(nearest(p, shifted));
            toTruth.push_back(nearest(p, truth));
            worst = std::max(worst, toReference.back());
        }
    }
    // Contour refinement lands on whole pixels and moves single corners by
    // up to about 1.6 pixels on these renders; half of them agree with the
    // reference within 0.6 pixels (the reference's own scatter included) and
    // with the true corners within half a pixel.
    std::sort(toReference.begin(), toReference.end());
    std::sort(toTruth.begin(), toTruth.end());
    // Upper median: 54 markers of four corners give 216 distances, and index 108 is the 109th
    // smallest.
    EXPECT_LT(toReference[toReference.size() / 2], 0.75);
    EXPECT_LT(toTruth[toTruth.size() / 2], 0.5);
    EXPECT_LT(worst, 2.0);
}

// Brackets the limit from both sides: 21 of the board's 54 markers are 38.9 percent and 22 are
// 40.7 percent.
TEST(CameraBoard, TwentyTwoMarkersAreAcceptedAndTwentyOneAreNot)
{
    const SyntheticCamera camera(kBoardCamera, kBoardLens, kBoardDistortion, false);
    struct Case
    {
        int markers;
        bool accepted;
    };
    for (const Case t : {Case{21, false}, Case{22, true}}) {
        SCOPED_TRACE(t.markers);
        // A new object for each case, so the counts checked below come from this one picture.
        CameraCalibration c;
        c.patternKind = CameraCalibration::AprilTagBoard;
        QImage out;
        // Starts as the opposite of the expected answer, so the test fails if the call leaves it
        // unwritten.
        bool found = !t.accepted;
        int count = 0;
        const float score =
            c.ProcessCalibrationImage(GreyPicture(RenderBoard(camera, 0, t.markers)), out, found, count, false, true);
        // The count is reported for a refused picture too.
        EXPECT_EQ(count, t.markers);
        EXPECT_EQ(found, t.accepted);
        EXPECT_EQ(c.acceptedImages, t.accepted ? 1 : 0);
        EXPECT_EQ(c.imagePoints.size(), t.accepted ? 4u : 0u);
        if (t.accepted) {
            // Four sets, one per corner, each with a point per marker.
            for (const std::vector<cv::Point2f>& set : c.imagePoints)
                EXPECT_EQ(set.size(), 22u);
            EXPECT_TRUE(c.isCalibrated);
            EXPECT_LT(score, 1.0f);
            EXPECT_EQ(out.size(), QSize(kBoardCamera.width, kBoardCamera.height));
        } else {
            EXPECT_EQ(score, CameraCalibration::kScoreNotFound);
        }
    }
}

// Solves from views 0 to 6, one for each tilt pair, then checks that a rejected picture leaves the
// stored samples at their former size.
TEST(CameraBoard, SevenViewsRecoverTheLensAndAnOutlierLosesAllItsSets)
{
    const SyntheticCamera camera(kBoardCamera, kBoardLens, kBoardDistortion, false);
    CameraCalibration c;
    c.patternKind = CameraCalibration::AprilTagBoard;
    QImage out;
    bool found = false;
    int count = 0;
    for (int view = 0; view < 7; ++view) {
        SCOPED_TRACE(view);
        const float score =
            c.ProcessCalibrationImage(GreyPicture(RenderBoard(camera, view)), out, found, count, false, false);
        ASSERT_TRUE(found);
        EXPECT_EQ(count, 54);
        EXPECT_LT(score, 1.0f);
    }
    ASSERT_TRUE(c.isCalibrated);
    // One percent allows 10 either way on fx and 10.1 on fy, while the principal point must lie
    // within 2 pixels.
    EXPECT_NEAR(c.cameraMatrix.at<double>(0, 0), kBoardLens(0, 0), kBoardLens(0, 0) * 0.01);
    EXPECT_NEAR(c.cameraMatrix.at<double>(1, 1), kBoardLens(1, 1), kBoardLens(1, 1) * 0.01);
    EXPECT_NEAR(c.cameraMatrix.at<double>(0, 2), kBoardLens(0, 2), 2.0);
    EXPECT_NEAR(c.cameraMatrix.at<double>(1, 2), kBoardLens(1, 2), 2.0);
    // Taken before the bent picture as the baseline. Each accepted picture owns four sets, one per
    // marker corner, so removing one means removing four.
    const size_t sets = c.imagePoints.size();
    const int accepted = c.acceptedImages;
    ASSERT_EQ(sets, size_t(4 * accepted));

    // A bent picture fits no lens.
    const float score =
        c.ProcessCalibrationImage(GreyPicture(Wobble(RenderBoard(camera, 2), 2.5, 200.0)), out, found, count, false, false);
    // The markers are still found; the rejection shows in the score and in lastViewError, which
    // carry different codes.
    EXPECT_TRUE(found);
    EXPECT_EQ(score, CameraCalibration::kScoreNotFound);
    EXPECT_EQ(c.lastViewError, CameraCalibration::kScoreOutlier);
    EXPECT_EQ(c.imagePoints.size(), sets) << "all four of its sets go";
    // Object and image points are paired set by set, so both lists have to shrink together.
    EXPECT_EQ(c.objectPoints.size(), sets);
    EXPECT_EQ(c.acceptedImages, accepted);
}
