// The picture decoder against files it did not make: every format the
// import lists, as ImageMagick reads it; files cut short of every format,
// refused with one message; hostile files (tests/bitmap/data/pictures,
// written by make_pictures.py there) refused before their cost is paid;
// and the grey of a colour picture, the same from a PNG and a JPEG, held to
// an independent reading of the rule (greyrule.py).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bitmap/greyrulepictures.h"
#include "bitmap/imagedecoder.h"
#include "bitmap/pnmpicture.h"
#include "support/boundedwork.h"
#include "support/testtime.h"

namespace {

QString PictureFixture(const char* name)
{
    return QStringLiteral(KX_SOURCE_DIR "/tests/bitmap/data/pictures/") + QLatin1String(name);
}


// The largest difference of any colour channel of any pixel, the pictures
// taken as RGB; -1 when their sizes differ.
int LargestColourDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage ra = a.convertToFormat(QImage::Format_RGB32);
    const QImage rb = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < ra.height(); ++y)
        for (int x = 0; x < ra.width(); ++x) {
            const QRgb p = ra.pixel(x, y);
            const QRgb q = rb.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

// Every format the import's filter lists opens, as ImageMagick reads it; a
// JPEG may differ by the rounding of its decoders. TGA files (written by the
// format's rules, which ImageMagick 6 does not keep to) are held to the
// pictures they were made from: bottom or top row first, run-length coded
// across rows, grey and colour-mapped, with and without the version-2
// footer. Qt's plug-in reads none of them.
TEST(PictureFiles, EveryListedFormatReadsAsImageMagickReadsIt)
{
    const QString convert = QStandardPaths::findExecutable("convert");
    ASSERT_FALSE(convert.isEmpty()) << "ImageMagick is installed by scripts/setup";
    struct Case {
        const char* file;
        const char* reference; // read by ImageMagick; the file itself when null
        int tolerance;
    };
    const Case cases[] = {
        {"good24.bmp", nullptr, 0},
        {"good_rle8.bmp", nullptr, 0},
        {"good.gif", nullptr, 0},
        {"good.png", nullptr, 0},
        {"good24.tga", "photo.ppm", 0},
        {"good_rle.tga", "rle_left.ppm", 0},
        {"good_grey.tga", "photo_grey.pgm", 0},
        {"good_mapped.tga", "mapped.ppm", 0},
        {"good_baseline.jpg", nullptr, 2},
        {"good_progressive.jpg", nullptr, 2},
        {"good_arithmetic.jpg", nullptr, 2},
        {"good_arithmetic_progressive.jpg", nullptr, 2},
        {"good_restart.jpg", nullptr, 2},
        // Arithmetic-coded data may stop where a flat end of the picture
        // begins; the decoder makes that end, as the format means it.
        {"good_arithmetic_flat_tail.jpg", nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QImage theirs = ParsePnmPicture(
            RunPictureTestTool(convert, {PictureFixture(c.reference ? c.reference : c.file), "ppm:-"}));
        ASSERT_FALSE(theirs.isNull());
        QImage ours;
        QString error;
        ASSERT_TRUE(ImageDecoder::DecodeFile(PictureFixture(c.file), ours, error)) << qPrintable(error);
        EXPECT_EQ(ours.size(), theirs.size());
        const int difference = LargestColourDifference(ours, theirs);
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, c.tolerance);
    }
}

// A picture whose data end before its declared size is refused with the
// same words whatever its format; before, a BMP or GIF cut in half came in
// with made-up rows, and so did an arithmetic-coded JPEG.
TEST(PictureFiles, PicturesCutShortAreRefusedWithOneMessage)
{
    struct Case {
        const char* file;
        const char* size;
    };
    const Case cases[] = {
        {"cut24.bmp", "40 x 30"},     {"cut_rle8.bmp", "40 x 30"},   {"cut.gif", "40 x 30"},
        {"short_rows.gif", "40 x 30"}, {"cut.png", "40 x 30"},       {"cut24.tga", "40 x 30"},
        {"cut_rle.tga", "40 x 30"},   {"cut_baseline.jpg", "40 x 30"}, {"huffman_cut.jpg", "64 x 480"},
        {"arithmetic_cut.jpg", "64 x 480"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (bool grey : {false, true}) {
            QImage image;
            QString error;
            EXPECT_FALSE(ImageDecoder::DecodeFile(PictureFixture(c.file), image, error, nullptr, grey));
            EXPECT_TRUE(image.isNull());
            EXPECT_TRUE(error.startsWith(QStringLiteral("the image data is damaged: it ends before the %1 pixels it "
                                                        "declares")
                                             .arg(QLatin1String(c.size))))
                << qPrintable(error);
        }
    }
}

// A few bytes asking for a gigapixel's memory or work are refused from
// their structure, before any decoder allocates; before, each took seconds
// and a gigabyte or more (the 98-byte BMP looped for ever).
TEST(PictureFiles, HostileFilesAreRefusedBeforeTheirCostIsPaid)
{
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"png_huge_text.png", "its \"tEXt\" chunk of 1946157056 bytes runs past the end of the file's 74 bytes"},
        {"png_16384.png", "declares 16384 x 16384 pixels, more than 12 bytes of compressed PNG data can hold"},
        {"arithmetic_progressive_16384.jpg", "declares 16384 x 16384 pixels, more than 390 bytes of JPEG data"},
        {"cmyk_16384.jpg", "declares 16384 x 16384 pixels, more than 505 bytes of JPEG data"},
        {"arithmetic_500_scans.jpg", "declares 8192 x 8192 pixels"},
        {"arithmetic_500_scans_2048.jpg", "would pass over 508 times its 2048 x 2048 pixels"},
        {"bmp_rle_16384.bmp", "declares 16384 x 16384 pixels, more than 320 bytes of run-length BMP data"},
        // The same PNG inside an icon, which Qt's reader handed to libpng.
        {"icon_huge_text.ico", "pictures of the format \"ico\" are not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QImage image;
        QString error;
        const BoundedWorkCost cost = RunBoundedWork(c.file, 10000, [&] {
            EXPECT_FALSE(ImageDecoder::DecodeFile(PictureFixture(c.file), image, error, nullptr, true));
        });
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << qPrintable(error);
        EXPECT_TRUE(image.isNull());
        if (cost.measured) {
            EXPECT_LT(cost.addedKb, 256 * 1024);
        }
    }
    // A bit-field mask of all 32 bits: read in bounded work, the channel
    // scaled from the whole pixel (0x80402010 of 0xFFFFFFFF is 128).
    QImage image;
    QString error;
    RunBoundedWork("bmp_full_mask.bmp", 10000,
                   [&] { ASSERT_TRUE(ImageDecoder::DecodeFile(PictureFixture("bmp_full_mask.bmp"), image, error)); });
    ASSERT_EQ(image.size(), QSize(4, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(128, 32, 16));
}

// The grey of a colour picture is the rule of Qt's conversion whatever the
// file's format: a PNG and a JPEG of the same colours give the same greys.
// Before, a JPEG came out with libjpeg's own luma (red 76, green 150,
// blue 29 where a PNG gave 87, 127 and 39).
TEST(PictureFiles, APngAndAJpegOfOnePictureGiveOneGrey)
{
    // Red, green, blue, white, black, and three mixed colours.
    const QVector<QRgb> colours = {qRgb(255, 0, 0),   qRgb(0, 255, 0),    qRgb(0, 0, 255),   qRgb(255, 255, 255),
                                   qRgb(0, 0, 0),     qRgb(200, 120, 40), qRgb(30, 90, 210), qRgb(128, 128, 128)};
    QTemporaryDir dir;
    const GreyRulePictures pictures = MakeGreyRulePictures(dir.path(), colours);
    ASSERT_TRUE(pictures.made);
    QImage greys[2];
    const QString files[] = {pictures.png, pictures.jpeg};
    const QImage expected[] = {pictures.pngGreys, pictures.jpegGreys};
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(qPrintable(files[f]));
        QString error;
        ASSERT_TRUE(ImageDecoder::DecodeFile(files[f], greys[f], error, nullptr, true)) << qPrintable(error);
        // Grey out of the JPEG reader; the PNG in its own format, turned
        // grey where the bitmap keeps it.
        greys[f] = greys[f].convertToFormat(QImage::Format_Grayscale8);
        EXPECT_TRUE(SameGreys(greys[f], expected[f]));
    }
    // Pure red, green and blue, and the mixed colours, alike from both.
    for (int block = 0; block < colours.size(); ++block) {
        const int x = block * 16 + 8;
        EXPECT_EQ(qGray(greys[0].pixel(x, 8)), qGray(colours[block])) << block;
        EXPECT_NEAR(qGray(greys[1].pixel(x, 8)), qGray(greys[0].pixel(x, 8)), 1) << block;
    }
    EXPECT_EQ(qGray(greys[1].pixel(8, 8)), 87);
    EXPECT_EQ(qGray(greys[1].pixel(24, 8)), 127);
    EXPECT_EQ(qGray(greys[1].pixel(40, 8)), 39);
}
