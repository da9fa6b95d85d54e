#include "document/bitmapshape.h"

#include <QDebug>
#include <QPainter>
#include <cmath>

#include "bitmap/areareduction.h"
#include "bitmap/tonetable.h"
#include "bitmap/unsharpmask.h"
#include "document/bitmapmaskrenderer.h"

#include "document/imagepool.h"
#include "document/primitiveoutline.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"

namespace {

bool ImageCacheOn()
{
    const AppState* state = AppState::Current();
    return state && state->preferences && state->preferences.Values()->ImageCache;
}

} // namespace

BitmapShape::BitmapShape(float hx, float hy)
    : halfWidth(hx)
    , halfHeight(hy)
    , keepOwnImage(!ImageCacheOn())
{
}

BitmapShape::~BitmapShape()
{
    ReleaseSourceImage();
}

bool BitmapShape::PoolingEnabled()
{
    return ImageCacheOn() && CurrentImagePool() != nullptr;
}

PathShape* BitmapShape::GetPath()
{
    if (outline && !HasCacheBits(OutlineStale))
        return outline.get();
    PathShape& path = PrimitiveOutline::Begin(*this, outline);
    const float hw = halfWidth;
    const float hh = halfHeight;
    path.AddVertex(PathVertex::Line(hw, -hh));
    path.AddVertex(PathVertex::Line(-hw, -hh));
    path.AddVertex(PathVertex::Line(-hw, hh));
    path.AddVertex(PathVertex::Line(hw, hh));
    for (int i = 0; i < 4; ++i)
        path.AddPrim(PathPrim::LineType, i, (i + 1) % 4);
    // Unlike the primitives' outlines, this one stands for the image's frame
    // only and keeps its own cut order and power scale.
    path.ClearCacheBits(OutlineStale);
    path.SetCacheBits(ClosedStale | SingleLoopStale | BoundsStale | PathBoundsStale);
    if (!parent) {
        path.bounds = GetBounds();
        path.ClearCacheBits(BoundsStale);
    }
    ClearCacheBits(OutlineStale);
    return outline.get();
}

std::unique_ptr<Shape> BitmapShape::Clone() const
{
    auto copy = std::make_unique<BitmapShape>(halfWidth, halfHeight);
    copy->CopyBaseFrom(*this);
    copy->imageWidthMM = imageWidthMM;
    copy->imageHeightMM = imageHeightMM;
    copy->fileName = fileName;
    // The crop link is tracked only between shapes cloned together
    // (ShapeCloner re-links it); a lone clone keeps no pointer to a shape
    // that may be deleted under it.
    copy->cropShape = nullptr;
    copy->contrast = contrast;
    copy->brightness = brightness;
    copy->gamma = gamma;
    copy->enhanceAmount = enhanceAmount;
    copy->enhanceRadius = enhanceRadius;
    copy->enhanceDenoise = enhanceDenoise;
    copy->keepOwnImage = keepOwnImage;
    copy->fileData = fileData;
    copy->fileDataKept = fileDataKept;
    copy->sourceImage = sourceImage;
    // The copy holds a use of its own: taken from the pool when the image is
    // pooled there, else the copy shares the pixels by value only.
    // The use is taken in the pool this shape's use is in, which need not
    // be the current document's.
    if (!sourceHash.isEmpty() && sourcePool) {
        if (ImagePool* pool = sourcePool->pool) {
            const QImage pooled = pool->Acquire(sourceHash);
            if (!pooled.isNull()) {
                copy->sourceImage = pooled;
                copy->sourceHash = sourceHash;
                copy->sourcePool = sourcePool;
            }
        }
    }
    copy->adjustedImage = adjustedImage;
    copy->blurImage = blurImage;
    copy->processedImage = processedImage;
    copy->fullPixmap = fullPixmap;
    copy->quarterPixmap = quarterPixmap;
    copy->eighthPixmap = eighthPixmap;
    copy->toneStale = toneStale;
    copy->cropStale = cropStale;
    copy->enhanceStale = enhanceStale;
    copy->displayStale = displayStale;
    copy->toneTable = toneTable;
    copy->lastBrightness = lastBrightness;
    copy->lastContrast = lastContrast;
    copy->lastGamma = lastGamma;
    copy->lastEnhanceAmount = lastEnhanceAmount;
    copy->lastEnhanceRadius = lastEnhanceRadius;
    copy->lastEnhanceDenoise = lastEnhanceDenoise;
    copy->blurRadius = blurRadius;
    copy->keepOneDisplaySize = keepOneDisplaySize;
    return copy;
}

