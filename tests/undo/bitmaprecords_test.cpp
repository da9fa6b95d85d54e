/*
 * Tests the undo records that crop, flatten and replace pictures, and the renderer that cuts a
 * picture by a mask. Each test puts a two-tone picture of known resolution into the fixture's
 * document, pushes a record onto the undo list and compares the shape's fields before and after
 * Undo and Redo. Because the resolution is fixed, expected sizes in millimetres follow from pixel
 * counts. Links between a picture and its crop live on both shapes and in the document, so the
 * tests look at all of these.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "document/bitmapmaskrenderer.h"
#include "document/ellipseshape.h"
#include "shaperecordfixture.h"
#include "undo/undoapplycroptoimage.h"
#include "undo/undoflattenimagecrop.h"
#include "undo/undoremovecropfromimage.h"
#include "undo/undoreplacebitmap.h"
#include "undo/undoshapelinks.h"

namespace {

// Pictures come out centred, and half sizes are in millimetres: 40 x 20 pixels make 4 x 2 mm, so
// halfWidth is 2. The expected numbers in the tests rest on this.
class UndoBitmapRecordTest : public ShapeRecordFixture
{
protected:
    // Black on the left half, white on the right, 10 pixels per mm.
    static QImage HalfBlack(int w, int h)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, x < w / 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        // 10000 dots per metre are 10 per mm. Without this the size in millimetres would depend on
        // the default resolution of QImage.
        image.setDotsPerMeterX(10000);
        image.setDotsPerMeterY(10000);
        return image;
    }
    BitmapShape* AddPicture(int w, int h)
    {
        auto* bitmap = Add<BitmapShape>("B");
        bitmap->SetImage(HalfBlack(w, h), false, false, false);
        return bitmap;
    }
};

TEST_F(UndoBitmapRecordTest, UndoingACropRestoresTheTransformOfBefore)
{
    BitmapShape* bitmap = AddPicture(40, 20);
    Shape* crop = Add("C", 1.0f, 1.0f);
    bitmap->SetTransform(Placement(0.0f, 2, 3));
    // Empties the recorded events, so that the next call returns just those of the push.
    TakeEvents();
    list().Push(std::make_unique<UndoApplyCropToImage>(bitmap, crop));
    EXPECT_EQ(TakeEvents(), "1006,1012,1001,1007");
    EXPECT_EQ(list().GetUndoName(), "Apply Crop to Image");
    EXPECT_EQ(bitmap->cropShape, crop);
    EXPECT_TRUE(bitmap->usesOther);
    EXPECT_EQ(crop->usedBy, bitmap);
    EXPECT_EQ(doc().GetLinkedShape(bitmap), crop);
    // Undo must return to the place recorded with the crop, (2, 3), and not keep this later move
    // to (7, 7).
    bitmap->SetTransform(Placement(0.0f, 7, 7));  // moved while cropped
    list().Undo();
    EXPECT_EQ(bitmap->cropShape, nullptr);
    EXPECT_FALSE(crop->usedByOther);
    EXPECT_EQ(doc().GetLinkedShape(bitmap), nullptr);
    EXPECT_EQ(bitmap->transform, Placement(0.0f, 2, 3));

    // Puts the crop back on, as the removal record needs a linked pair to work on. Undoing the
    // removal must restore the link in the document too, which is asked from the crop's side here
    // and from the picture's side above.
    list().Redo();
    list().Push(std::make_unique<UndoRemoveCropFromImage>(bitmap, crop));
    EXPECT_EQ(list().GetUndoName(), "Remove Crop from Image");
    EXPECT_EQ(bitmap->cropShape, nullptr);
    list().Undo();
    EXPECT_EQ(bitmap->cropShape, crop);
    EXPECT_EQ(doc().GetLinkedShape(crop), bitmap);
}

TEST_F(UndoBitmapRecordTest, FlatteningACropBakesItAndUndoBringsBackPictureSizePlaceAndLink)
{
    BitmapShape* bitmap = AddPicture(200, 100);  // 20 x 10 mm centred on the origin
    ASSERT_EQ(bitmap->halfWidth, 10.0f);
    RectShape* crop = Add("C", 2.0f, 2.0f);
    crop->SetTransform(Placement(0.0f, 1, 0));  // covers x -1..3 mm, y -2..2 mm
    // Links without a record, so the flattening is the one step on the list and its Undo must
    // leave the crop linked.
    UndoShapeLinks::Link(&doc(), bitmap, crop);
    bitmap->fileData = "bytes";
    bitmap->fileDataKept = true;

    list().Push(std::make_unique<UndoFlattenImageCrop>(bitmap));
    EXPECT_EQ(list().GetUndoName(), "Flatten Image Mask");
    EXPECT_FALSE(doc().ContainsShape(crop));
    EXPECT_EQ(bitmap->cropShape, nullptr);
    EXPECT_FALSE(bitmap->usesOther);
    // The crop is 4 x 4 mm, which is 40 x 40 pixels. Its left edge at -1 mm is column 90 of the
    // picture and the change from black to white is column 100, so it falls at column 10 of the
    // result: column 2 is black and column 30 white.
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(40, 40));
    EXPECT_EQ(qGray(bitmap->sourceImage.pixel(2, 20)), 0);
    EXPECT_EQ(qGray(bitmap->sourceImage.pixel(30, 20)), 255);
    EXPECT_FLOAT_EQ(bitmap->halfWidth, 2.0f);
    EXPECT_FLOAT_EQ(bitmap->halfHeight, 2.0f);
    // The flattened picture takes the crop's centre as its place, x = 1, since it is no longer
    // centred on the origin.
    EXPECT_FLOAT_EQ(bitmap->transform.dx, 1.0f);
    EXPECT_TRUE(bitmap->fileData.isEmpty());

    list().Undo();
    // The same crop object returns to the document, so the record has to keep it alive while it is
    // out.
    EXPECT_TRUE(doc().ContainsShape(crop));
    EXPECT_EQ(bitmap->cropShape, crop);
    EXPECT_EQ(doc().GetLinkedShape(bitmap), crop);
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(200, 100));
    EXPECT_EQ(bitmap->halfWidth, 10.0f);
    EXPECT_EQ(bitmap->transform, Matrix2x3());
    // The kept file bytes are dropped by flattening and do not return with Undo, unlike the
    // picture, size, place and link.
    EXPECT_TRUE(bitmap->fileData.isEmpty());
    list().Redo();
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(40, 40));
}

TEST_F(UndoBitmapRecordTest, TheMaskRendererLeavesWhatLiesOutsideTheMaskTransparent)
{
    BitmapShape* bitmap = AddPicture(200, 100);
    auto* mask = Add<EllipseShape>("E", 3.0f, 3.0f);
    mask->SetTransform(Placement(0.0f, 5, 0));
    QImage out;
    ASSERT_TRUE(BitmapMaskRenderer(bitmap->sourceImage, mask, bitmap).Render(out, true));
    // The mask is 6 mm across, 60 pixels, with one pixel allowed for rounding. Passing true trims
    // the result to the mask's bounds. Pixel (1, 1) lies in the corner outside the ellipse, and
    // (30, 30) is its centre.
    EXPECT_NEAR(out.width(), 60, 1);
    EXPECT_NEAR(out.height(), 60, 1);
    EXPECT_EQ(qAlpha(out.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(out.pixel(30, 30)), 255);
    EXPECT_EQ(out.dotsPerMeterX(), 10000);
    // With false the result keeps the size of the whole picture. Pixel (10, 50) is at x = -9 mm,
    // far left of the mask, which spans 2 to 8 mm.
    ASSERT_TRUE(BitmapMaskRenderer(bitmap->sourceImage, mask, bitmap).Render(out, false));
    EXPECT_EQ(out.size(), QSize(200, 100));
    EXPECT_EQ(qAlpha(out.pixel(10, 50)), 0);

    BitmapShape empty;
    // A picture without an image fails, and out, which still holds the previous result, must come
    // back null.
    EXPECT_FALSE(BitmapMaskRenderer(empty.sourceImage, mask, &empty).Render(out, true));
    EXPECT_TRUE(out.isNull());
}

TEST_F(UndoBitmapRecordTest, ReplaceAndRefreshAreUndoneToThePictureAndSizeOfBefore)
{
    struct Case
    {
        bool fit;
        const char* name;
        float halfWidthAfter;
    };
    for (const Case& c : {Case{true, "Replace Image", 4.0f}, Case{false, "Refresh Image", 4.0f}}) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        BitmapShape* bitmap = AddPicture(40, 20);
        bitmap->fileName = "old.png";
        bitmap->SetTransform(Matrix2x3(1.5f, 0, 0, 1.5f, 3, 3));
        TakeEvents();
        // 80 pixels are 8 mm, so halfWidth becomes 4 while the scale of 1.5 stays, in both cases.
        // The fit flag shows here in the step's name.
        list().Push(std::make_unique<UndoReplaceBitmap>(bitmap, HalfBlack(80, 20), "new.png", "Image", c.fit, false));
        EXPECT_EQ(list().GetUndoName(), c.name);
        EXPECT_EQ(TakeEvents(), "1006,1010,1001,1007");
        EXPECT_EQ(bitmap->fileName, "new.png");
        EXPECT_EQ(bitmap->sourceImage.width(), 80);
        EXPECT_FLOAT_EQ(bitmap->halfWidth, c.halfWidthAfter);
        EXPECT_EQ(bitmap->transform.m11, 1.5f);
        list().Undo();
        EXPECT_EQ(bitmap->fileName, "old.png");
        EXPECT_EQ(bitmap->sourceImage.width(), 40);
        EXPECT_EQ(bitmap->halfWidth, 2.0f);
        EXPECT_EQ(bitmap->transform, Matrix2x3(1.5f, 0, 0, 1.5f, 3, 3));
    }
}

TEST_F(UndoBitmapRecordTest, ReplaceFromFileIsOneStepThatUndoesToPictureSizesAndFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.png");
    // An assertion that fails in here leaves the lambda, not the test. The resolution is saved in
    // the PNG, which lets the sizes be checked after reading it back.
    auto writePng = [&](int w, int h) {
        ASSERT_TRUE(HalfBlack(w, h).save(path, "PNG"));
    };
    writePng(40, 20);
    BitmapShape* bitmap = AddPicture(40, 20);
    bitmap->fileName = "before.png";
    bitmap->SetTransform(Matrix2x3(1.5f, 0, 0, 1.5f, 3, 3));
    const int stepsBefore = list().GetUndoCount();

    // Refresh after the file on disk grew: the scale stays, the natural size
    // is the new picture's.
    writePng(80, 30);
    QString error;
    ASSERT_TRUE(UndoReplaceBitmap::ReplaceFromFile(bitmap, path, false, false, list(), error)) << qPrintable(error);
    EXPECT_EQ(list().GetUndoCount(), stepsBefore + 1);
    EXPECT_EQ(list().GetUndoName(), "Refresh Image");
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(80, 30));
    EXPECT_FLOAT_EQ(bitmap->halfWidth, 4.0f);
    EXPECT_FLOAT_EQ(bitmap->halfHeight, 1.5f);
    EXPECT_EQ(bitmap->transform.m11, 1.5f);
    EXPECT_EQ(bitmap->transform.m22, 1.5f);
    EXPECT_EQ(bitmap->fileName, path);
    EXPECT_FALSE(bitmap->fileDataKept);

    list().Undo();
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(40, 20));
    EXPECT_FLOAT_EQ(bitmap->halfWidth, 2.0f);
    EXPECT_FLOAT_EQ(bitmap->halfHeight, 1.0f);
    EXPECT_EQ(bitmap->fileName, "before.png");
    EXPECT_EQ(bitmap->transform, Matrix2x3(1.5f, 0, 0, 1.5f, 3, 3));
    // Leaves the refreshed 80 x 30 picture in place as the starting point for the replacement
    // below.
    list().Redo();
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(80, 30));
    EXPECT_EQ(bitmap->fileName, path);

    // Replace to fit: the new picture keeps its aspect inside the old bounds.
    const Rect2 bounds = bitmap->GetBounds();
    writePng(20, 20);
    ASSERT_TRUE(UndoReplaceBitmap::ReplaceFromFile(bitmap, path, true, true, list(), error));
    EXPECT_EQ(list().GetUndoName(), "Replace Image");
    // The old bounds are 8 x 3 mm times 1.5, so 12 x 4.5 mm. A square picture is limited by the
    // height, so the height must stay 4.5 while the width shrinks; that is why the width is not
    // compared.
    EXPECT_NEAR(bitmap->GetBounds().h, bounds.h, 1e-3);
    list().Undo();
    EXPECT_EQ(bitmap->sourceImage.size(), QSize(80, 30));
}

TEST_F(UndoBitmapRecordTest, ReplaceFromAFileThatDoesNotDecodePushesNothing)
{
    QTemporaryDir dir;
    BitmapShape* bitmap = AddPicture(40, 20);
    // QImage shares its data until one side is written, so this copy keeps the old pixels whatever
    // happens to the shape.
    const QImage before = bitmap->sourceImage;
    const int steps = list().GetUndoCount();
    QFile text(dir.filePath("text.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // A missing file, a directory, and a file whose suffix promises a picture its content does not
    // hold.
    for (const QString& path : {dir.filePath("none.png"), dir.path(), text.fileName()}) {
        // Declared inside the loop, so that a message left by one path cannot pass for the next
        // one's.
        QString error;
        EXPECT_FALSE(UndoReplaceBitmap::ReplaceFromFile(bitmap, path, true, false, list(), error)) << qPrintable(path);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(list().GetUndoCount(), steps);
    EXPECT_EQ(bitmap->sourceImage, before);
}

} // namespace
