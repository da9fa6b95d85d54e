#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "document/bitmapshape.h"
#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "support/boundedwork.h"
#include "translatortestsupport.h"

namespace {

// On a page where one user unit is one millimetre, 100 units square.
QByteArray Svg(const QByteArray& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">"
        + body + "</svg>";
}

// A 30 x 40 pixel PNG at 1000 dots per metre (1 mm per pixel) as a data URI.
QByteArray PngDataUri()
{
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(1000);
    image.setDotsPerMeterY(1000);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64();
}

void ExpectBox(const Rect2& b, float x, float y, float w, float h, const char* what)
{
    EXPECT_NEAR(b.x, x, 1e-3) << what;
    EXPECT_NEAR(b.y, y, 1e-3) << what;
    EXPECT_NEAR(b.w, w, 1e-3) << what;
    EXPECT_NEAR(b.h, h, 1e-3) << what;
}

} // namespace

TEST(SvgUse, PlacementLikeSvg)
{
    ImportState app;
    struct Case {
        const char* body;
        int copies;
        float x, y, w, h;  // document bounds of the first copy
    } cases[] = {
        // x and y move the copy in SVG's directions, before the use's transform.
        {R"~(<defs><rect id="r" width="10" height="10" stroke="red"/></defs><use xlink:href="#r" x="5" y="7"/>)~", 1, 5, -17, 10, 10},
        {R"~(<defs><rect id="r" width="10" height="10" stroke="red"/></defs><use href="#r" x="5" transform="scale(2)"/>)~", 1, 10, -20, 20, 20},
        {R"~(<defs><rect id="r" width="10" height="10" stroke="red"/></defs><use xlink:href="#r" width="20" height="10"/>)~", 1, 0, -10, 20, 10},
        {R"~(<defs><rect id="r" width="10" height="10" stroke="red"/></defs><use xlink:href="#r" width="50%" height="50%"/>)~", 1, 0, -5, 5, 5},
        {R"~(<defs><rect id="r" width="10" height="10" stroke="red"/></defs><use xlink:href="#r" width="100%" height="100%"/>)~", 1, 0, -10, 10, 10},
        // A flat definition leaves that axis unscaled.
        {R"~(<defs><line id="l" x1="0" y1="0" x2="10" y2="0" stroke="red"/></defs><use xlink:href="#l" width="20" height="20"/>)~", 1, 0, 0, 20, 0},
        // Clones of elements that are drawn themselves (no defs), and clones of clones.
        {R"~(<rect id="r" width="10" height="10" stroke="red"/><use xlink:href="#r" x="20"/>)~", 2, 0, -10, 10, 10},
        {R"~(<use xlink:href="#u" x="20"/><use id="u" xlink:href="#r" y="20"/><rect id="r" width="10" height="10" stroke="red"/>)~", 3, 0, -30, 10, 10},
        // Undefined, external and cyclic references give nothing.
        {R"~(<use xlink:href="#nothing"/><rect width="1" height="1" stroke="red"/>)~", 1, 0, -1, 1, 1},
        {R"~(<use xlink:href="other.svg#r"/><rect width="1" height="1" stroke="red"/>)~", 1, 0, -1, 1, 1},
        // Uses that refer to each other in a cycle are errors: only the rect stands.
        {R"~(<g id="a"><use xlink:href="#b"/></g><g id="b"><use xlink:href="#a"/><rect width="1" height="1" stroke="red"/></g>)~", 1, 0, -1, 1, 1},
        // A symbol with a viewBox fills the use's size.
        {R"~(<defs><symbol id="s" viewBox="0 0 10 10"><rect width="10" height="10" stroke="red"/></symbol></defs><use xlink:href="#s" x="1" y="2" width="30" height="30"/>)~", 1, 1, -32, 30, 30},
    };
    for (const Case& c : cases) {
        auto result = ImportSvgText(Svg(c.body));
        const QVector<Rect2> boxes = SortedLeafBounds(result.get());
        ASSERT_EQ(boxes.size(), c.copies) << c.body;
        ExpectBox(boxes[0], c.x, c.y, c.w, c.h, c.body);
    }
}

// Paths that are drawn where they stand and copied by a use, before or
// after, directly or through an ancestor the use names: every copy has the
// whole outline.
TEST(SvgUse, DrawnPathsAreCopiedWhole)
{
    ImportState app;
    const char* const bodies[] = {
        R"~(<path id="p" d="M0 0 L10 0 L10 5 Z" stroke="red"/><use xlink:href="#p" x="20"/>)~",
        R"~(<use xlink:href="#p" x="20"/><path id="p" d="M0 0 L10 0 L10 5 Z" stroke="red"/>)~",
        R"~(<g id="g"><g><path d="M0 0 L10 0 L10 5 Z" stroke="red"/></g></g><use xlink:href="#g" x="20"/>)~",
        R"~(<g id="g"><path d="M0 0 C0 5 10 5 10 0 Z" stroke="red"/></g><use xlink:href="#g" x="20"/><use xlink:href="#g" x="40"/>)~",
    };
    for (const char* body : bodies) {
        auto result = ImportSvgText(Svg(body));
        const QVector<Rect2> boxes = SortedLeafBounds(result.get());
        ASSERT_GE(boxes.size(), 2) << body;
        for (const Rect2& b : boxes) {
            EXPECT_NEAR(b.w, boxes[0].w, 1e-3) << body;
            EXPECT_NEAR(b.h, boxes[0].h, 1e-3) << body;
            EXPECT_GT(b.w, 9.0f) << body;
        }
    }
}

TEST(SvgUse, CopiesKeepTheirColoursOrTakeTheUses)
{
    ImportState app;
    SVGTranslator t;
    auto result = ImportSvgText(
        Svg(R"~(<defs><symbol id="s"><circle r="2" stroke="red"/><circle cx="9" r="2" stroke="blue"/></symbol>)~"
            R"~(<path id="p" d="M0 0 L5 5"/></defs>)~"
            R"~(<use xlink:href="#s"/><use xlink:href="#s" x="30"/>)~"
            R"~(<use xlink:href="#p" stroke="lime"/><g stroke="#ff8000"><use xlink:href="#p" x="40"/></g>)~"),
        &t);
    const QVector<Shape*> leaves = Leaves(result.get());
    ASSERT_EQ(leaves.size(), 6);
    EXPECT_EQ(LayerIndexOf(leaves[0]), 2) << "red circle";
    EXPECT_EQ(LayerIndexOf(leaves[1]), 1) << "blue circle";
    EXPECT_EQ(LayerIndexOf(leaves[2]), 2) << "each use is its own copy";
    EXPECT_NE(leaves[0], leaves[2]);
    EXPECT_EQ(LayerIndexOf(leaves[4]), 3) << "lime takes its nearest layer";
    EXPECT_EQ(LayerIndexOf(leaves[5]), 5) << "an uncoloured definition takes the use's inherited colour";
    for (const ImportColorGroup& g : t.colorMap.Groups())
        for (Shape* s : g.shapes)
            EXPECT_TRUE(leaves.contains(s)) << "no stored definition stays registered";
}

TEST(SvgUse, UseBombIsRefused)
{
    ImportState app;
    // Ten levels of ten uses: 10^10 copies from a few hundred bytes.
    QByteArray body = R"~(<defs><rect id="l0" width="1" height="1" stroke="red"/>)~";
    for (int level = 1; level <= 10; ++level) {
        body += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < 10; ++i)
            body += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        body += "</g>";
    }
    body += R"~(</defs><use xlink:href="#l10"/>)~";
    SVGTranslator t;
    t.maxShapes = 20000; // the default cap is higher; this keeps the test quick
    t.SetSourcePath("/tmp/bomb.svg");
    EXPECT_EQ(ImportSvgText(Svg(body), &t), nullptr);
    ASSERT_EQ(app.boxes.size(), 1);
    EXPECT_EQ(app.boxes[0].title, "Error parsing SVG");
    EXPECT_TRUE(app.boxes[0].text.startsWith("/tmp/bomb.svg\n")) << app.boxes[0].text.toStdString();
    EXPECT_TRUE(app.boxes[0].text.contains("shapes")) << app.boxes[0].text.toStdString();
}

TEST(SvgImage, EmbeddedPicturesArePlacedAndCropped)
{
    ImportState app;
    const QByteArray uri = PngDataUri();
    auto placed = ImportSvgText(Svg("<image x=\"10\" y=\"20\" width=\"30\" height=\"40\" xlink:href=\"" + uri + "\"/>"));
    const QVector<Shape*> leaves = Leaves(placed.get());
    ASSERT_EQ(leaves.size(), 1);
    EXPECT_EQ(leaves[0]->GetType(), ShapeType::Bitmap);
    ExpectBox(leaves[0]->GetBounds(), 10, -60, 30, 40, "covers 10..40 and 20..60 of user space");
    EXPECT_EQ(LayerIndexOf(leaves[0]), 0);

    // Without a size it keeps its own: 30 x 40 pixels at 1 mm each, in user units.
    auto natural = ImportSvgText(Svg("<image href=\"" + uri + "\"/>"));
    ASSERT_EQ(Leaves(natural.get()).size(), 1);
    ExpectBox(Leaves(natural.get())[0]->GetBounds(), 0, -40 / 0.26458333f, 30 / 0.26458333f, 40 / 0.26458333f,
              "natural size");

    // Base64 broken into lines, as many writers store it, decodes the same.
    QByteArray wrapped = uri.left(uri.indexOf(',') + 1);
    for (int i = wrapped.size(); i < uri.size(); i += 60)
        wrapped += uri.mid(i, 60) + "\n  ";
    auto lines = ImportSvgText(Svg("<image width=\"30\" height=\"40\" xlink:href=\"" + wrapped + "\"/>"));
    ASSERT_EQ(Leaves(lines.get()).size(), 1);
    EXPECT_EQ(static_cast<BitmapShape*>(Leaves(lines.get())[0])->sourceImage.size(), QSize(30, 40));

    // Pictures that are not embedded, or that do not decode, are left out.
    EXPECT_EQ(ImportSvgText(Svg(R"~(<image width="5" height="5" xlink:href="photo.png"/>)~")), nullptr);
    EXPECT_EQ(ImportSvgText(Svg(R"~(<image width="5" height="5" xlink:href="data:image/png;base64,AAAA"/>)~")), nullptr);
    // So are those the picture decoder refuses: one cut short (its rows
    // were made up), and one whose text chunk declares 1.95 GB (allocated
    // while its size was read), within a hang guard and 256 MB.
    for (const char* name : {"cut.gif", "png_huge_text.png"}) {
        QFile file(QStringLiteral(KX_SOURCE_DIR "/tests/bitmap/data/pictures/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray svg = Svg("<image width=\"5\" height=\"5\" xlink:href=\"data:image/png;base64,"
                                   + file.readAll().toBase64() + "\"/>");
        std::unique_ptr<Shape> read;
        const BoundedWorkCost cost = RunBoundedWork(name, 10000, [&] { read = ImportSvgText(svg); });
        EXPECT_EQ(read, nullptr) << name;
        if (cost.measured) {
            EXPECT_LT(cost.addedKb, 256 * 1024) << name;
        }
    }

    auto cropped = ImportSvgText(Svg("<clipPath id=\"c\"><circle cx=\"25\" cy=\"40\" r=\"10\"/></clipPath>"
                                     "<image x=\"10\" y=\"20\" width=\"30\" height=\"40\" clip-path=\"url(#c)\" "
                                     "xlink:href=\"" + uri + "\"/>"));
    ASSERT_NE(cropped, nullptr);
    auto* group = static_cast<GroupShape*>(cropped.get());
    ASSERT_EQ(group->ChildCount(), 2) << "the clip path is not drawn where it stands";
    Shape* crop = group->FirstChild();
    auto* bitmap = static_cast<BitmapShape*>(crop->Next());
    ASSERT_EQ(bitmap->GetType(), ShapeType::Bitmap);
    EXPECT_EQ(bitmap->cropShape, crop);
    EXPECT_EQ(crop->usedBy, bitmap);
    EXPECT_EQ(LayerIndexOf(crop), 30) << "the first tool layer";
    ExpectBox(crop->GetBounds(), 15, -50, 20, 20, "clip path in the image's user space");
}
