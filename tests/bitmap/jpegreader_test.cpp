// The JPEG reader against programs we did not write: libjpeg-turbo's own
// djpeg for the pixels (every scale, grey and colour, baseline, progressive
// and arithmetic-coded files made by cjpeg; grey is djpeg's colour turned
// grey by Qt's conversion, as a PNG of the same pixels is), and Qt's reader
// for the shape of the picture the import used to give (size, resolution,
// orientation) and for CMYK files.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "bitmap/imagedecoder.h"
#include "bitmap/pnmpicture.h"
#include "bitmap/jpegreader.h"
#include "document/bitmapshape.h"
#include "foundation/widgets/messagebox.h"

namespace {

// A colour picture with gradients, edges and grain, as a photo has.
QImage JpegTestPhoto(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    quint32 seed = 99;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 29) - 4;
            const int r = std::clamp(x * 255 / w + grain, 0, 255);
            const int g = std::clamp(y * 255 / h + grain, 0, 255);
            const int b = ((x / 7 + y / 5) % 2) ? 220 : 30;
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

QByteArray JpegBytes(const QImage& image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
    return bytes;
}

// Runs a Debian tool to its end; its standard output.
QByteArray RunJpegTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << qPrintable(program);
    EXPECT_EQ(p.exitCode(), 0) << qPrintable(program) << ": " << p.readAllStandardError().constData();
    return p.readAllStandardOutput();
}

QString WriteJpegFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// The largest difference of any channel of any pixel; -1 when the sizes or
// kinds differ.
int LargestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        const int n = a.format() == QImage::Format_Grayscale8 ? a.width() : a.width() * 4;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, std::abs(int(pa[i]) - int(pb[i])));
    }
    return worst;
}

void PutBig16(QByteArray& b, int v) { b += char((v >> 8) & 255); b += char(v & 255); }

// An APP1 segment holding EXIF IFD0 with Orientation and, when `unit` is
// not 0, X and Y resolution in that unit (2 inch, 3 centimetre), little-endian.
QByteArray ExifSegment(int orientation, int xres, int yres, int unit)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const int entries = unit ? 4 : 1;
    const int dataAt = 8 + 2 + entries * 12 + 4;
    auto le16 = [&](int v) { tiff += char(v & 255); tiff += char((v >> 8) & 255); };
    auto le32 = [&](qint64 v) { for (int i = 0; i < 4; ++i) tiff += char((v >> (8 * i)) & 255); };
    le16(entries);
    le16(0x0112); le16(3); le32(1); le16(orientation); le16(0);
    if (unit) {
        le16(0x011A); le16(5); le32(1); le32(dataAt);
        le16(0x011B); le16(5); le32(1); le32(dataAt + 8);
        le16(0x0128); le16(3); le32(1); le16(unit); le16(0);
    }
    le32(0);
    if (unit) {
        le32(xres); le32(1);
        le32(yres); le32(1);
    }
    QByteArray segment("\xFF\xE1", 2);
    PutBig16(segment, 2 + 6 + tiff.size());
    segment += QByteArray("Exif\0\0", 6);
    segment += tiff;
    return segment;
}

// The JFIF header's unit and densities, rewritten in place.
QByteArray WithJfifDensity(QByteArray jpeg, int unit, int x, int y)
{
    EXPECT_EQ(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
    jpeg[13] = char(unit);
    jpeg[14] = char(x >> 8); jpeg[15] = char(x & 255);
    jpeg[16] = char(y >> 8); jpeg[17] = char(y & 255);
    return jpeg;
}

// The frame header's declared size, rewritten in place.
QByteArray WithDeclaredSize(QByteArray jpeg, int w, int h)
{
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const quint8 marker = quint8(jpeg[i + 1]);
        if (quint8(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9)) {
            jpeg[i + 5] = char(h >> 8); jpeg[i + 6] = char(h & 255);
            jpeg[i + 7] = char(w >> 8); jpeg[i + 8] = char(w & 255);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A progressive file with its second scan (and the table before it) sent
// again `times` more times before the end: each repeat decodes, with a
// warning that the progression is odd.
QByteArray WithRepeatedScan(const QByteArray& jpeg, int times)
{
    const QByteArray sosMarker("\xFF\xDA", 2);
    const int sos = jpeg.indexOf(sosMarker, jpeg.indexOf(sosMarker) + 2);
    if (sos < 0) {
        ADD_FAILURE() << "no second scan";
        return jpeg;
    }
    int start = sos;
    const int table = jpeg.lastIndexOf(QByteArray("\xFF\xC4", 2), sos);
    if (table >= 0 && table + 2 + (quint8(jpeg[table + 2]) << 8 | quint8(jpeg[table + 3])) == sos)
        start = table;
    // The scan's data runs to the next marker that is neither a stuffed
    // zero nor a restart.
    int end = sos + 2 + (quint8(jpeg[sos + 2]) << 8 | quint8(jpeg[sos + 3]));
    while (end + 1 < jpeg.size()
           && !(quint8(jpeg[end]) == 0xFF && jpeg[end + 1] != 0
                && (quint8(jpeg[end + 1]) < 0xD0 || quint8(jpeg[end + 1]) > 0xD7)))
        ++end;
    return jpeg.left(jpeg.size() - 2) + jpeg.mid(start, end - start).repeated(times) + QByteArray("\xFF\xD9", 2);
}

struct JpegBoxLog {
    QStringList shown;
    MessageBoxResponder previous;
    JpegBoxLog()
    {
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            shown << call.title + "|" + call.text;
            return 0;
        });
    }
    ~JpegBoxLog() { SetMessageBoxResponder(previous); }
};

} // namespace

