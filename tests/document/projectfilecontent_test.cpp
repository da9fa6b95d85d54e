// Text, barcode, bitmap and model elements of project files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>

#include "document/barcodeshape.h"
#include "document/bitmapshape.h"
#include "document/io/modellisttext.h"
#include "document/modelshape.h"
#include "document/textshape.h"
#include "projectfiletestsupport.h"
#include "text/fontregistry.h"
#include "support/testtime.h"

namespace {

// The first comma-separated field is the family, and it is the part that the expected message
// quotes. Family and message have to change together, and the family must not exist on the test
// machine, or the missing-font path would not run.
const char* const kAbsentFont = "Kestrelux Absent Serif,-1,-1,5,50,0,0,0,0,0";
const char* const kAbsentMessage = "Could not find font 'Kestrelux Absent Serif' installed on this system.";
const char* const kAbsentShxMessage = "Could not find font 'absentline' installed on this system.";

// KX_TEST_DATA_DIR has to expand to a string literal, because it is joined to the folder name at
// compile time. `name` may contain a subfolder, as in "malformed/model_bad_faces.kstx2".
QString ContentDataPath(const QString& name)
{
    return QStringLiteral(KX_TEST_DATA_DIR "/projectfile/") + name;
}

QByteArray ReadContentFile(const QString& path)
{
    QFile f(path);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failed open is recorded and the caller goes on with empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// A grey ramp; `seed` makes images that differ.
QImage Pattern(int seed)
{
    // Each pixel is one byte, and the sum wraps at 256: with seed 0 the last pixel is 15 * 15 + 9
    // * 7 = 288, stored as 32. The size 16 x 10 is also expected by DataIsABase64Png.
    QImage image(16, 10, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = uchar(x * 15 + y * 7 + seed);
    return image;
}

// Builds a text in the state a load leaves behind when the font is missing: the file's font string
// and flags are kept, DejaVu Sans takes the font's place and an outline is at hand. GetCutSetting
// works on the application record, so a test needs its state object before calling this.
std::unique_ptr<TextShape> AbsentFontText(const QString& text, const QString& fileFont, qint32 flags)
{
    auto t = std::make_unique<TextShape>();
    t->layer = GetCutSetting(1, false);
    t->fontMissing = true;
    t->fileFont = fileFont;
    t->fileFontFlags = flags;
    t->font = FontRegistry::GetTTFFont(QStringLiteral("DejaVu Sans"));
    t->SetText(text);
    t->height = 12.5f;
    // A closed 8 x 12.5 rectangle instead of real glyphs. Its four vertices are what
    // EveryKindKeepsItsFields counts after reading.
    auto outline = Polyline({{0, 0}, {8, 0}, {8, 12.5f}, {0, 12.5f}}, true);
    outline->layer = t->layer;
    t->backupOutline = std::move(outline);
    return t;
}

// Equal seeds give equal pixels and therefore the same source hash, which is what lets several
// bitmaps share one image. The layer is the bitmap entry of layer 0, addressed apart from the
// plain entry by the second argument.
std::unique_ptr<BitmapShape> PatternBitmap(int seed, const Matrix2x3& m)
{
    auto b = std::make_unique<BitmapShape>();
    b->layer = GetCutSetting(0, true);
    EXPECT_TRUE(b->SetImage(Pattern(seed), false, false, false));
    b->SetTransform(m);
    return b;
}

// One shape of every content kind with its options away from the defaults,
// three bitmaps of one image and one of another. The document must be the
// current one, so that its bitmaps share their images in its pool.
void BuildContent(Document& doc)
{
    // ReadAnew turns the same switch on before it reads, so the written and the reread document
    // work under the same setting.
    doc.SetPathDataSharing(true);

    // The ampersand, the angle brackets and the newline exercise attribute escaping. An XML parser
    // turns a raw newline inside an attribute into a space, so the text returns intact only if the
    // writer encodes it.
    auto text = AbsentFontText(QStringLiteral("Hi & <there>\nline two"), QString::fromLatin1(kAbsentFont), 0);
    text->letterSpacing = 0.5f;
    text->lineSpacing = 10.0f;
    text->alignH = 1;
    text->alignV = 2;
    text->bold = true;
    text->italic = true;
    text->oldWidth = true;
    text->weld = false;
    text->bendDistort = true;
    text->forceCase = true;
    text->rightToLeft = true;
    text->variableMode = 1;
    text->variableOffset = 3;
    // The flag alone is not enough for a bend to be saved: the handle must also lie off the
    // baseline, so bendY below is not zero.
    text->bend = true;
    text->bendActive = true;
    text->bendX = 80.125f;
    text->bendY = -12.5f;
    // Has more digits than the file keeps. It is written with six significant digits and comes
    // back as 60.3333, which is why the value test compares against that number.
    text->maxWidth = 60.333336f;
    text->squeeze = false;
    text->ignoreEmptyVars = true;
    text->SetTransform(Matrix2x3(1, 0, 0, 1, 5, 7.25f));
    // Uses the same font string as the first text, so that loading meets one missing font twice
    // and has to report it once.
    auto twin = AbsentFontText(QStringLiteral("same font"), QString::fromLatin1(kAbsentFont), 0);
    twin->SetTransform(Matrix2x3(1, 0, 0, 1, 5, 30));
    // An SHX font is stored by its bare name, without the comma-separated fields of the other font
    // string. It leads to the second load message.
    auto single = AbsentFontText(QStringLiteral("single line"), QStringLiteral("absentline"), KXFont::FlagSHX);

    // The two arguments are half extents: the linear code made below with 20 and 5 is read back
    // with halfWidth 20 and halfHeight 5.
    auto code = std::make_unique<BarCodeShape>(10.0f, 12.5f);
    code->layer = GetCutSetting(2, false);
    // The payload is bytes, not a QString. The umlaut and the sharp s take two bytes each in
    // UTF-8, so a Latin-1 step on the way through the file would show.
    code->data = QStringLiteral("Grüße & <tags>").toUtf8();
    code->SetVariableTextMode(2);
    code->variableOffset = 4;
    code->option1 = 3;
    code->processControlChars = true;
    // The logo is a path nested inside the barcode. The barcode owns it, so it does not count as a
    // shape of the document.
    auto logo = Polyline({{-2, -2}, {2, -2}, {0, 2}}, true);
    logo->layer = GetCutSetting(0, false);
    code->logo = std::move(logo);
    code->SetTransform(Matrix2x3(1, 0, 0, 1, 40, 40));
    auto linear = std::make_unique<BarCodeShape>(20.0f, 5.0f);
    linear->layer = GetCutSetting(2, false);
    linear->data = "12345";
    linear->barcodeType = 20;
    linear->showText = false;

    auto model = std::make_unique<ModelShape>();
    model->layer = GetCutSetting(3, false);
    // The last vertex is lifted to z = 0.5, so that a lost third coordinate would be noticed.
    model->vertices = {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 10, 0), Vec3(0, 10, 0.5f)};
    // Two triangles come before a four-cornered face, so the face list needs both of its letters,
    // T and P. The slanted normal of the last face checks that fractions survive.
    model->faces = {ModelShape::Face{{0, 1, 2}, 0, 0, 1}, ModelShape::Face{{0, 2, 3}, 0, 0, 1},
                    ModelShape::Face{{0, 1, 2, 3}, 0, 0.70710677f, -0.70710677f}};
    // EveryKindKeepsItsFields repeats these same steps to get its expected matrix, so a change
    // here has to be made there too.
    Matrix3x4 m3 = Matrix3x4::FromScale(1.5f);
    m3.RotateDegrees(Vec3(30, 0, 45));
    model->SetTransform3D(m3);

    // The order of these calls is the order in the file and in the lists the tests index: texts[2]
    // is the SHX text and bitmaps[3] the differing image. They add 3 texts, 2 barcodes, 4 bitmaps
    // and 1 model, 10 shapes in total.
    doc.AddShape(std::move(text), true);
    doc.AddShape(std::move(twin), true);
    doc.AddShape(std::move(single), true);
    doc.AddShape(std::move(code), true);
    doc.AddShape(std::move(linear), true);
    for (int i = 0; i < 3; ++i)
        doc.AddShape(PatternBitmap(1, Matrix2x3(1, 0, 0, 1, 10.0f * i, 60)), true);
    // A different seed gives a second pooled image. Its adjustments are set on this bitmap and not
    // on the three that share an image.
    auto other = PatternBitmap(2, Matrix2x3(0.5f, 0, 0, 0.5f, 0, 90));
    other->gamma = 1.25f;
    other->contrast = 10;
    other->brightness = -5;
    other->enhanceAmount = 40;
    other->enhanceRadius = 3;
    other->enhanceDenoise = 2;
    other->fileName = QStringLiteral("/scans/board & co.png");
    doc.AddShape(std::move(other), true);
    doc.AddShape(std::move(model), true);
    // Gives the layer entries used above distinct places in the order: the plain entries of layers
    // 0 to 3 get 0 to 3, and the bitmap entry of layer 0 gets 4.
    int priority = 0;
    for (const int layer : {0, 1, 2, 3})
        GetCutSetting(layer, false)->priority = priority++;
    GetCutSetting(0, true)->priority = priority;
}

// The application record with a current document, which is where bitmaps
// pool their images.
struct ContentState : ProjectFileState {
    ContentState() { state.document = MakeOwned<Document>(); }
    Document& doc() { return *state.document; }
    // Drops the current document (with no document current, so that its
    // bitmaps give nothing back to a pool that is not theirs) and reads the
    // bytes into a fresh current one.
    Document& ReadAnew(const QByteArray& bytes, bool shapeList = false)
    {
        // References from doc() or an earlier ReadAnew, and pointers to shapes in that document,
        // dangle after this. Tests that compare old with new take copies first.
        auto old = std::move(state.document);
        state.document = NoOwned<Document>();
        old.reset();
        state.document = MakeOwned<Document>();
        Document& fresh = *state.document;
        // Has to be set before reading, since it concerns how the path data read below is stored.
        fresh.SetPathDataSharing(true);
        // QBuffer wants a pointer to a byte array it could modify, so the const argument is
        // copied. The copy is declared before the buffer and so outlives it.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        // A shape list and a whole project have different entry points. A failed read is recorded
        // as a test failure, and the document is still returned.
        EXPECT_TRUE(shapeList ? fresh.ReadShapes(&buffer, false) : fresh.ReadProject(&buffer));
        return fresh;
    }
};

// Reports the first differing line, counted from 1, in place of two whole files. It is used behind
// the streaming operator of EXPECT_EQ, which gtest evaluates on failure, so a passing test does
// not pay for the split.
std::string FirstContentDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> la = a.split('\n');
    const QList<QByteArray> lb = b.split('\n');
    for (int i = 0; i < qMax(la.size(), lb.size()); ++i) {
        // value(i) gives an empty array past the end, so files of different length can be compared
        // without a bounds check.
        if (la.value(i) != lb.value(i))
            return "line " + std::to_string(i + 1) + ":\n  " + la.value(i).toStdString() + "\n  "
                + lb.value(i).toStdString();
    }
    return "equal";
}

// Collects the shapes whose type tag matches, in the order the document lists them. `T` must be
// the class that belongs to `type`, since the static_cast does not check it. The document keeps
// ownership, so the pointers last as long as it does.
template <class T>
QVector<T*> ShapesOfType(const Document& doc, int type)
{
    QVector<T*> out;
    for (Shape* s : doc.CollectShapes(false))
        if (s->GetType() == type)
            out.append(static_cast<T*>(s));
    return out;
}

// The parameter is the format version to write. gtest creates a new fixture for each parameter, so
// the two runs do not share a document.
class ProjectFileContent : public ::testing::TestWithParam<int> {
protected:
    ContentState app;
};

// gtest accepts letters, digits and underscores in these names, hence "FV0" and "FV1" without
// punctuation.
std::string ContentVersionName(const ::testing::TestParamInfo<int>& info)
{
    return "FV" + std::to_string(info.param);
}

} // namespace

