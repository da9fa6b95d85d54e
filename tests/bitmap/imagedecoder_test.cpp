/*
 * Checks how picture bytes become a QImage, and that bytes which cannot be decoded give a reason
 * instead. Inputs come from fixture files, from pictures Qt encodes in memory, and from files
 * built or patched byte by byte with Put16, Put32 and Crc32. BmpReader and ExifResolution are
 * tested directly and also through ImageDecoder, which falls back to the first and takes the
 * resolution of the second.
 */
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <gtest/gtest.h>

#include "bitmap/bmpreader.h"
#include "bitmap/exifresolution.h"
#include "bitmap/imagedecoder.h"

namespace {

// A file that cannot be opened gives an empty array, so a test that depends on the contents has to
// check for that itself.
QByteArray ReadFixture(const char* name)
{
    QFile f(QStringLiteral(KX_SOURCE_DIR "/tests/document/data/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray AsBmp(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "BMP"));
    return bytes;
}

QImage Pattern(int w, int h, QImage::Format format)
{
    // Drawn in a 32-bit format first, because setPixel takes a colour there but a palette index in
    // indexed formats.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 37 % 256, y * 53 % 256, (x * y * 11) % 256, 255));
    return image.convertToFormat(format);
}

// The CRC of a PNG chunk (type and data).
quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when the bit shifted out is 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Writes the low byte first, over bytes that must already exist.
void Put16(QByteArray& b, int at, int v) { b[at] = char(v & 255); b[at + 1] = char((v >> 8) & 255); }
// Little-endian as well: 3780 is 0x0EC4 and becomes C4 0E 00 00.
void Put32(QByteArray& b, int at, qint64 v) { for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 255); }

// A 2 x 2 bitmap, 24 bits per pixel, bottom-up, whose writer left the plane
// count 0: Qt's reader refuses it.
QByteArray Os2Bitmap()
{
    // A 14-byte file header and a 64-byte info header put the pixels at offset 78. Each row holds
    // 2 x 3 = 6 colour bytes padded to 8, so the file is 94 bytes long.
    const int headerSize = 14 + 64;
    QByteArray b(headerSize + 2 * 8, '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, b.size());
    Put32(b, 10, headerSize);
    Put32(b, 14, 64);
    Put32(b, 18, 2);
    Put32(b, 22, 2);
    Put16(b, 26, 0);
    Put16(b, 28, 24);
    // Horizontal and vertical resolution in pixels per metre; the fallback test expects this value
    // back.
    Put32(b, 38, 3780);
    Put32(b, 42, 3780);
    // Bottom row: red, green; top row: blue, white (BGR bytes, 2 pad bytes).
    const uchar rows[2][6] = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}};
    // Rows are stored bottom first, so r = 0 lands at byte 78 and shows as y = 1. Bytes 6 and 7 of
    // each row keep the zeros they were filled with.
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 6; ++i)
            b[headerSize + r * 8 + i] = char(rows[r][i]);
    return b;
}

} // namespace

TEST(BmpReader, AgreesWithQtOnQtWrittenBitmaps)
{
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Indexed8,
                                      QImage::Format_Mono, QImage::Format_RGB888};
    for (QImage::Format format : formats) {
        // A width of 13 forces row padding: 39 bytes grow to 40 at 24 bits per pixel, and 13 grow
        // to 16 at 8 bits.
        const QImage source = Pattern(13, 7, format);
        const QByteArray bytes = AsBmp(source);
        QImage expected;
        ASSERT_TRUE(expected.loadFromData(bytes, "BMP"));
        QImage ours;
        QString error;
        ASSERT_TRUE(BmpReader::Read(bytes, ours, error)) << int(format) << error.toStdString();
        ASSERT_EQ(ours.size(), expected.size());
        // Alpha is forced to 255 on both sides, so the comparison covers the colour channels
        // alone.
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                ASSERT_EQ(ours.pixel(x, y) | 0xff000000u, expected.pixel(x, y) | 0xff000000u)
                    << "format " << int(format) << " at " << x << "," << y;
    }
}

