#include "camera/overheadoverlay.h"

#include "camera/cameracalibration.h"
#include "camera/cameracalibrationperspective.h"
#include "foundation/appstate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRect>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

int OvlEven(int v) { return v & ~1; }

QString OvlTr(const char* text) { return QCoreApplication::translate("CameraControlWidget", text); }

// The perspective followed by a scaling of its output about (cx, cy).
cv::Mat OvlScaleAbout(const cv::Mat& homography, double s, double cx, double cy)
{
    cv::Mat scale = (cv::Mat_<double>(3, 3) << s, 0, cx - s * cx, 0, s, cy - s * cy, 0, 0, 1);
    cv::Mat h;
    homography.convertTo(h, CV_64F);
    return scale * h;
}

} // namespace

double OverheadOverlay::DotsPerMeter(int cols, double mapScale)
{
    return double(cols) / 2592.0 * 5800.0 * mapScale;
}

OverheadOverlay::Result OverheadOverlay::Build(const cv::Mat& frame, cv::Size capturedSize,
                                               const CameraCalibration& calibration, const Params& params)
{
    Result r;
    const int cols = frame.cols;
    const int rows = frame.rows;
    if (frame.empty() || frame.depth() != CV_8U || (frame.channels() != 1 && frame.channels() != 4)) {
        r.error = OvlTr("The camera picture could not be read");
        return r;
    }
    if (!(params.workWidth > 0) || !(params.workHeight > 0)) {
        r.error = OvlTr("The device has no work area size");
        return r;
    }
    const double W = params.workWidth;
    const double H = params.workHeight;
    const double mapScale = calibration.mapScale > 0 ? double(calibration.mapScale) : 1.0;
    const double natural = DotsPerMeter(cols, mapScale);
    double d = natural;
    // The work area at this resolution must fit the largest overlay: a
    // larger picture costs hundreds of megabytes and is copied again by the
    // canvas. Placement in millimetres does not depend on it.
    const double limit = std::min(kMaxWidth * 1000.0 / W, kMaxHeight * 1000.0 / H);
    if (d > limit) {
        d = std::floor(limit);
        r.resolutionLowered = true;
        qDebug().noquote() << "camera overlay resolution lowered from" << natural << "to" << d
                           << "dots per metre to stay within" << kMaxWidth << "x" << kMaxHeight;
    }
    const int Wp = OvlEven(int(std::ceil(W * d / 1000.0)));
    const int Hp = OvlEven(int(std::ceil(H * d / 1000.0)));

    const int dpm = int(d);
    // The part of a picture of w x h pixels that lies within the work area,
    // cut evenly from both sides.
    auto cropOf = [&](int w, int h) {
        const double widthMm = double(w) / dpm * 1000.0;
        const double heightMm = double(h) / dpm * 1000.0;
        const int ex = std::max(0, OvlEven(w - int(W / widthMm * w)));
        const int ey = std::max(0, OvlEven(h - int(H / heightMm * h)));
        return QRect(ex / 2, ey / 2, w - ex, h - ey);
    };
    auto logCrop = [](const QRect& crop, int w, int h) {
        if (AppState::DebugLogging && (crop.width() != w || crop.height() != h))
            qDebug().noquote() << "cropped size:" << crop.width() << "," << crop.height();
    };
    const bool colour = frame.channels() == 4;
    const QImage::Format format = colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8;
    QImage image;
    double dx = 0;
    double dy = 0;
    if (calibration.hasInversePerspective) {
        cv::Mat M = calibration.ScaledInversePerspective(capturedSize);
        if (M.rows != 3 || M.cols != 3) {
            r.error = OvlTr("The camera alignment is not usable");
            return r;
        }
        if (r.resolutionLowered)
            M = OvlScaleAbout(M, d / natural, cols / 2.0, rows / 2.0);
        if (AppState::DebugLogging)
            qDebug().noquote() << "workspace size:" << Wp << "," << Hp;
        const int x0 = (cols - Wp) / 2;
        const int y0 = (rows - Hp) / 2;
        const cv::Rect2f R{float(x0), float(y0), float(Wp), float(Hp)};
        const cv::Rect2f B = ClippedImageBounds(M, cv::Size(cols, rows), R);
        const int xMin = int(std::floor(B.x));
        const int yMin = int(std::floor(B.y));
        const int xMax = int(std::ceil(B.x + B.width));
        const int yMax = int(std::ceil(B.y + B.height));
        const int outW = OvlEven(xMax - xMin);
        const int outH = OvlEven(yMax - yMin);
        // A frame that misses the work area would give a 0 x 0 output,
        // which the warp takes as "the size of the source".
        if (!(B.width > 0) || !(B.height > 0) || outW < 2 || outH < 2) {
            r.error = OvlTr("The camera picture does not reach the work area");
            return r;
        }
        const int dxp = (xMin + outW / 2) - (x0 + Wp / 2);
        const int dyp = (yMin + outH / 2) - (y0 + Hp / 2);
        dx = dxp * 1000.0 / d;
        dy = dyp * 1000.0 / d;
        if (params.mirrorX)
            dx = -dx;
        if (!params.mirrorY)
            dy = -dy;
        // Only the part within the work area is warped, straight into the
        // picture the canvas gets: at large work areas each full-size copy
        // costs tens of megabytes and most of the time.
        const QRect crop = cropOf(outW, outH);
        logCrop(crop, outW, outH);
        image = QImage(crop.width(), crop.height(), format);
        if (image.isNull()) {
            r.error = OvlTr("Not enough memory for the camera overlay");
            return r;
        }
        const cv::Mat M2 = OffsetPerspective(M, float(-(xMin + crop.x())), float(-(yMin + crop.y())));
        cv::Mat target(image.height(), image.width(), colour ? CV_8UC4 : CV_8UC1, image.bits(),
                       size_t(image.bytesPerLine()));
        const double grey = params.darkBackground ? 72 : 248;
        try {
            cv::warpPerspective(frame, target, M2, target.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                                cv::Scalar(grey, grey, grey, 255));
        } catch (const cv::Exception& e) {
            qDebug().noquote() << "camera overlay warp failed:" << e.what();
            r.error = OvlTr("The camera picture could not be mapped onto the work area");
            return r;
        }
        // The warp must have written into the picture, not somewhere new.
        Q_ASSERT(target.data == image.bits());
    } else {
        const QRect crop = cropOf(cols, rows);
        logCrop(crop, cols, rows);
        image = QImage(crop.width(), crop.height(), format);
        if (image.isNull()) {
            r.error = OvlTr("Not enough memory for the camera overlay");
            return r;
        }
        const size_t rowBytes = size_t(crop.width()) * (colour ? 4 : 1);
        for (int y = 0; y < crop.height(); ++y)
            std::copy_n(frame.ptr<uchar>(y + crop.y()) + size_t(crop.x()) * (colour ? 4 : 1), rowBytes,
                        image.scanLine(y));
    }
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);

    r.ok = true;
    r.image = image;
    r.dotsPerMeter = d;
    r.dx = dx;
    r.dy = dy;
    return r;
}