// ---- the sample with one shape of every content kind -----------------------------------

TEST_P(ProjectFileContent, RoundTripIsByteIdentical)
{
    // Two checks in a row: the document built in memory must write exactly the stored sample, and
    // the sample, once read, must write itself again. The first pins the format, the second shows
    // that reading loses nothing that is written.
    const int version = GetParam();
    BuildContent(app.doc());
    const QByteArray first = WriteProjectBytes(app.doc(), version);
    const QString golden = ContentDataPath(version == 1 ? "content_fv1.kstx2" : "content_fv0.kstx");
    // With this variable set the sample is replaced by the current output, so the comparison below
    // then holds by construction. The inner scope closes the file, and so flushes it, before it is
    // read back.
    if (qEnvironmentVariableIsSet("KX_WRITE_PROJECT_SAMPLES")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(first);
    }
    const QByteArray stored = ReadContentFile(golden);
    EXPECT_EQ(first, stored) << FirstContentDifference(first, stored);

    // Reads the stored sample rather than the bytes just written, so a difference in the first
    // comparison does not carry over into the second.
    Document& back = app.ReadAnew(stored);
    // One message per missing font, however many texts use it.
    EXPECT_EQ(back.loadMessages, (QStringList{kAbsentMessage, kAbsentShxMessage}));
    // Backup outlines and the barcode's logo are nested paths and are not counted.
    EXPECT_EQ(back.CountShapes(), 10);
    const QByteArray second = WriteProjectBytes(back, version);
    EXPECT_EQ(second, stored) << FirstContentDifference(second, stored);
}

