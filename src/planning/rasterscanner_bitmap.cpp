// The raster scanner's bitmap passes: a bitmap met in the crossing pass is
// resampled into the scan frame at one pixel row per scan line, reduced by
// its layer's image mode, and its pixel runs become the crossings of the
// line with the row's index.
#include <QDebug>
#include <QProgressDialog>
#include <cmath>
#include <new>
#include <vector>

#include "bitmap/ditherer.h"
#include "bitmap/halftoneimage.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "foundation/appstate.h"
#include "planning/bitmapscanimage.h"
#include "planning/rasterscanner.h"
#include "services/preferences.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Resampled images of this many pixels or more are not made.
constexpr qint64 MaxScanPixels = qint64(1) << 29;

using BitmapScanImage::MonoBit;
using BitmapScanImage::SetMonoBit;

// Where a bitmap lies in the scan frame and how its image is drawn there.
struct ScanPlacement {
    Rect2 bounds;           // scan-frame bounds of the outline
    QTransform drawing;     // image pixels to target pixels
    int width = 0;          // target size in pixels
    int height = 0;
    qint64 pixels = 0;
};

// Pixels along a line lie `pitch` apart, rows one scan interval apart.
ScanPlacement PlaceInScanFrame(BitmapShape& bitmap, const QImage& image, float angle, float pitch,
                               float interval)
{
    ScanPlacement p;
    Matrix2x3 world = bitmap.GetWorldMatrix();
    world.Rotate(angle);
    p.bounds = BitmapScanImage::OutlineBounds(bitmap, world);
    const double columns = BitmapScanImage::WholePart(double(p.bounds.w / pitch));
    const double rows = BitmapScanImage::WholePart(double(p.bounds.h / interval));
    p.pixels = columns * rows >= double(MaxScanPixels) ? MaxScanPixels : qint64(columns) * qint64(rows);
    p.width = columns < 2147483647.0 ? int(columns) : 0;
    p.height = rows < 2147483647.0 ? int(rows) : 0;
    p.drawing = BitmapScanImage::DropTranslationFraction(
        BitmapScanImage::ImageToLocal(bitmap, image) * world.ToQTransform()
        * QTransform::fromTranslate(-double(p.bounds.x), -double(p.bounds.y))
        * QTransform::fromScale(1.0 / double(pitch), 1.0 / double(interval)));
    return p;
}

bool TooLarge(const ScanPlacement& p)
{
    if (p.pixels < MaxScanPixels && p.width > 0 && p.height > 0)
        return false;
    if (p.pixels >= MaxScanPixels && AppState::DebugLogging)
        qDebug().noquote() << "Rotated image exceeds allocation maximum:" << p.pixels << p.width << p.height;
    return true;
}

// The processed image of a pass-through bitmap turned and mirrored onto the
// scan frame pixel for pixel, when the bitmap is placed square to it at one
// uniform scale; null otherwise.
QImage PixelExactImage(const QImage& image, const QTransform& drawing)
{
    const double a = drawing.m11(), b = drawing.m12(), c = drawing.m21(), d = drawing.m22();
    // The caller has checked that the placement is square to the frame;
    // which diagonal carries the scale tells a quarter turn from none.
    const bool straight = std::abs(a) + std::abs(d) >= std::abs(b) + std::abs(c);
    // Straight: x' = u a, y' = v d. Quarter turn: x' = v c, y' = u b.
    const double sx = straight ? a : c;
    const double sy = straight ? d : b;
    if (std::abs(std::abs(sx) - std::abs(sy)) > 2e-4 * std::max(std::abs(sx), std::abs(sy)))
        return QImage();
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    if (source.isNull())
        throw std::bad_alloc();
    const int w = straight ? source.width() : source.height();
    const int h = straight ? source.height() : source.width();
    QImage out(w, h, QImage::Format_ARGB32);
    if (out.isNull())
        throw std::bad_alloc();
    // Target pixel (x, y) takes the source pixel that maps onto it.
    for (int y = 0; y < h; ++y) {
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int alongY = sy > 0 ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            const int alongX = sx > 0 ? x : w - 1 - x;
            const int u = straight ? alongX : alongY;
            const int v = straight ? alongY : alongX;
            dst[x] = reinterpret_cast<const QRgb*>(source.constScanLine(v))[u];
        }
    }
    return out;
}

// Emitted lines are moved by minus this so that line r runs through the
// centre of image row r: the first line's offset from the first row's
// centre. When the bitmap's top edge lies on the line grid this is
// (bitmap height - scan height) / 2; off the grid (an odd number of rows,
// or rounding noise in a turned placement) it still puts every row on its
// own line instead of half or a whole line away.
float RowAlignment(BitmapShape& bitmap, const Matrix2x3& scanMatrix, const std::vector<float>& linePositions,
                   float interval, float bitmapHeight, float scanHeight)
{
    if (linePositions.empty())
        return (bitmapHeight - scanHeight) / 2.0f;
    const Rect2 inFrame = BitmapScanImage::OutlineBounds(bitmap, bitmap.GetWorldMatrix().Multiply(scanMatrix));
    return linePositions.front() - (inFrame.y + interval / 2.0f);
}