void BitmapShape::UpdateBounds()
{
    UpdateCornerBounds(halfWidth, halfHeight);
}

void BitmapShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                   bool includeNonOutput, bool includeUnframed)
{
    AccumulateCornerBounds(halfWidth, halfHeight, extra, out, outputValid, includeNonOutput,
                           includeUnframed);
}

void BitmapShape::NotifyParents()
{
    if (outline)
        outline->transform = transform;
    if (cropShape) {
        // The crop shape's place on the image may have changed.
        cropStale = true;
        displayStale = true;
    }
    Shape::NotifyParents();
}

// ---- display and processing ----------------------------------------------

const QPixmap& BitmapShape::GetDisplayPixmap(float zoom)
{
    if (displayStale)
        BuildDisplayPixmaps();
    if (zoom < 0.125f)
        return eighthPixmap;
    if (zoom < 0.25f)
        return quarterPixmap;
    return fullPixmap;
}

void BitmapShape::RefreshIfStale()
{
    if (cropStale)
        ResetProcessedImage();
}

void BitmapShape::ResetProcessedImage()
{
    lastBrightness = 1.0e26f;
    lastContrast = 1.0e26f;
    lastGamma = 1.0e26f;
    lastEnhanceRadius = -1;
    toneStale = true;
    cropStale = true;
    enhanceStale = true;
    keepOneDisplaySize = false;
    // The stages and the pixmaps run when the picture is next scanned or
    // drawn, not here: a load or an undo step makes nothing it may not show.
    displayStale = true;
}

void BitmapShape::BuildDisplayPixmaps()
{
    const QImage processed = GetProcessedImage();
    displayStale = false;
    ImagePool* pool = nullptr;
    const QString key = keepOneDisplaySize ? QString() : SharedProcessedKey(pool);
    if (pool) {
        if (ImagePool::Processed* shared = pool->FindProcessed(key)) {
            if (!shared->full.isNull() && shared->image.constBits() == processed.constBits()) {
                fullPixmap = shared->full;
                quarterPixmap = shared->quarter;
                eighthPixmap = shared->eighth;
                return;
            }
        }
    }
    if (keepOneDisplaySize) {
        // A picture kept as it is (the camera's) shows at every zoom level
        // from its one pixmap, which shares the picture's pixels: no
        // conversion, and no scan for opaque pixels, of a picture that may
        // be a large mosaic refreshed after every tile.
        fullPixmap = QPixmap::fromImage(processed, Qt::NoFormatConversion);
        quarterPixmap = fullPixmap;
        eighthPixmap = fullPixmap;
        return;
    }
    fullPixmap = QPixmap::fromImage(processed);
    const int w = processed.width();
    const int h = processed.height();
    // Each smaller size is the area mean of the next larger one.
    const QImage quarter = AreaReduction::Reduce(processed, w / 4, h / 4);
    const QImage eighth = AreaReduction::Reduce(quarter, w / 8, h / 8);
    quarterPixmap = quarter.isNull() ? fullPixmap : QPixmap::fromImage(quarter);
    eighthPixmap = eighth.isNull() ? quarterPixmap : QPixmap::fromImage(eighth);
    if (pool) {
        ImagePool::Processed shared;
        shared.image = processed;
        shared.full = fullPixmap;
        shared.quarter = quarterPixmap;
        shared.eighth = eighthPixmap;
        pool->KeepProcessed(key, sourceHash, shared);
    }
}

