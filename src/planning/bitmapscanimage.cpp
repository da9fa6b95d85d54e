#include "planning/bitmapscanimage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "bitmap/areareduction.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"

namespace BitmapScanImage {

Rect2 OutlineBounds(BitmapShape& bitmap, const Matrix2x3& m)
{
    Rect2 out;
    bool started = false;
    if (PathShape* path = bitmap.GetPath()) {
        for (const PathVertex& v : path->verts) {
            const Point2 p = m.Map(v.Pos());
            if (!started)
                out = Rect2::FromPoint(p);
            else
                out.IncludePoint(p);
            started = true;
        }
    }
    return out;
}

QTransform ImageToLocal(const BitmapShape& bitmap, const QImage& image)
{
    const double w = image.width() > 0 ? image.width() : 1;
    const double h = image.height() > 0 ? image.height() : 1;
    return QTransform(2.0 * double(bitmap.halfWidth) / w, 0.0, 0.0, 2.0 * double(bitmap.halfHeight) / h,
                      -double(bitmap.halfWidth), -double(bitmap.halfHeight));
}

double WholePart(double v)
{
    const double nearest = std::round(v);
    return std::abs(v - nearest) < 1e-3 ? nearest : std::trunc(v);
}

QTransform DropTranslationFraction(const QTransform& t)
{
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), WholePart(t.dx()), WholePart(t.dy()));
}

QImage DrawTarget(const QImage& image, const QTransform& t, int width, int height, bool negative, bool smooth)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage target(width, height, QImage::Format_ARGB32);
    if (target.isNull())
        return target;
    target.fill(negative ? qRgba(0, 0, 0, 0) : qRgba(255, 255, 255, 0));
    // Smooth drawing samples the picture bilinearly: reduced 2:1 or more,
    // fine detail (stripes, grain) would survive as a sample of itself and
    // the dither would burn it as moire. The picture is first reduced by
    // the mean of the area each pixel covers, to about the target's scale.
    QImage drawn = image;
    QTransform placement = t;
    if (smooth && image.width() > 0 && image.height() > 0) {
        const double sx = std::hypot(t.m11(), t.m12());
        const double sy = std::hypot(t.m21(), t.m22());
        const int w = sx <= 0.5 ? std::max(1, int(std::lround(image.width() * sx))) : image.width();
        const int h = sy <= 0.5 ? std::max(1, int(std::lround(image.height() * sy))) : image.height();
        if (w < image.width() || h < image.height()) {
            const QImage reduced = AreaReduction::Reduce(image, w, h);
            if (!reduced.isNull()) {
                drawn = reduced;
                placement = QTransform::fromScale(double(image.width()) / w, double(image.height()) / h) * t;
            }
        }
    }
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.setTransform(placement);
    painter.drawImage(0, 0, drawn);
    painter.end();
    return target;
}

int WhiteSubstitute(const CutSetting* layer)
{
    if (!layer)
        return 254;
    const SubLayer& sub = layer->GetSubLayer();
    if (sub.enableLaser1)
        return sub.minPower != 0.0f ? 254 : 255;
    if (sub.enableLaser2)
        return sub.minPower2 != 0.0f ? 254 : 255;
    return 254;
}

QImage GreyOf(const QImage& argb)
{
    QImage grey(argb.width(), argb.height(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return grey;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* dst = grey.scanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            dst[x] = uchar(qGray(src[x]));
    }
    return grey;
}

} // namespace BitmapScanImage
