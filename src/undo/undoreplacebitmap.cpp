/*
 * Exchanges a bitmap's picture and file name for newly decoded ones and back. ReplaceFromFile
 * decodes first, so a failure returns before a record exists; the record then applies itself,
 * because its constructor ends in Redo. The old picture, path, sizes and scale are saved before
 * that, and both directions go through the bitmap's ReplaceImage with the saved scale.
 */
#include "undo/undoreplacebitmap.h"

#include "bitmap/imagedecoder.h"
#include "document/bitmapshape.h"
#include "foundation/laserevent.h"
#include "undo/undolist.h"

bool UndoReplaceBitmap::ReplaceFromFile(BitmapShape* bitmap, const QString& path, bool fit, bool applyFit,
                                        UndoList& list, QString& error)
{
    if (!bitmap) {
        error = QStringLiteral("no bitmap");
        return false;
    }
    QImage image;
    // The replacement is kept in grey.
    if (!ImageDecoder::DecodeFile(path, image, error, nullptr, true))
        return false;
    // Catches a picture that decoded without an error but has no width or height.
    if (image.width() == 0 || image.height() == 0) {
        error = QStringLiteral("the picture has no pixels");
        return false;
    }
    list.Push(std::make_unique<UndoReplaceBitmap>(bitmap, image, path, QStringLiteral("Image"), fit, applyFit));
    bitmap->fileData.clear();
    bitmap->fileDataKept = false;
    return true;
}

UndoReplaceBitmap::UndoReplaceBitmap(BitmapShape* target, const QImage& image, const QString& filePath,
                                     const QString& nameSuffix, bool fitFlag, bool fitted)
    : fit(fitFlag)
    , fittedScale(fitted)
    , bitmap(target)
    , newImage(image)
    , newPath(filePath)
    , suffix(nameSuffix)
{
    // With a null bitmap the saved fields keep their defaults, and Undo and Redo only send their
    // events.
    if (bitmap) {
        savedHalfWidth = bitmap->halfWidth;
        savedHalfHeight = bitmap->halfHeight;
        savedWidthMM = bitmap->imageWidthMM;
        savedHeightMM = bitmap->imageHeightMM;
        savedPath = bitmap->fileName;
        savedImage = bitmap->sourceImage;
        // The two diagonal entries of the transform, read before Redo touches the bitmap, so every
        // redo works from the same scale as the first.
        scaleX = bitmap->transform.m11;
        scaleY = bitmap->transform.m22;
    }
    Redo();
}

UndoReplaceBitmap::~UndoReplaceBitmap() = default;

QString UndoReplaceBitmap::GetName() const
{
    // With the suffix "Image" this reads "Replace Image" or "Refresh Image".
    return (fit ? QStringLiteral("Replace ") : QStringLiteral("Refresh ")) + suffix;
}

void UndoReplaceBitmap::Redo()
{
    if (bitmap) {
        bitmap->ReplaceImage(newImage, scaleX, scaleY, fit, true, fittedScale, false);
        bitmap->fileName = newPath;
    }
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::DocumentModified);
}

void UndoReplaceBitmap::Undo()
{
    if (bitmap) {
        bitmap->fileName = savedPath;
        bitmap->ReplaceImage(savedImage, scaleX, scaleY, fit, false, fittedScale, true);
        // The sizes go back after the picture, which sizes the bitmap from
        // its own pixels: a bitmap sized otherwise gets its own size back.
        bitmap->halfWidth = savedHalfWidth;
        bitmap->halfHeight = savedHalfHeight;
        bitmap->imageWidthMM = savedWidthMM;
        bitmap->imageHeightMM = savedHeightMM;
        // The sizes above are written straight into the fields, so the geometry is marked dirty
        // once they are all in place.
        bitmap->MarkGeometryDirty();
    }
    SendLaserEvent(LaserEventId::ToolRefresh);
    SendLaserEvent(LaserEventId::DocumentModified);
}