QString BitmapShape::SharedProcessedKey(ImagePool*& pool) const
{
    pool = nullptr;
    if (cropShape || sourceHash.isEmpty() || !sourcePool || !sourcePool->pool)
        return QString();
    pool = sourcePool->pool;
    // The values bit for bit: equal keys mean equal results.
    const float floats[] = {brightness, contrast, gamma, enhanceAmount};
    const qint32 ints[] = {enhanceRadius, enhanceDenoise};
    QByteArray values(reinterpret_cast<const char*>(floats), int(sizeof floats));
    values.append(reinterpret_cast<const char*>(ints), int(sizeof ints));
    return sourceHash + QLatin1Char('/') + QString::fromLatin1(values.toHex());
}

QImage BitmapShape::GetProcessedImage()
{
    if ((!toneStale && !cropStale) || sourceImage.isNull())
        return processedImage;
    ImagePool* pool = nullptr;
    const QString key = SharedProcessedKey(pool);
    if (pool) {
        if (const ImagePool::Processed* shared = pool->FindProcessed(key)) {
            if (!shared->image.isNull()) {
                // Another bitmap of this picture made it with these values.
                adjustedImage = shared->image;
                processedImage = shared->image;
                lastBrightness = brightness;
                lastContrast = contrast;
                lastGamma = gamma;
                lastEnhanceAmount = enhanceAmount;
                lastEnhanceRadius = enhanceRadius;
                lastEnhanceDenoise = enhanceDenoise;
                toneStale = false;
                cropStale = false;
                return processedImage;
            }
        }
    }
    if (toneStale) {
        const QImage::Format f = sourceImage.format();
        if ((f == QImage::Format_Grayscale8 || f == QImage::Format_ARGB32)
            && !ToneTable::IsNeutral(brightness, contrast, gamma)) {
            ApplyTone();
        } else {
            // Shares the source's pixels; the enhancement copies them only
            // when it changes them.
            adjustedImage = sourceImage;
            lastGamma = gamma;
            lastBrightness = brightness;
            lastContrast = contrast;
            lastEnhanceAmount = -1.0f;
        }
        ApplyEnhancement();
        toneStale = false;
    }
    if (cropShape) {
        // Without a usable picture the shape shows and engraves nothing.
        BitmapMaskRenderer renderer(adjustedImage, cropShape, this, 254.0f);
        QImage masked;
        renderer.Render(masked, false);
        processedImage = masked;
    } else {
        processedImage = adjustedImage;
    }
    cropStale = false;
    if (pool) {
        ImagePool::Processed shared;
        shared.image = processedImage;
        pool->KeepProcessed(key, sourceHash, shared);
    }
    return processedImage;
}

void BitmapShape::ApplyTone()
{
    if (brightness == lastBrightness && contrast == lastContrast && gamma == lastGamma
        && enhanceAmount == lastEnhanceAmount && enhanceRadius == lastEnhanceRadius
        && enhanceDenoise == lastEnhanceDenoise)
        return;
    const ToneTable table(brightness, contrast, gamma);
    toneTable.resize(256);
    for (int i = 0; i < 256; ++i)
        toneTable[i] = table[i];
    lastBrightness = brightness;
    lastContrast = contrast;
    lastGamma = gamma;
    lastEnhanceAmount = -1.0f;
    adjustedImage = table.Apply(sourceImage);
    if (adjustedImage.isNull())
        qWarning() << "Unable to allocate the adjusted image of" << sourceImage.size();
}

void BitmapShape::ApplyEnhancement()
{
    if (enhanceRadius == lastEnhanceRadius && enhanceAmount == lastEnhanceAmount
        && enhanceDenoise == lastEnhanceDenoise)
        return;
    const int radius = UnsharpMask::EffectiveRadius(enhanceRadius);
    // A blur of another radius or another picture size is of no use, even
    // where the caller left the flag clear.
    if (enhanceStale || blurRadius != radius || blurImage.size() != adjustedImage.size()) {
        blurImage = radius > 0 ? UnsharpMask::Blur(adjustedImage, radius) : QImage();
        blurRadius = radius;
        enhanceStale = false;
    }
    const float amount = std::isfinite(enhanceAmount) ? enhanceAmount : 0.0f;
    if (radius > 0 && amount != 0.0f && !blurImage.isNull())
        UnsharpMask::Sharpen(adjustedImage, blurImage, amount, enhanceDenoise);
    lastEnhanceRadius = enhanceRadius;
    lastEnhanceAmount = enhanceAmount;
    lastEnhanceDenoise = enhanceDenoise;
}

