#pragma once

#include <QImage>
#include <QString>

#include <cmath>
#include <memory>

#include "foundation/point2.h"

class BitmapShape;
class CutSetting;

// Pieces the deform and warp resampling of pictures share: the inverse of a
// bilinear cell, the size of the target image with its limits, and the new
// picture shape built from the target.
namespace BilinearSampling {

// Solves q = s ex + t ey + s t g for (s, t), q taken relative to the cell's
// first corner, ex and ey its two edges from there and g the bend
// (P00 - P10 - P01 + P11). False when the sample has no solution. Of two
// solutions the one with both parameters in [0, 1] is taken when there is
// one. s comes from the component whose denominator is larger: the other
// one vanishes for a cell turned by a right angle. Inline: the workers call
// it four times a pixel.
inline bool SolveS(const Point2& q, const Point2& ex, const Point2& ey, const Point2& g, double t, float& s)
{
    const double dx = t * g.x + ex.x;
    const double dy = t * g.y + ex.y;
    double v;
    if (std::fabs(dx) >= std::fabs(dy)) {
        if (dx == 0.0)
            return false;
        v = (q.x - t * ey.x) / dx;
    } else {
        v = (q.y - t * ey.y) / dy;
    }
    s = float(v);
    return std::isfinite(v);
}

inline bool Solve(const Point2& q, const Point2& ex, const Point2& ey, const Point2& g, float& s, float& t)
{
    const double a2 = double(g.x) * ey.y - double(g.y) * ey.x;
    const double c0 = double(q.x) * ex.y - double(q.y) * ex.x;
    const double b1 = double(q.x) * g.y - double(q.y) * g.x + (double(ey.y) * ex.x - double(ey.x) * ex.y);
    if (std::fabs(a2) < 0.001) {
        if (b1 == 0.0)
            return false;
        const double tv = -c0 / b1;
        t = float(tv);
        return std::isfinite(tv) && SolveS(q, ex, ey, g, tv, s);
    }
    const double disc = b1 * b1 - 4.0 * a2 * c0;
    if (disc < 0.0)
        return false;
    const double root = std::sqrt(disc);
    double tv = (-b1 - root) / (2.0 * a2);
    bool ok = SolveS(q, ex, ey, g, tv, s);
    if (!ok || s < 0.0f || s > 1.0f || tv < 0.0 || tv > 1.0) {
        tv = (root - b1) / (2.0 * a2);
        ok = SolveS(q, ex, ey, g, tv, s);
    }
    t = float(tv);
    return ok && std::isfinite(tv);
}

// One pixel of a source that is ARGB32 or 8-bit grey (opaque).
inline QRgb SourcePixel(const uchar* bits, qsizetype stride, bool grey, int x, int y)
{
    const uchar* line = bits + qsizetype(y) * stride;
    if (grey) {
        const int v = line[x];
        return qRgba(v, v, v, 255);
    }
    return reinterpret_cast<const QRgb*>(line)[x];
}

// Twice the area of a quadrilateral (absolute shoelace sum); when its four
// turns do not all have the same direction the first two corners are
// exchanged first, so that a bow-tie still measures its hull.
double QuadArea2(Point2 a, Point2 b, const Point2& c, const Point2& d);

// The largest target the resampling makes: a side and a pixel count.
constexpr int MaxTargetSide = 32767;
constexpr qint64 MaxTargetPixels = qint64(1) << 29;

// Pixels per millimetre K = sqrt(2 W H / area2), so that the deformed area
// holds as many pixels as the source, and the target size for a span of
// spanX by spanY millimetres. False with the reason when the area is zero or
// not finite, or the target would pass the limits above.
bool PlanTarget(int sourceWidth, int sourceHeight, double area2, double spanX, double spanY, double& k,
                int& width, int& height, QString& reason);

// An ARGB32 target of that size, not cleared (the workers write every pixel
// of it); false with the reason when it could not be allocated.
bool AllocateTarget(int width, int height, QImage& target, QString& reason);

// The picture a bitmap shows (its processed image, else its source image)
// as ARGB32 or 8-bit grey, the layouts the workers read; null when it has
// none.
QImage SourcePixels(BitmapShape& bitmap);

// Turns the rows first, first + step, ... of an ARGB32 target into the
// layout a picture shape keeps (grey in the three colour bytes, alpha
// beside it) with the toolkit's own grey conversion: workers that share a
// target's rows each convert theirs, and together give exactly what the
// picture shape's conversion of the whole target gives, without the long
// serial pass after them. False when there was no memory for the grey
// rows (the rows are then left as they were).
bool GreyRows(uchar* bits, int width, int height, qsizetype stride, int firstRow, int rowStep);

// The new picture shape: the target with dots per metre that make it cover
// spanX by spanY millimetres, on `layer`, moved to `centre`. `greyDone`:
// the target went through GreyRows already and is stored as it is. Null
// when the target was refused by the picture shape.
std::unique_ptr<BitmapShape> MakeResult(QImage target, double spanX, double spanY, const Point2& centre,
                                        CutSetting* layer, bool greyDone = false);

// One target pixel from up to four hits: the per-channel integer mean.
struct PixelMean {
    unsigned r = 0, g = 0, b = 0, a = 0, n = 0;
    void Add(QRgb p)
    {
        r += unsigned(qRed(p));
        g += unsigned(qGreen(p));
        b += unsigned(qBlue(p));
        a += unsigned(qAlpha(p));
        ++n;
    }
    QRgb Value() const { return qRgba(int(r / n), int(g / n), int(b / n), int(a / n)); }
};

} // namespace BilinearSampling
