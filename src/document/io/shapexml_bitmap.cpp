// The bitmap part of shape elements: processing values and the image, whose
// bytes a file carries once when several bitmaps show it.

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QXmlStreamReader>

#include "bitmap/imagedecoder.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/io/shapexml_content.h"
#include "document/io/shaperead.h"
#include "document/io/shapexml_types.h"
#include "foundation/appstate.h"
#include "foundation/base64text.h"
#include "foundation/preferencevalues.h"

namespace {

bool ImageCacheIsOn()
{
    const AppState* state = AppState::Current();
    return state && state->preferences && state->preferences.Values()->ImageCache;
}

// The bytes the file stores for the bitmap's image: those it was loaded
// from, else a PNG of its image, which it keeps for the next save.
QByteArray EncodedBytes(BitmapShape& b)
{
    if (!b.fileData.isEmpty())
        return b.fileData;
    const QImage image = b.sourceImage.isNull() ? b.processedImage : b.sourceImage;
    if (image.isNull())
        return QByteArray();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    b.fileData = png;
    return png;
}

// The image a SourceHash number names, from the pools or from the bitmap
// that carried its bytes earlier in the file.
bool RestoreByNumber(Document& doc, BitmapShape& b, const QString& number, bool imageCacheWasOff, bool& named)
{
    ImagePool& pool = doc.imagePool;
    const QString hash = pool.imagesByNumber.value(number);
    named = !hash.isEmpty();
    bool found = false;
    if (named) {
        b.sourceHash.clear();
        if (!ImageCacheIsOn() || imageCacheWasOff) {
            const QImage image = pool.Acquire(hash);
            if (!image.isNull()) {
                found = b.SetImage(image, false, true, false);
                pool.Release(hash); // the shape holds its own use now
            }
        } else {
            found = b.TakeCachedImage(hash);
            if (!found)
                qDebug().noquote() << "Failed to load image from cache: " + hash;
        }
    }
    const auto earlier = pool.imagesReadByNumber.constFind(number);
    if (earlier == pool.imagesReadByNumber.cend())
        return found;
    if (!found)
        found = b.SetImage(earlier->image, false, true, false);
    if (found && b.fileData.isEmpty() && !earlier->bytes.isEmpty()) {
        // The same image: keep its original bytes for saving.
        b.fileData = earlier->bytes;
        b.fileDataKept = true;
    }
    named = true;
    return found;
}

// How the bitmap names its image in messages.
QString ImageName(const BitmapShape& b, qint64 line)
{
    if (b.fileName.isEmpty())
        return QStringLiteral("the image of the bitmap at line %1").arg(line);
    return QStringLiteral("the image \"%1\" of the bitmap at line %2").arg(QFileInfo(b.fileName).fileName()).arg(line);
}

// Decodes a bitmap's image bytes within the read's limits:
// the pixels are counted from the image's header before anything is
// decoded. Empty with the reason in `refused` when over a limit, and with
// the decoder's reason in `unreadable` when the bytes are no picture it
// reads whole.
QImage DecodeWithinBudget(const Document& doc, ShapeRead& read, const BitmapShape& b, const QByteArray& bytes,
                          QString& refused, QString& unreadable)
{
    const ProjectReadLimits& limits = doc.readLimits;
    auto overLimit = [&](qint64 pixels, int w, int h) {
        if (pixels > limits.maxImagePixels) {
            refused = QStringLiteral("it has %1 x %2 pixels, more than the %3 an image may have")
                          .arg(w).arg(h).arg(limits.maxImagePixels);
            return true;
        }
        if (read.pixels + pixels > limits.maxFilePixels) {
            refused = QStringLiteral("its %1 x %2 pixels would take the file's images past %3 pixels")
                          .arg(w).arg(h).arg(limits.maxFilePixels);
            return true;
        }
        return false;
    };
    ImageDecoder::Request request;
    // Kept in grey, as an import of the same bytes keeps it.
    request.grey = true;
    request.formatHint = ImageDecoder::FormatHint(b.fileName);
    // The size from the picture's own structure; no decoder has seen the
    // bytes yet. Over the budget is said first, whatever else is wrong.
    QSize declared;
    const bool readable = ImageDecoder::Probe(bytes, request.formatHint, declared, unreadable);
    if (declared.isValid()
        && overLimit(qint64(declared.width()) * declared.height(), declared.width(), declared.height()))
        return QImage();
    if (!readable)
        return QImage();
    QImage image;
    if (!ImageDecoder::Decode(bytes, request, image, unreadable))
        return QImage();
    // A decoder that disagrees with the header is counted by what it made.
    if (overLimit(qint64(image.width()) * image.height(), image.width(), image.height()))
        return QImage();
    read.pixels += qint64(image.width()) * image.height();
    return image;
}

} // namespace

