#pragma once

#include <QImage>
#include <QString>

#include <opencv2/core.hpp>

class CameraCalibration;

// Turns a lens-corrected picture of an overhead camera into the overlay
// image of the work area: mapped through the inverse perspective, cropped
// to the work area, with its resolution and its offset from the work
// area's centre in millimetres.
class OverheadOverlay
{
public:
    // The largest overlay the canvas is given (the mosaic's limit too): a
    // larger work area gets a lower resolution, not a larger picture.
    static constexpr int kMaxWidth = 12000;
    static constexpr int kMaxHeight = 8000;

    struct Params
    {
        double workWidth = 0;   // millimetres
        double workHeight = 0;
        bool mirrorX = false;
        bool mirrorY = false;
        bool darkBackground = false;
    };

    struct Result
    {
        bool ok = false;
        QString error;            // why there is no image
        QImage image;             // RGB32 for a 4-channel frame, else Grayscale8
        double dotsPerMeter = 0;  // the resolution it was built at
        double dx = 0;            // offset of its centre from the work area's, mm
        double dy = 0;
        bool resolutionLowered = false;
    };

    // Dots per metre of the overlay for a frame `cols` pixels wide: 5800 for
    // 2592 pixels at map scale 1, proportionally otherwise.
    static double DotsPerMeter(int cols, double mapScale);

    // `frame`: 8-bit, 1 or 4 channels (blue, green, red, alpha).
    // `capturedSize`: the delivered picture's size (swapped when turned).
    static Result Build(const cv::Mat& frame, cv::Size capturedSize, const CameraCalibration& calibration,
                        const Params& params);
};
