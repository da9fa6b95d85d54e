/*
 * Turns four clicked marker points into a perspective that carries them onto an upright square
 * centred in the picture, together with the matching scales. The steps depend on each other: the
 * shortest marker side gives the scale, the scale gives the square, and the square gives the
 * homography. Failures return early with a text in the result, and ok is set only at the very end.
 */
#include "camera/cameraalignmentsolve.h"

#include <QCoreApplication>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Below this sine of the turn at a corner (about 3 degrees), or with sides
// shorter than a pixel, the four points are too near a line for a
// perspective.
constexpr double kCasMinSine = 0.05;
constexpr double kCasMinSide = 1.0;

// Twice the signed area of the triangle abc. Divided by the lengths of ab and bc it is the sine of
// the turn at b.
double CasCross(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

QString CasTr(const char* text) { return QCoreApplication::translate("CameraAlignmentWizard", text); }

} // namespace

float AlignmentFitScale(float width, float height)
{
    // Rounded to two decimals: 400 x 300 gives 300 / 220 = 1.3636 and so 1.36.
    return float(std::round(std::min(width, height) / 220.0f * 100.0f) / 100.0);
}

// Counts the corners that turn the same way. A convex ring gives 4 or 0, depending on its
// direction, and both pass; points clicked crosswise give 2 and fail.
bool MarkerOrderConsistent(const QVector<QPointF>& points)
{
    if (points.size() != 4)
        return false;
    int positive = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF a = points[i];
        const QPointF b = points[(i + 1) % 4];
        const QPointF c = points[(i + 2) % 4];
        QPointF d1 = b - a;
        QPointF d2 = c - b;
        const double l1 = std::hypot(d1.x(), d1.y());
        const double l2 = std::hypot(d2.x(), d2.y());
        // Coinciding points have no direction; their zero vector is kept, which avoids a division
        // by zero and counts as a positive turn.
        if (l1 > 0)
            d1 /= l1;
        if (l2 > 0)
            d2 /= l2;
        if (d1.x() * d2.y() - d2.x() * d1.y() >= 0)
            ++positive;
    }
    return positive == 0 || positive == 4;
}

AlignmentSolveResult SolveCameraAlignment(const AlignmentSolveInput& in)
{
    AlignmentSolveResult r;
    if (in.imageWidth < 1 || in.imageHeight < 1) {
        r.error = CasTr("There is no captured image to align with.");
        return r;
    }
    // Negated comparisons refuse NaN along with zero and negative sizes.
    if (!(in.scale > 0) || !(in.bedWidth > 0) || !(in.bedHeight > 0)) {
        r.error = CasTr("The machine's work area size is not set.");
        return r;
    }
    cv::Point2d src[4];
    for (int i = 0; i < 4; ++i)
        src[i] = cv::Point2d(float(in.points[i].x()), float(-in.points[i].y()));

    // Four points of which three lie on a line (or two coincide) give no
    // perspective: refuse them rather than store a degenerate map.
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d& a = src[i];
        const cv::Point2d& b = src[(i + 1) % 4];
        const cv::Point2d& c = src[(i + 2) % 4];
        const double ab = std::hypot(b.x - a.x, b.y - a.y);
        const double bc = std::hypot(c.x - b.x, c.y - b.y);
        // The lengths are tested first, so the division never meets a zero. Sides of 100 and 100
        // with a cross product of 400 give 0.04 and are refused.
        const bool ok = ab >= kCasMinSide && bc >= kCasMinSide && std::abs(CasCross(a, b, c)) / (ab * bc) >= kCasMinSine;
        if (!ok) {
            r.error = CasTr("The four marker points lie on a line or on each other.\n"
                            "Please click the centre of each of the four markers.");
            return r;
        }
    }

    double diff = 1e30;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d d = src[i] - src[(i + 1) % 4];
        diff = std::min(diff, std::hypot(float(d.x), float(d.y)) / double(in.scale));
    }
    r.diff = float(diff);
    float i2w = kAlignmentMarkerSpacing / r.diff;
    // The share of the bed, widened by a tenth, that the picture would cover at this scale. Both
    // shares are taken before the 1.14 factor below and do not include it.
    r.xs = in.imageWidth * i2w / (in.bedWidth * 1.1f);
    r.ys = in.imageHeight * i2w / (in.bedHeight * 1.1f);
    if (in.tarnix2)
        i2w *= 1.14f;
    const float smaller = std::min(r.xs, r.ys);
    // Applies only when both shares exceed 1. With 1.5 and 1.2, i2w is divided by 1.2.
    if (smaller > 1.0f)
        i2w /= smaller;
    r.i2w = i2w;
    r.imgScale = 1.0f / i2w;

    // Half the target square's side in pixels. When neither correction above applied, this is half
    // the shortest clicked side: 400 pixels give 200.
    const float l = in.scale * kAlignmentMarkerSpacing * 0.5f * r.imgScale;
    const float cx = float(in.imageWidth / 2);
    const float cy = float(in.imageHeight / 2);
    // The corners run from top left through top right and bottom right to bottom left, so the
    // clicked points must come in that order.
    const cv::Point2f dst[4] = {{cx - l, cy - l}, {cx + l, cy - l}, {cx + l, cy + l}, {cx - l, cy + l}};
    const cv::Point2f srcf[4] = {cv::Point2f(src[0]), cv::Point2f(src[1]), cv::Point2f(src[2]),
                                 cv::Point2f(src[3])};
    try {
        r.homography = cv::getPerspectiveTransform(srcf, dst, cv::DECOMP_LU);
    } catch (const cv::Exception& e) {
        r.error = CasTr("The perspective could not be computed: %1").arg(QString::fromUtf8(e.what()));
        return r;
    }
    r.dotsPerMeter = double(r.imgScale) * 1000.0;
    // The divisor follows the picture width, 5800 at 2592 pixels and 2900 at 1296, so the same
    // view at half the resolution keeps its mapScale.
    r.mapScale = r.dotsPerMeter / (in.imageWidth / 2592.0 * 5800.0);
    if (r.homography.empty() || !cv::checkRange(r.homography) || !std::isfinite(r.mapScale) ||
        !std::isfinite(r.imgScale)) {
        r.error = CasTr("The marker points give no usable perspective.\nPlease click them again.");
        // Emptied so that a caller cannot pick up an unusable matrix from a failed result.
        r.homography.release();
        return r;
    }
    r.ok = true;
    return r;
}
