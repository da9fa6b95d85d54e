/*
 * Moves one camera's optics between the device settings and the record, and converts them for
 * pictures of other sizes. ReadJson fills the record, and WriteJson stores the picture size, lens
 * kind, lens matrix and coefficients; the homography is written by SetInversePerspective at the
 * moment it is set. The two Scaled methods return converted copies, with factors from
 * ScaleFactors, so the stored matrices stay at the size they are expressed for.
 */
#include "camera/cameracalibration.h"

#include "devicecore/deviceprofile.h"

#include <QDebug>

namespace {

// 3 x 3 matrices are kept in the settings column by column: entry k is
// element (k mod 3, k div 3).
QList<double> ColumnMajor(const cv::Mat& m)
{
    // Entry 5, for example, is row 2, column 1. The elements are read as double, so callers
    // convert `m` to CV_64F first.
    QList<double> values;
    for (int k = 0; k < 9; ++k)
        values.append(m.at<double>(k % 3, k / 3));
    return values;
}

bool IsThreeByThree(const cv::Mat& m)
{
    return m.rows == 3 && m.cols == 3 && m.channels() == 1;
}

} // namespace

CameraCalibration::CameraCalibration() = default;
CameraCalibration::~CameraCalibration() = default;

void CameraCalibration::ClearSamples()
{
    // The lens matrix, the coefficients and isCalibrated are kept, so a solved lens stays in use
    // while new samples are collected.
    acceptedImages = 0;
    captureIndex = 0;
    committedCount = 0;
    averageError = 0.0f;
    lastViewError = 0.0f;
    imagePoints.clear();
    objectPoints.clear();
    commitStack.clear();
    mapsStale = true;
}

void CameraCalibration::ReadJson(const DeviceProfile* profile)
{
    if (!profile)
        return;

    // Values are reset before their keys are asked for, so that a missing key does not leave a
    // number from a profile read earlier.
    cameraSizeX = 0;
    cameraSizeY = 0;
    profile->GetInt(QStringLiteral("cameraSizeX"), cameraSizeX);
    profile->GetInt(QStringLiteral("cameraSizeY"), cameraSizeY);

    // Has to be read before the coefficients, because the lens kind decides how many of them are
    // taken.
    cameraIsFisheye = false;
    profile->GetBool(QStringLiteral("cameraIsFisheye"), cameraIsFisheye);

    QList<double> values;
    bool matrixRead = false;
    if (profile->GetDoubleList(QStringLiteral("cameraMatrix"), values) && values.size() == 9) {
        cameraMatrix = cv::Mat::eye(3, 3, CV_64F);
        for (int k = 0; k < 9; ++k)
            cameraMatrix.at<double>(k % 3, k / 3) = values[k];
        matrixRead = true;
    }

    bool coefficientsRead = false;
    values.clear();
    if (profile->GetDoubleList(QStringLiteral("distortionMatrix"), values) && values.size() >= 4) {
        // The fisheye model takes exactly four coefficients, the standard one here four or five. A
        // stored list of eight is cut to four or five accordingly.
        const int n = cameraIsFisheye ? 4 : std::min(int(values.size()), 5);
        distortionMatrix = cv::Mat::zeros(n, 1, CV_64F);
        for (int k = 0; k < n; ++k)
            distortionMatrix.at<double>(k, 0) = values[k];
        coefficientsRead = true;
    }
    // One half without the other is no usable lens. A matrix from an earlier read may still be in
    // the record then, so this flag is what tells.
    isCalibrated = matrixRead && coefficientsRead;

    hasInversePerspective = false;
    values.clear();
    if (profile->GetDoubleList(QStringLiteral("inversePerspective"), values) && values.size() == 9) {
        // The last element is always 1: the homography is normalised.
        inversePerspective = cv::Mat::eye(3, 3, CV_64F);
        for (int k = 0; k < 8; ++k)
            inversePerspective.at<double>(k % 3, k / 3) = values[k];
        hasInversePerspective = true;
    }

    alignmentSizeX = 0;
    alignmentSizeY = 0;
    profile->GetInt(QStringLiteral("alignmentSizeX"), alignmentSizeX);
    profile->GetInt(QStringLiteral("alignmentSizeY"), alignmentSizeY);

    mapScale = 1.0f;
    profile->GetFloat(QStringLiteral("mapScale"), mapScale);
}

