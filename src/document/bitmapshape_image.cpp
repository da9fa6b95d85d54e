/*
 * Turns file bytes, files, ready images and pooled pictures into the source image of a bitmap
 * shape, and sets the shape's size from it. LoadFromData and LoadFromFile decode and hand over to
 * SetImage, which normalises the picture, stores it and sizes the shape; ReplaceImage takes the
 * same first steps but can fit the new picture into the old one's place. A non-empty sourceHash
 * stands for one use held in sourcePool, so each change of source gives up the old use through
 * ReleaseSourceImage. TakeCachedImage skips decoding and normalising, since it takes pixels that
 * are already pooled.
 */
#include "document/bitmapshape.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "bitmap/imagedecoder.h"
#include "document/imagepool.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/preferencevalues.h"

namespace {

// Without an application state or preferences the answer is false, so loading works before either
// exists.
bool MirrorXPreference()
{
    const AppState* state = AppState::Current();
    return state && state->preferences && state->preferences.Values()->MirrorX;
}

bool MirrorYPreference()
{
    const AppState* state = AppState::Current();
    return state && state->preferences && state->preferences.Values()->MirrorY;
}

// Mirrored in place when the caller hands over the only reference.
QImage Mirrored(QImage image, bool mirror)
{
    if (!mirror)
        return image;
    // The vertical preference is passed inverted: with MirrorY off the rows are flipped, with it
    // on they keep their order.
    return std::move(image).mirrored(MirrorXPreference(), !MirrorYPreference());
}

// Dots per metre as sizing reads them: below 50 on either axis means 72 dpi.
void EffectiveResolution(const QImage& image, double& x, double& y)
{
    x = image.dotsPerMeterX();
    y = image.dotsPerMeterY();
    // One low axis replaces both, so the pixels stay square: 2834 pixels then measure 1000 mm.
    if (x < 50 || y < 50) {
        x = 2834;
        y = 2834;
    }
}

} // namespace

// Gives 8-bit grey for an opaque picture and ARGB32 with equal colour bytes for one with alpha;
// keepFormat or asIs leaves the format alone and only mirrors. A null result means a conversion or
// allocation failed.
QImage BitmapShape::Normalise(QImage image, bool mirror, bool keepFormat, bool asIs) const
{
    if (keepFormat || asIs)
        return Mirrored(std::move(image), mirror);
    const bool hasAlpha = image.hasAlphaChannel();
    QImage grey = image.format() == QImage::Format_Grayscale8
        ? image
        : image.convertToFormat(QImage::Format_Grayscale8);
    if (!hasAlpha) {
        image = QImage(); // the decoded colour picture goes before the mirroring
        return Mirrored(std::move(grey), mirror);
    }
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    // The merged image is a new one and knows nothing of the source's resolution, which must be
    // read before image is emptied and set again below, or the size in millimetres would change.
    const int dpmX = image.dotsPerMeterX();
    const int dpmY = image.dotsPerMeterY();
    image = QImage();
    QImage merged(grey.size(), QImage::Format_ARGB32);
    if (merged.isNull() || alpha.isNull() || grey.isNull())
        return QImage();
    // Grey into the three colour bytes and the alpha beside it, one pass.
    const int w = merged.width();
    for (int y = 0; y < merged.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(merged.scanLine(y));
        const uchar* g = grey.constScanLine(y);
        const uchar* a = alpha.constScanLine(y);
        // Grey 0x80 with alpha 0x40 becomes 0x40808080; the colour is not premultiplied.
        for (int x = 0; x < w; ++x)
            line[x] = QRgb(a[x]) << 24 | QRgb(g[x]) << 16 | QRgb(g[x]) << 8 | g[x];
    }
    merged.setDotsPerMeterX(dpmX);
    merged.setDotsPerMeterY(dpmY);
    grey = QImage();
    return Mirrored(std::move(merged), mirror);
}

// The hash is cleared with the release, so a second call gives nothing back twice. If the pool
// pointer is null there is no count left to lower.
void BitmapShape::ReleaseSourceImage()
{
    if (!sourceHash.isEmpty()) {
        if (ImagePool* pool = sourcePool ? sourcePool->pool : nullptr)
            pool->Release(sourceHash);
        sourceHash.clear();
    }
    sourcePool.reset();
    sourceImage = QImage();
}

// The image must not be this shape's own sourceImage: it comes by reference, and the release
// empties that member before the copy.
void BitmapShape::StoreSourceImage(const QImage& image)
{
    ReleaseSourceImage();
    sourceImage = image;
    if (keepOwnImage)
        return;
    PoolImage();
}

bool BitmapShape::SetImage(QImage image, bool mirror, bool keepFormat, bool asIs)
{
    // Each failing return comes before StoreSourceImage, so a refused picture leaves the old one
    // in place.
    if (image.width() == 0 || image.height() == 0)
        return false;
    const QImage fresh = Normalise(std::move(image), mirror, keepFormat, asIs);
    if (fresh.isNull())
        return false;
    StoreSourceImage(fresh);
    if (!sourceHash.isEmpty()) {
        // A pooled twin stored at another resolution shows at the size the
        // new image would have had.
        double ex, ey, sx, sy;
        EffectiveResolution(fresh, ex, ey);
        EffectiveResolution(sourceImage, sx, sy);
        // 1000 pixels at 4000 dots per metre are 250 mm, but a twin stored at 2000 gives 500 mm;
        // the factor 2000 / 4000 = 0.5 brings it back to 250.
        const float rx = float(sx / ex);
        const float ry = float(sy / ey);
        if (rx != 1.0f || ry != 1.0f) {
            Matrix2x3 m = transform;
            m.m11 *= rx;
            m.m12 *= rx;
            m.m21 *= ry;
            m.m22 *= ry;
            transform = m;
        }
    }
    InitSizeFromImage(asIs);
    return true;
}

