/*
 * Gives the geometry of two flat calibration patterns and finds them in a grey picture.
 * CircleGridObjectPoints pairs with FindCircleGrid by point order, BoardMarkerPosition with
 * DetectBoardMarkers by marker id. One half of each pair gives places on the pattern, the other
 * the matching places in the picture.
 */
#include "camera/cameracalibrationpatterns.h"

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

std::vector<cv::Point3f> CircleGridObjectPoints()
{
    std::vector<cv::Point3f> points;
    points.reserve(kCircleGridColumns * kCircleGridRows);
    for (int i = 0; i < kCircleGridRows; ++i) {
        // Odd rows are shifted by one spacing, and neighbours in a row lie two spacings apart. Row
        // 1 therefore starts at (21.75, 21.75) and goes on at x = 65.25.
        for (int j = 0; j < kCircleGridColumns; ++j)
            points.emplace_back(float(2 * j + i % 2) * kCircleGridSpacing, float(i) * kCircleGridSpacing, 0.0f);
    }
    return points;
}

bool BoardMarkerPosition(int id, cv::Point3f& position)
{
    const int index = id - kBoardFirstId;
    // Valid ids run from 42 to 95. Id 50 gives index 8, thus column 2 and row 1, at (60, 30, 0).
    // For other ids `position` stays untouched.
    if (index < 0 || index >= kBoardMarkers)
        return false;
    position = cv::Point3f(float(index % kBoardColumns) * kBoardSpacing, float(index / kBoardColumns) * kBoardSpacing,
                           0.0f);
    return true;
}

bool FindCircleGrid(const cv::Mat& grey, std::vector<cv::Point2f>& centres)
{
    centres.clear();
    const cv::Ptr<cv::FeatureDetector> blobs = cv::SimpleBlobDetector::create();
    // The size is columns by rows, 4 x 11. Swapping them would describe another grid and break the
    // pairing with the object points.
    return cv::findCirclesGrid(grey, cv::Size(kCircleGridColumns, kCircleGridRows), centres,
                               cv::CALIB_CB_ASYMMETRIC_GRID, blobs);
}

namespace {

// The library's defaults, written out so that a newer library with other
// defaults detects the same markers; only the corner refinement differs.
cv::Ptr<cv::aruco::DetectorParameters> BoardDetectorParameters()
{
    cv::Ptr<cv::aruco::DetectorParameters> p = cv::aruco::DetectorParameters::create();
    p->adaptiveThreshWinSizeMin = 3;
    p->adaptiveThreshWinSizeMax = 23;
    p->adaptiveThreshWinSizeStep = 10;
    p->adaptiveThreshConstant = 7;
    p->minMarkerPerimeterRate = 0.03;
    p->maxMarkerPerimeterRate = 4.0;
    p->polygonalApproxAccuracyRate = 0.03;
    p->minCornerDistanceRate = 0.05;
    p->minDistanceToBorder = 3;
    p->minMarkerDistanceRate = 0.05;
    // Contour refinement fits lines to the marker's sides; the window size below belongs to the
    // sub-pixel method.
    p->cornerRefinementMethod = cv::aruco::CORNER_REFINE_CONTOUR;
    p->cornerRefinementWinSize = 5;
    p->cornerRefinementMaxIterations = 30;
    p->cornerRefinementMinAccuracy = 0.1;
    p->markerBorderBits = 1;
    p->perspectiveRemovePixelPerCell = 4;
    p->perspectiveRemoveIgnoredMarginPerCell = 0.13;
    p->maxErroneousBitsInBorderRate = 0.35;
    p->minOtsuStdDev = 5.0;
    p->errorCorrectionRate = 0.6;
    p->aprilTagQuadDecimate = 0;
    p->aprilTagQuadSigma = 0;
    p->aprilTagMinClusterPixels = 5;
    p->aprilTagMaxNmaxima = 10;
    p->aprilTagCriticalRad = float(10 * CV_PI / 180);
    p->aprilTagMaxLineFitMse = 10.0;
    p->aprilTagMinWhiteBlackDiff = 5;
    p->aprilTagDeglitch = 0;
    p->detectInvertedMarker = false;
    p->useAruco3Detection = false;
    p->minSideLengthCanonicalImg = 32;
    p->minMarkerLengthRatioOriginalImg = 0;
    return p;
}

} // namespace

void DetectBoardMarkers(const cv::Mat& grey, std::vector<int>& ids, std::vector<std::vector<cv::Point2f>>& corners)
{
    ids.clear();
    corners.clear();
    // Built on the first call and then shared by later ones.
    static const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_APRILTAG_36h11);
    const cv::Ptr<cv::aruco::DetectorParameters> parameters = BoardDetectorParameters();
    cv::aruco::detectMarkers(grey, dictionary, corners, ids, parameters);
}
