// Writing shapes as SVG and reading the file back gives the same shapes:
// the same kinds, the same places and sizes, on the same layers.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMap>

#include <cmath>

#include "document/bitmapmaskrenderer.h"
#include "document/bitmapshape.h"
#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "text/fontregistry.h"
#include "translatortestsupport.h"

namespace {

// Document units allowed on each of x, y, w and h. The comparison is strict, so a difference of
// exactly this much fails.
constexpr float kTolerance = 0.01f;

::testing::AssertionResult Near(const Rect2& a, const Rect2& b)
{
    if (std::abs(a.x - b.x) < kTolerance && std::abs(a.y - b.y) < kTolerance && std::abs(a.w - b.w) < kTolerance
        && std::abs(a.h - b.h) < kTolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.w << ", " << a.h
                                         << ") against (" << b.x << ", " << b.y << ", " << b.w << ", " << b.h
                                         << ")";
}

// The setting is fetched by index and its first sub-layer is given the type, so it needs at least
// one sub-layer. Shapes borrow the pointer.
CutSetting* Layer(int index, int type)
{
    CutSetting* layer = GetCutSetting(index, false);
    layer->subLayers.first().type = type;
    return layer;
}

// Each point becomes a vertex, and lines join neighbours by index. With four points that gives
// 0-1, 1-2 and 2-3, and closing adds 3-0, so callers must not repeat the first point at the end.
std::unique_ptr<PathShape> Polyline(std::initializer_list<Point2> points, bool closed, CutSetting* layer)
{
    auto p = std::make_unique<PathShape>();
    for (const Point2& v : points)
        p->AddVertex(PathVertex::Line(v));
    const int n = int(points.size());
    for (int i = 0; i + 1 < n; ++i)
        p->AddPrim(PathPrim::LineType, i, i + 1);
    if (closed)
        p->AddPrim(PathPrim::LineType, n - 1, 0);
    p->layer = layer;
    return p;
}

// The grey value the bitmap shows at a document point.
int GreyAt(BitmapShape& bitmap, const Point2& point)
{
    const QImage& image = bitmap.sourceImage;
    const QPointF pixel = BitmapMaskRenderer::PixelTransform(bitmap, image).map(QPointF(point.x, point.y));
    // Rounding down matters just outside the picture: -0.3 becomes -1 and is rejected below, where
    // a plain cast would give 0 and read an edge pixel. The -1 returned then cannot be mistaken
    // for a grey, which runs from 0 to 255.
    const int x = int(std::floor(pixel.x()));
    const int y = int(std::floor(pixel.y()));
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return -1;
    return qGray(image.pixel(x, y));
}

} // namespace

// Shapes of several kinds on three layers are exported and read back, then compared by the union
// of boxes on each layer. Comparing shape by shape would not work, because the text comes back as
// one path per letter.
TEST(SvgRoundTrip, ExportedShapesComeBackInPlaceOnTheirLayers)
{
    ImportState app;
    CutSetting* line = Layer(0, CutType::Line);
    CutSetting* fill = Layer(1, CutType::Fill);
    CutSetting* other = Layer(2, CutType::Line);

    std::vector<std::unique_ptr<Shape>> shapes;
    shapes.push_back(Polyline({Point2(0, 0), Point2(30, 5), Point2(45, -10)}, false, line));
    // A filled outline with a hole, and a filled outline beside it.
    shapes.push_back(Polyline({Point2(60, 0), Point2(100, 0), Point2(100, 40), Point2(60, 40)}, true, fill));
    shapes.push_back(Polyline({Point2(70, 10), Point2(80, 10), Point2(80, 20), Point2(70, 20)}, true, fill));
    shapes.push_back(Polyline({Point2(120, 0), Point2(130, 0), Point2(125, 8)}, true, fill));
    auto rect = std::make_unique<RectShape>(15.0f, 5.0f, 2.0f);
    // Cosine and sine of 30 degrees: the rectangle stands turned, so losing its rotation would
    // change its box.
    rect->SetTransform(Matrix2x3(0.8660254f, 0.5f, -0.5f, 0.8660254f, 20.0f, 60.0f));
    rect->layer = other;
    shapes.push_back(std::move(rect));
    auto ellipse = std::make_unique<EllipseShape>(12.0f, 7.0f);
    ellipse->SetTransform(Matrix2x3(1, 0, 0, 1, 70.0f, 70.0f));
    ellipse->layer = line;
    shapes.push_back(std::move(ellipse));
    auto text = std::make_unique<TextShape>();
    text->font = FontRegistry::GetTTFFont("DejaVu Sans");
    text->height = 10.0f;
    // Each of these letters is a single outline. A letter with a hole would add a sub-path and
    // raise the path count expected below.
    text->SetText(QStringLiteral("Kx"));
    text->SetTransform(Matrix2x3(1, 0, 0, 1, 110.0f, 60.0f));
    text->layer = other;
    shapes.push_back(std::move(text));
    // A picture whose top-left pixel is dark and the rest light.
    QImage picture(8, 4, QImage::Format_Grayscale8);
    // In an 8-bit grey image fill takes the stored byte, while setPixel takes a colour. Equal
    // channels of 20 give the grey value 20.
    picture.fill(220);
    picture.setPixel(0, 0, qRgb(20, 20, 20));
    picture.setDotsPerMeterX(1000); // one pixel per millimetre
    picture.setDotsPerMeterY(1000);
    auto bitmap = std::make_unique<BitmapShape>();
    ASSERT_TRUE(bitmap->SetImage(picture, true, false, false));
    bitmap->SetTransform(Matrix2x3(1, 0, 0, 1, 150.0f, 30.0f));
    bitmap->layer = GetCutSetting(3, true);
    shapes.push_back(std::move(bitmap));

    QVector<Shape*> list;
    QMap<int, Rect2> layerBounds;
    QVector<Rect2> before;
    // Images are written without a style, so their layer is not carried:
    // they are compared by place and picture below.
    for (auto& s : shapes) {
        // The list only borrows the shapes; the vector keeps owning them through the export and
        // the comparisons.
        list.append(s.get());
        if (s->GetType() == ShapeType::Bitmap)
            continue;
        const int index = LayerIndexOf(s.get());
        const Rect2 b = s->GetBounds();
        if (layerBounds.contains(index))
            layerBounds[index].IncludeRect(b);
        else
            layerBounds[index] = b;
    }
    // The picture counts here, though it is left out of the layer boxes, because it also helps
    // decide where the page's corner lies.
    Rect2 all = list.first()->GetBounds();
    for (Shape* s : list)
        all.IncludeRect(s->GetBounds());
    // The cast is unchecked and relies on the bitmap being the last shape added above.
    auto* original = static_cast<BitmapShape*>(shapes.back().get());
    const Rect2 pb = original->GetBounds();
    // Half a millimetre in from the edges is the centre of a corner pixel. With y up, the top edge
    // is y + h, so this point falls in pixel (0, 0) and the next one in pixel (7, 3).
    const Point2 topLeft(pb.x + 0.5f, pb.y + pb.h - 0.5f);
    const Point2 bottomRight(pb.x + pb.w - 0.5f, pb.y + 0.5f);
    // Checked before exporting, so that a wrong grey after reading back points to the round trip
    // and not to the sampling.
    ASSERT_EQ(GreyAt(*original, topLeft), 20);

    SVGTranslator writer;
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writer.Export(list, &buffer));

