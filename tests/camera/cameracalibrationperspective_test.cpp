// The perspective helpers against Clipper and Qt's own homographies.
#include "camera/cameracalibrationperspective.h"

#include <QPolygonF>
#include <QTransform>

#include <opencv2/imgproc.hpp>

#include <polyclipping/clipper.hpp>

#include <gtest/gtest.h>

#include <random>

namespace {

// Cuts polygons to a rectangle and moves homographies about, then checks the camera helpers
// against Clipper for the clipping and Qt for the mappings. Random quadrilaterals stand for a
// picture seen in perspective, and HomographyTo turns each one into the matrix that maps the
// picture onto it. Clipper needs whole numbers, so coordinates are multiplied by this factor on
// the way in and divided on the way out. The random generators have fixed seeds, so a failing
// round can be repeated.
constexpr double kClipperScale = 1000.0;

// Rounds to the nearest whole unit, for negative coordinates too: 12.3456 becomes 12346.
ClipperLib::Path ToPath(const std::vector<cv::Point2f>& points)
{
    ClipperLib::Path path;
    for (const cv::Point2f& p : points)
        path.emplace_back(ClipperLib::cInt(std::llround(p.x * kClipperScale)),
                          ClipperLib::cInt(std::llround(p.y * kClipperScale)));
    return path;
}

// Clipper's intersection of `subject` with the rectangle.
ClipperLib::Paths ClipperIntersection(const std::vector<cv::Point2f>& subject, const cv::Rect2f& rect)
{
    const std::vector<cv::Point2f> box{
        {rect.x, rect.y}, {rect.x + rect.width, rect.y}, {rect.x + rect.width, rect.y + rect.height},
        {rect.x, rect.y + rect.height}};
    ClipperLib::Clipper clipper;
    // The last argument marks the path as closed, which Clipper needs to treat it as an area.
    clipper.AddPath(ToPath(subject), ClipperLib::ptSubject, true);
    clipper.AddPath(ToPath(box), ClipperLib::ptClip, true);
    ClipperLib::Paths result;
    // The non-zero rule fills a polygon whichever way round its corners run. Without any overlap
    // the result is an empty list.
    clipper.Execute(ClipperLib::ctIntersection, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return result;
}

// A quad clipped away completely leaves fewer than three points and counts as area 0.
double Area(const std::vector<cv::Point2f>& polygon)
{
    return polygon.size() < 3 ? 0.0 : std::abs(cv::contourArea(polygon));
}

// A convex quadrilateral: a rectangle's corners moved by less than a
// quarter of its sides, anywhere around the clip window.
std::vector<cv::Point2f> RandomQuad(std::mt19937& random)
{
    // With less than a quarter per corner, two corners 100 apart stay at least 52 apart and the
    // shape remains convex. The centres reach from -150 to 250 around a window of 0 to 100, so
    // quads fall inside, across and outside it.
    std::uniform_real_distribution<float> centre(-150, 250), side(20, 160), jitter(-0.24f, 0.24f);
    const float cx = centre(random), cy = centre(random), w = side(random), h = side(random);
    std::vector<cv::Point2f> quad{{cx - w / 2, cy - h / 2}, {cx + w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2},
                                  {cx - w / 2, cy + h / 2}};
    for (cv::Point2f& p : quad)
        p += cv::Point2f(jitter(random) * w, jitter(random) * h);
    return quad;
}

// The quad's corners must start at the picture's top left and run in the same order as `corners`,
// otherwise the mapping is twisted or mirrored.
cv::Mat HomographyTo(const std::vector<cv::Point2f>& quad, cv::Size picture)
{
    const std::vector<cv::Point2f> corners{
        {0, 0}, {float(picture.width), 0}, {float(picture.width), float(picture.height)}, {0, float(picture.height)}};
    return cv::getPerspectiveTransform(corners, quad);
}

QTransform ToQTransform(const cv::Mat& h)
{
    // QTransform maps row vectors: its matrix is the transpose.
    return QTransform(h.at<double>(0, 0), h.at<double>(1, 0), h.at<double>(2, 0), h.at<double>(0, 1),
                      h.at<double>(1, 1), h.at<double>(2, 1), h.at<double>(0, 2), h.at<double>(1, 2),
                      h.at<double>(2, 2));
}

} // namespace

TEST(CameraPerspective, ClippingAgreesWithClipperOnRandomQuads)
{
    std::mt19937 random(121);
    const cv::Rect2f window(0, 0, 100, 100);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const std::vector<cv::Point2f> quad = RandomQuad(random);
        // Each cut works on the result of the one before: false keeps what lies above the limit,
        // true what lies below it. Four cuts together leave the part inside the window.
        std::vector<cv::Point2f> clipped = ClipPolygonX(quad, window.x, false);
        clipped = ClipPolygonX(clipped, window.x + window.width, true);
        clipped = ClipPolygonY(clipped, window.y, false);
        clipped = ClipPolygonY(clipped, window.y + window.height, true);

        const ClipperLib::Paths reference = ClipperIntersection(quad, window);
        double referenceArea = 0;
        // Areas grow with the square of the scale, so the sum is divided by 1000 x 1000.
        for (const ClipperLib::Path& p : reference)
            referenceArea += std::abs(ClipperLib::Area(p)) / (kClipperScale * kClipperScale);
        // Clipper works on integers: its outline is rounded to 1/1000.
        EXPECT_NEAR(Area(clipped), referenceArea, 0.3);

        const cv::Size picture(640, 480);
        // The homography puts the picture exactly onto the quad, so its visible bounds must equal
        // those of Clipper's intersection.
        const cv::Rect2f bounds = ClippedImageBounds(HomographyTo(quad, picture), picture, window);
        if (reference.empty()) {
            EXPECT_EQ(bounds, cv::Rect2f(0, 0, 0, 0));
            continue;
        }
        // Starting values far outside the window, so the first point replaces them all.
        double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
        for (const ClipperLib::Path& path : reference) {
            for (const ClipperLib::IntPoint& p : path) {
                left = std::min(left, p.X / kClipperScale);
                right = std::max(right, p.X / kClipperScale);
                top = std::min(top, p.Y / kClipperScale);
                bottom = std::max(bottom, p.Y / kClipperScale);
            }
        }
        // On thin slivers the edges meet at a small angle, and rounding by a thousandth can move a
        // corner by much more than the 0.01 allowed.
        if (referenceArea > 0.5) {
            EXPECT_NEAR(bounds.x, left, 0.01);
            EXPECT_NEAR(bounds.y, top, 0.01);
            EXPECT_NEAR(bounds.x + bounds.width, right, 0.01);
            EXPECT_NEAR(bounds.y + bounds.height, bottom, 0.01);
        }
    }
}