TEST(BmpReader, RejectsDamagedFilesWithAReason)
{
    const QByteArray good = AsBmp(Pattern(8, 8, QImage::Format_RGB32));
    QByteArray hugeWidth = good;
    // Offset 18 is the width; 1 << 30 asks for over a thousand million pixels per row.
    Put32(hugeWidth, 18, 1 << 30);
    QByteArray rle = good;
    // Offset 30 is the compression method, where 1 means run-length encoded 8-bit data.
    Put32(rle, 30, 1);
    QByteArray oddHeader = good;
    Put32(oddHeader, 14, 20);
    // Cutting one byte leaves the headers whole but the pixels short, while 30 bytes end in the
    // middle of the info header.
    const QByteArray cases[] = {good.left(good.size() - 1), good.left(30), hugeWidth, rle, oddHeader,
                                QByteArray("BM"), QByteArray("PK\x03\x04 not a bitmap at all")};
    for (const QByteArray& bytes : cases) {
        QImage out;
        QString error;
        EXPECT_FALSE(BmpReader::Read(bytes, out, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(out.isNull());
    }
}

TEST(ImageDecoder, FallsBackToOwnReaderForBitmapsQtRefuses)
{
    const QByteArray bytes = Os2Bitmap();
    QImage qt;
    // If Qt could read these bytes, the checks below would pass without the fallback having run.
    ASSERT_FALSE(qt.loadFromData(bytes)) << "the fixture must be one Qt refuses";
    QImage image;
    QString error;
    ASSERT_TRUE(ImageDecoder::Decode(bytes, image, error)) << error.toStdString();
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(image.dotsPerMeterX(), 3780);
}

TEST(ImageDecoder, UndecodableBytesFailWithAReason)
{
    // The last input has a bitmap's signature but ends after four bytes, so recognising the type
    // is not enough.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("garbage bytes"), QByteArray("BM\x01\x02")}) {
        QImage image;
        QString error;
        EXPECT_FALSE(ImageDecoder::Decode(bytes, image, error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ImageDecoder, ResolutionFromExifInCentimetresOverridesJfif)
{
    const QByteArray jpeg = ReadFixture("exifcm.jpg");
    ASSERT_FALSE(jpeg.isEmpty());
    double x = 0, y = 0;
    ASSERT_TRUE(ExifResolution::Read(jpeg, x, y));
    // The result is in dots per metre: 200 per centimetre times 100 is 20000.
    EXPECT_DOUBLE_EQ(x, 20000.0);
    EXPECT_DOUBLE_EQ(y, 10000.0);
    QImage image;
    QString error;
    ASSERT_TRUE(ImageDecoder::Decode(jpeg, image, error));
    EXPECT_EQ(image.dotsPerMeterX(), 20000);
    EXPECT_EQ(image.dotsPerMeterY(), 10000);
    EXPECT_EQ(image.size(), QSize(48, 32));

    // Both outputs refer to this one variable, so a failed read that wrote to either of them would
    // change the -1.
    double untouched = -1;
    EXPECT_FALSE(ExifResolution::Read(ReadFixture("res300dpi.png"), untouched, untouched));
    EXPECT_FALSE(ExifResolution::Read(QByteArray(100, '\xff'), untouched, untouched));
    EXPECT_EQ(untouched, -1);
}

TEST(ImageDecoder, DamagedDataIsRefusedWithItsReason)
{
    QString error;
    QImage image;
    const QByteArray whole = ReadFixture("photo400.jpg");
    ASSERT_TRUE(ImageDecoder::Decode(whole, image, error)) << qPrintable(error);
    EXPECT_EQ(image.size(), QSize(400, 267));

    // Qt decodes a JPEG cut short with its missing rows grey and only logs
    // a warning: the decoder refuses it.
    image = QImage();
    EXPECT_FALSE(ImageDecoder::Decode(ReadFixture("photo400cut.jpg"), image, error));
    EXPECT_TRUE(error.contains("premature end", Qt::CaseInsensitive)) << qPrintable(error);
    EXPECT_TRUE(image.isNull());

    // A PNG cut short the same way.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Pattern(300, 200, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    EXPECT_FALSE(ImageDecoder::Decode(png.left(png.size() * 4 / 10), image, error));
    EXPECT_FALSE(error.isEmpty());

    // A PNG header that declares 100000 x 100000 pixels is refused before
    // anything is allocated.
    QByteArray huge = png.left(33);
    // The first 33 bytes of a PNG are its 8-byte signature and the 25-byte header chunk. Width
    // sits at 16 and height at 20, high byte first: 100000 becomes 00 01 86 A0.
    for (int i = 0; i < 4; ++i) {
        huge[16 + i] = char((100000 >> (24 - 8 * i)) & 255);
        huge[20 + i] = char((100000 >> (24 - 8 * i)) & 255);
    }
    // The CRC covers the 4 type bytes and 13 data bytes from offset 12. It has to be computed
    // after the size is patched, or the header would be refused for its checksum and not for its
    // size.
    const quint32 crc = Crc32(huge.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = char((crc >> (24 - 8 * i)) & 255);
    // An empty data chunk, so that the header is read in full.
    const quint32 idatCrc = Crc32("IDAT");
    // The length is given because the literal starts with zero bytes, where a plain C string would
    // end.
    huge += QByteArray("\0\0\0\0IDAT", 8);
    for (int i = 0; i < 4; ++i)
        huge += char((idatCrc >> (24 - 8 * i)) & 255);
    EXPECT_FALSE(ImageDecoder::Decode(huge, image, error));
    // The reason must name the size, which shows that the picture was refused for it and not for
    // the missing data.
    EXPECT_TRUE(error.contains("100000 x 100000")) << qPrintable(error);

    EXPECT_FALSE(ImageDecoder::Decode("plain text, not a picture", image, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ImageDecoder::Decode(QByteArray(), image, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ImageDecoder, WarningsOfOtherKindsDoNotRefuse)
{
    EXPECT_TRUE(ImageDecoder::IsDamageWarning("Corrupt JPEG data: premature end of data segment"));
    EXPECT_TRUE(ImageDecoder::IsDamageWarning("libpng error: Read Error"));
    // A complaint about the colour profile says nothing about lost pixels, so it must not count as
    // damage.
    EXPECT_FALSE(ImageDecoder::IsDamageWarning("libpng warning: iCCP: known incorrect sRGB profile"));
}