void BitmapShape::InitSizeFromImage(bool keepPixmaps)
{
    if (halfWidth != 0.0f) {
        imageWidthMM = 2.0f * halfWidth;
        imageHeightMM = 2.0f * halfHeight;
    } else {
        // Read as 72 dpi below 50 dots per metre. The image itself is left
        // alone: changing it would copy pixels it shares with the pool.
        double dpmX = sourceImage.dotsPerMeterX();
        double dpmY = sourceImage.dotsPerMeterY();
        if (dpmX < 50 || dpmY < 50) {
            dpmX = 2834;
            dpmY = 2834;
        }
        imageWidthMM = float(double(sourceImage.width()) / dpmX * 1000.0);
        imageHeightMM = float(double(sourceImage.height()) / dpmY * 1000.0);
        halfWidth = imageWidthMM / 2.0f;
        halfHeight = imageHeightMM / 2.0f;
    }
    const AppState* state = AppState::Current();
    const WorkArea area = state ? state->workArea : WorkArea();
    Translate(Point2(area.width * 0.5f, area.height * 0.5f));
    ResetProcessedImage();
    keepOneDisplaySize = keepPixmaps;
    MarkGeometryDirty();
    SetCacheBits(ContentChangeBits);
    MarkChanged();
    NotifyParents();
    toneStale = true;
    enhanceStale = true;
}

void BitmapShape::SetKeepOwnImage(bool keep, bool force)
{
    keepOwnImage = force ? keep : (keep || !ImageCacheOn());
}

void BitmapShape::ClearCropShape()
{
    usesOther = 0;
    cropShape = nullptr;
    toneStale = true;
    cropStale = true;
    enhanceStale = true;
    displayStale = true;
    // The cropped image is stale now.
    SetCacheBits(ContentChangeBits);
    MarkChanged();
}

QImage BitmapShape::MakeContentMask(int threshold, bool invert) const
{
    const QImage& src = sourceImage;
    const int w = src.width();
    const int h = src.height();
    QImage mask(w, h, QImage::Format_Grayscale8);
    if (mask.isNull())
        return mask;
    // The first byte of each pixel: grey, or blue of 32-bit pixels.
    QImage readable = src;
    const int depth = src.depth();
    if (depth != 8 && depth != 32)
        readable = src.convertToFormat(QImage::Format_Grayscale8);
    const int step = readable.depth() / 8;
    auto isContent = [&](int x, int y) {
        const int v = readable.constScanLine(y)[x * step];
        return invert ? (255 - v) < threshold : v < threshold;
    };
    QVector<int> rowFirst(h, 0), rowLast(h, 0), colFirst(w, 0), colLast(w, 0);
    QVector<bool> rowSeen(h, false), colSeen(w, false);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!isContent(x, y))
                continue;
            if (!rowSeen[y]) {
                rowSeen[y] = true;
                rowFirst[y] = x;
            }
            rowLast[y] = x;
            if (!colSeen[x]) {
                colSeen[x] = true;
                colFirst[x] = y;
            }
            colLast[x] = y;
        }
    }
    for (int y = 0; y < h; ++y) {
        uchar* line = mask.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const bool outsideColumn = y < colFirst[x] || y > colLast[x];
            const bool outsideRow = x < rowFirst[y] || x > rowLast[y];
            line[x] = (outsideColumn || outsideRow) ? 255 : 0;
        }
    }
    return mask;
}

void BitmapShape::PoolImage()
{
    if (!sourceHash.isEmpty() || sourceImage.isNull() || !PoolingEnabled())
        return;
    ImagePool* pool = CurrentImagePool();
    QString hash;
    bool known = false;
    const QImage pooled = pool->Add(sourceImage, hash, &known);
    if (known) {
        pool->Acquire(hash);
        sourceImage = pooled;
    }
    sourceHash = hash;
    sourcePool = pool->Ref();
}
