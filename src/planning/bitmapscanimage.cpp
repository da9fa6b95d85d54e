/*
 * Turns a bitmap shape's picture into a pixel grid for scanning. ImageToLocal() gives the
 * placement of the picture in the shape, and DrawTarget() paints it through a transform, shrinking
 * it first where that avoids moire. CopyGreyTarget() is the exact shortcut for grey pictures whose
 * pixels land on whole target pixels; it returns false when it does not apply, and the caller then
 * needs the painted way. Pixels outside the picture get the background, black for a negative and
 * white otherwise.
 */
#include "planning/bitmapscanimage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmap/areareduction.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"

namespace BitmapScanImage {

// Maps each vertex before including it, so the bounds stay tight under rotation. The first point
// starts the rectangle, because growing a default one could pull in a point that is not on the
// outline. Without a path the default rectangle is returned.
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

// Maps the pixel grid onto a rectangle centred on the origin. A picture 200 pixels wide with
// halfWidth 10 gets scale 0.1 and offset -10: column 0 lands at -10, 100 at 0 and 200 at 10. An
// empty side counts as 1 to avoid a division by zero.
QTransform ImageToLocal(const BitmapShape& bitmap, const QImage& image)
{
    const double w = image.width() > 0 ? image.width() : 1;
    const double h = image.height() > 0 ? image.height() : 1;
    return QTransform(2.0 * double(bitmap.halfWidth) / w, 0.0, 0.0, 2.0 * double(bitmap.halfHeight) / h,
                      -double(bitmap.halfWidth), -double(bitmap.halfHeight));
}

// Snaps to the nearest whole number within 0.001, so that rounding noise does not cost a whole
// pixel, and cuts towards zero otherwise: 2.9995 gives 3, 2.7 gives 2 and -2.7 gives -2.
double WholePart(double v)
{
    const double nearest = std::round(v);
    return std::abs(v - nearest) < 1e-3 ? nearest : std::trunc(v);
}

QTransform DropTranslationFraction(const QTransform& t)
{
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), WholePart(t.dx()), WholePart(t.dy()));
}

void ReduceForGrid(const QImage& image, const QTransform& t, bool smooth, QImage& drawn, QTransform& placement)
{
    // Smooth drawing samples the picture bilinearly: reduced 2:1 or more,
    // fine detail (stripes, grain) would survive as a sample of itself and
    // the dither would burn it as moire. The picture is first reduced by
    // the mean of the area each pixel covers, to about the target's scale.
    drawn = image;
    placement = t;
    if (smooth && image.width() > 0 && image.height() > 0) {
        // Length of one picture pixel step in the target, which holds for rotated pictures too.
        // Each axis is reduced by itself, and only at a scale of 0.5 or less.
        const double sx = std::hypot(t.m11(), t.m12());
        const double sy = std::hypot(t.m21(), t.m22());
        const int w = sx <= 0.5 ? std::max(1, int(std::lround(image.width() * sx))) : image.width();
        const int h = sy <= 0.5 ? std::max(1, int(std::lround(image.height() * sy))) : image.height();
        if (w < image.width() || h < image.height()) {
            const QImage reduced = AreaReduction::Reduce(image, w, h);
            if (!reduced.isNull()) {
                drawn = reduced;
                // Qt applies the left factor first: the reduced picture is stretched back to its
                // old size, then placed by t. 1000 pixels at scale 0.25 become 250, and 4 * 0.25
                // draws them 1:1. If the reduction fails, the original is drawn instead.
                placement = QTransform::fromScale(double(image.width()) / w, double(image.height()) / h) * t;
            }
        }
    }
}

QImage PaintTarget(const QImage& drawn, const QTransform& placement, int width, int height, bool negative,
                   bool smooth)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage target(width, height, QImage::Format_ARGB32);
    if (target.isNull())
        return target;
    // Transparent, yet with a colour: GreyOf() ignores alpha and reads an uncovered pixel as 0 or
    // 255.
    target.fill(negative ? qRgba(0, 0, 0, 0) : qRgba(255, 255, 255, 0));
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.setTransform(placement);
    painter.drawImage(0, 0, drawn);
    painter.end();
    return target;
}