namespace ShapeXml {

void WriteBitmapAttributes(Document& doc, BitmapShape& b, qint32 version, QXmlStreamWriter& w)
{
    if (b.usesOther && b.cropShape) {
        const qint32 id = doc.shapeIds.value(b.cropShape, -1);
        if (id >= 0)
            PutInt(w, "MaskID", id);
    }
    Put(w, "W", FormatReal8(2.0f * b.halfWidth));
    Put(w, "H", FormatReal8(2.0f * b.halfHeight));
    Put(w, "Gamma", FormatReal8(b.gamma));
    Put(w, "Contrast", FormatReal8(b.contrast));
    Put(w, "Brightness", FormatReal8(b.brightness));
    Put(w, "EnhanceAmount", FormatReal8(b.enhanceAmount));
    PutInt(w, "EnhanceRadius", b.enhanceRadius);
    PutInt(w, "EnhanceDenoise", b.enhanceDenoise);
    Put(w, "File", b.fileName);

    ImagePool& pool = doc.imagePool;
    const bool cacheOn = ImageCacheIsOn();
    const QString number = b.sourceHash.isEmpty() ? QString() : pool.imageNumbers.value(b.sourceHash);
    const bool numbered = version >= 1 && cacheOn && !number.isEmpty();
    if (numbered) {
        Put(w, "SourceHash", number);
        if (pool.writtenImages.contains(b.sourceHash))
            return; // an earlier bitmap of this file carries the bytes
    }
    if (cacheOn && !b.sourceHash.isEmpty())
        pool.writtenImages.insert(b.sourceHash);
    Put(w, "Data", QString::fromLatin1(EncodedBytes(b).toBase64()));
}

bool ReadBitmapAttributes(Document& doc, BitmapShape& b, const QXmlStreamAttributes& a,
                          QXmlStreamReader& reader, ShapeRead& read)
{
    if (Has(a, "MaskID"))
        doc.shapeRefs.insert(&b, Int(a, "MaskID"));
    b.halfWidth = Real(a, "W") * 0.5f;
    b.halfHeight = Real(a, "H") * 0.5f;
    if (!Value(a, "Gamma").isEmpty())
        b.gamma = Real(a, "Gamma");
    if (!Value(a, "Contrast").isEmpty())
        b.contrast = Real(a, "Contrast");
    if (!Value(a, "Brightness").isEmpty())
        b.brightness = Real(a, "Brightness");
    if (!Value(a, "EnhanceAmount").isEmpty())
        b.enhanceAmount = Real(a, "EnhanceAmount");
    if (!Value(a, "EnhanceRadius").isEmpty())
        b.enhanceRadius = Int(a, "EnhanceRadius");
    if (!Value(a, "EnhanceDenoise").isEmpty())
        b.enhanceDenoise = Int(a, "EnhanceDenoise");
    b.fileName = Value(a, "File").toString();

    const qint64 line = reader.lineNumber();
    bool restored = false;
    if (Has(a, "Data")) {
        const QStringRef text = Value(a, "Data");
        if (!text.isEmpty()) {
            const QByteArray bytes = DecodeBase64Text(text);
            QString refused;
            QString unreadable;
            const auto known = read.decodedImages.constFind(bytes);
            if (known != read.decodedImages.cend()) {
                // Bytes an earlier bitmap of this file carried: its prepared
                // image, neither decoded nor counted again.
                restored = b.SetImage(known.value(), false, true, false);
            } else {
                const QImage image = DecodeWithinBudget(doc, read, b, bytes, refused, unreadable);
                restored = !image.isNull() && b.SetImage(image, false, false, false);
                if (restored)
                    read.decodedImages.insert(bytes, b.sourceImage);
            }
            if (restored) {
                // As loading from the bytes keeps them: saved again unchanged.
                b.fileData = bytes;
                b.fileDataKept = true;
            } else if (!refused.isEmpty()) {
                doc.loadMessages.append(QStringLiteral("%1: %2 was not loaded: %3; the bitmap has no image")
                                            .arg(ReadSource(doc), ImageName(b, line), refused));
            } else {
                doc.loadMessages.append(
                    QStringLiteral("%1: the image data of the bitmap at line %2 cannot be read%3; the bitmap has no image")
                        .arg(ReadSource(doc))
                        .arg(line)
                        .arg(unreadable.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unreadable)));
            }
        } else if (!b.fileName.isEmpty()) {
            const QString folder = doc.projectPath.isEmpty() ? QString()
                                                             : QFileInfo(doc.projectPath).absolutePath();
            restored = b.LoadFromFile(b.fileName, folder);
        }
    }

    if (Has(a, "SourceHash")) {
        const QString number = QString::number(Int(a, "SourceHash"));
        ImagePool& pool = doc.imagePool;
        if (restored) {
            if (!b.sourceHash.isEmpty())
                pool.imagesByNumber.insert(number, b.sourceHash);
            if (!pool.imagesReadByNumber.contains(number))
                pool.imagesReadByNumber.insert(number, ImagePool::ReadImage{b.sourceImage, b.fileData});
        } else {
            bool named = false;
            if (!RestoreByNumber(doc, b, number, read.imageCacheWasOff, named)) {
                // Without its image the bitmap is nothing the user could
                // recognise; an unknown number leaves the empty frame.
                doc.loadMessages.append(
                    QStringLiteral("%1: the bitmap at line %2 refers to image %3, which the file does not hold; %4")
                        .arg(ReadSource(doc))
                        .arg(line)
                        .arg(number)
                        .arg(named ? QStringLiteral("the bitmap was dropped")
                                   : QStringLiteral("the bitmap has no image")));
                return !named;
            }
        }
    } else if (!restored) {
        qDebug().noquote() << "Failed to load image from data or image cache!";
    }
    return true;
}

} // namespace ShapeXml
