/*
 * Cuts a picture to the shape of a mask by painting it as a texture through one combined path of
 * the mask's closed outlines. Render prepares the flattening tolerance, the document-to-pixel
 * transform and the picture's rectangle as members, which AddOutline and SubdivideBezier then
 * read, so it has to set them before any outline is added. Groups are first broken down into
 * single shapes, each outline is mapped straight into pixel coordinates, and curves are flattened
 * there, so the tolerance counts in pixels.
 */
#include "document/bitmapmaskrenderer.h"

#include <QDebug>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"

namespace {

// Falls back to one pixel when there is no application record or no preferences.
float DisplayTolerance()
{
    const AppState* state = AppState::Current();
    return state && state->preferences ? state->preferences.Values()->DisplayTolerance : 1.0f;
}

double SquaredDistance(const QPointF& a, const QPointF& b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

} // namespace

// Mask and bitmap are held as plain pointers and must outlive the renderer.
BitmapMaskRenderer::BitmapMaskRenderer(const QImage& image, Shape* maskShape, BitmapShape* target,
                                       float resolution)
    : picture(image), mask(maskShape), bitmap(target), dpi(resolution)
{
}

// Divides by the half sizes, so both must be nonzero; Render checks this first. For a picture 200
// pixels wide and a halfWidth of 50, the scale is 2 and the offset 100: local x -50 lands on pixel
// 0 and 50 on 200.
QTransform BitmapMaskRenderer::PixelTransform(const BitmapShape& bitmap, const QImage& picture)
{
    // The inverse of placing pixels on the bitmap's rectangle: pixel (0, 0)
    // at the local corner (-halfWidth, -halfHeight), each axis by its own
    // scale, whatever resolution the picture records.
    const double w = std::max(1, picture.width());
    const double h = std::max(1, picture.height());
    const double hw = double(bitmap.halfWidth);
    const double hh = double(bitmap.halfHeight);
    const QTransform localToPixel(w / (2.0 * hw), 0.0, 0.0, h / (2.0 * hh), w / 2.0, h / 2.0);
    return bitmap.GetWorldMatrix().Inverted().ToQTransform() * localToPixel;
}

bool BitmapMaskRenderer::Render(QImage& out, bool crop)
{
    // Cleared first, so that the early returns leave the caller a null picture.
    out = QImage();
    // Written as a negated "greater than" so that a NaN half size is refused as well.
    if (picture.isNull() || !mask || !bitmap || !(bitmap->halfWidth > 0.0f) || !(bitmap->halfHeight > 0.0f))
        return false;
    const int width = picture.width();
    const int height = picture.height();
    const float tolerance = std::max(DisplayTolerance(), MinTolerance);
    // An infinite or NaN preference would stop curves from being split, so it is replaced by 1.
    squaredTolerance = std::isfinite(tolerance) ? tolerance * tolerance : 1.0f;
    pixelTransform = PixelTransform(*bitmap, picture);
    pixelRect = Rect2(0.0f, 0.0f, float(width), float(height));

    QImage result(width, height, QImage::Format_ARGB32);
    if (result.isNull()) {
        qDebug() << "Unable to create bitmap buffer";
        return false;
    }
    result.fill(qRgba(255, 255, 255, 0));
    result.setDotsPerMeterX(picture.dotsPerMeterX());
    result.setDotsPerMeterY(picture.dotsPerMeterY());

    std::vector<std::pair<Shape*, Matrix2x3>> entries;
    CollectMaskShapes(mask, entries);
    // One path takes all the outlines, so the odd-even rule also works between separate shapes: a
    // closed shape inside another cuts a hole.
    QPainterPath path; // odd-even fill by default
    for (auto& [shape, world] : entries) {
        if (!shape->IsClosed())
            continue;
        PathShape* outline = shape->GetPath();
        if (!outline)
            continue;
        // QTransform products apply the left factor first: shape to document, then document to
        // pixel.
        AddOutline(*outline, world.ToQTransform() * pixelTransform, path);
    }
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        // The texture starts at the painter's origin, so each source pixel is painted at its own
        // position.
        painter.setBrush(QBrush(picture));
        painter.drawPath(path);
    }
    // A mask without closed outlines still succeeds here, giving a fully transparent picture.
    if (!crop) {
        out = result;
        return true;
    }
    const Rect2 b = mask->GetBounds();
    const QRectF box = pixelTransform.mapRect(QRectF(double(b.x), double(b.y), double(b.w), double(b.h)));
    // Checked before the conversions to int, which are undefined for NaN or values out of range.
    if (!std::isfinite(box.x()) || !std::isfinite(box.y()) || !std::isfinite(box.width())
        || !std::isfinite(box.height()) || std::abs(box.x()) > MaxSide || std::abs(box.y()) > MaxSide
        || box.width() > MaxSide || box.height() > MaxSide)
        return false;
    out = result.copy(int(box.x()), int(box.y()), int(box.width()), int(box.height()));
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    return !out.isNull();
}