TEST(CameraPerspective, EdgeCasesOfClipping)
{
    // A polygon without points must come back empty, as happens when an earlier cut has removed
    // everything.
    EXPECT_TRUE(ClipPolygonX({}, 5, true).empty());
    // A point on the line counts as inside only for the lower side.
    const std::vector<cv::Point2f> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(ClipPolygonX(square, 10, true).size(), 4u);
    EXPECT_EQ(ClipPolygonX(square, 10, false).size(), 0u);
    // The first edge lies wholly outside, so the result starts where the second edge crosses y =
    // 5, at (10, 5), and ends where the last edge crosses it, at (0, 5).
    EXPECT_EQ(ClipPolygonY(square, 5, false), (std::vector<cv::Point2f>{{10, 5}, {10, 10}, {0, 10}, {0, 5}}));

    // The quad covers 500 to 600 on both axes, well away from the window, so the bounds must
    // collapse to a zero rectangle.
    const cv::Mat far = HomographyTo({{500, 500}, {600, 500}, {600, 600}, {500, 600}}, cv::Size(64, 48));
    EXPECT_EQ(ClippedImageBounds(far, cv::Size(64, 48), cv::Rect2f(0, 0, 100, 100)), cv::Rect2f(0, 0, 0, 0));
}

TEST(CameraPerspective, HomographyHelpersAgreeWithQt)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> offset(-300, 300);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const std::vector<cv::Point2f> quad = RandomQuad(random);
        const cv::Size picture(640, 480);
        const cv::Mat h = HomographyTo(quad, picture);

        QTransform qt;
        // Asserted because quadToQuad returns false when it finds no mapping, and `qt` would then
        // be no reference.
        ASSERT_TRUE(QTransform::quadToQuad(QPolygonF({QPointF(0, 0), QPointF(640, 0), QPointF(640, 480), QPointF(0, 480)}),
                                           QPolygonF({QPointF(quad[0].x, quad[0].y), QPointF(quad[1].x, quad[1].y),
                                                      QPointF(quad[2].x, quad[2].y), QPointF(quad[3].x, quad[3].y)}),
                                           qt));
        const std::vector<cv::Point2f> corners = ProjectImageCorners(h, picture);
        // The same corner order as in HomographyTo, since the loop compares the corners by index.
        const QPointF qtCorners[] = {qt.map(QPointF(0, 0)), qt.map(QPointF(640, 0)), qt.map(QPointF(640, 480)),
                                     qt.map(QPointF(0, 480))};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(corners[i].x, qtCorners[i].x(), 1e-2);
            EXPECT_NEAR(corners[i].y, qtCorners[i].y(), 1e-2);
        }

        const float dx = offset(random), dy = offset(random);
        const QTransform moved = ToQTransform(OffsetPerspective(h, dx, dy));
        // Qt multiplies row vectors, so the left factor acts first: perspective, then shift. The
        // other order would move the picture before projecting it.
        const QTransform expected = qt * QTransform::fromTranslate(dx, dy);
        // No three of these points lie on a line, so agreement on all four fixes the whole
        // mapping.
        for (const QPointF& p : {QPointF(0, 0), QPointF(320, 100), QPointF(639, 479), QPointF(17, 400)}) {
            EXPECT_NEAR(moved.map(p).x(), expected.map(p).x(), 1e-2);
            EXPECT_NEAR(moved.map(p).y(), expected.map(p).y(), 1e-2);
        }

        const cv::Mat same = OffsetPerspective(h, 0, 0);
        // A homography keeps its meaning when multiplied by a constant, so both are divided by
        // their last element before the relative difference is taken.
        EXPECT_LT(cv::norm(same / same.at<double>(2, 2), h / h.at<double>(2, 2), cv::NORM_INF)
                      / cv::norm(h / h.at<double>(2, 2), cv::NORM_INF),
                  1e-4);
    }
}