bool ModeIsKnown(int mode)
{
    return mode >= ImageMode::Threshold && mode <= ImageMode::Hacktone;
}

} // namespace

// The pixel pitch along a line: the scan interval for pass-through layers,
// else the layer's resolution. False, with the reason, for a resolution
// that gives none.
static bool PixelPitch(const CutSetting& layer, float interval, float& pitch, QString& error)
{
    if (layer.passThrough) {
        pitch = interval;
        return true;
    }
    if (!(layer.dpi > 0.0f) || !std::isfinite(layer.dpi)) {
        error = QStringLiteral("Cannot rasterize an image at a resolution of %1 dpi")
                    .arg(QString::number(double(layer.dpi)));
        return false;
    }
    pitch = 25.4f / layer.dpi;
    return true;
}

// What both image passes start from: the processed image, with the pixel
// pitch. A null image when there is nothing to scan (no image or layer, an
// empty image, or a resolution that gives no pitch, which sets `error`).
static QImage ImageToScan(BitmapShape* bitmap, float interval, float& pitch, QString& error)
{
    if (!bitmap || !bitmap->layer)
        return QImage();
    if (!PixelPitch(*bitmap->layer, interval, pitch, error))
        return QImage();
    return bitmap->GetProcessedImage();
}

void RasterScanner::ScanBitmap(BitmapShape* bitmap)
{
    float pitch = 0.0f;
    const QImage processed = ImageToScan(bitmap, interval, pitch, lastError);
    if (processed.isNull())
        return;
    const CutSetting& layer = *bitmap->layer;
    const int mode = layer.ditherMode;

    const ScanPlacement place = PlaceInScanFrame(*bitmap, processed, angle, pitch, interval);
    imageYOffset = RowAlignment(*bitmap, scanMatrix, linePositions, interval, place.bounds.h, rotatedBounds.h);

    QImage target;
    if (layer.passThrough) {
        const Matrix2x3::Decomposition parts = [&] {
            Matrix2x3 w = bitmap->GetWorldMatrix();
            w.Rotate(angle);
            return w.Decompose();
        }();
        const double degrees = double(parts.angle) * 180.0 / kPi;
        const double nearest = std::round(degrees / 90.0) * 90.0;
        if (std::abs(degrees - nearest) <= 1e-4 && std::abs(nearest) <= 180.0
            && std::abs(std::abs(parts.scale.x) - std::abs(parts.scale.y)) <= 2e-4
            && std::abs(parts.skew) <= 1e-4)
            target = PixelExactImage(processed, place.drawing);
    }
    if (target.isNull()) {
        if (TooLarge(place))
            return;
        target = BitmapScanImage::DrawTarget(processed, place.drawing, place.width, place.height, layer.negative,
                                             !layer.passThrough);
        if (target.isNull())
            throw std::bad_alloc();
    }
    const int width = target.width();
    const int height = target.height();

    Ditherer ditherer;
    ditherer.Init(1.0f);
    QImage image;
    if (layer.passThrough) {
        image = ditherer.DitherImage(target, ImageMode::Threshold, 128);
    } else if (mode == ImageMode::Halftone) {
        const float cell = float(width) / place.bounds.w * 25.4f / layer.cellsPerInch;
        if (!(cell > 0.0f) || !std::isfinite(cell))
            return;
        image = HalftoneImage(ditherer, target, cell, layer.halftoneAngle);
    } else {
        if (!ModeIsKnown(mode))
            return;
        image = ditherer.DitherImage(target, mode, threshold);
    }
    if (image.isNull() || image.format() != QImage::Format_MonoLSB)
        throw std::bad_alloc();
    if (layer.negative)
        image.invertPixels();
    if (mode != ImageMode::Hacktone) {
        // Transparent pixels never burn, whatever the mode made of them.
        for (int y = 0; y < height; ++y) {
            const QRgb* src = reinterpret_cast<const QRgb*>(target.constScanLine(y));
            uchar* row = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                if (qAlpha(src[x]) < 128)
                    SetMonoBit(row, x);
        }
    }

    if (renderOnly) {
        image.setDotsPerMeterX(int(float(width) / place.bounds.w * 1000.0f));
        image.setDotsPerMeterY(int(float(height) / place.bounds.h * 1000.0f));
        processedBitmap = image;
        return;
    }

    const float rampLength = layer.GetSubLayer().rampLength;
    if (mode == ImageMode::Threshold && rampLength > 0.0f && !layer.passThrough) {
        if (progress)
            progress->setLabelText(QStringLiteral("Rasterizing 'ramp mode' output..."));
        RampBitmap(image, bitmap, int(rampLength / pitch));
        return;
    }

    const float value = bitmap->powerScale;
    float step = pitch;
    float centreOffset = float(width + 1) * pitch / 2.0f;
    if (mode == ImageMode::Hacktone) {
        centreOffset = float(image.width() / 8 + 1) * pitch / 2.0f;
        step = pitch / 8.0f;
    }
    const int columns = image.width();
    for (int r = 0; r < image.height(); ++r) {
        const uchar* row = image.constScanLine(r);
        int a = 0;
        while (a < columns) {
            // Whole bytes of white are passed eight pixels at a time.
            if ((a & 7) == 0 && a + 8 <= columns && row[a >> 3] == 0xFF) {
                a += 8;
                continue;
            }
            if (MonoBit(row, a)) {
                ++a;
                continue;
            }
            int b = a + 1;
            while (b < columns) {
                if ((b & 7) == 0 && b + 8 <= columns && row[b >> 3] == 0) {
                    b += 8;
                    continue;
                }
                if (MonoBit(row, b))
                    break;
                ++b;
            }
            AddCrossing(float(a) * step - centreOffset, 1, value, r);
            AddCrossing(float(b) * step - centreOffset, -1, value, r);
            a = b;
        }
    }
}