TEST(JpegReader, DecodesAsDjpegAtEveryScaleInGreyAndColour)
{
    const QString djpeg = QStandardPaths::findExecutable("djpeg");
    const QString cjpeg = QStandardPaths::findExecutable("cjpeg");
    ASSERT_FALSE(djpeg.isEmpty()) << "djpeg (libjpeg-turbo-progs) is installed by scripts/setup";
    ASSERT_FALSE(cjpeg.isEmpty());
    QTemporaryDir dir;
    const QImage photo = JpegTestPhoto(203, 141); // sides not multiples of 8
    const QString ppm = dir.filePath("photo.ppm");
    ASSERT_TRUE(photo.save(ppm, "PPM"));
    struct Encoding {
        const char* what;
        QByteArray bytes;
    };
    const Encoding encodings[] = {
        {"baseline (Qt)", JpegBytes(photo)},
        {"grey file (Qt)", JpegBytes(photo.convertToFormat(QImage::Format_Grayscale8))},
        {"progressive (cjpeg)", RunJpegTool(cjpeg, {"-quality", "85", "-progressive", ppm})},
        {"arithmetic (cjpeg)", RunJpegTool(cjpeg, {"-quality", "85", "-arithmetic", ppm})},
        {"arithmetic, restart every row (cjpeg)", RunJpegTool(cjpeg, {"-arithmetic", "-restart", "1", ppm})},
        {"arithmetic 4:4:4 (cjpeg)", RunJpegTool(cjpeg, {"-arithmetic", "-sample", "1x1", ppm})},
        {"4:4:4 restart intervals (cjpeg)", RunJpegTool(cjpeg, {"-sample", "1x1", "-restart", "2", ppm})},
    };
    for (const Encoding& e : encodings) {
        ASSERT_TRUE(JpegReader::IsJpeg(e.bytes)) << e.what;
        const QString file = WriteJpegFile(dir, "in.jpg", e.bytes);
        for (int scale : {1, 2, 3, 4, 8}) {
            const QImage decoded =
                ParsePnmPicture(RunJpegTool(djpeg, {"-dct", "int", "-scale", QStringLiteral("%1/8").arg(scale), file}));
            ASSERT_FALSE(decoded.isNull()) << e.what;
            for (bool grey : {false, true}) {
                // Grey is djpeg's colour turned grey by Qt's conversion: the
                // grey every other format gets.
                const QImage theirs = grey ? decoded.convertToFormat(QImage::Format_Grayscale8) : decoded;
                JpegReader::Request request;
                request.grey = grey;
                // Exactly the pixels of that scale: the smallest scale giving them is it.
                request.atLeast = scale == 8 ? QSize() : theirs.size();
                QImage ours;
                QString error;
                ASSERT_EQ(JpegReader::Read(e.bytes, request, ours, error), JpegReader::Outcome::Decoded)
                    << e.what << ": " << qPrintable(error);
                const int difference = LargestDifference(ours, theirs);
                EXPECT_GE(difference, 0) << e.what << " at " << scale << "/8 grey " << grey << ": "
                                         << ours.width() << "x" << ours.height() << " format " << ours.format();
                EXPECT_LE(difference, 1) << e.what << " at " << scale << "/8 grey " << grey;
            }
        }
    }
}

TEST(JpegReader, PicksTheSmallestScaleStillGivingThePixelsAsked)
{
    const QByteArray jpeg = JpegBytes(JpegTestPhoto(800, 600));
    struct Case {
        QSize atLeast;
        QSize expected;
    };
    const Case cases[] = {
        {QSize(), QSize(800, 600)},      {QSize(100, 75), QSize(100, 75)}, {QSize(101, 10), QSize(200, 150)},
        {QSize(10, 76), QSize(200, 150)}, {QSize(401, 1), QSize(500, 375)}, {QSize(799, 600), QSize(800, 600)},
        {QSize(5000, 5000), QSize(800, 600)}, {QSize(1, 1), QSize(100, 75)},
    };
    for (const Case& c : cases) {
        JpegReader::Request request;
        request.atLeast = c.atLeast;
        QImage image;
        QString error;
        ASSERT_EQ(JpegReader::Read(jpeg, request, image, error), JpegReader::Outcome::Decoded) << qPrintable(error);
        EXPECT_EQ(image.size(), c.expected) << c.atLeast.width() << "x" << c.atLeast.height();
    }
}

