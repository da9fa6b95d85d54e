// The lens solver: pictures of a printed pattern become sample sets, and the
// sets are solved for the lens matrix and distortion coefficients.
#include "camera/cameracalibration.h"
#include "camera/cameracalibrationpatterns.h"
#include "camera/cameracalibrationsolve.h"

#include <QDebug>

#include <opencv2/calib3d.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// A neighbour step of more grey levels than this is an edge: a dot's rim,
// a honeycomb wall; sensor grain and shading stay below it.
constexpr int kStrongStep = 24;
// Above this share (percent) of edge steps the picture shows a honeycomb
// bed or a mesh rather than a clean circle grid. A clean grid has edges only
// around its dots (under 1% even when it fills the picture); a mesh puts
// walls across the whole picture (over 10% for a 6 mm honeycomb seen as
// small as the grid's dots).
constexpr float kNoiseLimit = 4.0f;
// A board picture is used when more than this share of its markers is seen.
constexpr double kBoardAcceptShare = 0.4;
// The board's per-set error is of marker corners, not of circle centres:
// this brings its score to the circle grid's scale.
constexpr float kBoardScoreDivisor = 2.2f;

} // namespace

float CameraCalibration::MeasureNoise(const QImage& picture)
{
    const QImage grey =
        picture.format() == QImage::Format_Grayscale8 ? picture : picture.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    if (grey.isNull() || width == 0 || height == 0)
        return 0.0f;

    // The share of neighbour pairs that differ by an edge's step. Counting
    // rather than summing the steps keeps a dot's sharp rim from weighing
    // like a whole mesh: the rims are few, the walls are everywhere.
    uint64_t strong = 0;
    for (int i = 1; i < height; ++i) {
        const uchar* above = grey.constScanLine(i - 1);
        const uchar* row = grey.constScanLine(i);
        for (int j = 1; j < width; ++j) {
            const int a = above[j];
            strong += std::abs(a - above[j - 1]) > kStrongStep;
            strong += std::abs(a - row[j]) > kStrongStep;
        }
    }
    const double pairs = 2.0 * double(width - 1) * double(height - 1);
    return pairs > 0 ? float(100.0 * double(strong) / pairs) : 0.0f;
}

float CameraCalibration::ProcessCalibrationImage(const QImage& image, QImage& undistorted, bool& found, int& count,
                                                 bool rotate90, bool noiseCheck)
{
    found = false;
    count = 0;
    if (image.isNull()) {
        qDebug() << "calibration picture is empty";
        return kScoreNotFound;
    }
    const QImage grey =
        image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull()) {
        qDebug() << "calibration picture cannot be converted to grey";
        return kScoreNotFound;
    }

    if (patternKind == CircleGrid && noiseCheck) {
        const float noise = MeasureNoise(grey);
        qDebug() << "image noise:" << noise;
        if (noise > kNoiseLimit)
            return kScoreNoisy;
    }

    cv::Mat m;
    ImageToMat(grey, m, imageSize, false, rotate90);
    cameraSizeX = imageSize.width;
    cameraSizeY = imageSize.height;

    if (patternKind == CircleGrid) {
        std::vector<cv::Point2f> centres;
        try {
            found = FindCircleGrid(m, centres);
        } catch (const cv::Exception& e) {
            qDebug() << "OPENCV: findCirclesGrid exception" << e.what();
            found = false;
            return kScoreNotFound;
        }
        if (!found)
            return kScoreNotFound;
        count = kCircleGridColumns * kCircleGridRows;
        imagePoints.push_back(centres);
        objectPoints.push_back(CircleGridObjectPoints());
        ++acceptedImages;
        ComputeCalibration();
        if (solveThrew_) {
            WithdrawNewestPicture();
            found = false;
            return kScoreNotFound;
        }
        if (isCalibrated)
            UndistortImage(m, undistorted, false);
        return lastViewError;
    }

    std::vector<int> ids;
    std::vector<std::vector<cv::Point2f>> corners;
    try {
        DetectBoardMarkers(m, ids, corners);
    } catch (const cv::Exception& e) {
        qDebug() << "OPENCV: detectMarkers exception" << e.what();
        return kScoreNotFound;
    }
    cv::Point3f position;
    for (const int id : ids) {
        if (BoardMarkerPosition(id, position))
            ++count;
    }
    const double share = double(count) / kBoardMarkers;
    qDebug() << "found" << count << "markers" << int(share * 100) << "%";
    if (share > kBoardAcceptShare) {
        found = true;
        ++acceptedImages;
        for (int c = 0; c < 4; ++c) {
            std::vector<cv::Point2f> imageSet;
            std::vector<cv::Point3f> objectSet;
            for (size_t k = 0; k < ids.size(); ++k) {
                if (!BoardMarkerPosition(ids[k], position))
                    continue;
                imageSet.push_back(corners[k][c]);
                objectSet.push_back(position);
            }
            imagePoints.push_back(std::move(imageSet));
            objectPoints.push_back(std::move(objectSet));
        }
    }
    qDebug() << "Compute Calibration for" << int(imagePoints.size()) << "sets";
    ComputeCalibration();
    if (solveThrew_ && found) {
        WithdrawNewestPicture();
        found = false;
        return kScoreNotFound;
    }
    qDebug() << (isCalibrated ? "Undistorting image" : "Still distorted image");
    UndistortImage(m, undistorted, false);
    return isCalibrated ? lastViewError / kBoardScoreDivisor : kScoreNotFound;
}