namespace {

// Runs of equal grey along each row become crossing pairs (+1 at both ends);
// white (255) is skipped.
template <class AddFn>
void AddGreyRuns(const QImage& grey, float pitch, float centreOffset, float powerScale, AddFn add)
{
    const int w = grey.width();
    for (int r = 0; r < grey.height(); ++r) {
        const uchar* row = grey.constScanLine(r);
        int a = 0;
        while (a < w) {
            const uchar g = row[a];
            int b = a + 1;
            while (b < w && row[b] == g)
                ++b;
            if (g != 255) {
                const float value = BitmapScanImage::GreyValue(g, powerScale);
                add(float(a) * pitch - centreOffset, value, r);
                add(float(b) * pitch - centreOffset, value, r);
            }
            a = b;
        }
    }
}

} // namespace

void RasterScanner::ScanGrayBitmap(BitmapShape* bitmap)
{
    float pitch = 0.0f;
    const QImage processed = ImageToScan(bitmap, interval, pitch, lastError);
    if (processed.isNull())
        return;
    const CutSetting& layer = *bitmap->layer;
    ScanPlacement place = PlaceInScanFrame(*bitmap, processed, angle, pitch, interval);
    imageYOffset = RowAlignment(*bitmap, scanMatrix, linePositions, interval, place.bounds.h, rotatedBounds.h);
    if (layer.passThrough) {
        const bool quarter = std::abs(std::abs(double(angle)) - kPi / 2.0) <= 0.001;
        place.width = quarter ? processed.height() : processed.width();
        place.height = quarter ? processed.width() : processed.height();
        place.pixels = qint64(place.width) * place.height;
    }
    // The same cap as the 1-bit pass: a grey image is no cheaper.
    if (TooLarge(place))
        return;
    const QImage target = BitmapScanImage::DrawTarget(processed, place.drawing, place.width, place.height,
                                                      layer.negative, !layer.passThrough);
    if (target.isNull())
        throw std::bad_alloc();
    QImage grey = BitmapScanImage::GreyOf(target);
    if (grey.isNull())
        throw std::bad_alloc();
    if (layer.negative)
        grey.invertPixels();

    const int white = BitmapScanImage::WhiteSubstitute(&layer);
    for (int y = 0; y < grey.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(target.constScanLine(y));
        uchar* row = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (!BitmapScanImage::GreyOpaque(src[x]))
                row[x] = 255;
            else if (row[x] == 255)
                row[x] = uchar(white);
        }
    }

    if (renderOnly) {
        grey.setDotsPerMeterX(int(float(grey.width()) / place.bounds.w * 1000.0f));
        grey.setDotsPerMeterY(int(float(grey.height()) / place.bounds.h * 1000.0f));
        processedBitmap = grey;
        return;
    }

    const float centreOffset = float(grey.width()) * pitch / 2.0f;
    const float power = bitmap->powerScale;
    if (layer.ditherMode == ImageMode::DotMode) {
        for (int r = 0; r < grey.height(); ++r) {
            const uchar* row = grey.constScanLine(r);
            for (int a = 0; a < grey.width(); ++a)
                if (row[a] != 255)
                    AddCrossing(float(a) * pitch - centreOffset, 1, BitmapScanImage::GreyValue(row[a], power), r);
        }
        return;
    }
    AddGreyRuns(grey, pitch, centreOffset, power,
                [this](float x, float value, int line) { AddCrossing(x, 1, value, line); });
}

