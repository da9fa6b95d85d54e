#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>
#include <QVector>
#include <utility>
#include <vector>

#include "foundation/matrix2x3.h"
#include "foundation/rect2.h"

class BitmapShape;
class PathShape;
class Shape;

// Draws a bitmap's picture through the outline of a mask shape (the crop
// shape, one shape or a group) into a transparent picture. The picture keeps
// the pixel grid of the source image, so that a result given the source's
// dots per metre has the size the masked part had on the design. Closed
// outlines fill by the odd-even rule (overlaps stay transparent); open ones
// are left out.
class BitmapMaskRenderer
{
public:
    // `dpi` is kept for the callers' sake: the mask follows the pixel grid,
    // and curves are flattened to the preferences' DisplayTolerance in pixels.
    BitmapMaskRenderer(const QImage& source, Shape* mask, BitmapShape* bitmap, float dpi = 254.0f);

    // With crop set the picture is cut to the pixel box of the mask's bounds,
    // else it has the source's size. False (and a null picture) when there
    // is nothing to draw: no image, a bitmap of no size, an empty crop, or a
    // picture that cannot be allocated.
    bool Render(QImage& out, bool crop);

    // Largest side of a picture the renderer makes.
    static constexpr int MaxSide = 32768;
    // Deepest halving of one curve: 2^10 pieces follow any curve a picture
    // can show, and the flatness test alone never ends for a tolerance of 0
    // or coordinates too large for it.
    static constexpr int MaxDepth = 10;
    // Finest flattening tolerance, in pixels.
    static constexpr float MinTolerance = 0.05f;

    // Document position to picture pixel: the inverse of the bitmap's world
    // placement, then its centred rectangle onto the pixel grid.
    static QTransform PixelTransform(const BitmapShape& bitmap, const QImage& picture);

    // Flattens a cubic into `points` (mid points only; the caller adds the
    // ends), halving at most MaxDepth times.
    void SubdivideBezier(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3,
                         QVector<QPointF>& points, bool firstLevel, int depth = 0) const;

private:
    void CollectMaskShapes(Shape* shape, std::vector<std::pair<Shape*, Matrix2x3>>& entries) const;
    void AddOutline(PathShape& path, const QTransform& shapeTransform, QPainterPath& painterPath) const;

    QImage picture;
    Shape* mask;
    BitmapShape* bitmap;
    float dpi;
    QTransform pixelTransform;
    Rect2 pixelRect;
    float squaredTolerance = 1.0f;
};