// The empty prefix leaves the suite name as it is, so the tests are called
// ProjectFileContent.RoundTripIsByteIdentical/FV0 and /FV1.
INSTANTIATE_TEST_SUITE_P(, ProjectFileContent, ::testing::Values(0, 1), ContentVersionName);

// A byte-identical round trip would miss a field that is neither written nor read. Comparing the
// fields with the values set in BuildContent closes that gap.
TEST(ProjectFileContentValues, EveryKindKeepsItsFields)
{
    ContentState app;
    BuildContent(app.doc());
    const QByteArray bytes = WriteProjectBytes(app.doc(), 1);
    Document& back = app.ReadAnew(bytes);

    const auto texts = ShapesOfType<TextShape>(back, ShapeType::Text);
    ASSERT_EQ(texts.size(), 3);
    const TextShape& t = *texts[0];
    EXPECT_EQ(t.text, "Hi & <there>\nline two");
    EXPECT_TRUE(t.fontMissing);
    EXPECT_EQ(t.fileFont, kAbsentFont);
    EXPECT_EQ(t.font.FamilyName, FontRegistry::FindFont(app.prefs().DefaultFontName).FamilyName.isEmpty()
                                     ? QGuiApplication::font().family()
                                     : FontRegistry::FindFont(app.prefs().DefaultFontName).FamilyName);
    ASSERT_NE(t.backupOutline, nullptr);
    EXPECT_EQ(t.backupOutline->verts.Size(), 4);
    EXPECT_EQ(t.height, 12.5f);
    EXPECT_EQ(t.letterSpacing, 0.5f);
    EXPECT_EQ(t.lineSpacing, 10.0f);
    EXPECT_EQ(t.alignH, 1);
    EXPECT_EQ(t.alignV, 2);
    EXPECT_TRUE(t.bold && t.italic && t.oldWidth && t.bendDistort && t.forceCase && t.rightToLeft);
    EXPECT_TRUE(t.ignoreEmptyVars && t.bend && t.bendActive);
    EXPECT_FALSE(t.weld);
    EXPECT_FALSE(t.squeeze);
    EXPECT_EQ(t.variableMode, 1);
    EXPECT_EQ(t.variableOffset, 3);
    EXPECT_EQ(t.bendX, 80.125f);
    EXPECT_EQ(t.bendY, -12.5f);
    EXPECT_FLOAT_EQ(t.maxWidth, 60.3333f) << "six digits";
    // The flags have to survive as well, because they tell an SHX name from a TrueType one.
    EXPECT_EQ(texts[2]->fileFontFlags, KXFont::FlagSHX);
    EXPECT_EQ(texts[2]->fileFont, "absentline");

    const auto codes = ShapesOfType<BarCodeShape>(back, ShapeType::BarCode);
    ASSERT_EQ(codes.size(), 2);
    // Decoding the bytes as UTF-8 proves that the payload came back in the encoding in which it
    // was set.
    EXPECT_EQ(QString::fromUtf8(codes[0]->data), "Grüße & <tags>");
    EXPECT_EQ(codes[0]->variableMode, 2);
    EXPECT_EQ(codes[0]->variableOffset, 4);
    EXPECT_EQ(codes[0]->option1, 3);
    EXPECT_TRUE(codes[0]->processControlChars);
    ASSERT_NE(codes[0]->logo, nullptr);
    EXPECT_EQ(codes[0]->logo->verts.Size(), 3);
    EXPECT_EQ(codes[1]->barcodeType, 20);
    EXPECT_FALSE(codes[1]->showText);
    EXPECT_EQ(codes[1]->halfWidth, 20.0f);
    EXPECT_EQ(codes[1]->halfHeight, 5.0f);

    const auto bitmaps = ShapesOfType<BitmapShape>(back, ShapeType::Bitmap);
    ASSERT_EQ(bitmaps.size(), 4);
    for (int i = 0; i < 3; ++i) {
        // Compares pixels, not just hashes, so a bitmap paired with the wrong image would fail.
        EXPECT_EQ(bitmaps[i]->sourceImage, Pattern(1)) << i;
        EXPECT_EQ(bitmaps[i]->sourceHash, bitmaps[0]->sourceHash);
    }
    EXPECT_EQ(back.imagePool.UseCount(bitmaps[0]->sourceHash), 3) << "one pooled image, three uses";
    const BitmapShape& other = *bitmaps[3];
    EXPECT_EQ(other.sourceImage, Pattern(2));
    EXPECT_EQ(other.gamma, 1.25f);
    EXPECT_EQ(other.contrast, 10.0f);
    EXPECT_EQ(other.brightness, -5.0f);
    EXPECT_EQ(other.enhanceAmount, 40.0f);
    EXPECT_EQ(other.enhanceRadius, 3);
    EXPECT_EQ(other.enhanceDenoise, 2);
    EXPECT_EQ(other.fileName, "/scans/board & co.png");

    const auto models = ShapesOfType<ModelShape>(back, ShapeType::Model);
    ASSERT_EQ(models.size(), 1);
    const ModelShape& m = *models[0];
    EXPECT_EQ(m.vertices.size(), 4);
    EXPECT_EQ(m.vertices[3].z, 0.5f);
    ASSERT_EQ(m.faces.size(), 3);
    EXPECT_EQ(m.faces[2].indices, (QVector<qint32>{0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(m.faces[2].nz, -0.70710677f);
    // Built by the same steps as in BuildContent. The numbers pass through text, so the twelve
    // entries are compared with a tolerance.
    Matrix3x4 m3 = Matrix3x4::FromScale(1.5f);
    m3.RotateDegrees(Vec3(30, 0, 45));
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(m.GetTransform3D().m[i], m3.m[i], 1e-5f) << i;
}

// With the font installed the stored outline is redundant: it is written for machines that lack
// the font and dropped on reading here.
TEST(ProjectFileContentValues, TextInAnInstalledFontRoundTripsWithoutItsOutline)
{
    ContentState app;
    auto text = std::make_unique<TextShape>();
    text->layer = GetCutSetting(0, false);
    text->font = FontRegistry::GetTTFFont(QStringLiteral("DejaVu Sans"));
    ASSERT_FALSE(text->font.IsNull()) << "fonts-dejavu-core is installed by scripts/setup";
    text->SetText(QStringLiteral("Ok"));
    text->height = 10;
    text->SetTransform(Matrix2x3(1, 0, 0, 1, 20, 20));
    app.doc().AddShape(std::move(text), true);
    // A text to which no characters are given. It stays in the document but must not reach the
    // file, which is why one Shape element is expected from two shapes.
    auto empty = std::make_unique<TextShape>();
    empty->layer = GetCutSetting(0, false);
    app.doc().AddShape(std::move(empty), true);
    GetCutSetting(0, false)->priority = 0; // a layer in use has its place in the order

    const QByteArray first = WriteProjectBytes(app.doc(), 1);
    EXPECT_EQ(ElementsNamed(first, "Shape").size(), 1) << "a text without characters is not written";
    const auto backup = ElementsNamed(first, "BackupPath");
    ASSERT_EQ(backup.size(), 1);
    EXPECT_EQ(backup[0].value("Type"), "Path");
    // The outline's vertices are written in place, inside the text's own element.
    EXPECT_FALSE(FirstElementText(first, "VertList").isEmpty());

    Document& back = app.ReadAnew(first);
    EXPECT_TRUE(back.loadMessages.isEmpty()) << back.loadMessages.join('\n').toStdString();
    auto* t = static_cast<TextShape*>(back.GetFirstShape());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->font.FamilyName, "DejaVu Sans");
    EXPECT_FALSE(t->fontMissing);
    EXPECT_EQ(t->backupOutline, nullptr) << "the stored outline is only kept for a missing font";
    EXPECT_EQ(back.vertListPool.Count(), 0) << "an embedded outline joins no pool";
    // The outline was dropped on reading, so the second write has to produce it again from the
    // layout. Equal bytes therefore also show that the layout repeats itself exactly.
    const QByteArray second = WriteProjectBytes(back, 1);
    EXPECT_EQ(second, first) << FirstContentDifference(second, first);
}

// ---- images stored once per file ------------------------------------------------------

TEST(ProjectFileContentImages, ThreeBitmapsOfOneImageGiveOneDataAndThreeSourceHash)
{
    // Expected counts over three bitmaps of the same image.
    struct Case {
        bool cache;
        int version;
        int data;       // bitmaps with Data
        int sourceHash; // bitmaps with SourceHash
    };
    // Sharing needs both the cache preference and format version 1. With either one absent, the
    // three bitmaps carry their own Data and no SourceHash.
    for (const Case& c : {Case{true, 1, 1, 3}, Case{false, 1, 3, 0}, Case{true, 0, 3, 0}}) {
        SCOPED_TRACE(::testing::Message() << "cache " << c.cache << " FV" << c.version);
        ContentState app;
        app.prefs().ImageCache = c.cache;
        app.doc().SetPathDataSharing(true);
        GetCutSetting(0, true)->priority = 0;
        for (int i = 0; i < 3; ++i)
            app.doc().AddShape(PatternBitmap(7, Matrix2x3(1, 0, 0, 1, 10.0f * i, 0)), true);
        const QByteArray bytes = WriteProjectBytes(app.doc(), c.version);
        const auto elements = ElementsNamed(bytes, "Shape");
        ASSERT_EQ(elements.size(), 3);
        int data = 0;
        int hashes = 0;
        for (const QXmlStreamAttributes& a : elements) {
            // hasAttribute gives a bool, which adds 0 or 1 to the count.
            data += a.hasAttribute("Data");
            hashes += a.hasAttribute("SourceHash");
            if (a.hasAttribute("SourceHash")) {
                // The attribute holds the image's number within the file, not the hash itself. A
                // single image gets the number 0.
                EXPECT_EQ(a.value("SourceHash"), "0");
            }
        }
        EXPECT_TRUE(elements[0].hasAttribute("Data")) << "the first bitmap carries the bytes";
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(hashes, c.sourceHash);

        Document& back = app.ReadAnew(bytes);
        EXPECT_TRUE(back.loadMessages.isEmpty()) << back.loadMessages.join('\n').toStdString();
        const auto bitmaps = ShapesOfType<BitmapShape>(back, ShapeType::Bitmap);
        ASSERT_EQ(bitmaps.size(), 3);
        for (const BitmapShape* b : bitmaps) {
            // In the shared case two of the three elements had no Data, so their pixels and
            // original bytes must come from the first one.
            EXPECT_EQ(b->sourceImage, Pattern(7));
            EXPECT_EQ(b->fileData, bitmaps[0]->fileData) << "the original bytes go with the image";
        }
        EXPECT_EQ(WriteProjectBytes(back, c.version), bytes);
    }
}

// An image's number is its position in the sorted list of hashes, so it depends on which images
// the document holds and not on the order in which they were added.
TEST(ProjectFileContentImages, ImagesAreNumberedInHashOrder)
{
    ContentState app;
    // The seeds 0, 40, 80 and 120 give four different images, so indexOf below finds a distinct
    // position for each.
    for (int seed = 0; seed < 4; ++seed)
        app.doc().AddShape(PatternBitmap(seed * 40, Matrix2x3()), true);
    const QByteArray bytes = WriteProjectBytes(app.doc(), 1);
    QStringList hashes;
    // Walks the shapes in document order, which is also the order of the Shape elements, so
    // hashes[i] belongs to elements[i].
    for (const Shape* s = app.doc().GetFirstShape(); s; s = s->Next())
        hashes << static_cast<const BitmapShape*>(s)->sourceHash;
    QStringList sorted = hashes;
    sorted.sort();
    const auto elements = ElementsNamed(bytes, "Shape");
    ASSERT_EQ(elements.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(elements[i].value("SourceHash").toInt(), sorted.indexOf(hashes[i])) << i;
}

// Pipes the attribute through the command line tools base64 and file, so that the check does not
// rest on Qt's decoder, which would accept the output of its own encoder.
TEST(ProjectFileContentImages, DataIsABase64Png)
{
    const QString base64 = QStandardPaths::findExecutable("base64");
    const QString file = QStandardPaths::findExecutable("file");
    if (base64.isEmpty() || file.isEmpty())
        GTEST_SKIP() << "base64 or file is not installed";
    ContentState app;
    app.doc().AddShape(PatternBitmap(3, Matrix2x3()), true);
    const QByteArray bytes = WriteProjectBytes(app.doc(), 1);
    const auto elements = ElementsNamed(bytes, "Shape");
    ASSERT_EQ(elements.size(), 1);
    const QByteArray data = elements[0].value("Data").toLatin1();
    ASSERT_FALSE(data.isEmpty());

    QProcess decode;
    QProcess identify;
    // Joins the output of base64 to the input of file. QProcess needs this before either process
    // is started.
    decode.setStandardOutputProcess(&identify);
    decode.start(base64, {"-d"});
    identify.start(file, {"-"});
    ASSERT_TRUE(decode.waitForStarted());
    decode.write(data);
    // base64 ends when its input does, and that in turn closes the input of file. Without this
    // call both would keep waiting.
    decode.closeWriteChannel();
    // FinishChild answers with an empty string on success and with a description otherwise.
    const QString decodeFailed = FinishChild(decode, 60000);
    EXPECT_TRUE(decodeFailed.isEmpty()) << decodeFailed.toStdString();
    ASSERT_TRUE(identify.waitForFinished(TestBound(60000))) << "file - did not end";
    const QString kind = QString::fromLatin1(identify.readAllStandardOutput());
    // The size is that of the image made by Pattern.
    EXPECT_TRUE(kind.contains("PNG image data, 16 x 10")) << kind.toStdString();
}

TEST(ProjectFileContentImages, ImagesArePairedByNumberWithoutAPool)
{
    // Read into a document that is not the current one and with no current
    // one at all: nothing pools, yet every bitmap finds its image.
    ContentState app;
    for (int i = 0; i < 3; ++i)
        app.doc().AddShape(PatternBitmap(9, Matrix2x3()), true);
    const QByteArray bytes = WriteProjectBytes(app.doc(), 1);
    // Proves that the file really shares the image. With three copies of the data the pairing
    // would not be tested.
    ASSERT_EQ(bytes.count("Data="), 1);
    // The same handover as in ReadAnew, except that no new current document is made afterwards.
    auto old = std::move(app.state.document);
    app.state.document = NoOwned<Document>();
    old.reset();
    auto doc = ReadProjectBytes(bytes);
    const auto bitmaps = ShapesOfType<BitmapShape>(*doc, ShapeType::Bitmap);
    ASSERT_EQ(bitmaps.size(), 3);
    for (const BitmapShape* b : bitmaps)
        EXPECT_EQ(b->sourceImage, Pattern(9));
}

// ---- reading rules of the texts ---------------------------------------------------------

TEST(ProjectFileContentText, VersionGatesAndAbsentAttributes)
{
    // No current document is needed here, as ReadProjectBytes hands back a document of its own.
    ProjectFileState app;
    struct Case {
        const char* root;
        const char* attributes;
        bool oldWidth;
        bool bendDistort;
        bool squeeze;
        bool weld;
    };
    // Without attributes the version decides. 1.2.11 gives the old width and the bend distortion,
    // 1.3.00 no longer the distortion, and 1.5.00 neither. "1.5" without its third part gets the
    // same defaults as 1.2.11. An attribute overrides the version in both directions, and
    // OldWidth="2" counts as true. Absent SqueezeText means true and absent Weld means false.
    const Case cases[] = {
        {R"(AppVersion="1.2.11")", "", true, true, true, false},
        {R"(AppVersion="1.3.00")", "", true, false, true, false},
        {R"(AppVersion="1.5.00")", "", false, false, true, false},
        {R"(AppVersion="1.5")", "", true, true, true, false},
        {R"(AppVersion="1.2.11")", R"(OldWidth="0" BendDistort="0" SqueezeText="0" Weld="1")", false, false, false, true},
        {R"(AppVersion="1.5.00")", R"(OldWidth="2" BendDistort="1" SqueezeText="1" Weld="0")", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.root << " " << c.attributes);
        const QByteArray file = QByteArray("<KestreluxProject ") + c.root + R"(>
<Shape Type="Text" Font="DejaVu Sans" Str="x" H="5" )" + c.attributes + R"(><XForm>1 0 0 1 0 0</XForm></Shape>
</KestreluxProject>)";
        auto doc = ReadProjectBytes(file);
        ASSERT_EQ(doc->CountShapes(), 1);
        auto* t = static_cast<TextShape*>(doc->GetFirstShape());
        EXPECT_EQ(t->oldWidth, c.oldWidth);
        EXPECT_EQ(t->bendDistort, c.bendDistort);
        EXPECT_EQ(t->squeeze, c.squeeze);
        EXPECT_EQ(t->weld, c.weld);
        EXPECT_TRUE(doc->loadMessages.isEmpty());
    }

    // The writer stores SqueezeText only for a text that does not squeeze.
    Document out;
    auto t = std::make_unique<TextShape>();
    t->font = FontRegistry::GetTTFFont(QStringLiteral("DejaVu Sans"));
    t->SetText(QStringLiteral("x"));
    // The document takes ownership, but the shape stays where it is, so this pointer can change it
    // between the two writes.
    TextShape* raw = t.get();
    out.AddShape(std::move(t), false);
    // Leaving the attribute out matches the reader, which takes its absence as true.
    EXPECT_FALSE(ElementsNamed(WriteProjectBytes(out, 1), "Shape")[0].hasAttribute("SqueezeText"));
    raw->squeeze = false;
    EXPECT_EQ(ElementsNamed(WriteProjectBytes(out, 1), "Shape")[0].value("SqueezeText"), "0");
}

// Whether a text is bent is the layout's answer, also for a text saved
// before it was ever laid out; Python's own XML reader reads the file.
TEST(ProjectFileContentText, TheBendIsDecidedByTheLayoutBeforeSaving)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    struct Case {
        const char* what;
        bool bend;
        bool active;
        float bendY;
        const char* written;  // Bend BendPX BendPY as Python reads them
    };
    // The first row shows that the stale bendActive flag is not trusted when it is false, the last
    // that it does not bend a text whose bend flag is off. With the handle on the baseline the
    // bend is dropped although both flags are set. A dash is what the script prints for an absent
    // attribute.
    const Case cases[] = {
        {"bent, never laid out", true, false, -30.0f, "1 40 -30"},
        {"bent and laid out", true, true, -30.0f, "1 40 -30"},
        {"handle on the baseline: straight", true, true, 0.0f, "- - -"},
        {"not bent", false, true, -30.0f, "- - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContentState app;
        auto text = std::make_unique<TextShape>();
        text->layer = GetCutSetting(0, false);
        text->font = FontRegistry::GetTTFFont(QStringLiteral("DejaVu Sans"));
        ASSERT_FALSE(text->font.IsNull()) << "fonts-dejavu-core is installed by scripts/setup";
        text->SetText(QStringLiteral("Arc"));
        text->height = 10;
        text->bend = c.bend;
        text->bendActive = c.active;
        text->bendX = 40;
        text->bendY = c.bendY;
        app.doc().AddShape(std::move(text), true);
        const QByteArray bytes = WriteProjectBytes(app.doc(), 1);

        QProcess py;
        // The script prints the number of texts followed by the three attributes, so the first row
        // gives "1 1 40 -30": one text, Bend 1, handle at 40 and -30.
        py.start(python, {"-c", "import sys, xml.etree.ElementTree as ET\n"
                                "t = [s for s in ET.fromstring(sys.stdin.buffer.read()).iter('Shape')"
                                " if s.get('Type') == 'Text']\n"
                                "print(len(t), *(t[0].get(k, '-') for k in ('Bend', 'BendPX', 'BendPY')))"});
        ASSERT_TRUE(py.waitForStarted());
        py.write(bytes);
        // The script reads its input to the end before parsing, so the channel has to be closed
        // for it to go on.
        py.closeWriteChannel();
        const QString failed = FinishChild(py, 60000);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        EXPECT_EQ(py.readAllStandardOutput().trimmed(), QByteArray("1 ") + c.written);

        auto* back = static_cast<TextShape*>(app.ReadAnew(bytes).GetFirstShape());
        ASSERT_NE(back, nullptr);
        // The reread flag follows what was written, not what was set: the text with its handle on
        // the baseline comes back unbent.
        EXPECT_EQ(back->bend, c.written[0] == '1');
    }
}

// A long centred text of many lines: the saved file holds the text whole
// and its outline, which Python's own XML reader finds vertex for vertex;
// read back by the program the text lays out to the same outline, and
// where its font is missing the stored outline stands in for it.
TEST(ProjectFileContentText, ALongTextReadsBackWithTheSameTextAndOutline)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    ContentState app;
    const QString words = QStringLiteral("Kestrelux cuts AVAWAY To quick brown fox jumps over the lazy dog. ");
    QString long_text;
    // Position 79 of each run of 80 becomes a newline. The 3000 characters therefore hold 37
    // newlines and make 38 lines, the last one 40 characters long.
    for (int i = 0; long_text.size() < 3000; ++i)
        long_text += (i % 80 == 79) ? QChar('\n') : words.at(i % words.size());
    auto text = std::make_unique<TextShape>();
    text->layer = GetCutSetting(0, false);
    text->font = FontRegistry::GetTTFFont(QStringLiteral("DejaVu Sans"));
    ASSERT_FALSE(text->font.IsNull()) << "fonts-dejavu-core is installed by scripts/setup";
    text->SetText(long_text);
    text->height = 5;
    text->alignH = 1;
    text->weld = false;
    TextShape* raw = text.get();
    app.doc().AddShape(std::move(text), true);
    // GetPath lays the text out. The vertices and segments are copied because ReadAnew destroys
    // this text, and both later comparisons need them.
    const QVector<PathVertex> verts = raw->GetPath()->verts.Items();
    const QVector<PathPrim> prims = raw->GetPath()->prims.Items();
    // Makes sure the outline is really large; a short one would not test long lists.
    ASSERT_GT(verts.size(), 10000);
    const QByteArray bytes = WriteProjectBytes(app.doc(), 1);

    QProcess py;
    // The vertex pattern takes the x and y after a V and stops at c, V or S, so control points are
    // skipped: "V1 2c0x3c1x1V4 5" gives (1, 2) and (4, 5). The text is compared by its MD5, which
    // avoids sending newlines through the space-separated output. The counts and coordinate sums
    // stand for the whole outline.
    py.start(python, {"-c", "import sys, hashlib, re, xml.etree.ElementTree as ET\n"
                            "t = [s for s in ET.fromstring(sys.stdin.buffer.read()).iter('Shape')"
                            " if s.get('Type') == 'Text']\n"
                            "b = t[0].find('BackupPath')\n"
                            "v = re.findall(r'V([^ V]+) ([^cVS]+)', b.find('VertList').text)\n"
                            "p = re.findall(r'[LB](\\d+) (\\d+)', b.find('PrimList').text)\n"
                            "print(len(t), hashlib.md5(t[0].get('Str').encode()).hexdigest(), len(v), len(p),"
                            " '%.3f' % sum(float(x) for x, y in v), '%.3f' % sum(float(y) for x, y in v))"});
    ASSERT_TRUE(py.waitForStarted());
    py.write(bytes);
    py.closeWriteChannel();
    const QString failed = FinishChild(py, 60000);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    // Summed in double, because adding more than ten thousand floats in single precision would
    // bring in an error of its own.
    double sumX = 0.0, sumY = 0.0;
    for (const PathVertex& v : verts) {
        sumX += double(v.x);
        sumY += double(v.y);
    }
    const QList<QByteArray> read = py.readAllStandardOutput().trimmed().split(' ');
    // An assertion, since the fields are accessed by index below.
    ASSERT_EQ(read.size(), 6);
    EXPECT_EQ(read[0], "1");
    EXPECT_EQ(read[1], QCryptographicHash::hash(long_text.toUtf8(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(read[2].toInt(), verts.size());
    EXPECT_EQ(read[3].toInt(), prims.size());
    // Each number is written to eight digits.
    EXPECT_NEAR(read[4].toDouble(), sumX, 1e-3 * verts.size());
    // The allowance grows with the vertex count: a thousandth per vertex on average, to cover the
    // rounding of the written numbers.
    EXPECT_NEAR(read[5].toDouble(), sumY, 1e-3 * verts.size());

    auto* back = static_cast<TextShape*>(app.ReadAnew(bytes).GetFirstShape());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text, long_text);
    const PathShape* again = back->GetPath();
    ASSERT_NE(again, nullptr);
    // Exact equality is possible here because the outline is laid out anew from the text and the
    // font, not taken from the rounded numbers in the file.
    EXPECT_TRUE(again->verts.Items() == verts);
    EXPECT_TRUE(again->prims.Items() == prims);

    // Without the font the stored outline is drawn.
    QByteArray absent = bytes;
    // Replaces just the family at the start of the attribute and leaves the rest of the font
    // string alone. The assertion below makes sure that the replacement found its place.
    absent.replace("Font=\"DejaVu Sans", "Font=\"Kestrelux Absent Sans");
    ASSERT_NE(absent, bytes);
    auto* stand = static_cast<TextShape*>(app.ReadAnew(absent).GetFirstShape());
    ASSERT_NE(stand, nullptr);
    EXPECT_TRUE(stand->fontMissing);
    // With the font missing, GetPath answers with the stored outline. Its vertices went through
    // text and are compared with a tolerance, while the segments hold whole numbers and must match
    // exactly.
    const PathShape* stored = stand->GetPath();
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->verts.Size(), verts.size());
    EXPECT_TRUE(stored->prims.Items() == prims);
    float worst = 0.0f;
    for (int i = 0; i < verts.size(); ++i)
        worst = std::max({worst, std::fabs(stored->verts[i].x - verts[i].x),
                          std::fabs(stored->verts[i].y - verts[i].y)});
    EXPECT_LT(worst, 1e-3f);
}

TEST(ProjectFileContentText, PastedTextsAreCurrentDataInAnOldDocument)
{
    // A shape list names no program version: it is current data, also in a
    // document opened from a file old enough for the line-spacing correction.
    ProjectFileState app;
    Document doc;
    // Older than 0.9.00, the limit below which a project's line spacing is corrected. The spacing
    // of 20 must stay 20 all the same.
    doc.sourceVersion = QStringLiteral("0.8.06");
    const QByteArray list = ShapeListXml(R"(<Shape Type="Text" Font="DejaVu Sans" Str="x" H="5" LnS="20"><XForm>1 0 0 1 0 0</XForm></Shape>)");
    QByteArray copy = list;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(doc.ReadShapes(&buffer, false));
    auto* t = static_cast<TextShape*>(doc.GetFirstShape());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lineSpacing, 20.0f);
    EXPECT_EQ(doc.sourceVersion, "0.8.06") << "the document's own version stays";
}

// A file with MirrorX set has its texts turned back on reading. The mirror goes into the transform
// and is also applied to whatever is stored in the text's own coordinates: the bend handle and the
// backup outline.
TEST(ProjectFileContentText, MirrorCompensationAndOldLineSpacing)
{
    ProjectFileState app;
    const QByteArray file = R"(<KestreluxProject AppVersion="1.0.00" FormatVersion="1" MirrorX="True" MirrorY="False">
<Shape Type="Text" Font="DejaVu Sans" Str="x" H="5" Bend="1" BendPX="40" BendPY="3"><XForm>2 0 0 2 10 20</XForm></Shape>
<Shape Type="Text" Font="Kestrelux Absent Serif" Str="y" H="5" HasBackupPath="1">
    <BackupPath Type="Path"><XForm>1 0 0 1 0 0</XForm><VertList>V1 2c0x3c1x1V4 5</VertList><PrimList>B0 1</PrimList></BackupPath>
    <XForm>1 0 0 1 0 0</XForm>
</Shape>
</KestreluxProject>)";
    auto doc = ReadProjectBytes(file);
    ASSERT_EQ(doc->CountShapes(), 2);
    auto* t = static_cast<TextShape*>(doc->GetFirstShape());
    // The mirror is combined with the file's matrix, so the horizontal scale goes from 2 to -2
    // while dy stays 20. The bend handle goes from 40 to -40 in x and keeps its y of 3.
    const Matrix2x3 expected = Matrix2x3(-1, 0, 0, 1, 0, 0).Multiply(Matrix2x3(2, 0, 0, 2, 10, 20));
    EXPECT_EQ(t->transform.m11, expected.m11);
    EXPECT_EQ(t->transform.dx, expected.dx);
    EXPECT_EQ(t->transform.dy, 20.0f);
    EXPECT_EQ(t->bendX, -40.0f);
    EXPECT_EQ(t->bendY, 3.0f);
    auto* missing = static_cast<TextShape*>(t->Next());
    ASSERT_TRUE(missing->fontMissing);
    ASSERT_NE(missing->backupOutline, nullptr);
    // The stored "V1 2c0x3c1x1" has x 1, y 2 and a first control point at x 3. Both x values
    // change sign, as a curve would be deformed if its control points stayed behind.
    const PathVertex& v = missing->backupOutline->verts[0];
    EXPECT_EQ(v.x, -1.0f);
    EXPECT_EQ(v.c0x, -3.0f);
    EXPECT_EQ(v.y, 2.0f);

    // Files older than 0.9.00 measured line spacing on a 72 dpi screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The spacing is a percentage added to the normal line height, so the whole height is scaled:
    // at 96 dpi f is 0.75 and a stored 20 becomes (0.75 - 1) * 100 + 0.75 * 20 = -10. At 72 dpi it
    // stays 20.
    const float f = float(72.0 / screen->logicalDotsPerInch());
    auto old = ReadProjectBytes(R"(<KestreluxProject AppVersion="0.8.99">
<Shape Type="Text" Font="DejaVu Sans" Str="x" LnS="20"><XForm>1 0 0 1 0 0</XForm></Shape></KestreluxProject>)");
    ASSERT_EQ(old->CountShapes(), 1);
    EXPECT_FLOAT_EQ(static_cast<TextShape*>(old->GetFirstShape())->lineSpacing,
                    f == 1.0f ? 20.0f : (f - 1.0f) * 100.0f + f * 20.0f);
}