void BitmapMaskRenderer::CollectMaskShapes(Shape* shape, std::vector<std::pair<Shape*, Matrix2x3>>& entries) const
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* child = static_cast<GroupShape*>(shape)->FirstChild(); child; child = child->Next())
            CollectMaskShapes(child, entries);
        return;
    }
    entries.emplace_back(shape, shape->GetWorldMatrix());
}

void BitmapMaskRenderer::AddOutline(PathShape& outline, const QTransform& t, QPainterPath& path) const
{
    QVector<QPointF> points;
    // Pending points belong to the current subpath, so they must be written out before moveTo
    // begins another.
    auto flush = [&]() {
        for (const QPointF& p : points)
            path.lineTo(p);
        points.clear();
    };
    const int vertexCount = outline.verts.Size();
    int previousEnd = -1;
    for (const PathPrim& prim : outline.prims) {
        if (prim.p0 < 0 || prim.p1 < 0 || prim.p0 >= vertexCount || prim.p1 >= vertexCount)
            continue;
        const PathVertex& a = outline.verts[prim.p0];
        const PathVertex& b = outline.verts[prim.p1];
        const QPointF p0 = t.map(QPointF(double(a.x), double(a.y)));
        // Primitives chain only while each starts at the vertex where the last one ended. 0-1,
        // 1-2, 2-0 gives one loop; 0-1, 2-3 gives two subpaths.
        if (prim.p0 != previousEnd) {
            flush();
            path.moveTo(p0);
        }
        const QPointF p3 = t.map(QPointF(double(b.x), double(b.y)));
        if (prim.IsBezier()) {
            const QPointF p1 = t.map(QPointF(double(a.c0x), double(a.c0y)));
            const QPointF p2 = t.map(QPointF(double(b.c1x), double(b.c1y)));
            const QRectF box = QRectF(p0, p3).normalized().united(QRectF(p1, p2).normalized());
            // A curve wholly outside the picture becomes its chord.
            const bool meets = box.right() >= 0.0 && box.bottom() >= 0.0 && box.left() <= double(pixelRect.w)
                && box.top() <= double(pixelRect.h);
            if (meets) {
                points.append(p0);
                SubdivideBezier(p0, p1, p2, p3, points, true);
            }
        }
        points.append(p3);
        previousEnd = prim.p1;
    }
    flush();
}

void BitmapMaskRenderer::SubdivideBezier(const QPointF& p0, const QPointF& p1, const QPointF& p2,
                                         const QPointF& p3, QVector<QPointF>& points, bool firstLevel,
                                         int depth) const
{
    const QPointF m01 = (p0 + p1) * 0.5;
    const QPointF m12 = (p1 + p2) * 0.5;
    const QPointF m23 = (p2 + p3) * 0.5;
    const QPointF m012 = (m01 + m12) * 0.5;
    const QPointF m123 = (m12 + m23) * 0.5;
    const QPointF mid = (m012 + m123) * 0.5;
    const double tol = double(squaredTolerance);
    // Compares the curve's middle with the chord's middle. An S-curve such as (0,0), (10,30),
    // (20,-30), (30,0) has both at (15,0) and would pass as flat, hence the forced first split
    // when the ends lie apart.
    bool split = SquaredDistance(mid, (p0 + p3) * 0.5) > tol;
    if (firstLevel && SquaredDistance(p0, p3) > 2.0 * tol)
        split = true;
    if (split && depth < MaxDepth) {
        // Left half, middle, right half: this order keeps the points running along the curve.
        SubdivideBezier(p0, m01, m012, mid, points, false, depth + 1);
        points.append(mid);
        SubdivideBezier(mid, m123, m23, p3, points, false, depth + 1);
    } else {
        points.append(mid);
    }
}
