#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QVector>

#include "document/imagepool.h"
#include "document/pathshape.h"

// An image placed on the design: a centred rectangle with half extents
// (halfWidth, halfHeight) in millimetres that shows the processed source
// image. The source image is a value: identical images of one document share
// their pixels through the document's image pool (sourceHash names the
// entry this shape holds a use of) or, kept apart, through Qt's implicit
// sharing, so no shape ever frees pixels another one shows.
class BitmapShape : public Shape {
public:
    BitmapShape(float halfWidth = 0.0f, float halfHeight = 0.0f);
    ~BitmapShape() override;

    int GetType() const override { return ShapeType::Bitmap; }
    PathShape* GetPath() override;
    bool IsClosed() override { return true; }
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    bool SupportsTabs() const override { return false; }
    bool IsFillable() override { return false; }
    void NotifyParents() override;
    bool HitTest(const Point2& point, float tolerance, Shape** hit, bool includeHidden) override;
    void FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                          qint32 options) override;
    // Editable properties (see Shape); this class adds its own from index 3.
    int GetPropertyCount() const override;
    bool GetPropertyInfo(int index, ShapePropertyInfo& info) const override;
    bool GetFloatProperty(int index, float& value) const override;
    bool GetIntProperty(int index, qint32& value) const override;
    bool SetFloatProperty(int index, float value) override;
    bool SetIntProperty(int index, qint32 value) override;

    // ---- display and processing -------------------------------------------
    // The pixmap for drawing at the canvas's display scale.
    const QPixmap& GetDisplayPixmap(float zoom);
    void RefreshIfStale();
    void ResetProcessedImage();
    void InitSizeFromImage(bool keepPixmaps);
    void SetKeepOwnImage(bool keep, bool force);
    void ClearCropShape();
    // 255 where a pixel lies outside the content's row and column spans of
    // the source image, 0 inside (content: value below threshold, or with
    // invert 255 - value below it).
    QImage MakeContentMask(int threshold, bool invert) const;
    void PoolImage();
    // The processed image: the stale steps run first and clear their flags.
    // With neutral tone, no sharpening and no mask it shares the source's
    // pixels; bitmaps of one pooled picture with equal values and no mask
    // share one processed image and one set of pixmaps.
    QImage GetProcessedImage();
    // The tone table of Brightness, Contrast and Gamma into adjustedImage.
    void ApplyTone();
    // Blurs (when stale) and sharpens adjustedImage in place.
    void ApplyEnhancement();

    // ---- loading ------------------------------------------------------------
    // Decodes file bytes; with mirror off the bytes are kept for saving.
    bool LoadFromData(const QByteArray& bytes, bool mirror, QString* error = nullptr);
    // Loads the file, retrying its file name in `projectFolder`. Every
    // failure is shown in one box naming the file: "Image not found" when
    // there is no file, else the reason it could not be read or decoded.
    bool LoadFromFile(const QString& path, const QString& projectFolder = QString());
    // Takes the image by value: a caller that moves its image in lets the
    // grey conversion and the mirroring work without another copy.
    bool SetImage(QImage image, bool mirror, bool keepFormat, bool asIs);
    bool ReplaceImage(const QImage& image, float savedScaleX, float savedScaleY, bool fit,
                      bool mirror, bool applyFit, bool restoring);
    // Takes the image pooled under the hash in the current document.
    bool TakeCachedImage(const QString& hash);

    // Whether the pool of the current document is to be used.
    static bool PoolingEnabled();

    float halfWidth;
    float halfHeight;
    float imageWidthMM = 0.0f;
    float imageHeightMM = 0.0f;
    QString fileName;
    Shape* cropShape = nullptr;  // the shape that crops the image; not owned
    float contrast = 0.0f;
    float brightness = 0.0f;
    float gamma = 1.0f;
    float enhanceAmount = 0.0f;
    qint32 enhanceRadius = 0;
    qint32 enhanceDenoise = 0;
    bool displayStale = true;
    QImage sourceImage;
    QString sourceHash;          // the pool entry this shape holds a use of; empty for none
    ImagePoolRef sourcePool;     // the pool that holds that use
    QImage blurImage;
    QImage adjustedImage;
    QImage processedImage;
    QPixmap fullPixmap;
    QPixmap quarterPixmap;
    QPixmap eighthPixmap;
    bool toneStale = true;
    bool cropStale = true;
    bool enhanceStale = true;
    QVector<uchar> toneTable;
    float lastBrightness = 0.0f;
    float lastContrast = 0.0f;
    float lastGamma = 1.0f;
    float lastEnhanceAmount = 0.0f;
    qint32 lastEnhanceRadius = 0;
    qint32 lastEnhanceDenoise = 0;
    bool keepOwnImage = true;
    QByteArray fileData;
    bool fileDataKept = false;

protected:
    void UpdateBounds() override;

private:
    // The marking after a stored image property: every processing step and
    // the display are stale, then the common property marking.
    void NotifyImagePropertyChanged();
    QImage Normalise(QImage image, bool mirror, bool keepFormat, bool asIs) const;
    void BuildDisplayPixmaps();
    // The key of this bitmap's result among the shared ones of its pool, and
    // that pool; none (pool null) for a masked or unpooled bitmap.
    QString SharedProcessedKey(ImagePool*& pool) const;
    // Drops the pool use this shape holds, if any.
    void ReleaseSourceImage();
    // Stores a new source image, pooled unless kept apart.
    void StoreSourceImage(const QImage& image);

    std::unique_ptr<PathShape> outline; // cached outline in local coordinates
    int blurRadius = 0;                 // the radius blurImage was made with
    bool keepOneDisplaySize = false;    // a picture kept as is: one pixmap for all zooms
};