// ---- barcodes and models -----------------------------------------------------------------

TEST(ProjectFileContentBarcode, TypeDefaultsAndOlderAttributes)
{
    ProjectFileState app;
    struct Case {
        const char* element;
        int type;
        int option1;
        int variableMode;
        int variableOffset;
    };
    // Type 58 is the default when BarCodeType is absent, and option1 is then -1. For a QrCode
    // element the older ErrorCorrection="2" becomes option1 3, one higher. It is ignored for type
    // 20 and gives way to Option_1 when both are present. Variable="1" means mode 2 and
    // VariableTextEval="1" mode 1. Without either of them the mode is 0 and VariableOffset is not
    // taken over.
    const Case cases[] = {
        {R"(Type="QrCode" Content="a")", 58, -1, 0, 0},
        {R"(Type="QrCode" Content="a" ErrorCorrection="2")", 58, 3, 0, 0},
        {R"(Type="BarCode" Content="a" BarCodeType="20" ErrorCorrection="2")", 20, -1, 0, 0},
        {R"(Type="BarCode" Content="a" ErrorCorrection="2" Option_1="4")", 58, 4, 0, 0},
        {R"(Type="BarCode" Content="a" Variable="1" VariableOffset="6")", 58, -1, 2, 6},
        {R"(Type="BarCode" Content="a" VariableTextEval="1" VariableOffset="6")", 58, -1, 1, 6},
        {R"(Type="BarCode" Content="a" VariableOffset="6")", 58, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        auto doc = ReadShapeListBytes(ShapeListXml(QByteArray("<Shape ") + c.element + "><XForm>1 0 0 1 0 0</XForm></Shape>"));
        ASSERT_EQ(doc->CountShapes(), 1);
        auto* b = static_cast<BarCodeShape*>(doc->GetFirstShape());
        EXPECT_EQ(b->barcodeType, c.type);
        EXPECT_EQ(b->option1, c.option1);
        EXPECT_EQ(b->variableMode, c.variableMode);
        EXPECT_EQ(b->variableOffset, c.variableOffset);
    }
}

TEST(ProjectFileContentModel, FaceAndVertexTexts)
{
    // The writing half of the test: T starts a triangle, P a face of four corners, and N the
    // normal that follows the indices.
    ModelShape two;
    two.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)};
    two.faces = {ModelShape::Face{{0, 1, 2}, 0, 0, 1}, ModelShape::Face{{0, 2, 3}, 0, 0, 1}};
    EXPECT_EQ(ModelListText::FaceList(two), "T0 1 2N0 0 1T0 2 3N0 0 1");
    EXPECT_EQ(ModelListText::Vert3List(two), "V0 0 0V1 0 0V1 1 0V0 1 0");
    two.faces.append(ModelShape::Face{{0, 1, 2, 3}, 0, 0, -1});
    EXPECT_EQ(ModelListText::FaceList(two), "T0 1 2N0 0 1T0 2 3N0 0 1P0 1 2 3N0 0 -1");
    // Twelve numbers, the nine of the 3 x 3 part followed by three zeros, so the identity has its
    // ones at positions 0, 4 and 8.
    EXPECT_EQ(ModelListText::XForm3d(Matrix3x4()), "1 0 0 0 1 0 0 0 1 0 0 0");

    struct Case {
        const char* faces;
        QVector<QVector<qint32>> indices;
        float lastNz;
    };
    // A face is completed by its N. "P0 1 2 3" without a normal gives no face, while a lone N
    // gives one without indices. Unknown characters around a face are skipped, and a foreign
    // letter ends the index list, so "T1L2N0 0 5" keeps just index 1.
    const Case cases[] = {
        {"T0 1 2N0 0 1T0 2 3N0 0 1", {{0, 1, 2}, {0, 2, 3}}, 1},
        // A four-sided face after another face keeps its letter.
        {"T0 1 2N0 0 1P0 1 2 3N0 0 -1", {{0, 1, 2}, {0, 1, 2, 3}}, -1},
        {"P0 1 2 3", {}, 0},
        {"N0 0 1", {QVector<qint32>()}, 1},
        {"x T 4 5N1 2 3 junk", {{4, 5}}, 3},
        {"T1L2N0 0 5", {{1}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faces);
        ModelShape m;
        // The model has no vertices here and the faces are kept nevertheless, so this function
        // does not compare indices with the vertex count.
        ModelListText::ParseFaceList(QString::fromLatin1(c.faces), m);
        ASSERT_EQ(m.faces.size(), c.indices.size());
        for (int i = 0; i < m.faces.size(); ++i)
            EXPECT_EQ(m.faces[i].indices, c.indices[i]) << i;
        // last() must not be called on an empty list. The lastNz of the row without faces is
        // therefore not looked at.
        if (!m.faces.isEmpty()) {
            EXPECT_EQ(m.faces.last().nz, c.lastNz);
        }
    }
    ModelShape v;
    // Blanks around the numbers, exponents and a closing letter are accepted: "V7e1 -8 9.5S" gives
    // (70, -8, 9.5).
    ModelListText::ParseVert3List(QStringLiteral("V1 2 3V 4 5 6 V7e1 -8 9.5S"), v);
    EXPECT_EQ(v.vertices, (QVector<Vec3>{Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(70, -8, 9.5f)}));
    // Five numbers fill the positions 0 to 4, so the 3 lands on the second diagonal entry.
    const Matrix3x4 partial = ModelListText::ParseXForm3d(QStringLiteral("2 0 0 0 3"));
    EXPECT_EQ(partial.m[0], 2.0f);
    EXPECT_EQ(partial.m[4], 3.0f);
    EXPECT_EQ(partial.m[8], 1.0f) << "the rest stays the identity's";
}