void CameraCalibration::WriteJson(DeviceProfile* profile) const
{
    if (!profile)
        return;
    if (cameraSizeX != 0 && cameraSizeY != 0) {
        profile->SetInt(QStringLiteral("cameraSizeX"), cameraSizeX);
        profile->SetInt(QStringLiteral("cameraSizeY"), cameraSizeY);
    }
    profile->SetBool(QStringLiteral("cameraIsFisheye"), cameraIsFisheye);
    // A record that was never read or solved has no lens to write; the keys
    // it would overwrite are left as they are.
    if (IsThreeByThree(cameraMatrix)) {
        cv::Mat m;
        cameraMatrix.convertTo(m, CV_64F);
        profile->SetDoubleList(QStringLiteral("cameraMatrix"), ColumnMajor(m));
    }
    if (!distortionMatrix.empty()) {
        cv::Mat d;
        distortionMatrix.convertTo(d, CV_64F);
        QList<double> values;
        for (int r = 0; r < d.rows; ++r)
            values.append(d.at<double>(r, 0));
        profile->SetDoubleList(QStringLiteral("distortionMatrix"), values);
    }
}

bool CameraCalibration::ScaleFactors(cv::Size from, cv::Size pictureSize, double& sx, double& sy)
{
    sx = 1.0;
    sy = 1.0;
    if (from.width <= 0 || from.height <= 0 || pictureSize.width <= 0 || pictureSize.height <= 0)
        return false;
    if (pictureSize == from)
        return false;
    // From 1920 x 1080 to 960 x 540 both factors are 0.5. The caller multiplies by them to go
    // towards `pictureSize` and divides to go back.
    sx = double(pictureSize.width) / from.width;
    sy = double(pictureSize.height) / from.height;
    return true;
}

cv::Mat CameraCalibration::ScaledCameraMatrix(cv::Size pictureSize) const
{
    cv::Mat k;
    if (cameraMatrix.empty())
        return k;
    cameraMatrix.convertTo(k, CV_64F);
    double sx, sy;
    if (!ScaleFactors(CameraSize(), pictureSize, sx, sy) || !IsThreeByThree(k))
        return k;
    for (int c = 0; c < 3; ++c)
        qDebug() << "scale matrix col:" << c << k.at<double>(0, c) << k.at<double>(1, c);
    // The first row holds the horizontal focal length and centre in pixels, the second the
    // vertical ones. At half size a focal length of 1000 becomes 500 and a centre of 960 becomes
    // 480; the last row has no pixel unit and stays.
    k.row(0) *= sx;
    k.row(1) *= sy;
    return k;
}

cv::Mat CameraCalibration::ScaledInversePerspective(cv::Size pictureSize) const
{
    // A plain cv::Mat copy would share its elements, and the scaling below would then change the
    // stored homography.
    cv::Mat h = inversePerspective.clone();
    const cv::Size solvedAt = alignmentSizeX > 0 && alignmentSizeY > 0 ? cv::Size(alignmentSizeX, alignmentSizeY)
                                                                       : CameraSize();
    double sx, sy;
    if (!ScaleFactors(solvedAt, pictureSize, sx, sy) || !IsThreeByThree(h) || h.type() != CV_64F)
        return h;
    // Shifts are in pixels and grow with the picture, while the perspective terms are per pixel
    // and shrink. With both factors 0.5, a shift of 100 becomes 50 and a term of 0.001 becomes
    // 0.002.
    h.at<double>(0, 2) *= sx;
    h.at<double>(1, 2) *= sy;
    h.at<double>(2, 0) /= sx;
    h.at<double>(2, 1) /= sy;
    return h;
}

// The last element of `homography` should be 1 already, since ReadJson puts 1 there whatever was
// written. A matrix that is not 3 x 3 is ignored and the stored one stays.
void CameraCalibration::SetInversePerspective(DeviceProfile* profile, cv::Mat homography, cv::Size pictureSize)
{
    if (!IsThreeByThree(homography))
        return;
    cv::Mat p;
    homography.convertTo(p, CV_64F);
    const bool hasCameraSize = cameraSizeX > 0 && cameraSizeY > 0;
    double sx, sy;
    // For a camera 1920 wide and a picture 960 wide, sx is 0.5: a shift of 50 is stored as 100,
    // and ScaledInversePerspective turns it back into 50 for that picture.
    if (hasCameraSize && ScaleFactors(CameraSize(), pictureSize, sx, sy)) {
        // sx, sy run from the camera size to the picture: undo them.
        p.at<double>(0, 2) /= sx;
        p.at<double>(1, 2) /= sy;
        p.at<double>(2, 0) *= sx;
        p.at<double>(2, 1) *= sy;
    }
    inversePerspective = p;
    const cv::Size expressedFor = hasCameraSize ? CameraSize() : pictureSize;
    alignmentSizeX = expressedFor.width;
    alignmentSizeY = expressedFor.height;
    if (profile) {
        profile->SetDoubleList(QStringLiteral("inversePerspective"), ColumnMajor(p));
        profile->SetInt(QStringLiteral("alignmentSizeX"), alignmentSizeX);
        profile->SetInt(QStringLiteral("alignmentSizeY"), alignmentSizeY);
    }
}
