#pragma once

#include <QPointF>
#include <QString>
#include <QVector>

#include <opencv2/core.hpp>

// The arithmetic of the overhead camera alignment, apart from its dialog:
// the fit scale of the target, the order check of the four clicked markers
// and the solve from the four marker centres to the perspective that maps
// the camera picture onto a top-down picture of the bed.

// Adjacent marker centres of the target at scale 1, millimetres.
constexpr float kAlignmentMarkerSpacing = 180.0f;

// The scale at which the target fills the smaller side of a bed of
// `width` x `height` mm (two decimals): 400 x 300 gives 1.36.
float AlignmentFitScale(float width, float height);

// True when the four points, taken in order, turn the same way at every
// corner (clockwise or counter-clockwise); a crossing outline fails.
bool MarkerOrderConsistent(const QVector<QPointF>& points);

struct AlignmentSolveInput
{
    int imageWidth = 0;   // pixels of the captured picture
    int imageHeight = 0;
    float bedWidth = 0;   // millimetres
    float bedHeight = 0;
    float scale = 1.0f;   // the alignment scale the target was burned at
    bool tarnix2 = false;
    // The marker centres 1 to 4 as the picture view reports them: the
    // pixel column and minus the pixel row.
    QPointF points[4];
};

struct AlignmentSolveResult
{
    bool ok = false;
    QString error;          // why nothing may be stored
    float diff = 0;         // pixels per 180 mm at the burned scale
    float i2w = 0;          // millimetres per pixel after the corrections
    float xs = 0;
    float ys = 0;
    float imgScale = 0;     // output pixels per millimetre
    double dotsPerMeter = 0;
    double mapScale = 0;    // the dots per metre over the overlay's standard
    cv::Mat homography;     // 3 x 3 doubles, picture to picture
};

AlignmentSolveResult SolveCameraAlignment(const AlignmentSolveInput& input);