void CameraCalibration::CommitSamples()
{
    commitStack.append(committedCount);
    committedCount = int(imagePoints.size());
    qDebug() << "samples committed, index:" << committedCount;
}

void CameraCalibration::RevertSamples()
{
    while (int(imagePoints.size()) > committedCount)
        imagePoints.pop_back();
    while (int(objectPoints.size()) > committedCount)
        objectPoints.pop_back();
    qDebug() << "samples reverted, index:" << committedCount;
}

void CameraCalibration::RollbackSamples(bool drop)
{
    if (!commitStack.isEmpty()) {
        committedCount = commitStack.takeLast();
        if (drop) {
            while (int(imagePoints.size()) > committedCount)
                imagePoints.pop_back();
            while (int(objectPoints.size()) > committedCount)
                objectPoints.pop_back();
        }
    }
    qDebug() << "samples rollback, index:" << committedCount;
}

void CameraCalibration::DropNewestSets(int sets)
{
    for (int k = 0; k < sets && !imagePoints.empty(); ++k)
        imagePoints.pop_back();
    for (int k = 0; k < sets && !objectPoints.empty(); ++k)
        objectPoints.pop_back();
}

void CameraCalibration::WithdrawNewestPicture()
{
    // The library refused to solve with the picture: it is taken out again
    // and the pictures before it are solved as they were.
    DropNewestSets(setsPerPicture());
    --acceptedImages;
    ComputeCalibration();
}

void CameraCalibration::ComputeCalibration()
{
    solveThrew_ = false;
    if (imagePoints.empty()) {
        qDebug() << "You must capture images with the calibrations pattern first";
        return;
    }
    isCalibrated = false;
    if (Calibrate(imageSize, cameraMatrix, distortionMatrix)) {
        isCalibrated = true;
        mapsStale = true;
    }
}

bool CameraCalibration::Calibrate(cv::Size pictureSize, cv::Mat& lensMatrix, cv::Mat& coefficients)
{
    const std::vector<std::vector<cv::Point3f>> objects = objectPoints;
    const std::vector<std::vector<cv::Point2f>> images = imagePoints;
    std::vector<cv::Mat> rotations, translations;
    std::vector<float> perSetErrors;
    double overallError = 0.0;
    bool threw = false;
    bool ok = RunCalibration(cameraIsFisheye, images, pictureSize, objects, lensMatrix, coefficients, rotations,
                             translations, perSetErrors, overallError, &threw);
    qDebug().noquote() << QStringLiteral("%1. avg reprojection error = %2")
                              .arg(ok ? QStringLiteral("Calibration succeeded") : QStringLiteral("Calibration failed"),
                                   QString::number(overallError, 'f', 2));
    averageError = float(overallError);
    if (threw) {
        solveThrew_ = true;
        return false;
    }

    if (!perSetErrors.empty()) {
        const float e = perSetErrors.back();
        lastViewError = e;
        const size_t olderSets = perSetErrors.size() - 1;
        double older = 0.0;
        for (size_t i = 0; i < olderSets; ++i)
            older += perSetErrors[i];
        // A first set has nothing to be compared with.
        const bool aboveOthers = olderSets > 0 && double(e) > 3.0 * (older / double(olderSets));
        if (aboveOthers || !std::isfinite(e)) {
            // All sets of the picture go: a board picture adds one per
            // marker corner, and any left behind would skew every later solve.
            DropNewestSets(setsPerPicture());
            --acceptedImages;
            lastViewError = kScoreOutlier;
            qDebug() << "image rejected as outlier";
            ok = false;
        }
    }
    return ok;
}
