/*
 * Checks how BitmapShape takes in an image, sizes it in millimetres, caches its processed picture
 * and pixmaps, and reports a load that fails. Images enter through SetImage, LoadFromData,
 * LoadFromFile, ReplaceImage or TakeCachedImage, and pooled ones are counted under sourceHash in
 * the document's image pool. Much of the code follows those counts through cloning, replacing and
 * deleting shapes, and through a change of document. A test creates ImageFixture before its pooled
 * shapes, since they look up preferences and pool through the application state. Message boxes are
 * caught by a responder that records title and text, and it has to be put back afterwards.
 */
#include <functional>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/imagepool.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"

namespace {

// A file that cannot be opened gives an empty array and no failure, so a test that depends on the
// bytes should assert on them first, as ResolutionFromImageMagickFixture does.
QByteArray BitmapShapeFixture(const char* name)
{
    QFile f(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// With the default dpm of 0 the setters change nothing, because Qt ignores a resolution of 0, and
// the image keeps the one Qt gave it on creation.
QImage Grey(int w, int h, int value, int dpm = 0)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(value);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

// The pattern is fixed by its arguments: equal seeds give equal pictures and so equal hashes,
// while another seed shifts every pixel. Pixel (0, 0) is 101 for seed 1 and 202 for seed 2.
QImage Noise(int w, int h, unsigned seed)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = uchar((x * 31 + y * 17 + seed * 101 + (x * y) % 7) & 255);
    return image;
}

// PNG is lossless, so an image decoded from these bytes can be compared pixel for pixel with the
// one passed in.
QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The application record with preferences, a work area of 0 x 0 (so sizing
// does not move shapes) and an image pool for the current document.
struct ImageFixture {
    AppState state;
    // Bound once to the first document's pool. It does not follow state.document when a test puts
    // another document there.
    ImagePool& pool;
    ImageFixture()
        : pool((state.document = MakeOwned<Document>(), state.document->imagePool))
    {
        state.preferences = MakeOwned<Preferences>();
        state.workArea.width = 0.0f;
        state.workArea.height = 0.0f;
    }
};

} // namespace

TEST(BitmapShape, NewShapeDefaults)
{
    {
        BitmapShape loose;
        EXPECT_TRUE(loose.keepOwnImage) << "no preferences: images are kept apart";
    }
    ImageFixture f;
    BitmapShape b;
    EXPECT_FALSE(b.keepOwnImage);
    EXPECT_EQ(b.gamma, 1.0f);
    EXPECT_TRUE(b.displayStale && b.toneStale && b.cropStale && b.enhanceStale);
    EXPECT_TRUE(b.sourceImage.isNull());
    EXPECT_FALSE(b.IsFillable());
    EXPECT_FALSE(b.SupportsTabs());
    // The preference is read when a shape is constructed, so it has to change before own is
    // declared.
    f.state.preferences->ImageCache = false;
    BitmapShape own;
    EXPECT_TRUE(own.keepOwnImage);
    // The second argument is the force flag. Sharing cannot be switched on against the preference
    // unless it is true.
    own.SetKeepOwnImage(false, false);
    EXPECT_TRUE(own.keepOwnImage) << "without force the preference wins";
    own.SetKeepOwnImage(false, true);
    EXPECT_FALSE(own.keepOwnImage);
}

TEST(BitmapShape, ResolutionFromImageMagickFixture)
{
    ImageFixture f;
    struct Case {
        const char* file;
        double widthMM;
        double heightMM;
    };
    // 60 x 40 px at 300 dpi (pHYs 11811 dots per metre); 48 x 32 px at
    // 200 x 100 dots per centimetre from EXIF (the JFIF header says 72 dpi).
    const Case cases[] = {{"res300dpi.png", 60.0 / 11811 * 1000, 40.0 / 11811 * 1000},
                          {"exifcm.jpg", 48.0 / 20000 * 1000, 32.0 / 10000 * 1000}};
    for (const Case& c : cases) {
        const QByteArray bytes = BitmapShapeFixture(c.file);
        ASSERT_FALSE(bytes.isEmpty()) << c.file;
        BitmapShape b;
        ASSERT_TRUE(b.LoadFromData(bytes, false)) << c.file;
        EXPECT_NEAR(b.imageWidthMM, c.widthMM, 1e-3) << c.file;
        EXPECT_NEAR(b.imageHeightMM, c.heightMM, 1e-3) << c.file;
        EXPECT_NEAR(2 * b.halfWidth, c.widthMM, 1e-3);
        // Loading from memory keeps the encoded bytes beside the decoded image, unchanged. Images
        // given to SetImage have no such bytes, and loads from a file do not keep them.
        EXPECT_TRUE(b.fileDataKept);
        EXPECT_EQ(b.fileData, bytes);
        EXPECT_EQ(b.sourceImage.format(), QImage::Format_Grayscale8);
    }
}

TEST(BitmapShape, ResolutionBelow50ReadsAs72Dpi)
{
    ImageFixture f;
    // Qt keeps no resolution of 0, so the lowest it holds stands for one.
    struct Case {
        int dotsPerMetre;
        double widthMM;
    };
    // The limit itself is valid: 50 dots per metre is taken literally and gives 14400 mm, while 49
    // falls back to 2834 and gives 254.06 mm.
    const Case cases[] = {{1, 720.0 / 2834 * 1000}, {49, 720.0 / 2834 * 1000}, {50, 720.0 / 50 * 1000}};
    for (const Case& c : cases) {
        BitmapShape b;
        ASSERT_TRUE(b.SetImage(Grey(720, 10, 128, c.dotsPerMetre), false, false, false));
        EXPECT_NEAR(b.imageWidthMM, c.widthMM, 1e-2) << c.dotsPerMetre;
    }
    BitmapShape b;
    ASSERT_TRUE(b.SetImage(Grey(720, 10, 128, 1), false, false, false));
    EXPECT_NEAR(b.imageWidthMM, 254.06, 0.01);
    EXPECT_EQ(b.sourceImage.dotsPerMeterX(), 1) << "the image itself is not changed";

    // The constructor takes half sizes, so 7 x 3 means a shape 14 x 6 mm. An image set later does
    // not resize it.
    BitmapShape sized(7.0f, 3.0f);
    ASSERT_TRUE(sized.SetImage(Grey(720, 10, 128, 1), false, false, false));
    EXPECT_EQ(sized.imageWidthMM, 14.0f) << "a size already set stays";
    EXPECT_EQ(sized.halfHeight, 3.0f);
}

TEST(BitmapShape, SizingMovesANewImageToTheWorkAreaCentre)
{
    ImageFixture f;
    f.state.workArea.width = 300.0f;
    f.state.workArea.height = 200.0f;
    BitmapShape b;
    ASSERT_TRUE(b.SetImage(Grey(10, 10, 0, 1000), false, false, false));
    // Half of the 300 x 200 work area. The image's own size plays no part, because the transform
    // places the middle of the shape.
    EXPECT_EQ(b.transform.dx, 150.0f);
    EXPECT_EQ(b.transform.dy, 100.0f);
}

TEST(BitmapShape, DisplayPixmapsAndZoomLevels)
{
    ImageFixture f;
    BitmapShape tiny;
    ASSERT_TRUE(tiny.SetImage(Noise(3, 3, 1), false, false, false));
    const QImage full = tiny.GetDisplayPixmap(1.0f).toImage();
    // 3 / 4 is 0 in whole pixels, which would give an empty pixmap, so the full one stands in. One
    // request at zoom 1 fills the smaller sizes as well.
    EXPECT_EQ(tiny.quarterPixmap.toImage(), full) << "a 3 x 3 image has no quarter";
    EXPECT_EQ(tiny.eighthPixmap.toImage(), full);

    BitmapShape b;
    ASSERT_TRUE(b.SetImage(Noise(64, 32, 2), false, false, false));
    struct Case {
        float zoom;
        QSize size;
    };
    // The limits are exclusive: below 0.125 the eighth is used, below 0.25 the quarter, and from
    // 0.25 on the full size. At zoom 2 the pixmap still has the source's 64 x 32 pixels, so
    // enlarging is left to the drawing code.
    const Case cases[] = {{0.1f, {8, 4}}, {0.124f, {8, 4}}, {0.125f, {16, 8}}, {0.2f, {16, 8}},
                          {0.25f, {64, 32}}, {2.0f, {64, 32}}};
    for (const Case& c : cases)
        EXPECT_EQ(b.GetDisplayPixmap(c.zoom).size(), c.size) << c.zoom;
    EXPECT_FALSE(b.displayStale);
}

TEST(BitmapShape, ProcessedImageHonoursAndClearsTheStaleFlags)
{
    ImageFixture f;
    BitmapShape b;
    ASSERT_TRUE(b.SetImage(Noise(8, 8, 3), false, false, false));
    b.toneStale = true;
    b.cropStale = true;
    b.brightness = 0.25f;
    const QImage processed = b.GetProcessedImage();
    // One call works through all pending stages and clears their flags, including the enhancement
    // flag, which was still set from construction.
    EXPECT_FALSE(b.toneStale || b.cropStale || b.enhanceStale);
    EXPECT_EQ(b.lastBrightness, 0.25f);
    EXPECT_NE(processed, b.sourceImage) << "brightness 0.25 lightens the picture";
    EXPECT_EQ(processed.size(), b.sourceImage.size());
    // A direct write bypasses the flags. lastBrightness holds the value the tone stage last ran
    // with, so it stays at 0.25 and shows that the stage was skipped.
    b.brightness = 0.5f;
    b.GetProcessedImage();
    EXPECT_EQ(b.lastBrightness, 0.25f) << "nothing stale, nothing redone";
}

TEST(BitmapShape, AlphaIsKeptWithTheGreyImage)
{
    ImageFixture f;
    QImage argb(4, 1, QImage::Format_ARGB32);
    // qGray weighs the channels as (11 r + 16 g + 5 b) / 32, so red, green and blue become 87, 127
    // and 39. The blue pixel has alpha 0 and must still keep its grey of 39.
    argb.setPixel(0, 0, qRgba(255, 0, 0, 10));
    argb.setPixel(1, 0, qRgba(0, 255, 0, 255));
    argb.setPixel(2, 0, qRgba(0, 0, 255, 0));
    argb.setPixel(3, 0, qRgba(255, 255, 255, 128));
    BitmapShape b;
    ASSERT_TRUE(b.SetImage(argb, false, false, false));
    ASSERT_EQ(b.sourceImage.format(), QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x) {
        const QRgb p = b.sourceImage.pixel(x, 0);
        EXPECT_EQ(qAlpha(p), qAlpha(argb.pixel(x, 0)));
        EXPECT_EQ(qRed(p), qGray(argb.pixel(x, 0)));
        EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
    }
    BitmapShape colour;
    // The third argument is the keep-format switch, which skips the grey conversion.
    ASSERT_TRUE(colour.SetImage(argb, false, true, false));
    EXPECT_EQ(colour.sourceImage, argb) << "keep-format leaves the image as it is";
}

TEST(BitmapShape, ContentMaskOfOneBlackPixel)
{
    ImageFixture f;
    BitmapShape b;
    QImage image = Grey(5, 4, 255, 2834);
    image.scanLine(2)[3] = 0;
    ASSERT_TRUE(b.SetImage(image, false, false, false));
    const QImage mask = b.MakeContentMask(128, false);
    ASSERT_EQ(mask.size(), QSize(5, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // In the mask 0 stands for content and 255 for empty. Two zeros are expected: the
            // black pixel at (3, 2) and the corner (0, 0), which is white in the source.
            const bool zero = (x == 3 && y == 2) || (x == 0 && y == 0);
            EXPECT_EQ(mask.constScanLine(y)[x], zero ? 0 : 255) << x << "," << y;
        }
    // Inverted, every white pixel is content: all spans cover the image.
    const QImage inverted = b.MakeContentMask(128, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(inverted.constScanLine(y)[x], 0) << x << "," << y;
}

TEST(BitmapShape, OutlineIsTheImageFrame)
{
    ImageFixture f;
    // Half sizes again, so the corners lie at plus or minus 4 and 2. Vertices 0 and 2 are opposite
    // corners, and the fourth primitive closes the frame.
    BitmapShape b(4.0f, 2.0f);
    b.cutOrder = 7;
    PathShape* path = b.GetPath();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->verts.Size(), 4);
    ASSERT_EQ(path->prims.Size(), 4);
    EXPECT_EQ(path->verts[0].Pos(), Point2(4.0f, -2.0f));
    EXPECT_EQ(path->verts[2].Pos(), Point2(-4.0f, 2.0f));
    EXPECT_NE(path->cutOrder, 7u) << "the frame keeps its own cut order";
    EXPECT_TRUE(path->IsClosed());
}

TEST(BitmapShape, SharedImageSurvivesSiblingDelete)
{
    // Three bitmaps of one image read while the cache is on, then the cache
    // switched off, which empties the pool: the images stay with their
    // shapes. Deleting one must leave the others' pixels alive (the
    // sanitizer tree catches any use after free).
    ImageFixture f;
    const QByteArray png = Png(Noise(40, 30, 7));
    std::vector<std::unique_ptr<BitmapShape>> shapes;
    for (int i = 0; i < 3; ++i) {
        shapes.push_back(std::make_unique<BitmapShape>());
        ASSERT_TRUE(shapes.back()->LoadFromData(png, false));
    }
    const QString hash = shapes[0]->sourceHash;
    ASSERT_FALSE(hash.isEmpty());
    // Each load from the same bytes adds a use to one pool entry, and the address check below
    // shows that the pixels are not duplicated.
    EXPECT_EQ(f.pool.UseCount(hash), 3);
    EXPECT_EQ(shapes[1]->sourceImage.constBits(), shapes[0]->sourceImage.constBits())
        << "one copy of the pixels";

    f.state.preferences->ImageCache = false;
    // Clearing the pool drops its own hold on the image while three shapes still use it. From here
    // on the shapes alone keep the pixels alive.
    f.pool.Clear();
    shapes.erase(shapes.begin());
    // After the first erase the vector holds the second and third shapes, so begin() + 1 removes
    // the third. The one left is the middle one, which neither loaded the image first nor last.
    shapes.erase(shapes.begin() + 1);

    QImage canvas(80, 60, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The survivor's pixmaps are first built here, after its siblings are gone, so the source
    // pixels are really read again. Pixel (5, 5) should come out as 951 & 255 = 183.
    painter.drawPixmap(0, 0, shapes[0]->GetDisplayPixmap(1.0f));
    painter.drawImage(40, 30, shapes[0]->GetProcessedImage());
    // The painter has to finish before the canvas is read.
    painter.end();
    EXPECT_EQ(canvas.pixelColor(5, 5).red(), Noise(40, 30, 7).pixelColor(5, 5).red());
    EXPECT_EQ(shapes[0]->sourceImage, Noise(40, 30, 7));
}

TEST(BitmapShape, PoolUsesFollowClonesReplacementsAndDeletes)
{
    ImageFixture f;
    auto a = std::make_unique<BitmapShape>();
    ASSERT_TRUE(a->SetImage(Noise(16, 16, 1), false, false, false));
    const QString first = a->sourceHash;
    EXPECT_EQ(f.pool.UseCount(first), 1);
    {
        // The clone takes a use of its own, and the end of this block returns it, which brings the
        // count back from 2 to 1.
        std::unique_ptr<Shape> clone = a->Clone();
        EXPECT_EQ(f.pool.UseCount(first), 2);
        EXPECT_EQ(static_cast<BitmapShape&>(*clone).sourceImage, a->sourceImage);
    }
    EXPECT_EQ(f.pool.UseCount(first), 1);

    ASSERT_TRUE(a->ReplaceImage(Noise(16, 16, 2), 1.0f, 1.0f, false, false, false, false));
    // Replacing gives up the old image's use, and an entry whose count reaches 0 leaves the pool
    // at once.
    EXPECT_FALSE(f.pool.Contains(first)) << "the replaced image's last use went";
    EXPECT_EQ(f.pool.UseCount(a->sourceHash), 1);
    EXPECT_FALSE(a->fileDataKept);

    BitmapShape b;
    EXPECT_TRUE(b.TakeCachedImage(a->sourceHash));
    EXPECT_EQ(f.pool.UseCount(a->sourceHash), 2);
    // A failed lookup is not without effect: b first lets go of the image it had, so it ends up
    // empty and the count drops from 2 to 1. A failed LoadFromData, in contrast, leaves the old
    // image in place.
    EXPECT_FALSE(b.TakeCachedImage("0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(b.sourceImage.isNull());
    EXPECT_EQ(f.pool.UseCount(a->sourceHash), 1) << "b gave its use back";

    const QString last = a->sourceHash;
    a.reset();
    EXPECT_FALSE(f.pool.Contains(last));
    EXPECT_EQ(f.pool.Size(), 0);
}

TEST(BitmapShape, PoolUsesGoBackToTheDocumentTheyCameFrom)
{
    // A bitmap of one document and its clone, then the project replaced by a
    // second document holding the same image. Each step's use counts, per
    // document: a use is returned to the pool it was taken from.
    ImageFixture f;
    ImagePool& firstPool = f.pool;
    auto original = std::make_unique<BitmapShape>();
    ASSERT_TRUE(original->SetImage(Noise(16, 16, 3), false, false, false));
    const QString hash = original->sourceHash;
    std::unique_ptr<Shape> clone = original->Clone();
    ASSERT_EQ(firstPool.UseCount(hash), 2);

    // Only ownership moves. firstPool is still used below, so the Document has to stay at the same
    // address.
    Owned<Document> firstDocument = std::move(f.state.document);
    f.state.document = MakeOwned<Document>();
    ImagePool& secondPool = f.state.document->imagePool;
    BitmapShape current;
    ASSERT_TRUE(current.SetImage(Noise(16, 16, 3), false, false, false));
    ASSERT_EQ(current.sourceHash, hash);

    struct Step {
        const char* what;
        std::function<void()> act;
        int firstUses, secondUses;
    };
    // The actions capture clone and original by reference and build on each other, so the order of
    // the rows matters. The counts in a row are the totals after its action.
    const Step steps[] = {
        {"the old clone is deleted", [&] { clone.reset(); }, 1, 1},
        {"the old original is cloned", [&] { clone = original->Clone(); }, 2, 1},
        {"both old shapes are deleted", [&] { clone.reset(); original.reset(); }, 0, 1},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(firstPool.UseCount(hash), step.firstUses) << step.what;
        EXPECT_EQ(secondPool.UseCount(hash), step.secondUses) << step.what;
    }
    EXPECT_FALSE(current.sourceImage.isNull());

    // A shape that outlives its pool finds no pool to give its use back to.
    auto late = std::make_unique<BitmapShape>();
    ASSERT_TRUE(late->SetImage(Noise(16, 16, 4), false, false, false));
    EXPECT_EQ(secondPool.UseCount(late->sourceHash), 1);
    // This destroys the second pool while late and current still hold uses in it, so secondPool
    // must not be touched after this line. current is destroyed at the end of the test and meets
    // the same situation.
    f.state.document.reset();
    late.reset(); // no write into the destroyed pool (checked by the sanitizer)
}

TEST(BitmapShape, LoneCloneKeepsNoCropPointer)
{
    ImageFixture f;
    // crop is declared before image, so it outlives the shape that points to it.
    auto crop = std::make_unique<BitmapShape>(1.0f, 1.0f);
    BitmapShape image;
    image.cropShape = crop.get();
    image.usesOther = 1;
    // The clone must lose both the pointer and the usesOther mark. A mark without a pointer would
    // claim a link that does not exist.
    std::unique_ptr<Shape> copy = image.Clone();
    auto& clone = static_cast<BitmapShape&>(*copy);
    EXPECT_EQ(clone.cropShape, nullptr) << "nothing tracks the link, so the crop shape may go first";
    EXPECT_FALSE(clone.usesOther);
}

TEST(BitmapShape, BadImageDataChangesNothing)
{
    ImageFixture f;
    BitmapShape b;
    ASSERT_TRUE(b.SetImage(Noise(8, 8, 4), false, false, false));
    const QImage before = b.sourceImage;
    EXPECT_FALSE(b.LoadFromData("definitely not an image", false));
    // The PNG signature and header chunk take 33 bytes, so a cut at 40 leaves a readable header
    // without any pixel data. A loader that trusted the header alone would accept it.
    EXPECT_FALSE(b.LoadFromData(Png(Noise(8, 8, 5)).left(40), false));
    EXPECT_FALSE(b.SetImage(QImage(), false, false, false));
    EXPECT_EQ(b.sourceImage, before);
    EXPECT_FALSE(b.fileDataKept);
}

TEST(BitmapShape, MissingFileIsReportedAndRetriedBesideTheProject)
{
    ImageFixture f;
    QTemporaryDir project;
    QStringList shown;
    // The lambda writes into the local list shown, so the previous responder has to be back in
    // place before that list goes out of scope.
    const MessageBoxResponder previous = SetMessageBoxResponder([&](const MessageBoxCall& call) {
        shown << call.title + "|" + call.text;
        return 0;
    });
    BitmapShape missing;
    EXPECT_FALSE(missing.LoadFromFile("/nowhere/photo.png", project.path()));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Image not found|The image file '/nowhere/photo.png' could not be found"));
    // After both places failed, the shape remembers the path beside the project, built from the
    // last part of the name asked for.
    EXPECT_EQ(missing.fileName, QDir(project.path()).absoluteFilePath("photo.png"));

    QFile png(project.filePath("photo.png"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(BitmapShapeFixture("res300dpi.png"));
    png.close();
    BitmapShape found;
    // The absolute path still does not exist. The load succeeds because photo.png now lies in the
    // project folder, and no further box is shown.
    EXPECT_TRUE(found.LoadFromFile("/nowhere/photo.png", project.path()));
    EXPECT_FALSE(found.fileDataKept) << "files are loaded mirrored: the bytes are not kept";
    EXPECT_EQ(shown.size(), 1);

    BitmapShape directory;
    EXPECT_FALSE(directory.LoadFromFile(project.path())) << "only regular files are read";
    EXPECT_EQ(shown.size(), 2);
    SetMessageBoxResponder(previous);
}

// ---- damaged files ----------------------------------------------------------

namespace {

// Records message boxes for as long as it lives. The destructor restores the earlier responder
// even when an ASSERT leaves the test early. The responder holds this pointer, so a BoxLog must
// stay where it was created.
struct BoxLog {
    QStringList shown;
    MessageBoxResponder previous;
    BoxLog()
    {
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            shown << call.title + "|" + call.text;
            return 0;
        });
    }
    ~BoxLog() { SetMessageBoxResponder(previous); }
};

} // namespace

TEST(BitmapShape, TruncatedJpegIsRefusedByName)
{
    ImageFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BitmapShapeFixture("photo400cut.jpg"));
    file.close();
    BitmapShape b;
    // The shape gets a picture first, so the test can tell a load that leaves the shape alone from
    // one that clears it.
    ASSERT_TRUE(b.SetImage(Grey(8, 8, 3), false, false, false));
    const QImage before = b.sourceImage;
    BoxLog boxes;
    EXPECT_FALSE(b.LoadFromFile(path));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].contains(path)) << qPrintable(boxes.shown[0]);
    // libjpeg's own wording has to reach the user. The comparison ignores case because the library
    // begins the message with a capital.
    EXPECT_TRUE(boxes.shown[0].contains("premature end", Qt::CaseInsensitive)) << qPrintable(boxes.shown[0]);
    EXPECT_EQ(b.sourceImage, before);
}

TEST(BitmapShape, EveryFailedLoadShowsOneBoxNamingTheFile)
{
    ImageFixture f;
    QTemporaryDir dir;
    // Returns the full path for the case table. The local QFile closes when the lambda ends, which
    // flushes the bytes to disk before a load reads them.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString fifo = dir.filePath("pipe.png");
    // Opening a FIFO for reading normally blocks until something opens it for writing, so the
    // loader has to refuse it by file type before opening it, or this test would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder.png");
    struct Case {
        const char* what;
        QString path;
        const char* says;
    };
    const Case cases[] = {
        {"missing", dir.filePath("none.png"), "could not be found"},
        {"folder", dir.filePath("folder.png"), "folder"},
        {"FIFO", fifo, "not a regular file"},
        {"empty", write("empty.png", QByteArray()), "could not be loaded"},
        {"text", write("text.png", "hello, not a picture"), "could not be loaded"},
        {"cut JPEG", write("cut.jpg", BitmapShapeFixture("photo400cut.jpg")), "damaged"},
    };
    for (const Case& c : cases) {
        BitmapShape b;
        ASSERT_TRUE(b.SetImage(Grey(8, 8, 3), false, false, false));
        // A new log for each case starts empty, so exactly one entry means that this load showed
        // one box, with no second report from a deeper layer.
        BoxLog boxes;
        EXPECT_FALSE(b.LoadFromFile(c.path)) << c.what;
        ASSERT_EQ(boxes.shown.size(), 1) << c.what;
        EXPECT_TRUE(boxes.shown[0].contains(c.path)) << c.what << ": " << qPrintable(boxes.shown[0]);
        EXPECT_TRUE(boxes.shown[0].contains(c.says)) << c.what << ": " << qPrintable(boxes.shown[0]);
        EXPECT_EQ(b.sourceImage, Grey(8, 8, 3)) << c.what;
    }
}

