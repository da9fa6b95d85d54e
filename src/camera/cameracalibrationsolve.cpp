/*
 * Fits a lens model to views of a known pattern and measures how well it fits. RunCalibration sets
 * start values, lets OpenCV solve with the fisheye or the standard model, then passes the result
 * to ComputeReprojectionErrors, which projects the pattern points back and compares them with the
 * points found. Library exceptions are caught in both functions and turned into a fixed large
 * error value. Object and image sets are matched by index, and so are the points within a set.
 */
#include "camera/cameracalibrationsolve.h"

#include <QDebug>

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double kLibraryErrorValue = 9999.0;
// Overall errors of wider pictures are brought to this width.
constexpr int kReferenceWidth = 2592;

} // namespace

bool RunCalibration(bool fisheye, const std::vector<std::vector<cv::Point2f>>& imageSets, cv::Size pictureSize,
                    const std::vector<std::vector<cv::Point3f>>& objectSets, cv::Mat& lensMatrix,
                    cv::Mat& coefficients, std::vector<cv::Mat>& rotations, std::vector<cv::Mat>& translations,
                    std::vector<float>& perSetErrors, double& overallError, bool* threw)
{
    if (threw)
        *threw = false;
    // The outputs are reset first, so nothing of an earlier run is taken for a result of this one.
    lensMatrix = cv::Mat::eye(3, 3, CV_64F);
    coefficients.release();
    rotations.clear();
    translations.clear();

    try {
        if (fisheye) {
            const double w = pictureSize.width;
            const double h = pictureSize.height;
            // Start guess: a focal length of half the longer side and the centre of the pixel
            // grid. For 2592 x 1944 that is 1296 and (1295.5, 971.5).
            lensMatrix.at<double>(0, 0) = std::max(w, h) * 0.5;
            lensMatrix.at<double>(1, 1) = std::max(w, h) * 0.5;
            lensMatrix.at<double>(0, 2) = w * 0.5 - 0.5;
            lensMatrix.at<double>(1, 2) = h * 0.5 - 0.5;
            coefficients = cv::Mat::zeros(4, 1, CV_64F);
            // CALIB_USE_INTRINSIC_GUESS makes the solver start from the matrix filled above;
            // without it those values would be ignored. The skew stays fixed at zero.
            const int flags = cv::fisheye::CALIB_USE_INTRINSIC_GUESS | cv::fisheye::CALIB_RECOMPUTE_EXTRINSIC
                              | cv::fisheye::CALIB_FIX_SKEW;
            const double rms = cv::fisheye::calibrate(
                objectSets, imageSets, pictureSize, lensMatrix, coefficients, rotations, translations, flags,
                cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, DBL_EPSILON));
            qDebug() << "RMS error reported by fisheye::calibrateCamera:" << rms;
        } else {
            coefficients = cv::Mat::zeros(8, 1, CV_64F);
            // With no flags the library makes its own first guess of the matrix, which needs flat
            // patterns (z = 0).
            const double rms = cv::calibrateCamera(
                objectSets, imageSets, pictureSize, lensMatrix, coefficients, rotations, translations, 0,
                cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, DBL_EPSILON));
            qDebug() << "RMS error reported by calibrateCamera:" << rms;
        }
    } catch (const cv::Exception& e) {
        qDebug() << (fisheye ? "OPENCV: fisheye calibration exception" : "OPENCV: calibration exception")
                 << e.what();
        overallError = kLibraryErrorValue;
        perSetErrors.assign(objectSets.size(), float(kLibraryErrorValue));
        if (threw)
            *threw = true;
        return false;
    }

    // The solver can end without an exception and still leave NaN or infinity. The errors are
    // computed all the same, and only the return value tells; `threw` stays false.
    const bool finite = cv::checkRange(lensMatrix) && cv::checkRange(coefficients);
    overallError = ComputeReprojectionErrors(fisheye, objectSets, imageSets, rotations, translations, lensMatrix,
                                             coefficients, perSetErrors);
    qDebug() << "Reproj error: " << overallError;
    // Makes errors comparable between picture sizes: 2.0 pixels at a width of 5184 become 1.0.
    // Narrower pictures are not scaled up, and the errors per set stay in pixels of the real
    // picture.
    if (pictureSize.width > kReferenceWidth)
        overallError /= double(pictureSize.width) / kReferenceWidth;
    return finite;
}

double ComputeReprojectionErrors(bool fisheye, const std::vector<std::vector<cv::Point3f>>& objectSets,
                                 const std::vector<std::vector<cv::Point2f>>& imageSets,
                                 const std::vector<cv::Mat>& rotations, const std::vector<cv::Mat>& translations,
                                 const cv::Mat& lensMatrix, const cv::Mat& coefficients,
                                 std::vector<float>& perSetErrors)
{
    const size_t sets = objectSets.size();
    perSetErrors.resize(sets, 0.0f);
    double sumOfSquares = 0.0;
    size_t totalPoints = 0;
    try {
        // Thrown inside the try block, so a count mismatch ends like a library error instead of
        // reading past a vector's end.
        if (imageSets.size() < sets || rotations.size() < sets || translations.size() < sets)
            CV_Error(cv::Error::StsBadSize, "fewer views than sample sets");
        std::vector<cv::Point2f> projected;
        for (size_t i = 0; i < sets; ++i) {
            // An empty set would mean a division by zero below.
            if (objectSets[i].empty())
                continue;
            if (fisheye)
                cv::fisheye::projectPoints(objectSets[i], projected, rotations[i], translations[i], lensMatrix,
                                           coefficients, 0.0);
            else
                cv::projectPoints(objectSets[i], rotations[i], translations[i], lensMatrix, coefficients, projected);
            // The norm runs over both coordinates of every point, so e * e is the sum of squared
            // distances. Four points each 0.5 off give e = 1 and a set error of sqrt(1 / 4) = 0.5.
            const double e = cv::norm(imageSets[i], projected, cv::NORM_L2);
            perSetErrors[i] = float(std::sqrt(e * e / double(objectSets[i].size())));
            sumOfSquares += e * e;
            totalPoints += objectSets[i].size();
        }
    } catch (const cv::Exception& e) {
        qDebug() << "OPENCV: projectPoints exception" << e.what();
        return kLibraryErrorValue;
    }
    if (totalPoints == 0)
        return 0.0;
    // Weighted by points, not a mean of the set errors: 4 points at 0.5 and 12 at 1.0 give sqrt(13
    // / 16), about 0.90.
    return std::sqrt(sumOfSquares / double(totalPoints));
}
