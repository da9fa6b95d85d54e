/*
 * Exercises an image pool that files pictures under a hash of their content. One test follows the
 * use count through Add, Acquire and Release, another the numbers handed out in hash order. The
 * last one calls the static ComputeHash without a pool, on pairs of images that differ in one
 * detail. Most images come from Filled, and the hash string that Add passes back is the key for
 * the later calls.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "document/imagepool.h"

namespace {

QImage Filled(QImage::Format format, int w, int h, uint value)
{
    QImage image(w, h, format);
    // QImage::fill with a uint takes a raw pixel value, not a colour, so 9 in a Grayscale8 image
    // puts the byte 9 in each pixel.
    image.fill(value);
    return image;
}

} // namespace

TEST(ImagePool, AddAcquireReleaseCountUses)
{
    ImagePool pool;
    const QImage image = Filled(QImage::Format_Grayscale8, 4, 4, 9);
    QString hash;
    bool known = true;
    const QImage first = pool.Add(image, hash, &known);
    EXPECT_FALSE(known);
    EXPECT_EQ(hash.size(), 32);
    EXPECT_EQ(pool.UseCount(hash), 1);
    QString again;
    // copy() gives the pixels a buffer of their own, so a match here can only come from equal
    // content.
    pool.Add(image.copy(), again, &known);
    EXPECT_TRUE(known);
    EXPECT_EQ(again, hash);
    EXPECT_EQ(pool.UseCount(hash), 1) << "Add leaves the count to the caller";
    EXPECT_EQ(pool.Acquire(hash), image);
    EXPECT_EQ(pool.UseCount(hash), 2);
    EXPECT_TRUE(pool.Acquire("unknown").isNull());
    // The count stands at 2, one from the first Add and one from Acquire. The second Release
    // therefore drops the entry, and a third finds nothing and returns false.
    EXPECT_TRUE(pool.Release(hash));
    EXPECT_TRUE(pool.Release(hash));
    EXPECT_FALSE(pool.Contains(hash));
    EXPECT_FALSE(pool.Release(hash));
    EXPECT_EQ(first, image) << "a released image lives on with its holders";
}

TEST(ImagePool, NumbersImagesInHashOrder)
{
    ImagePool pool;
    QStringList hashes;
    for (int v : {1, 2, 3}) {
        QString h;
        pool.Add(Filled(QImage::Format_Grayscale8, 2, 2, uint(v)), h);
        hashes << h;
    }
    // A leftover mark from an earlier save, so that the check below sees NumberImages clear it.
    pool.writtenImages.insert(hashes[0]);
    pool.NumberImages();
    EXPECT_TRUE(pool.writtenImages.isEmpty());
    // The images were added by grey value. Sorting their hashes makes the index i the expected
    // number, and both maps must agree on it.
    std::sort(hashes.begin(), hashes.end());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pool.imageNumbers.value(hashes[i]), QString::number(i));
        EXPECT_EQ(pool.imagesByNumber.value(QString::number(i)), hashes[i]);
    }
}

TEST(ImagePool, HashSeesEveryByteOfEveryPixelButNotLinePadding)
{
    // Pairs that differ only in a byte past the first of a pixel, or in the
    // last pixel of a line, must not share a hash.
    struct Case {
        const char* name;
        QImage::Format format;
        int width;
    };
    const Case cases[] = {{"24-bit", QImage::Format_RGB888, 5},
                          {"16-bit", QImage::Format_RGB16, 5},
                          {"1-bit", QImage::Format_Mono, 11},
                          {"1-bit LSB", QImage::Format_MonoLSB, 11},
                          {"grey", QImage::Format_Grayscale8, 5},
                          {"32-bit", QImage::Format_RGB32, 5}};
    for (const Case& c : cases) {
        QImage a = Filled(c.format, c.width, 3, 0);
        QImage b = a.copy();
        const int x = c.width - 1;
        // One-bit pixels share bytes and need setPixel. For the others the index is the last byte
        // of the last pixel: 24 bits and width 5 give 4 * 3 + 3 - 1 = 14.
        if (a.depth() == 1)
            b.setPixel(x, 1, 1);
        else
            b.scanLine(1)[x * a.depth() / 8 + a.depth() / 8 - 1] ^= 0x40;
        EXPECT_NE(ImagePool::ComputeHash(a), ImagePool::ComputeHash(b)) << c.name;
    }

    // Padding bits of a 1-bit line and padding bytes of a 24-bit line are no
    // part of the image.
    QImage mono = Filled(QImage::Format_Mono, 11, 2, 0);
    // A line of 11 one-bit pixels needs two bytes and is padded to four. Mono keeps the leftmost
    // pixel in the highest bit, so 0x1f covers the five unused bits of the second byte.
    QImage padded = mono.copy();
    padded.scanLine(0)[1] |= 0x1f;  // pixels 11..15 lie beyond the width
    padded.scanLine(1)[3] = 0xff;   // the line's padding bytes
    EXPECT_EQ(ImagePool::ComputeHash(mono), ImagePool::ComputeHash(padded));
    QImage rgb = Filled(QImage::Format_RGB888, 5, 2, 0);
    QImage rgbPadded = rgb.copy();
    // Five 24-bit pixels fill bytes 0 to 14, and QImage rounds the line up to 16 bytes, so byte 15
    // is padding.
    rgbPadded.scanLine(0)[15] = 0x55;
    EXPECT_EQ(ImagePool::ComputeHash(rgb), ImagePool::ComputeHash(rgbPadded));

    // An indexed image is its indices and its palette.
    QImage indexed(4, 4, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    indexed.fill(1);
    // The indices stay 1 everywhere; only the colour behind index 1 changes, from white to red.
    QImage repainted = indexed.copy();
    repainted.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0)});
    EXPECT_NE(ImagePool::ComputeHash(indexed), ImagePool::ComputeHash(repainted));
}