// The picture the import used to give came from Qt's reader: its size and
// resolution, and EXIF orientation left as Qt left it, for all 8 values.
TEST(JpegReader, ShapeOfThePictureIsWhatQtsReaderGave)
{
    const QByteArray plain = JpegBytes(JpegTestPhoto(64, 40));
    struct Case {
        const char* what;
        QByteArray bytes;
        int dpmX, dpmY; // expected from the decoder; 0 for "as Qt"
    };
    std::vector<Case> cases;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QByteArray rotated = plain;
        rotated.insert(2, ExifSegment(orientation, 0, 0, 0));
        cases.push_back({"orientation", rotated, 0, 0});
    }
    cases.push_back({"JFIF 300 dpi", WithJfifDensity(plain, 1, 300, 150), 0, 0});
    cases.push_back({"JFIF 118 per cm", WithJfifDensity(plain, 2, 118, 236), 0, 0});
    cases.push_back({"JFIF aspect only", WithJfifDensity(plain, 0, 1, 2), 0, 0});
    QByteArray exifInches = WithJfifDensity(plain, 1, 72, 72);
    exifInches.insert(2, ExifSegment(6, 254, 127, 2));
    cases.push_back({"EXIF inches over JFIF", exifInches, 10000, 5000});
    QByteArray exifCm = plain;
    exifCm.insert(2, ExifSegment(3, 40, 20, 3));
    cases.push_back({"EXIF centimetres", exifCm, 4000, 2000});

    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader qt(&buffer);
        const QImage theirs = qt.read();
        ASSERT_FALSE(theirs.isNull()) << c.what;
        for (bool grey : {false, true}) {
            QImage ours;
            QString error;
            ASSERT_TRUE(ImageDecoder::Decode(c.bytes, ours, error, grey)) << c.what << ": " << qPrintable(error);
            EXPECT_EQ(ours.size(), theirs.size()) << c.what;
            EXPECT_EQ(ours.dotsPerMeterX(), c.dpmX ? c.dpmX : theirs.dotsPerMeterX()) << c.what;
            EXPECT_EQ(ours.dotsPerMeterY(), c.dpmY ? c.dpmY : theirs.dotsPerMeterY()) << c.what;
            EXPECT_EQ(ours.format(), grey ? QImage::Format_Grayscale8 : theirs.format()) << c.what;
            if (!grey) { // the same library under both: the same pixels, not turned
                EXPECT_LE(LargestDifference(ours, theirs), 1) << c.what;
            }
        }
    }
}

TEST(JpegReader, DamagedAndHostileFilesAreRefusedWithAReason)
{
    const QByteArray whole = JpegBytes(JpegTestPhoto(320, 240));
    const QString cjpeg = QStandardPaths::findExecutable("cjpeg");
    ASSERT_FALSE(cjpeg.isEmpty());
    QTemporaryDir dir;
    const QString ppm = dir.filePath("photo.ppm");
    ASSERT_TRUE(JpegTestPhoto(320, 240).save(ppm, "PPM"));
    const QByteArray progressive = RunJpegTool(cjpeg, {"-progressive", ppm});
    QByteArray garbled = whole;
    // Scan data after the headers overwritten with a marker-like run.
    for (int i = whole.size() / 2; i < whole.size() / 2 + 64; ++i)
        garbled[i] = char(0xFF);
    QByteArray noFrame("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* says; // in the reason, case ignored
    };
    const Case cases[] = {
        {"cut at 60 %", whole.left(whole.size() * 6 / 10), "damaged"},
        {"cut in the headers", whole.left(200), "damaged"},
        {"start of image only", QByteArray("\xFF\xD8\xFF", 3), "damaged"},
        {"headers without a frame", noFrame, "JPEG"},
        {"scan data garbled", garbled, "damaged"},
        {"60000 x 60000 declared", WithDeclaredSize(whole, 60000, 60000), "60000 x 60000"},
        {"zero width declared", WithDeclaredSize(whole, 0, 240), ""},
        // Within the pixel bound but far more than the data holds: refused
        // at the first row the data cannot give, before the rest is made.
        {"12000 x 12000 declared", WithDeclaredSize(whole, 12000, 12000), "damaged"},
        {"progressive, 12000 x 12000 declared", WithDeclaredSize(progressive, 12000, 12000), "damaged"},
        // Every scan is a pass over the whole picture.
        {"progressive, 600 scans", WithRepeatedScan(progressive, 600), "more than 500 scans"},
    };
    for (const Case& c : cases) {
        QImage image;
        QString error;
        EXPECT_EQ(JpegReader::Read(c.bytes, JpegReader::Request(), image, error), JpegReader::Outcome::Refused)
            << c.what;
        EXPECT_TRUE(image.isNull()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.says), Qt::CaseInsensitive)) << c.what << ": " << qPrintable(error);
    }
    // Not a JPEG at all: left to the other decoders.
    QImage image;
    QString error;
    EXPECT_EQ(JpegReader::Read(WithRepeatedScan(progressive, 100), JpegReader::Request(), image, error),
              JpegReader::Outcome::Decoded)
        << "a hundred scans more are still read: " << qPrintable(error);
    EXPECT_EQ(JpegReader::Read("GIF89a....", JpegReader::Request(), image, error), JpegReader::Outcome::NotHandled);
    EXPECT_EQ(JpegReader::Read(QByteArray(), JpegReader::Request(), image, error), JpegReader::Outcome::NotHandled);
}