// A rectangle that carries mesh lists, a logo and a backup outline must load as a plain rectangle,
// without a message and without spoiling the model after it.
TEST(ProjectFileContentModel, ModelElementsOutsideModelsAreSkipped)
{
    ProjectFileState app;
    const QByteArray list = ShapeListXml(R"(<Shape Type="Rect" W="2" H="2"><XForm>1 0 0 1 0 0</XForm><Vert3List>V1 2 3</Vert3List><FaceList>T0 0 0N0 0 1</FaceList><LogoPath Type="Path"/><BackupPath Type="Circle"/></Shape>
<Shape Type="Model" AsWireframe="0" Ppmm="9"><XForm>1 0 0 1 0 0</XForm><Vert3List>V1 2 3</Vert3List></Shape>)");
    auto doc = ReadShapeListBytes(list);
    ASSERT_EQ(doc->CountShapes(), 2);
    EXPECT_TRUE(doc->loadMessages.isEmpty()) << doc->loadMessages.join('\n').toStdString();
    auto* m = static_cast<ModelShape*>(doc->GetFirstShape()->Next());
    EXPECT_EQ(m->vertices.size(), 1);
    EXPECT_EQ(m->GetTransform3D(), Matrix3x4()) << "no XForm3d: the identity";
    EXPECT_TRUE(m->wireframe) << "the viewer's switches are not the file's";
    // The file says 9, but the expected value is that of a newly constructed model.
    EXPECT_EQ(m->pixelsPerMM, ModelShape().pixelsPerMM);
}

