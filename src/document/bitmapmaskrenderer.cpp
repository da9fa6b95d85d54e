#include "document/bitmapmaskrenderer.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "document/bitmapshape.h"
#include "document/pathshape.h"

BitmapMaskRenderer::BitmapMaskRenderer(const QImage& image, Shape* maskShape, BitmapShape* target,
                                       float resolution)
    : source(image), mask(maskShape), bitmap(target), dpi(resolution)
{
}

bool BitmapMaskRenderer::Render(QImage& out, bool crop) const
{
    out = QImage();
    if (source.isNull() || !mask || !bitmap || bitmap->halfWidth <= 0.0f || bitmap->halfHeight <= 0.0f)
        return false;
    // The mask in the bitmap's own frame, then on the source's pixel grid
    // (pixel (0, 0) at the local corner (-halfWidth, -halfHeight)).
    const Matrix2x3 toBitmap = bitmap->GetWorldMatrix().Inverted();
    const float tolerance = dpi > 0.0f ? 25.4f / dpi : 0.1f;
    std::unique_ptr<PathShape> outline = mask->ToFlatPath(tolerance, toBitmap);
    if (!outline || outline->prims.Size() == 0)
        return false;
    const double sx = source.width() / (2.0 * double(bitmap->halfWidth));
    const double sy = source.height() / (2.0 * double(bitmap->halfHeight));
    auto toPixel = [&](const Point2& p) {
        return QPointF((double(p.x) + bitmap->halfWidth) * sx, (double(p.y) + bitmap->halfHeight) * sy);
    };
    QPainterPath clip;
    clip.setFillRule(Qt::OddEvenFill);
    int previousEnd = -1;
    for (const PathPrim& prim : outline->prims) {
        const QPointF a = toPixel(outline->verts[prim.p0].Pos());
        const QPointF b = toPixel(outline->verts[prim.p1].Pos());
        if (prim.p0 != previousEnd)
            clip.moveTo(a);
        clip.lineTo(b);
        previousEnd = prim.p1;
    }
    clip.closeSubpath();

    QRect area(0, 0, source.width(), source.height());
    if (crop) {
        const QRectF b = clip.boundingRect();
        if (!std::isfinite(b.left()) || !std::isfinite(b.right()) || !std::isfinite(b.top())
            || !std::isfinite(b.bottom()))
            return false;
        area = b.toAlignedRect();
    }
    if (area.width() <= 0 || area.height() <= 0 || area.width() > MaxSide || area.height() > MaxSide)
        return false;

    QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.translate(-area.topLeft());
        painter.setClipPath(clip);
        painter.drawImage(QPoint(0, 0), source);
    }
    picture.setDotsPerMeterX(source.dotsPerMeterX());
    picture.setDotsPerMeterY(source.dotsPerMeterY());
    out = picture.convertToFormat(QImage::Format_ARGB32);
    return true;
}