// Adobe's CMYK files come out as Qt's reader gives them (it takes their
// inks as inverted), and their grey is Qt's conversion of that colour.
TEST(JpegReader, CmykFilesDecodeAsQtsReaderDecodesThem)
{
    QTemporaryDir dir;
    const QString png = dir.filePath("in.png");
    ASSERT_TRUE(JpegTestPhoto(48, 32).save(png, "PNG"));
    const QString cmyk = dir.filePath("cmyk.jpg");
    const QString convert = QStandardPaths::findExecutable("convert");
    ASSERT_FALSE(convert.isEmpty());
    RunJpegTool(convert, {png, "-colorspace", "CMYK", cmyk});
    QFile f(cmyk);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QImage qt = QImageReader(&buffer).read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(qt.size(), QSize(48, 32));
    for (bool grey : {false, true}) {
        JpegReader::Request request;
        request.grey = grey;
        QImage image;
        QString error;
        ASSERT_EQ(JpegReader::Read(bytes, request, image, error), JpegReader::Outcome::Decoded) << qPrintable(error);
        EXPECT_EQ(LargestDifference(image, grey ? qt.convertToFormat(QImage::Format_Grayscale8) : qt), 0) << grey;
    }
}

// File > Import of a photo: the shape has the size and resolution Qt's
// reader gave, its picture is djpeg's colour turned grey by Qt's
// conversion, and a broken file leaves the shape as it was with one box
// naming the file.
TEST(JpegReader, ImportedPhotoKeepsItsShapeAndBrokenOnesAreNamed)
{
    const QString djpeg = QStandardPaths::findExecutable("djpeg");
    ASSERT_FALSE(djpeg.isEmpty());
    QTemporaryDir dir;
    const QByteArray jpeg = WithJfifDensity(JpegBytes(JpegTestPhoto(300, 200)), 1, 254, 254);
    const QString path = WriteJpegFile(dir, "photo.jpg", jpeg);
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    const QImage qt = QImageReader(&buffer).read();

    BitmapShape shape;
    ASSERT_TRUE(shape.LoadFromFile(path));
    EXPECT_EQ(shape.sourceImage.size(), qt.size());
    EXPECT_EQ(shape.sourceImage.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(shape.sourceImage.dotsPerMeterX(), qt.dotsPerMeterX());
    EXPECT_FLOAT_EQ(shape.imageWidthMM, 30.0f);
    EXPECT_FLOAT_EQ(shape.imageHeightMM, 20.0f);
    // Loaded from a file the picture is mirrored for the device (none set:
    // upside down), so djpeg's rows are compared in that order.
    const QImage theirs = ParsePnmPicture(RunJpegTool(djpeg, {path})).convertToFormat(QImage::Format_Grayscale8);
    EXPECT_LE(LargestDifference(shape.sourceImage, theirs.mirrored(false, true)), 1);

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"cut", jpeg.left(jpeg.size() / 2)},
        {"huge", WithDeclaredSize(jpeg, 60000, 60000)},
        {"header only", jpeg.left(120)},
    };
    for (const Case& c : cases) {
        const QString broken = WriteJpegFile(dir, QStringLiteral("%1.jpg").arg(c.what), c.bytes);
        BitmapShape b;
        ASSERT_TRUE(b.LoadFromFile(path));
        const QImage before = b.sourceImage;
        JpegBoxLog boxes;
        EXPECT_FALSE(b.LoadFromFile(broken)) << c.what;
        ASSERT_EQ(boxes.shown.size(), 1) << c.what;
        EXPECT_TRUE(boxes.shown[0].contains(QDir::toNativeSeparators(broken))) << qPrintable(boxes.shown[0]);
        EXPECT_EQ(b.sourceImage, before) << c.what;
    }
}
