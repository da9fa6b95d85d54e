/*
 * Renders what a camera with a known lens sees of a flat pattern, and draws the patterns
 * themselves. Rendering runs backwards: Rays turns each sample of the finer picture into a viewing
 * direction, the inverse plane matrix finds where that ray meets the pattern, and the colour is
 * looked up there. Both public ways of posing the pattern end in the same private Render. Project
 * goes forwards from pattern points to camera pixels, and LookAt makes poses for either direction.
 */
#include "syntheticcamera.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
}

namespace {

// Pictures are rendered at this many samples a pixel in each direction and
// averaged down, so that edges are smooth as through a real lens.
constexpr int kOversample = 2;

} // namespace

SyntheticCamera::SyntheticCamera(cv::Size size, cv::Matx33d lens, std::vector<double> distortion, bool fisheye)
    : size_(size), lens_(lens), distortion_(std::move(distortion)), fisheye_(fisheye)
{
}

cv::Mat SyntheticCamera::Render(const FlatPattern& pattern, const cv::Vec3d& rotation, const cv::Vec3d& translation,
                                bool distort) const
{
    cv::Matx33d r;
    cv::Rodrigues(rotation, r);
    // Pattern points have z = 0, so the third column of the rotation drops out and the translation
    // takes its place: (X, Y, 1) maps to X * r1 + Y * r2 + t.
    const cv::Matx33d plane(r(0, 0), r(0, 1), translation[0], r(1, 0), r(1, 1), translation[1], r(2, 0), r(2, 1),
                            translation[2]);
    return Render(pattern, plane, distort);
}

cv::Mat SyntheticCamera::RenderHomography(const FlatPattern& pattern, const cv::Matx33d& homography,
                                          bool distort) const
{
    // The homography ends in camera pixels; the inverse lens matrix takes these to the normalised
    // coordinates Render expects.
    return Render(pattern, lens_.inv() * homography, distort);
}

const cv::Mat& SyntheticCamera::Rays(bool distort) const
{
    cv::Mat& rays = distort ? distortedRays_ : pinholeRays_;
    // The rays depend only on size, lens and distortion, not on the pose, so each of the two sets
    // is computed once and reused for later pictures.
    if (!rays.empty())
        return rays;
    const int w = size_.width * kOversample;
    const int h = size_.height * kOversample;
    // The lens of the finer picture: sample (u, v) lies at
    // ((u + 0.5) / n - 0.5) of the camera picture.
    cv::Matx33d fine = lens_;
    for (int c = 0; c < 3; ++c) {
        fine(0, c) *= kOversample;
        fine(1, c) *= kOversample;
    }
    // Keeps pixel centres aligned: with two samples a pixel, camera position 0 maps to 0.5, midway
    // between samples 0 and 1, which are later averaged into pixel 0.
    fine(0, 2) += 0.5 * (kOversample - 1);
    fine(1, 2) += 0.5 * (kOversample - 1);

    cv::Mat pixels(h * w, 1, CV_32FC2);
    for (int v = 0; v < h; ++v) {
        cv::Vec2f* row = pixels.ptr<cv::Vec2f>(v * w);
        for (int u = 0; u < w; ++u)
            row[u] = cv::Vec2f(float(u), float(v));
    }
    // Removing distortion is solved by iteration, stopping after 50 rounds or at a change below
    // 1e-12.
    const cv::TermCriteria criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 50, 1e-12);
    if (!distort)
        cv::undistortPoints(pixels, rays, fine, cv::noArray());
    else if (fisheye_)
        cv::fisheye::undistortPoints(pixels, rays, fine, distortion_, cv::noArray(), cv::noArray(), criteria);
    else
        cv::undistortPoints(pixels, rays, fine, distortion_, cv::noArray(), cv::noArray(), criteria);
    // The points were one long column; this restores the picture's rows so that the result can
    // serve as a remap table.
    rays = rays.reshape(2, h);
    return rays;
}

cv::Mat SyntheticCamera::Render(const FlatPattern& pattern, const cv::Matx33d& planeToNormalised, bool distort) const
{
    // Each sample's ray meets the pattern plane at the pattern point seen there.
    cv::Mat onPlane;
    cv::perspectiveTransform(Rays(distort), onPlane, cv::Mat(planeToNormalised.inv()));
    cv::Mat maps[2];
    cv::split(onPlane, maps);
    // Converts pattern units to picture pixels: at 8 pixels a unit and an origin of 160, x = 10
    // becomes 240.
    maps[0].convertTo(maps[0], CV_32F, pattern.pixelsPerUnit, pattern.origin.x);
    maps[1].convertTo(maps[1], CV_32F, pattern.pixelsPerUnit, pattern.origin.y);
    cv::Mat fineImage, image;
    // Rays that miss the picture see white, the same as the patterns' background, so the picture's
    // border leaves no edge.
    cv::remap(pattern.picture, fineImage, maps[0], maps[1], cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::resize(fineImage, image, size_, 0, 0, cv::INTER_AREA);
    return image;
}

std::vector<cv::Point2f> SyntheticCamera::Project(const std::vector<cv::Point3f>& points, const cv::Vec3d& rotation,
                                                  const cv::Vec3d& translation) const
{
    std::vector<cv::Point2f> projected;
    if (fisheye_)
        cv::fisheye::projectPoints(points, projected, rotation, translation, lens_, distortion_);
    else
        cv::projectPoints(points, rotation, translation, lens_, distortion_, projected);
    return projected;
}

void SyntheticCamera::LookAt(const cv::Point3d& centre, double distance, double tiltX, double tiltY,
                             const cv::Point2d& shift, cv::Vec3d& rotation, cv::Vec3d& translation)
{
    const double ax = tiltX * CV_PI / 180.0;
    const double ay = tiltY * CV_PI / 180.0;
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(ax), -std::sin(ax), 0, std::sin(ax), std::cos(ax));
    const cv::Matx33d ry(std::cos(ay), 0, std::sin(ay), 0, 1, 0, -std::sin(ay), 0, std::cos(ay));
    const cv::Matx33d r = ry * rx;
    cv::Rodrigues(r, rotation);
    const cv::Vec3d c(centre.x, centre.y, centre.z);
    // Chosen so that r * c + translation = (shift.x, shift.y, distance). The centre therefore
    // keeps its place in front of the camera whatever the tilt; with no shift it lies on the
    // optical axis.
    translation = -(r * c) + cv::Vec3d(shift.x, shift.y, distance);
}

