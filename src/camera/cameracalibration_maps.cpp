// Picture conversion, undistortion tables and undistortion.
#include "camera/cameracalibration.h"

#include <QDebug>
#include <QTransform>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

void ImageToMat(const QImage& image, cv::Mat& out, cv::Size& size, bool colour, bool rotate90)
{
    if (image.isNull()) {
        out.release();
        size = cv::Size(0, 0);
        return;
    }
    // The turn comes first, so `size` is that of the turned picture: 1920 x 1080 gives 1080 x
    // 1920. The fast transformation moves pixels without blending them.
    QImage picture = rotate90 ? image.transformed(QTransform().rotate(90), Qt::FastTransformation) : image;
    if (colour) {
        if (picture.format() != QImage::Format_ARGB32)
            picture = picture.convertToFormat(QImage::Format_ARGB32);
    } else if (picture.format() != QImage::Format_Grayscale8) {
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    }
    if (picture.isNull()) {
        // Qt could not convert it (out of memory, or a format it cannot read).
        out.release();
        size = cv::Size(0, 0);
        return;
    }

    const int w = picture.width();
    const int h = picture.height();
    // create() keeps a buffer that already has this size and type, so an `out` sharing its pixels
    // with another matrix would overwrite them. The callers in the class pass a new matrix.
    out.create(h, w, colour ? CV_8UC4 : CV_8UC1);
    const size_t rowBytes = size_t(w) * (colour ? 4 : 1);
    for (int y = 0; y < h; ++y) {
        // Rows of a QImage are padded to 4 bytes: copy only the pixels.
        uchar* dst = out.ptr<uchar>(y);
        std::memcpy(dst, picture.constScanLine(y), rowBytes);
        if (colour) {
            // Transparency in the source is dropped, so that each colour pixel counts as opaque.
            for (int x = 0; x < w; ++x)
                dst[4 * x + 3] = 255;
        }
    }
    size = cv::Size(w, h);
}

void CameraCalibration::ComputeUndistortMaps()
{
    // Tables made for another picture size would read past the picture or
    // leave part of it unmapped: a new size always rebuilds them.
    if (!mapsStale && mapSize == imageSize)
        return;
    // Size and flag are settled before the build. A build that fails is therefore not tried again
    // for each picture, only after the tables are marked stale or the size changes.
    mapSize = imageSize;
    mapsStale = false;
    map1.release();
    map2.release();
    if (mapSize.width <= 0 || mapSize.height <= 0)
        return;
    try {
        const cv::Mat k = ScaledCameraMatrix(mapSize);
        // For the standard lens this copy is used unchanged, so the corrected picture keeps the
        // focal length and centre of the source. For a fisheye lens the estimate replaces it; its
        // balance of 1.0 keeps the widest view, at the price of empty areas at the border.
        cv::Mat newK = k.clone();
        const cv::Mat r = cv::Mat::eye(3, 3, CV_64F);
        if (cameraIsFisheye) {
            cv::fisheye::estimateNewCameraMatrixForUndistortRectify(k, distortionMatrix, mapSize, r, newK, 1.0,
                                                                    cv::Size(0, 0), 1.0);
            cv::fisheye::initUndistortRectifyMap(k, distortionMatrix, r, newK, mapSize, CV_16SC2, map1, map2);
        } else {
            cv::initUndistortRectifyMap(k, distortionMatrix, r, newK, mapSize, CV_16SC2, map1, map2);
        }
    } catch (const cv::Exception& e) {
        qDebug() << "ComputeUndistortMaps exception" << e.what();
        // Half-built tables are not kept: without tables the picture passes
        // through unchanged.
        map1.release();
        map2.release();
    }
}

void CameraCalibration::ShareWorkingImage(const cv::Mat& source)
{
    workingImage = source;
    workingIsSource_ = true;
}

void CameraCalibration::RemapInto(const cv::Mat& source, const char* failureLine)
{
    // Tables are empty after a failed build. The size is compared as well, because each table
    // entry belongs to one pixel of the result, which is to be as large as the source.
    if (map1.empty() || map1.rows != source.rows || map1.cols != source.cols) {
        ShareWorkingImage(source);
        return;
    }
    // After a pass-through the working image is a caller's picture: the
    // remap must not write into it.
    if (workingIsSource_)
        workingImage.release();
    workingIsSource_ = false;
    try {
        // Result pixels that fall outside the source become 0 in each channel, which in a colour
        // picture includes alpha.
        cv::remap(source, workingImage, map1, map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    } catch (const cv::Exception& e) {
        qDebug().noquote() << failureLine << e.what();
        ShareWorkingImage(source);
    }
}

void CameraCalibration::UndistortImage(const cv::Mat& source, QImage& out, bool colour)
{
    if (source.empty()) {
        workingImage.release();
        workingIsSource_ = false;
        out = QImage();
        return;
    }
    if (isCalibrated) {
        // ComputeUndistortMaps takes its size from imageSize, so this has to be set before the
        // call.
        imageSize = source.size();
        ComputeUndistortMaps();
        RemapInto(source, "UndistortImage.2 cv::remap Exception ");
    } else {
        ShareWorkingImage(source);
        mapSize = source.size();
    }

    // `pixels` shares the working image at first. A conversion below changes the number of
    // channels and so gets a new buffer, which leaves the working image, and a caller's picture it
    // may share, as they were.
    cv::Mat pixels = workingImage;
    if (colour && pixels.channels() != 4)
        cv::cvtColor(pixels, pixels, pixels.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
    else if (!colour && pixels.channels() != 1)
        cv::cvtColor(pixels, pixels, pixels.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);

    // `out` gets pixels of its own, copied row by row because QImage pads its rows: a grey picture
    // 5 pixels wide has rows of 8 bytes. Later undistortions do not change it.
    out = QImage(pixels.cols, pixels.rows, colour ? QImage::Format_ARGB32 : QImage::Format_Grayscale8);
    if (out.isNull())
        return;
    const size_t rowBytes = size_t(pixels.cols) * (colour ? 4 : 1);
    for (int y = 0; y < pixels.rows; ++y)
        std::memcpy(out.scanLine(y), pixels.ptr<uchar>(y), rowBytes);
}

void CameraCalibration::UndistortImage(const QImage& source, QImage& out, bool colour, bool rotate90)
{
    if (!isCalibrated) {
        out = source;
        return;
    }
    cv::Mat m;
    // Also sets imageSize. A null source gives an empty matrix, for which the call below returns a
    // null picture.
    ImageToMat(source, m, imageSize, colour, rotate90);
    UndistortImage(m, out, colour);
}

void CameraCalibration::UndistortImage(const QImage& source, cv::Mat& out, bool colour, bool rotate90)
{
    if (!isCalibrated) {
        cv::Mat m;
        ImageToMat(source, m, imageSize, colour, rotate90);
        workingImage = m;
        // The matrix was made in this call and holds no caller's pixels, so a later remap may
        // write into it.
        workingIsSource_ = false;
        out = workingImage;
        return;
    }
    cv::Mat m;
    ImageToMat(source, m, imageSize, colour, rotate90);
    if (m.empty()) {
        workingImage.release();
        workingIsSource_ = false;
        out = workingImage;
        return;
    }
    ComputeUndistortMaps();
    // If the remap passes `m` through, the working image shares its pixels, and the reference
    // count keeps them alive after `m` goes out of scope.
    RemapInto(m, "UndistortImage.1 cv::remap Exception ");
    out = workingImage;
}