TEST(ProjectFileContentModel, DamagedMeshesKeepWhatIsSound)
{
    ProjectFileState app;
    // Loading succeeds in spite of the damaged faces and leaves two. The second is the first with
    // its corners in reverse order and a normal pointing the other way.
    auto bad = ReadProjectBytes(ReadContentFile(ContentDataPath("malformed/model_bad_faces.kstx2")));
    ASSERT_EQ(bad->CountShapes(), 1);
    const auto* m = static_cast<const ModelShape*>(bad->GetFirstShape());
    ASSERT_EQ(m->faces.size(), 2);
    EXPECT_EQ(m->faces[0].indices, (QVector<qint32>{0, 1, 2}));
    EXPECT_EQ(m->faces[1].indices, (QVector<qint32>{2, 1, 0}));
    EXPECT_EQ(m->faces[1].nz, -1.0f);

    // Numbers of any length read whole.
    auto longer = ReadProjectBytes(ReadContentFile(ContentDataPath("malformed/content_long_tokens.kstx2")));
    // The expected values are small and plain although the file spells them at length, so a number
    // cut off at a fixed size would give a different mesh.
    ASSERT_EQ(longer->CountShapes(), 1);
    const auto* l = static_cast<const ModelShape*>(longer->GetFirstShape());
    ASSERT_EQ(l->vertices.size(), 3);
    EXPECT_FLOAT_EQ(l->vertices[0].x, 1.0f);
    EXPECT_EQ(l->vertices[1].y, 3.0f);
    EXPECT_EQ(l->vertices[2], Vec3(4, 5, 6));
    ASSERT_EQ(l->faces.size(), 1);
    EXPECT_EQ(l->faces[0].indices, (QVector<qint32>{0, 1, 2}));
    EXPECT_EQ(l->faces[0].nz, 1.0f);
}