FlatPattern DrawCircleGrid(double pixelsPerMm)
{
    const double spacing = 21.75;
    const double radius = 7.0;
    const double margin = 20.0;
    FlatPattern pattern;
    pattern.pixelsPerUnit = pixelsPerMm;
    pattern.origin = cv::Point2d(margin * pixelsPerMm, margin * pixelsPerMm);
    // The rightmost circle sits at 2 * 3 + 1 = 7 spacings and the last row at 10, each with a
    // margin on both sides.
    const int width = int((7 * spacing + 2 * margin) * pixelsPerMm);
    const int height = int((10 * spacing + 2 * margin) * pixelsPerMm);
    pattern.picture = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
    // Sub-pixel centres: cv::circle takes fixed-point coordinates.
    const int shift = 4;
    for (int i = 0; i < 11; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Odd rows move one spacing to the right: row 0 has circles at 0, 2, 4 and 6 spacings,
            // row 1 at 1, 3, 5 and 7.
            const double x = (2 * j + i % 2) * spacing * pixelsPerMm + pattern.origin.x;
            const double y = i * spacing * pixelsPerMm + pattern.origin.y;
            cv::circle(pattern.picture, cv::Point(int(std::lround(x * 16)), int(std::lround(y * 16))),
                       int(std::lround(radius * pixelsPerMm * 16)), cv::Scalar(0), cv::FILLED, cv::LINE_AA, shift);
        }
    }
    return pattern;
}

FlatPattern DrawAprilTagBoard(double pixelsPerMm, int markers)
{
    const double spacing = 30.0;
    const double markerSize = 20.0;
    const double margin = 25.0;
    FlatPattern pattern;
    pattern.pixelsPerUnit = pixelsPerMm;
    pattern.origin = cv::Point2d(margin * pixelsPerMm, margin * pixelsPerMm);
    const int width = int((5 * spacing + markerSize + 2 * margin) * pixelsPerMm);
    const int height = int((8 * spacing + markerSize + 2 * margin) * pixelsPerMm);
    pattern.picture = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));

    apriltag_family_t* family = tag36h11_create();
    // Cells are whole pixels, so a marker is exactly 20 mm only if 2.5 * pixelsPerMm is whole: 10
    // gives 25 pixels, but 5 gives 13 and a marker of 104 pixels instead of 100.
    const int cell = int(std::lround(markerSize * pixelsPerMm / 8));
    // The board holds 6 columns by 9 rows, so a count above 54 is cut there; k = 7 goes to column
    // 1, row 1, with tag number 49.
    for (int k = 0; k < markers && k < 54; ++k) {
        image_u8_t* tag = apriltag_to_image(family, 42 + k);
        // The family's picture has a white ring around the black border:
        // the marker is its inner 8 x 8 cells.
        cv::Mat cells(8, 8, CV_8UC1);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                cells.at<uchar>(y, x) = tag->buf[(y + 1) * tag->stride + (x + 1)];
        }
        image_u8_destroy(tag);
        cv::Mat big;
        cv::resize(cells, big, cv::Size(8 * cell, 8 * cell), 0, 0, cv::INTER_NEAREST);
        const int x0 = int(std::lround((k % 6) * spacing * pixelsPerMm + pattern.origin.x));
        const int y0 = int(std::lround((k / 6) * spacing * pixelsPerMm + pattern.origin.y));
        big.copyTo(pattern.picture(cv::Rect(x0, y0, big.cols, big.rows)));
    }
    // The family is needed for each tag picture, so it is released only after the loop.
    tag36h11_destroy(family);
    return pattern;
}

cv::Mat Wobble(const cv::Mat& picture, double amplitude, double period)
{
    cv::Mat mapX(picture.size(), CV_32F), mapY(picture.size(), CV_32F);
    for (int y = 0; y < picture.rows; ++y) {
        // The whole row shifts by the same amount: with amplitude 2 and period 100, row 25 reads 2
        // pixels further right and row 75 2 pixels further left. The period must not be zero.
        const float dx = float(amplitude * std::sin(2 * CV_PI * y / period));
        for (int x = 0; x < picture.cols; ++x) {
            mapX.at<float>(y, x) = float(x) + dx;
            mapY.at<float>(y, x) = float(y);
        }
    }
    cv::Mat out;
    cv::remap(picture, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}
