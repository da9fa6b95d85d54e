#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <memory>

// Images of bitmap shapes shared by content. Every bitmap that holds a pooled
// image holds one use of its entry; the entry (and the pool's reference to
// the image data) goes when the last use is released. Images are values:
// Qt shares their pixels between the pool and every shape, so an image never
// dies under a shape that still shows it, whatever order shapes, pools and
// documents go in.
class ImagePool;

// The handle through which a bitmap reaches the pool that holds its use.
// The pool owns the one link object and clears it when it goes away, so a
// bitmap gives its use back to the pool it took it from, never to whichever
// document happens to be current, and finds no pool once that one is gone.
struct ImagePoolLink {
    ImagePool* pool = nullptr;
};
using ImagePoolRef = std::shared_ptr<ImagePoolLink>;

class ImagePool
{
public:
    ImagePool();
    ~ImagePool();
    ImagePool(const ImagePool&) = delete;
    ImagePool& operator=(const ImagePool&) = delete;

    // The handle bitmaps keep beside the hash they hold a use of.
    const ImagePoolRef& Ref() const { return link_; }

    // Lower-case hexadecimal MD5 of the image: format, size, device pixel
    // ratio, colour table and the pixel bytes of every line (without the
    // padding at line ends).
    static QString ComputeHash(const QImage& image);

    // Computes the hash into `hash`. When an image is pooled under it, that
    // image comes back and no count changes (the caller raises the count when
    // it keeps it); otherwise the image is stored with one use and returned.
    // `wasPooled`, when given, tells which of the two happened.
    QImage Add(const QImage& image, QString& hash, bool* wasPooled = nullptr);
    // The pooled image with one more use, or a null image (no change).
    QImage Acquire(const QString& hash);
    // One use fewer; the entry goes at zero. False for a hash not pooled.
    bool Release(const QString& hash);
    // Forgets every entry; images stay with the shapes that hold them.
    void Clear();
    // Numbers the pooled hashes 0, 1, 2 ... in hash order for one file.
    void NumberImages();

    // What bitmaps of one pooled picture with equal processing values and
    // no mask show: their processed picture and display pixmaps are the same,
    // so they are made once and shared. Kept while a bitmap holds them.
    struct Processed {
        QImage image;
        QPixmap full;
        QPixmap quarter;
        QPixmap eighth;
    };
    // The shared result under the key (pooled hash and processing values),
    // or null when none is kept.
    Processed* FindProcessed(const QString& key);
    // Keeps the result under the key; first drops results no bitmap holds
    // any longer. A key whose hash is not pooled is not kept.
    Processed* KeepProcessed(const QString& key, const QString& hash, const Processed& processed);
    int ProcessedCount() const { return processedByKey.size(); }

    bool Contains(const QString& hash) const { return imagesByHash.contains(hash); }
    int UseCount(const QString& hash) const { return useCounts.value(hash, 0); }
    int Size() const { return imagesByHash.size(); }

    QMap<QString, QString> imageNumbers;   // hash to number text, for the file being written
    QMap<QString, QString> imagesByNumber; // number text to hash
    QSet<QString> writtenImages;           // hashes whose bytes the file already carries
    // The image first read under each number of the file being read, with
    // the bytes it came from: later bitmaps that carry only the number take
    // it from here when no pool holds it.
    struct ReadImage {
        QImage image;
        QByteArray bytes;
    };
    QMap<QString, ReadImage> imagesReadByNumber;

private:
    QMap<QString, QImage> imagesByHash;
    QMap<QString, int> useCounts;
    struct ProcessedEntry {
        QString hash;
        Processed processed;
    };
    QMap<QString, ProcessedEntry> processedByKey;
    ImagePoolRef link_;
};

// The image pool of the current document, or null without one.
ImagePool* CurrentImagePool();
