/*
 * Stores images once per content, under a hash of their format, size, palette and pixels, and
 * counts their uses. Results derived from an image are kept under separate keys and go when the
 * last use of that image is released. NumberImages gives the stored images consecutive numbers,
 * with lookup tables in both directions.
 */
#include "document/imagepool.h"

#include <QCryptographicHash>
#include <QStringList>
#include <iterator>

ImagePool::ImagePool()
    : link_(std::make_shared<ImagePoolLink>())
{
    link_->pool = this;
}

ImagePool::~ImagePool()
{
    // The link is shared and can outlive the pool; the null tells its other holders that the pool
    // is gone.
    link_->pool = nullptr;
}

QString ImagePool::ComputeHash(const QImage& image)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(QByteArray::number(int(image.format())));
    md5.addData(QByteArray::number(image.width()));
    md5.addData(QByteArray::number(image.height()));
    md5.addData(QByteArray::number(image.devicePixelRatio(), 'g', 6));
    // Indexed images are their indices and their palette together.
    const QVector<QRgb> table = image.colorTable();
    if (!table.isEmpty())
        md5.addData(reinterpret_cast<const char*>(table.constData()), table.size() * int(sizeof(QRgb)));
    const int depth = image.depth();
    // A 1-bit image 10 pixels wide has one full byte and 2 remaining bits per line. The mask for
    // these is 0x03 for MonoLSB and 0xC0 otherwise. Bytes that pad a line to its stored length are
    // left out, so equal pictures hash alike.
    const qint64 bits = qint64(image.width()) * depth;
    const int fullBytes = int(bits / 8);
    const int restBits = int(bits % 8);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        md5.addData(reinterpret_cast<const char*>(line), fullBytes);
        if (restBits) {
            // Only the bits of pixels count in a line's last partial byte;
            // which end of the byte holds them depends on the format.
            const uchar mask = image.format() == QImage::Format_MonoLSB
                ? uchar((1u << restBits) - 1u)
                : uchar(0xffu << (8 - restBits));
            const char last = char(line[fullBytes] & mask);
            md5.addData(&last, 1);
        }
    }
    return QString::fromLatin1(md5.result().toHex());
}

// A new image starts with a count of 1. For one already stored, the count is left as it is, unlike
// in Acquire, and wasPooled reports the difference.
QImage ImagePool::Add(const QImage& image, QString& hash, bool* wasPooled)
{
    hash = ComputeHash(image);
    const auto it = imagesByHash.constFind(hash);
    if (wasPooled)
        *wasPooled = it != imagesByHash.constEnd();
    if (it != imagesByHash.constEnd())
        return it.value();
    imagesByHash.insert(hash, image);
    useCounts.insert(hash, 1);
    return image;
}

QImage ImagePool::Acquire(const QString& hash)
{
    const auto it = imagesByHash.constFind(hash);
    if (it == imagesByHash.constEnd())
        return QImage();
    // Reached for known hashes alone; otherwise the operator would create a count for an image
    // that is not there.
    ++useCounts[hash];
    return it.value();
}

bool ImagePool::Release(const QString& hash)
{
    auto it = useCounts.find(hash);
    if (it == useCounts.end())
        return false;
    // After an Add and one Acquire the count is 2, so the second Release removes the image and the
    // results made from it.
    if (--it.value() <= 0) {
        useCounts.erase(it);
        imagesByHash.remove(hash);
        for (auto p = processedByKey.begin(); p != processedByKey.end();)
            p = p.value().hash == hash ? processedByKey.erase(p) : std::next(p);
    }
    return true;
}

void ImagePool::Clear()
{
    imagesByHash.clear();
    useCounts.clear();
    processedByKey.clear();
}

// The pointer leads into the stored entry, so do not keep it across a later KeepProcessed, Release
// or Clear.
ImagePool::Processed* ImagePool::FindProcessed(const QString& key)
{
    const auto it = processedByKey.find(key);
    return it == processedByKey.end() ? nullptr : &it.value().processed;
}

ImagePool::Processed* ImagePool::KeepProcessed(const QString& key, const QString& hash, const Processed& processed)
{
    // A result without its image would not be found by any Release, so it is refused.
    if (!imagesByHash.contains(hash))
        return nullptr;
    // A result only the pool still holds belongs to values no bitmap shows
    // any more (a slider moved on): its memory goes back.
    auto unheld = [](const QImage& i) { return i.isNull() || i.isDetached(); };
    auto unheldPixmap = [](const QPixmap& p) { return p.isNull() || p.isDetached(); };
    for (auto it = processedByKey.begin(); it != processedByKey.end();) {
        const Processed& p = it.value().processed;
        // A detached image or pixmap has no holder besides the pool. One part still shared
        // elsewhere keeps the whole entry, and the entry for this key is spared because it is
        // overwritten below.
        if (it.key() != key && unheld(p.image) && unheldPixmap(p.full) && unheldPixmap(p.quarter)
            && unheldPixmap(p.eighth))
            it = processedByKey.erase(it);
        else
            ++it;
    }
    ProcessedEntry& entry = processedByKey[key];
    entry.hash = hash;
    entry.processed = processed;
    return &entry.processed;
}

// Numbers start at 0 in ascending hash order, so the same set of images gets the same numbers
// whatever order they were added in. An image added later has no number until the next call.
void ImagePool::NumberImages()
{
    writtenImages.clear();
    imageNumbers.clear();
    imagesByNumber.clear();
    int n = 0;
    // QMap keeps its keys sorted.
    for (auto it = imagesByHash.constBegin(); it != imagesByHash.constEnd(); ++it, ++n) {
        const QString number = QString::number(n);
        imageNumbers.insert(it.key(), number);
        imagesByNumber.insert(number, it.key());
    }
}
