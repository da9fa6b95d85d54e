// The limits of one read: a refused file leaves the document as it was, and
// images are counted against their own cap and the file's pixel budget from
// their headers, each distinct image once.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "document/bitmapshape.h"
#include "projectfiletestsupport.h"
#include "support/boundedwork.h"

namespace {

QByteArray LimitsFixture(const char* name)
{
    QFile f(QStringLiteral(KX_TEST_DATA_DIR "/projectfile/malformed/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Png(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray BitmapElement(const QByteArray& png, const char* file)
{
    return QByteArray("<Shape Type=\"Bitmap\" W=\"10\" H=\"10\" File=\"") + file + "\" Data=\"" + png.toBase64()
        + "\"><XForm>1 0 0 1 0 0</XForm></Shape>\n";
}

} // namespace

TEST(ProjectReadLimits, RefusedShapeListLeavesTheDocumentAsItWas)
{
    ProjectFileState app;
    Document doc;
    doc.SetPathDataSharing(true);
    // On the layer the file's shapes use too: their counts come and go.
    CutSetting* layer = GetCutSetting(0, false);
    ASSERT_NE(layer, nullptr);
    auto rect = std::make_unique<RectShape>(2.0f, 2.0f);
    rect->layer = layer;
    doc.AddShape(std::move(rect), true);
    ASSERT_EQ(layer->useCount, 1);
    doc.formatVersion = 0;
    doc.modified = false;
    doc.loadMessages = QStringList{"an earlier message"};
    QByteArray bytes = LimitsFixture("deep_nesting_past_cap.kstx2");
    ASSERT_FALSE(bytes.isEmpty());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(doc.ReadShapes(&buffer, true));
    EXPECT_EQ(doc.CountShapes(), 1);
    EXPECT_EQ(doc.formatVersion, 0);
    EXPECT_FALSE(doc.modified);
    EXPECT_FALSE(doc.mirrorDeclared);
    EXPECT_EQ(doc.loadMessages,
              (QStringList{"an earlier message",
                           "The data was not loaded: shapes are nested more than 256 deep (line 259)"}));
    EXPECT_EQ(doc.GetFirstShape()->layer, layer);
    EXPECT_EQ(layer->useCount, 1);
}

// Each group's transform comes after its members: every level still moves
// everything below it, although the read no longer walks the members again.
TEST(ProjectReadLimits, TransformsAfterTheMembersMoveEveryLevel)
{
    ProjectFileState app;
    Document doc;
    doc.SetPathDataSharing(true);
    QByteArray bytes = LimitsFixture("deep_nesting_transform_last.kstx2");
    ASSERT_FALSE(bytes.isEmpty());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(doc.ReadProject(&buffer));
    ASSERT_EQ(doc.CountShapes(), 256);
    Shape* innermost = doc.GetFirstShape();
    while (innermost->GetType() == ShapeType::Group)
        innermost = static_cast<GroupShape*>(innermost)->FirstChild();
    // 10 x 10 at (5, 5), moved by (1, 1) by each of the 255 groups.
    const Rect2 expected(255.0f, 255.0f, 10.0f, 10.0f);
    for (Shape* s : {doc.GetFirstShape(), innermost}) {
        const Rect2 b = s->GetBounds();
        EXPECT_FLOAT_EQ(b.x, expected.x);
        EXPECT_FLOAT_EQ(b.y, expected.y);
        EXPECT_FLOAT_EQ(b.w, expected.w);
        EXPECT_FLOAT_EQ(b.h, expected.h);
    }
}

TEST(ProjectReadLimits, OpeningATooDeepFileFailsWithItsName)
{
    ProjectFileState app;
    QTemporaryDir dir;
    const QString path = dir.filePath("deep.kstx2");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(LimitsFixture("deep_nesting_6000.kstx2"));
    }
    Document doc;
    EXPECT_FALSE(doc.OpenProjectFile(path));
    EXPECT_EQ(doc.CountShapes(), 0);
    ASSERT_EQ(doc.loadMessages.size(), 1) << doc.loadMessages.join('\n').toStdString();
    EXPECT_TRUE(doc.loadMessages.first().startsWith(path + " was not loaded: shapes are nested more than 256 deep"))
        << doc.loadMessages.first().toStdString();
}

TEST(ProjectReadLimits, ImagesAreCountedOnceAgainstTheirCapAndTheFileBudget)
{
    ProjectFileState app;
    const QByteArray a = Png(100, 100, qRgb(10, 10, 10));
    const QByteArray b = Png(100, 100, qRgb(200, 200, 200));
    const QByteArray c = Png(120, 120, qRgb(90, 90, 90));
    const QByteArray d = Png(150, 150, qRgb(50, 50, 50));
    QByteArray bytes = "<?xml version=\"1.0\"?>\n<KestreluxProject FormatVersion=\"0\">\n" + BitmapElement(a, "a.png")
        + BitmapElement(b, "b.png") + BitmapElement(a, "a2.png") + BitmapElement(c, "c.png")
        + BitmapElement(d, "d.png") + "</KestreluxProject>\n";
    Document doc;
    doc.SetPathDataSharing(true);
    doc.readLimits.maxImagePixels = 20000;
    doc.readLimits.maxFilePixels = 25000;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(doc.ReadProject(&buffer));
    EXPECT_EQ(doc.loadMessages,
              (QStringList{"The data: the image \"c.png\" of the bitmap at line 6 was not loaded: its 120 x 120 "
                           "pixels would take the file's images past 25000 pixels; the bitmap has no image",
                           "The data: the image \"d.png\" of the bitmap at line 7 was not loaded: it has 150 x 150 "
                           "pixels, more than the 20000 an image may have; the bitmap has no image"}));
    QVector<int> widths;
    for (Shape* s : doc.CollectShapes(false))
        widths.append(static_cast<BitmapShape*>(s)->sourceImage.width());
    // The second bitmap of image a costs nothing more: decoded once.
    EXPECT_EQ(widths, (QVector<int>{100, 100, 100, 0, 0}));
    // The bytes of an image that was loaded are kept for saving unchanged.
    EXPECT_EQ(static_cast<BitmapShape*>(doc.GetFirstShape())->fileData, a);
}

// Pictures a project holds meet the decoder's checks: one cut short is
// named with the reason and left out, one whose PNG chunk declares 1.95 GB
// is refused before any decoder allocates, a BMP with a full 32-bit mask is
// read in bounded work (it hung the read), a TGA is read by its file name;
// the rest of the file is read.
TEST(ProjectReadLimits, PicturesCutShortOrHostileAreNamedAndTheRestIsRead)
{
    ProjectFileState app;
    auto picture = [](const char* name) {
        QFile f(QStringLiteral(KX_SOURCE_DIR "/tests/bitmap/data/pictures/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QByteArray bytes = "<?xml version=\"1.0\"?>\n<KestreluxProject FormatVersion=\"0\">\n"
        + BitmapElement(picture("cut24.bmp"), "cut.bmp") + BitmapElement(picture("cut.gif"), "cut.gif")
        + BitmapElement(picture("png_huge_text.png"), "text.png")
        + BitmapElement(picture("bmp_full_mask.bmp"), "mask.bmp") + BitmapElement(picture("good24.tga"), "photo.tga")
        + "</KestreluxProject>\n";
    Document doc;
    doc.SetPathDataSharing(true);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const BoundedWorkCost cost =
        RunBoundedWork("the project's pictures", 10000, [&] { ASSERT_TRUE(doc.ReadProject(&buffer)); });
    if (cost.measured) {
        EXPECT_LT(cost.addedKb, 256 * 1024);
    }
    const QString damaged = "cannot be read (the image data is damaged: it ends before the 40 x 30 pixels it declares";
    ASSERT_EQ(doc.loadMessages.size(), 3) << doc.loadMessages.join('\n').toStdString();
    EXPECT_TRUE(doc.loadMessages[0].contains("bitmap at line 3 " + damaged)) << qPrintable(doc.loadMessages[0]);
    EXPECT_TRUE(doc.loadMessages[1].contains("bitmap at line 4 " + damaged)) << qPrintable(doc.loadMessages[1]);
    EXPECT_TRUE(doc.loadMessages[2].contains("bitmap at line 5 cannot be read (the image data is damaged"))
        << qPrintable(doc.loadMessages[2]);
    EXPECT_TRUE(doc.loadMessages[2].contains("runs past the end")) << qPrintable(doc.loadMessages[2]);
    QVector<QSize> sizes;
    for (Shape* s : doc.CollectShapes(false))
        sizes.append(static_cast<BitmapShape*>(s)->sourceImage.size());
    EXPECT_EQ(sizes, (QVector<QSize>{QSize(0, 0), QSize(0, 0), QSize(0, 0), QSize(4, 2), QSize(40, 30)}));
}
