/*
 * Maps the outline of a picture through a homography, cuts it to a rectangle and measures what is
 * left. ClippedImageBounds chains the steps: ProjectImageCorners gives four points, and four
 * clips, one for each side of the rectangle, each work on the result of the one before.
 * OffsetPerspective stands apart and moves a homography's output.
 */
#include "camera/cameracalibrationperspective.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

std::vector<cv::Point2f> ProjectImageCorners(const cv::Mat& homography, cv::Size pictureSize)
{
    const float w = float(pictureSize.width);
    const float h = float(pictureSize.height);
    const std::vector<cv::Point2f> corners{{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::vector<cv::Point2f> projected;
    cv::perspectiveTransform(corners, projected, homography);
    return projected;
}

namespace {

// One clipping step; `coord` picks the coordinate compared with the line and
// `makePoint` makes the crossing of an edge with it.
template<typename Coord, typename Other>
std::vector<cv::Point2f> ClipAgainst(const std::vector<cv::Point2f>& polygon, float line, bool keepLower, Coord coord,
                                     Other makePoint)
{
    std::vector<cv::Point2f> out;
    if (polygon.empty())
        return out;
    // A point on the line is inside only with `keepLower`. Otherwise it is dropped, but the
    // crossing made on its edge to an inside point puts it back.
    const auto inside = [&](const cv::Point2f& p) { return keepLower ? coord(p) <= line : coord(p) > line; };
    cv::Point2f previous = polygon[0];
    // Runs one past the end and wraps, so the edge from the last point to the first is clipped
    // too.
    for (size_t i = 1; i <= polygon.size(); ++i) {
        const cv::Point2f current = polygon[i % polygon.size()];
        const bool previousInside = inside(previous);
        if (previousInside)
            out.push_back(previous);
        // Only edges with one end on each side get here, so the two coordinates differ and the
        // division in `makePoint` is never by zero.
        if (previousInside != inside(current))
            out.push_back(makePoint(previous, current, line));
        previous = current;
    }
    return out;
}

} // namespace

std::vector<cv::Point2f> ClipPolygonX(const std::vector<cv::Point2f>& polygon, float lineX, bool keepLower)
{
    return ClipAgainst(
        polygon, lineX, keepLower, [](const cv::Point2f& p) { return p.x; },
        [](const cv::Point2f& a, const cv::Point2f& b, float x) {
            // Linear interpolation along the edge: from (-10, 0) to (30, 20) with x = 0 the
            // fraction is 10 / 40, which gives y = 5.
            return cv::Point2f(x, a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y));
        });
}

std::vector<cv::Point2f> ClipPolygonY(const std::vector<cv::Point2f>& polygon, float lineY, bool keepLower)
{
    return ClipAgainst(
        polygon, lineY, keepLower, [](const cv::Point2f& p) { return p.y; },
        [](const cv::Point2f& a, const cv::Point2f& b, float y) {
            return cv::Point2f(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x), y);
        });
}

cv::Rect2f ClippedImageBounds(const cv::Mat& homography, cv::Size pictureSize, const cv::Rect2f& rect)
{
    std::vector<cv::Point2f> outline = ProjectImageCorners(homography, pictureSize);
    outline = ClipPolygonX(outline, rect.x, false);
    outline = ClipPolygonX(outline, rect.x + rect.width, true);
    outline = ClipPolygonY(outline, rect.y, false);
    outline = ClipPolygonY(outline, rect.y + rect.height, true);
    // Must come before outline[0] is read below.
    if (outline.empty())
        return cv::Rect2f(0, 0, 0, 0);
    float minX = outline[0].x, maxX = outline[0].x, minY = outline[0].y, maxY = outline[0].y;
    for (const cv::Point2f& p : outline) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return cv::Rect2f(minX, minY, maxX - minX, maxY - minY);
}

cv::Mat OffsetPerspective(const cv::Mat& homography, float dx, float dy)
{
    // Four point pairs, no three in line, fix a homography. Moving the mapped corners by (dx, dy)
    // and solving again therefore gives the old mapping plus the shift.
    const std::vector<cv::Point2f> square{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(square, mapped, homography);
    for (cv::Point2f& p : mapped)
        p += cv::Point2f(dx, dy);
    return cv::getPerspectiveTransform(square, mapped, cv::DECOMP_LU);
}
