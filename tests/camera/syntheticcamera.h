#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Renders flat printed patterns as a camera with a known lens would see
// them, for checking the lens solver against the truth. The pattern is a
// grey picture of `pixelsPerUnit` pixels a unit (millimetres for our
// patterns); pattern point (0, 0) sits at its pixel `origin`.
struct FlatPattern
{
    cv::Mat picture;
    double pixelsPerUnit = 1.0;
    cv::Point2d origin{0, 0};
};

class SyntheticCamera
{
public:
    // `distortion`: k1, k2, p1, p2, k3 for the standard model, k1 .. k4 for
    // the fisheye model.
    SyntheticCamera(cv::Size size, cv::Matx33d lens, std::vector<double> distortion, bool fisheye);

    cv::Size size() const { return size_; }
    const cv::Matx33d& lens() const { return lens_; }
    const std::vector<double>& distortion() const { return distortion_; }
    bool fisheye() const { return fisheye_; }

    // The pattern on the plane z = 0 seen from the pose (rotation vector,
    // translation); without `distort` as a pinhole camera with the same
    // lens matrix. Paper outside the pattern is white; 8-bit grey.
    cv::Mat Render(const FlatPattern& pattern, const cv::Vec3d& rotation, const cv::Vec3d& translation,
                   bool distort = true) const;
    // The pattern mapped by a homography from pattern units to pixels, with
    // the lens distortion on top.
    cv::Mat RenderHomography(const FlatPattern& pattern, const cv::Matx33d& homography, bool distort = true) const;

    // Where the camera sees pattern points.
    std::vector<cv::Point2f> Project(const std::vector<cv::Point3f>& points, const cv::Vec3d& rotation,
                                     const cv::Vec3d& translation) const;

    // A pose that looks at the pattern point `centre` from `distance`,
    // tilted by `tiltX` and `tiltY` degrees, shifted by `shift` (units).
    static void LookAt(const cv::Point3d& centre, double distance, double tiltX, double tiltY,
                       const cv::Point2d& shift, cv::Vec3d& rotation, cv::Vec3d& translation);

private:
    // Pattern-unit homography to normalised camera coordinates for a pose.
    cv::Mat Render(const FlatPattern& pattern, const cv::Matx33d& planeToNormalised, bool distort) const;

    // Normalised camera coordinates of every sample of the finer picture,
    // made once per camera.
    const cv::Mat& Rays(bool distort) const;

    cv::Size size_;
    cv::Matx33d lens_;
    std::vector<double> distortion_;
    bool fisheye_;
    mutable cv::Mat distortedRays_;
    mutable cv::Mat pinholeRays_;
};

// Patterns drawn for the tests: the asymmetric 4 x 11 circle grid of the
// solver (21.75 mm spacing) and the 6 x 9 AprilTag board (30 mm spacing,
// markers 20 mm, ids 42 ..). `markers` limits the board to its first
// markers in id order.
// The picture bent by a sideways wave (`amplitude` pixels, one period every
// `period` rows): features move as no lens and no pose can move them.
cv::Mat Wobble(const cv::Mat& picture, double amplitude, double period);

FlatPattern DrawCircleGrid(double pixelsPerMm = 8.0);
FlatPattern DrawAprilTagBoard(double pixelsPerMm = 10.0, int markers = 54);