    std::unique_ptr<Shape> back = ImportSvgText(svg);
    ASSERT_TRUE(back) << svg.constData();
    EXPECT_TRUE(app.boxes.isEmpty());
    // These pointers belong to the tree held by back, which must outlive them.
    const QVector<Shape*> leaves = Leaves(back.get());
    QMap<int, Rect2> readBounds;
    QMap<int, int> kinds;
    BitmapShape* readBitmap = nullptr;
    for (Shape* s : leaves) {
        ++kinds[s->GetType()];
        if (s->GetType() == ShapeType::Bitmap) {
            readBitmap = static_cast<BitmapShape*>(s);
            continue;
        }
        const int index = LayerIndexOf(s);
        const Rect2 b = s->GetBounds();
        if (readBounds.contains(index))
            readBounds[index].IncludeRect(b);
        else
            readBounds[index] = b;
    }
    // The reader makes one path of each sub-path: the polyline, the outline
    // and its hole, the triangle and the two letters.
    EXPECT_EQ(kinds.value(ShapeType::Path), 6) << svg.constData();
    EXPECT_EQ(kinds.value(ShapeType::Rect), 1);
    EXPECT_EQ(kinds.value(ShapeType::Ellipse), 1);
    EXPECT_EQ(kinds.value(ShapeType::Bitmap), 1);
    // The page of the file starts at the design's top left corner, which
    // the reader puts at the origin: positions are compared from there.
    ASSERT_NE(readBitmap, nullptr);
    // With y up, the top left corner is (x, y + h). A design box with x 5, y -10 and h 90 gives
    // the shift (5, 80): its top edge moves to 0 and its bottom to -90.
    const Point2 shift(all.x, all.y + all.h);
    // The box is taken by value, so the recorded bounds stay as they were; only the position
    // changes, never the size.
    auto moved = [&shift](Rect2 r) {
        r.x -= shift.x;
        r.y -= shift.y;
        return r;
    };
    // QMap returns its keys sorted, so this compares the sets of layers whatever order the shapes
    // came back in. It also catches an extra layer, which the loop below would not visit.
    EXPECT_EQ(readBounds.keys(), layerBounds.keys());
    for (int index : layerBounds.keys())
        EXPECT_TRUE(Near(readBounds.value(index), moved(layerBounds.value(index)))) << "layer " << index;

