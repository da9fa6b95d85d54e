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
#include "services/preferences.h"

namespace {

bool MirrorXPreference()
{
    const AppState* state = AppState::Current();
    return state && state->preferences && state->preferences->MirrorX;
}

bool MirrorYPreference()
{
    const AppState* state = AppState::Current();
    return state && state->preferences && state->preferences->MirrorY;
}

QImage Mirrored(const QImage& image, bool mirror)
{
    if (!mirror)
        return image;
    return image.mirrored(MirrorXPreference(), !MirrorYPreference());
}

// Dots per metre as sizing reads them: below 50 on either axis means 72 dpi.
void EffectiveResolution(const QImage& image, double& x, double& y)
{
    x = image.dotsPerMeterX();
    y = image.dotsPerMeterY();
    if (x < 50 || y < 50) {
        x = 2834;
        y = 2834;
    }
}

} // namespace

QImage BitmapShape::Normalise(const QImage& image, bool mirror, bool keepFormat, bool asIs) const
{
    if (keepFormat || asIs)
        return Mirrored(image, mirror);
    QImage grey = image.format() == QImage::Format_Grayscale8
        ? image
        : image.convertToFormat(QImage::Format_Grayscale8);
    if (!image.hasAlphaChannel())
        return Mirrored(grey, mirror);
    QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    grey = Mirrored(grey, mirror);
    alpha = Mirrored(alpha, mirror);
    QImage merged = grey.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < merged.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(merged.scanLine(y));
        const uchar* a = alpha.constScanLine(y);
        for (int x = 0; x < merged.width(); ++x)
            line[x] = (line[x] & 0x00ffffffu) | (QRgb(a[x]) << 24);
    }
    merged.setDotsPerMeterX(image.dotsPerMeterX());
    merged.setDotsPerMeterY(image.dotsPerMeterY());
    return merged;
}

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

void BitmapShape::StoreSourceImage(const QImage& image)
{
    ReleaseSourceImage();
    sourceImage = image;
    if (keepOwnImage)
        return;
    PoolImage();
}

bool BitmapShape::SetImage(const QImage& image, bool mirror, bool keepFormat, bool asIs)
{
    if (image.width() == 0 || image.height() == 0)
        return false;
    const QImage fresh = Normalise(image, mirror, keepFormat, asIs);
    StoreSourceImage(fresh);
    if (!sourceHash.isEmpty()) {
        // A pooled twin stored at another resolution shows at the size the
        // new image would have had.
        double ex, ey, sx, sy;
        EffectiveResolution(fresh, ex, ey);
        EffectiveResolution(sourceImage, sx, sy);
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
    StoreSourceImage(Normalise(image, mirror, false, false));
    const Rect2 b = GetBounds();
    if (!fit || restoring) {
        transform.m11 = savedScaleX;
        transform.m22 = savedScaleY;
    } else {
        double dx, dy;
        EffectiveResolution(sourceImage, dx, dy);
        const double pw = sourceImage.width() / double(sourceImage.dotsPerMeterX() > 0 ? sourceImage.dotsPerMeterX() : dx) * 1000.0;
        const double ph = sourceImage.height() / double(sourceImage.dotsPerMeterY() > 0 ? sourceImage.dotsPerMeterY() : dy) * 1000.0;
        const double s = (b.h / b.w < ph / pw) ? b.h / ph : b.w / pw;
        if (applyFit && std::isfinite(s)) {
            transform.m11 = float(s);
            transform.m22 = float(s);
        }
    }
    double dx, dy;
    EffectiveResolution(sourceImage, dx, dy);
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
    fileData.clear();
    fileDataKept = false;
    return true;
}

bool BitmapShape::LoadFromData(const QByteArray& bytes, bool mirror)
{
    QImage image;
    QString error;
    if (!ImageDecoder::Decode(bytes, image, error))
        return false;
    const bool set = SetImage(image, mirror, false, false);
    if (set && !mirror) {
        fileData = bytes;
        fileDataKept = true;
    }
    return set;
}

bool BitmapShape::LoadFromFile(const QString& path, const QString& projectFolder)
{
    fileName = path;
    if (!QFileInfo::exists(path) && !projectFolder.isEmpty())
        fileName = QDir(projectFolder).absoluteFilePath(QFileInfo(path).fileName());
    QFile file(fileName);
    // Only regular files: a FIFO or a device would hang the load.
    const QFileInfo info(fileName);
    const bool readable = info.isFile() && info.size() <= ImageDecoder::MaxFileBytes
        && file.open(QIODevice::ReadOnly);
    if (!readable) {
        MessageBoxCritical(QCoreApplication::translate("BitmapShape", "Image not found"),
                           QCoreApplication::translate("BitmapShape", "The image file '") + path
                               + QCoreApplication::translate("BitmapShape", "' could not be found"));
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return LoadFromData(bytes, true);
}

bool BitmapShape::TakeCachedImage(const QString& hash)
{
    ImagePool* pool = CurrentImagePool();
    const QImage pooled = pool ? pool->Acquire(hash) : QImage();
    if (pooled.isNull()) {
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