void RasterScanner::RampBitmap(QImage& image, BitmapShape* bitmap, int rampPixels)
{
    const int w = image.width();
    const int h = image.height();
    const int R = rampPixels;
    QImage grey(w, h, QImage::Format_Grayscale8);
    if (grey.isNull())
        throw std::bad_alloc();
    grey.fill(0);

    // Which 8 x 8 blocks hold a pixel that does not burn.
    const int blockColumns = (w + 7) / 8;
    const int blockRows = (h + 7) / 8;
    std::vector<quint8> blocks(size_t(blockColumns) * size_t(blockRows), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int bx = 0; bx < blockColumns; ++bx) {
            // Bits past the image width are padding, not pixels.
            const int valid = std::min(8, w - bx * 8);
            const uchar bits = uchar(row[bx] & ((1u << valid) - 1u));
            if (bits)
                blocks[size_t(y / 8) * size_t(blockColumns) + size_t(bx)] = 1;
        }
    }
    const auto clearBlockNear = [&](int x, int y) {
        const int r0 = std::max(0, y - R) / 8;
        const int r1 = std::min(blockRows - 1, (y + R + 7) / 8);
        const int c0 = std::max(0, x - R) / 8;
        const int c1 = std::min(blockColumns - 1, (x + R + 15) / 8);
        for (int by = r0; by <= r1; ++by)
            for (int bx = c0; bx <= c1; ++bx)
                if (blocks[size_t(by) * size_t(blockColumns) + size_t(bx)])
                    return true;
        return false;
    };

    for (int y = 0; y < h; ++y) {
        const uchar* row = image.constScanLine(y);
        uchar* out = grey.scanLine(y);
        int x = 0;
        while (x < w) {
            if (MonoBit(row, x)) {
                out[x] = 255;
                ++x;
                continue;
            }
            if (!clearBlockNear(x, y)) {
                // Far from any white: this pixel and the next seven keep full power.
                x += 8;
                continue;
            }
            const int d = DistanceToClearPixel(image, x, y, R);
            if (d != R) {
                const long level = std::lround(double(R - d) / double(R) * 254.0);
                out[x] = uchar(std::clamp(level, 0L, 254L));
            }
            ++x;
        }
        if (y % 64 == 63 && progress)
            progress->setValue(progressBase + int(qint64(y) * progressRange / h));
    }

    float pitch = interval;
    if (bitmap && bitmap->layer && !bitmap->layer->passThrough && bitmap->layer->dpi > 0.0f)
        pitch = 25.4f / bitmap->layer->dpi;
    const float power = bitmap ? bitmap->powerScale : 1.0f;
    AddGreyRuns(grey, pitch, float(w) * pitch / 2.0f, power,
                [this](float x, float value, int line) { AddCrossing(x, 1, value, line); });
}

int DistanceToClearPixel(const QImage& image, int x, int y, int radius)
{
    if (radius <= 1)
        return radius;
    const int w = image.width();
    const int h = image.height();
    int best = radius * radius;
    bool found = false;
    const auto offer = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= w || py >= h)
            return;
        if (!MonoBit(image.constScanLine(py), px))
            return;
        const int dx = px - x;
        const int dy = py - y;
        const int d2 = dx * dx + dy * dy;
        if (d2 < best) {
            best = d2;
            found = true;
        }
    };
    for (int i = 1; i * i <= best && i < radius; ++i) {
        for (int px = x - i; px <= x + i; ++px) {
            offer(px, y - i);
            offer(px, y + i);
        }
        for (int py = y - i + 1; py <= y + i - 1; ++py) {
            offer(x - i, py);
            offer(x + i, py);
        }
    }
    return found ? int(std::sqrt(double(best)) + 0.45) : radius;
}

void RasterScanner::RenderProcessedBitmap(BitmapShape* bitmap, QImage& out)
{
    out = QImage();
    if (!bitmap || !bitmap->layer)
        return;
    const bool wasRenderOnly = renderOnly;
    renderOnly = true;
    processedBitmap = QImage();
    Scan(QVector<Shape*>{bitmap}, 0.0f, bitmap->layer->GetSubLayer().interval, 0.0f, true, false, 0.0f);
    renderOnly = wasRenderOnly;
    const AppState* state = AppState::Current();
    const Preferences* prefs = state ? state->preferences.get() : nullptr;
    const bool mirrorX = prefs && prefs->MirrorX;
    const bool mirrorY = prefs && prefs->MirrorY;
    out = processedBitmap.mirrored(mirrorX, !mirrorY);
    processedBitmap = QImage();
}