    EXPECT_TRUE(Near(readBitmap->GetBounds(), moved(pb)));
    // The single dark pixel shows the orientation: a picture flipped either way would have a light
    // pixel here.
    EXPECT_EQ(GreyAt(*readBitmap, topLeft - shift), 20);
    EXPECT_EQ(GreyAt(*readBitmap, bottomRight - shift), 220);
}

// Reads a hand-written file, so the picture's orientation is checked without relying on the
// exporter.
TEST(SvgRoundTrip, AnEmbeddedPictureStandsAsInTheFile)
{
    ImportState app;
    // Dark top-left pixel, light elsewhere, one pixel per millimetre.
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(qRgb(220, 220, 220));
    picture.setPixel(0, 0, qRgb(20, 20, 20));
    picture.setDotsPerMeterX(1000);
    picture.setDotsPerMeterY(1000);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // The viewBox makes one user unit a millimetre, so the 8 by 4 image keeps one pixel per
    // millimetre and the half-millimetre offsets below hit pixel centres.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                           "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">"
                           "<image x=\"0\" y=\"0\" width=\"8\" height=\"4\" xlink:href=\"data:image/png;base64,"
        + png.toBase64() + "\"/></svg>";
    std::unique_ptr<Shape> read = ImportSvgText(svg);
    ASSERT_TRUE(read);
    const QVector<Shape*> leaves = Leaves(read.get());
    ASSERT_EQ(leaves.size(), 1);
    // Must hold before the unchecked cast that follows.
    ASSERT_EQ(leaves[0]->GetType(), int(ShapeType::Bitmap));
    auto* bitmap = static_cast<BitmapShape*>(leaves[0]);
    // Samples are taken relative to the shape's own box, so this test checks which way up the
    // picture is, not where it lies.
    const Rect2 b = bitmap->GetBounds();
    EXPECT_EQ(GreyAt(*bitmap, Point2(b.x + 0.5f, b.y + b.h - 0.5f)), 20) << "the top left of the design";
    // The bottom left being light rules out a vertical flip, and the top right below rules out a
    // horizontal one.
    EXPECT_EQ(GreyAt(*bitmap, Point2(b.x + 0.5f, b.y + 0.5f)), 220);
    EXPECT_EQ(GreyAt(*bitmap, Point2(b.x + b.w - 0.5f, b.y + b.h - 0.5f)), 220);
}
