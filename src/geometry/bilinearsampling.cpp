/*
 * Holds the steps around resampling a picture into a four-cornered shape: measuring the shape,
 * choosing the pixel size, allocating the image, supplying source pixels and wrapping the finished
 * image as a bitmap shape. QuadArea2 gives the doubled area that PlanTarget expects, and the size
 * planned there is what AllocateTarget takes. GreyRows handles every rowStep-th row, so workers
 * with different first rows can share one image without writing to the same line. Failures come
 * back as false or null, with a readable reason from planning and allocation.
 */
#include "geometry/bilinearsampling.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "document/bitmapshape.h"
#include "foundation/prefault.h"

namespace BilinearSampling {

namespace {

// The context string is part of the translation lookup, so changing it would lose the translated
// texts.
QString SamplingText(const char* text) { return QCoreApplication::translate("ShapeWarper", text); }

} // namespace

// Returns twice the area by the shoelace sum. Mixed turn directions mean the corners are not in
// convex order, and the first two are then swapped: (10,0), (0,0), (10,10), (0,10) would sum to 0,
// but after the swap gives 200 for a square of area 100. The swap acts on copies, so the caller's
// points stay put.
double QuadArea2(Point2 a, Point2 b, const Point2& c, const Point2& d)
{
    auto turn = [](const Point2& p, const Point2& q, const Point2& r) {
        return (double(q.x) - p.x) * (double(r.y) - q.y) - (double(q.y) - p.y) * (double(r.x) - q.x);
    };
    const double t0 = turn(a, b, c), t1 = turn(b, c, d), t2 = turn(c, d, a), t3 = turn(d, a, b);
    const bool allLeft = t0 >= 0 && t1 >= 0 && t2 >= 0 && t3 >= 0;
    const bool allRight = t0 <= 0 && t1 <= 0 && t2 <= 0 && t3 <= 0;
    if (!allLeft && !allRight)
        std::swap(a, b);
    const Point2 p[4] = {a, b, c, d};
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const Point2& u = p[i];
        const Point2& v = p[(i + 1) % 4];
        sum += double(u.x) * v.y - double(v.x) * u.y;
    }
    return std::fabs(sum);
}

bool PlanTarget(int sourceWidth, int sourceHeight, double area2, double spanX, double spanY, double& k,
                int& width, int& height, QString& reason)
{
    // Written as a negated comparison so that a NaN area is refused as well.
    if (!(area2 > 0.0) || !std::isfinite(area2) || sourceWidth <= 0 || sourceHeight <= 0) {
        reason = SamplingText("The picture would have no area after the change.");
        return false;
    }
    // Chosen so that the shape covers about as many pixels as the source has. A 400 x 300 source
    // on a 40 x 30 rectangle has area2 2400, so k is sqrt(240000 / 2400) = 10 and the target is
    // 400 x 300 again.
    k = std::sqrt(2.0 * double(sourceWidth) * double(sourceHeight) / area2);
    const double w = std::round(k * spanX);
    const double h = std::round(k * spanY);
    // The limits are tested on the doubles, before the conversion to int, which is undefined for
    // values out of range.
    if (!std::isfinite(k) || !std::isfinite(w) || !std::isfinite(h) || w > MaxTargetSide || h > MaxTargetSide
        || w * h > double(MaxTargetPixels)) {
        reason = SamplingText("The changed picture would be too large (%1 x %2 pixels).")
                     .arg(std::isfinite(w) ? QString::number(w, 'f', 0) : QStringLiteral("?"))
                     .arg(std::isfinite(h) ? QString::number(h, 'f', 0) : QStringLiteral("?"));
        return false;
    }
    if (w < 1.0 || h < 1.0) {
        reason = SamplingText("The picture would have no area after the change.");
        return false;
    }
    width = int(w);
    height = int(h);
    return true;
}

bool AllocateTarget(int width, int height, QImage& target, QString& reason)
{
    // Not cleared here: each worker writes every pixel of its own rows, so
    // the pages are touched by the threads that fill them.
    target = QImage(width, height, QImage::Format_ARGB32);
    if (target.isNull()) {
        reason = SamplingText("There is not enough memory for the changed picture (%1 x %2 pixels).").arg(width).arg(height);
        return false;
    }
    AdviseHugePages(target.bits(), std::size_t(target.sizeInBytes()));
    return true;
}

// Falls back to the source image when there is no processed one. Callers get ARGB32, Grayscale8 or
// a null image, so they need to handle just two pixel layouts.
QImage SourcePixels(BitmapShape& bitmap)
{
    QImage image = bitmap.GetProcessedImage();
    if (image.isNull())
        image = bitmap.sourceImage;
    if (image.isNull())
        return QImage();
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_Grayscale8)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool GreyRows(uchar* bits, int width, int height, qsizetype stride, int firstRow, int rowStep)
{
    if (firstRow >= height || width <= 0)
        return true;
    // Rounded up to count a last partial step: height 10, first row 1 and step 4 give (9 + 3) / 4
    // = 3, for rows 1, 5 and 9. The step must be at least 1.
    const int rows = (height - firstRow + rowStep - 1) / rowStep;
    // The worker's rows seen as images whose lines are rowStep lines apart,
    // a band at a time: one conversion call for many rows, and a grey copy
    // small enough to be reused from the heap instead of fresh pages each
    // time.
    constexpr int BandRows = 32;
    for (int first = 0; first < rows; first += BandRows) {
        const int count = std::min(BandRows, rows - first);
        uchar* start = bits + (qsizetype(firstRow) + qsizetype(first) * rowStep) * stride;
        // This image wraps the caller's memory without copying it, so the buffer has to outlive
        // the conversion.
        const QImage band(start, width, count, int(stride * rowStep), QImage::Format_ARGB32);
        const QImage grey = band.convertToFormat(QImage::Format_Grayscale8);
        if (grey.isNull())
            return false;
        for (int r = 0; r < count; ++r) {
            auto* line = reinterpret_cast<QRgb*>(start + qsizetype(r) * rowStep * stride);
            const uchar* g = grey.constScanLine(r);
            // Multiplying by 0x010101 copies the grey into red, green and blue, so 0x80 becomes
            // 0x808080, while the mask keeps the pixel's alpha.
            for (int x = 0; x < width; ++x)
                line[x] = (line[x] & 0xff000000u) | QRgb(g[x]) * 0x010101u;
        }
    }
    return true;
}

std::unique_ptr<BitmapShape> MakeResult(QImage target, double spanX, double spanY, const Point2& centre,
                                        CutSetting* layer, bool greyDone)
{
    // The spans are in millimetres, hence the division by 1000: 400 pixels across 40 mm are 10000
    // dots per metre. It must come before SetImage, which takes the image over.
    target.setDotsPerMeterX(int(std::lround(target.width() / (spanX / 1000.0))));
    target.setDotsPerMeterY(int(std::lround(target.height() / (spanY / 1000.0))));
    auto result = std::make_unique<BitmapShape>();
    result->layer = layer;
    if (!result->SetImage(std::move(target), false, greyDone, false))
        return nullptr;
    // Read back after SetImage so that the rest of the shape's matrix is kept and just the
    // translation is set to the centre.
    Matrix2x3 m = result->transform;
    m.SetTranslation(centre);
    result->SetTransform(m);
    return result;
}

} // namespace BilinearSampling
