#pragma once

#include <QImage>
#include <QList>
#include <QSize>

#include <opencv2/core.hpp>

#include <vector>

class DeviceProfile;

// One camera's optics: the picture size its numbers refer to, the lens
// matrix, the distortion coefficients of a standard or fisheye lens model,
// the inverse perspective to a top-down picture of the work area and its
// scale. It also carries the lens solver's working data (sample sets,
// counters, errors) and the cached undistortion tables.
//
// Each user owns its own instance by value; everything runs on the UI thread.
class CameraCalibration
{
public:
    // Pattern kinds of `patternKind`.
    enum PatternKind { CircleGrid = 0, AprilTagBoard = 1 };

    // Scores that are not a reprojection error.
    static constexpr float kScoreNoisy = 9990.0f;
    static constexpr float kScoreNotFound = 9999.0f;
    static constexpr float kScoreOutlier = 8888.0f;

    CameraCalibration();
    ~CameraCalibration();

    void ClearSamples();

    // The settings keys of a device; both do nothing for a null profile.
    void ReadJson(const DeviceProfile* profile);
    void WriteJson(DeviceProfile* profile) const;

    // Stores `homography` (made for a picture of `pictureSize`) rescaled to
    // the camera size and writes "inversePerspective" with the picture size
    // it is now expressed for ("alignmentSizeX", "alignmentSizeY"): the
    // camera size, or the picture size itself when there is no camera size.
    void SetInversePerspective(DeviceProfile* profile, cv::Mat homography, cv::Size pictureSize);
    cv::Mat ScaledInversePerspective(cv::Size pictureSize) const;
    cv::Mat ScaledCameraMatrix(cv::Size pictureSize) const;

    // Rebuilds the tables for `imageSize` when they are stale or were made
    // for another size. A library error clears them: an undistortion then
    // passes the picture through.
    void ComputeUndistortMaps();
    void UndistortImage(const cv::Mat& source, QImage& out, bool colour);
    void UndistortImage(const QImage& source, QImage& out, bool colour, bool rotate90);
    // `out` shares its pixels with `workingImage`: the next undistortion
    // through this record overwrites them.
    void UndistortImage(const QImage& source, cv::Mat& out, bool colour, bool rotate90);

    // Lens solver.
    float ProcessCalibrationImage(const QImage& image, QImage& undistorted, bool& found, int& count,
                                  bool rotate90, bool noiseCheck);
    // The share, in percent, of neighbouring pixel pairs that differ by an
    // edge's step: what the honeycomb check compares with its limit.
    static float MeasureNoise(const QImage& grey);
    void CommitSamples();
    void RevertSamples();
    void RollbackSamples(bool drop);
    void ComputeCalibration();
    bool Calibrate(cv::Size pictureSize, cv::Mat& lensMatrix, cv::Mat& coefficients);

    int cameraSizeX = 0;
    int cameraSizeY = 0;
    cv::Mat cameraMatrix;
    cv::Mat distortionMatrix;
    bool hasInversePerspective = false;
    cv::Mat inversePerspective;
    // The picture size `inversePerspective` is expressed for; 0 = not
    // stored (older settings), the camera size then stands for it. Kept
    // apart from the camera size so that the overlay scales right without a
    // lens record and after the lens is calibrated at another size.
    int alignmentSizeX = 0;
    int alignmentSizeY = 0;
    float mapScale = 1.0f;
    bool cameraIsFisheye = false;
    bool isCalibrated = false;
    QList<int> commitStack;
    int acceptedImages = 0;
    int captureIndex = 0;
    int committedCount = 0;
    float averageError = 0.0f;
    int patternKind = AprilTagBoard;
    std::vector<std::vector<cv::Point2f>> imagePoints;
    std::vector<std::vector<cv::Point3f>> objectPoints;
    float lastViewError = 0.0f;
    cv::Size imageSize{0, 0};
    cv::Size mapSize{0, 0};
    cv::Mat workingImage;
    bool mapsStale = true;
    cv::Mat map1;
    cv::Mat map2;

private:
    // Scale factors from the picture size `from` to `pictureSize`; false
    // when they are 1 or `from` is not set.
    static bool ScaleFactors(cv::Size from, cv::Size pictureSize, double& sx, double& sy);
    cv::Size CameraSize() const { return {cameraSizeX, cameraSizeY}; }
    // Remaps `source` into `workingImage`, or shares it when there are no
    // tables to remap with.
    void RemapInto(const cv::Mat& source, const char* failureLine);
    // The working image becomes `source` itself (a pass-through).
    void ShareWorkingImage(const cv::Mat& source);
    // Takes the sets of the newest picture out and solves again.
    void WithdrawNewestPicture();
    // Removes the newest `sets` sample sets.
    void DropNewestSets(int sets);
    // How many sample sets the picture being solved added (1 for the circle
    // grid, 4 for the board): an outlier or a library error takes them all.
    int setsPerPicture() const { return patternKind == AprilTagBoard ? 4 : 1; }
    // Set by the solve when the library raised an error.
    bool solveThrew_ = false;
    // `workingImage` holds a caller's pixels, not ours to write into.
    bool workingIsSource_ = false;
};

// The picture as an 8-bit matrix: 4 channels (blue, green, red, alpha 255)
// with `colour`, else 1 grey channel; turned by 90 degrees first with
// `rotate90`. `size` receives the matrix's width and height. A null picture
// gives an empty matrix and a size of 0 x 0.
void ImageToMat(const QImage& image, cv::Mat& out, cv::Size& size, bool colour, bool rotate90);