bool BitmapShape::ReplaceImage(const QImage& image, float savedScaleX, float savedScaleY, bool fit,
                               bool mirror, bool applyFit, bool restoring)
{
    if (image.width() == 0 || image.height() == 0)
        return false;
    const QImage fresh = Normalise(image, mirror, false, false);
    if (fresh.isNull())
        return false;
    StoreSourceImage(fresh);
    // Read while the half extents and the transform still describe the old picture; the fit needs
    // the room that one took up.
    const Rect2 b = GetBounds();
    if (!fit || restoring) {
        transform.m11 = savedScaleX;
        transform.m22 = savedScaleY;
    } else {
        // The fit reads the resolution the natural size is made from: a
        // picture below 50 dots per metre is 72 dpi here too.
        double dx, dy;
        EffectiveResolution(sourceImage, dx, dy);
        const double pw = sourceImage.width() / dx * 1000.0;
        const double ph = sourceImage.height() / dy * 1000.0;
        // The smaller ratio wins, so the whole picture fits: bounds of 100 x 50 and a picture of
        // 200 x 200 mm give 50 / 200 = 0.25, shown as 50 x 50.
        const double s = (b.h / b.w < ph / pw) ? b.h / ph : b.w / pw;
        if (applyFit && std::isfinite(s)) {
            transform.m11 = float(s);
            transform.m22 = float(s);
        }
    }
    double dx, dy;
    EffectiveResolution(sourceImage, dx, dy);
    // Sized from sourceImage rather than fresh, because pooling may have put another image there.
    imageWidthMM = float(sourceImage.width() / dx * 1000.0);
    imageHeightMM = float(sourceImage.height() / dy * 1000.0);
    halfWidth = imageWidthMM / 2.0f;
    halfHeight = imageHeightMM / 2.0f;
    ResetProcessedImage();
    toneStale = true;
    enhanceStale = true;
    SetCacheBits(ContentChangeBits | GeometryChangeBits);
    MarkChanged();
    NotifyParents();
    // The kept bytes belong to the previous picture and must not be saved for this one.
    fileData.clear();
    fileDataKept = false;
    return true;
}

bool BitmapShape::LoadFromData(const QByteArray& bytes, bool mirror, QString* error)
{
    QImage image;
    QString reason;
    // The shape keeps grey (Normalise): a JPEG is decoded straight to grey.
    if (!ImageDecoder::Decode(bytes, image, reason, true)) {
        if (error)
            *error = reason;
        return false;
    }
    if (!SetImage(std::move(image), mirror, false, false)) {
        if (error)
            *error = QStringLiteral("the picture has no pixels or could not be stored");
        return false;
    }
    // The bytes decode to the unmirrored picture, so they match the stored pixels only when no
    // mirroring was asked for.
    if (!mirror) {
        fileData = bytes;
        fileDataKept = true;
    }
    return true;
}

bool BitmapShape::LoadFromFile(const QString& path, const QString& projectFolder)
{
    // Set before anything is checked, so the name stays changed even when loading fails. A missing
    // /a/b.png with project folder /p is tried as /p/b.png.
    fileName = path;
    if (!QFileInfo::exists(path) && !projectFolder.isEmpty())
        fileName = QDir(projectFolder).absoluteFilePath(QFileInfo(path).fileName());
    if (!QFileInfo::exists(fileName)) {
        MessageBoxCritical(QCoreApplication::translate("BitmapShape", "Image not found"),
                           QCoreApplication::translate("BitmapShape", "The image file '") + path
                               + QCoreApplication::translate("BitmapShape", "' could not be found"));
        return false;
    }
    QImage image;
    QString reason;
    bool loaded = ImageDecoder::DecodeFile(fileName, image, reason, nullptr, true);
    if (loaded && !SetImage(std::move(image), true, false, false)) {
        reason = QStringLiteral("the picture has no pixels or could not be stored");
        loaded = false;
    }
    if (!loaded) {
        MessageBoxCritical(QCoreApplication::translate("BitmapShape", "Image not loaded"),
                           QCoreApplication::translate("BitmapShape", "The image file '%1' could not be loaded: %2")
                               .arg(QDir::toNativeSeparators(fileName), reason));
        return false;
    }
    return true;
}

bool BitmapShape::TakeCachedImage(const QString& hash)
{
    ImagePool* pool = CurrentImagePool();
    // The new use is taken before the old one is given up, so asking for the hash already held
    // never leaves that entry without this shape's use.
    const QImage pooled = pool ? pool->Acquire(hash) : QImage();
    if (pooled.isNull()) {
        // Unlike a failed SetImage, a miss leaves the shape without a source image.
        ReleaseSourceImage();
        return false;
    }
    ReleaseSourceImage();
    sourceImage = pooled;
    sourceHash = hash;
    sourcePool = pool->Ref();
    InitSizeFromImage(false);
    return true;
}