QImage DrawTarget(const QImage& image, const QTransform& t, int width, int height, bool negative, bool smooth)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage drawn;
    QTransform placement;
    ReduceForGrid(image, t, smooth, drawn, placement);
    return PaintTarget(drawn, placement, width, height, negative, smooth);
}

namespace {

// Along one axis: +1 or -1 when the picture's pixels land on whole target
// pixels in that direction, 0 when the scale is not +-1 within a drift a
// bilinear sample cannot show, or the offset is not whole. `pixels` is how
// many target pixels the drift runs over.
int ScanImageUnitSign(double scale, double offset, int pixels)
{
    // A small scale error adds up across the target. Over 1000 pixels a scale of 1.000001 drifts
    // by 0.001 and passes the 1/512 limit, while 1.00001 drifts by 0.01 and fails. The negated
    // comparison also rejects NaN.
    const double drift = std::abs(std::abs(scale) - 1.0) * (double(pixels) + 1.0);
    if (!(drift < 1.0 / 512.0) || offset != std::floor(offset) || std::abs(offset) > 1e9)
        return 0;
    return scale > 0 ? 1 : -1;
}

} // namespace

// Copies pixels without resampling. It takes only 8-bit grey pictures with no rotation or shear, a
// scale of +1 or -1 and whole offsets. When it returns false, grey and covered are unchanged.
bool CopyGreyTarget(const QImage& image, const QTransform& t, int width, int height, bool negative, QImage& grey,
                    QRect& covered)
{
    if (image.format() != QImage::Format_Grayscale8 || image.isNull() || width <= 0 || height <= 0
        || t.type() > QTransform::TxScale)
        return false;
    const int signX = ScanImageUnitSign(t.m11(), t.dx(), width);
    const int signY = ScanImageUnitSign(t.m22(), t.dy(), height);
    if (signX == 0 || signY == 0)
        return false;
    // Picture pixel x covers [x, x + 1]; mapped by +1 it lands on column
    // x + dx, by -1 on column dx - 1 - x.
    const qint64 dx = qint64(t.dx());
    const qint64 dy = qint64(t.dy());
    // A mirrored picture extends to the left of its offset: with dx = 100 and 100 columns it
    // covers 0 to 99, and column 0 shows picture column 99.
    const qint64 left = signX > 0 ? dx : dx - image.width();
    const qint64 top = signY > 0 ? dy : dy - image.height();
    const qint64 x0 = std::max<qint64>(0, left);
    const qint64 x1 = std::min<qint64>(width, left + image.width());
    const qint64 y0 = std::max<qint64>(0, top);
    const qint64 y1 = std::min<qint64>(height, top + image.height());

    QImage out(width, height, QImage::Format_Grayscale8);
    if (out.isNull())
        return false;
    out.fill(negative ? 0 : 255);
    covered = QRect();
    // A picture wholly outside the target still succeeds, with a plain background and an empty
    // covered rectangle.
    if (x0 < x1 && y0 < y1) {
        covered = QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
        for (qint64 y = y0; y < y1; ++y) {
            const qint64 sy = signY > 0 ? y - dy : dy - 1 - y;
            const uchar* src = image.constScanLine(int(sy));
            uchar* dst = out.scanLine(int(y));
            if (signX > 0) {
                std::memcpy(dst + x0, src + (x0 - dx), size_t(x1 - x0));
            } else {
                for (qint64 x = x0; x < x1; ++x)
                    dst[x] = src[dx - 1 - x];
            }
        }
    }
    grey = out;
    return true;
}

// The first enabled laser decides, so the second one's minimum power counts only while the first
// is off. The result is 255 only if that laser's minimum power is zero; with no layer or no
// enabled laser it is 254.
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

// Reads each line as 32-bit pixels, so the input must have such a format. qGray weighs red, green
// and blue by 11, 16 and 5 parts of 32: pure red gives 87. The result is null if the image cannot
// be allocated.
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
