/*
 * Feeds small page descriptions, built in the test or taken from fixture files, through the
 * importer and checks the shapes, colours, bitmaps and report that come out. Most tests are tables
 * of cases: content is wrapped by OnePage, imported by ImportAi, and the result flattened by
 * Leaves or condensed by Summarise. An ImportState is set up before the first import and holds the
 * preferences and the message boxes the tests look at. Where a test needs the translator's own
 * records, such as its origin, colour groups or report, it passes one in. The last two tests
 * compare the import with what the Poppler command-line tools say about the same files.
 */
#include <gtest/gtest.h>

#include "aitestsupport.h"
#include "document/bitmapshape.h"
#include "document/pathshape.h"

#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

namespace aitest {

struct PathSummary {
    int paths = 0;
    int prims = 0;     // of the first path
    bool closed = false; // first path ends where it starts
    QColor color;        // layer colour of the first path
};

// Walks the leaves once, counting those that are paths and taking the details from the first one
// only. Other shapes, such as bitmaps, are passed over. With no path at all the defaults stay:
// zero counts and not closed.
PathSummary Summarise(Shape* result)
{
    PathSummary s;
    const QVector<Shape*> leaves = Leaves(result);
    for (Shape* leaf : leaves) {
        if (leaf->GetType() != ShapeType::Path)
            continue;
        auto* p = static_cast<PathShape*>(leaf);
        if (s.paths++ == 0) {
            s.prims = p->prims.Size();
            // The size is tested first because Last() and prims[0] need an entry. Positions are
            // compared, not vertex indices, so a path that returns to its start through a second
            // vertex at the same place also counts as closed.
            s.closed = p->prims.Size() > 0 && p->verts[p->prims.Last().p1].SamePosition(p->verts[p->prims[0].p0]);
            if (const LayerEntry* e = p->GetLayerEntry())
                s.color = e->color;
        }
    }
    return s;
}

} // namespace aitest

using namespace aitest;

TEST(AiContent, PointsMapToMillimetres)
{
    ImportState app;
    auto result = ImportAi(OnePage("72 72 m 144 72 l S"));
    ASSERT_TRUE(result);
    // 72 points are one inch, so the line from (72, 72) to (144, 72) starts at 25.4 mm in both
    // directions and is 25.4 mm long.
    const Rect2 b = result->GetBounds();
    EXPECT_NEAR(b.x, 25.4f, 1e-3);
    EXPECT_NEAR(b.y, 25.4f, 1e-3);
    EXPECT_NEAR(b.w, 25.4f, 1e-3);

    // An ArtBox moves the origin; integers and reals alike.
    for (const char* box : {"/ArtBox [10 20 110 220]", "/ArtBox [10.0 20.0 110.0 220.0]"}) {
        // The translator is passed in so that its origin can be read after the import. It is the
        // box's lower left corner in millimetres: 10 x 25.4 / 72 = 3.528 and 20 x 25.4 / 72 =
        // 7.056.
        AITranslator t;
        auto boxed = ImportAi(OnePage("72 72 m 144 72 l S", {}, box), &t);
        ASSERT_TRUE(boxed) << box;
        EXPECT_NEAR(t.origin.x, 3.5277778f, 1e-4) << box;
        EXPECT_NEAR(t.origin.y, 7.0555556f, 1e-4) << box;
    }
}

TEST(AiContent, OperatorsBuildPaths)
{
    ImportState app;
    // The snapping case depends on this distance. Its end lies (0.5, 0.2) points from the start,
    // about 0.19 mm, which is within 0.5, so the path closes though S itself does not close one.
    app.prefs().DXFAutoClose = 0.5f;
    struct Case {
        const char* name;
        QByteArray content;
        int paths;
        int prims;
        bool closed;
    };
    // The counts follow from the operators: h and s add the closing line, so two drawn lines give
    // three primitives, and f closes an open outline as well. In the marked-content case the ">>"
    // inside the parentheses belongs to the string and must not end the dictionary, or the second
    // path would be lost. For v and y the surplus operands come first: "7 0 50 100 0 v" is read as
    // a control point (0, 50) and an end point (100, 0).
    const Case cases[] = {
        {"moveto two lines h f", "0 0 m 100 0 l 100 100 l h f", 1, 3, true},
        {"re f", "10 10 50 50 re f", 1, 4, true},
        {"open under S", "0 0 m 100 0 l 100 100 l S", 1, 2, false},
        {"closed by s", "0 0 m 100 0 l 100 100 l s", 1, 3, true},
        {"end 0.2 mm from start snaps under S", "0 0 m 100 0 l 100 100 l 0.5 0.2 l S", 1, 3, true},
        {"a page on one line with marked content",
         "/P <</MCID 0>> BDC 0 0 m 100 0 l 100 100 l f EMC /Span <</ActualText (x>>y)>> BDC 5 5 m 9 9 l S EMC", 2, 3,
         true},
        {"text imports nothing", "BT /F1 12 Tf (0 0 m 50 50 l S) Tj ET", 0, 0, false},
        {"text over lines", "BT\n/F1 12 Tf\n(a) Tj\n0 0 m 50 50 l S\nET", 0, 0, false},
        {"curve on its chord is a line", "0 0 m 10 0 20 0 30 0 c S", 1, 1, false},
        {"curve within reach of its start adds nothing", "0 0 m 0.001 0 0 0.001 0.001 0.001 c 0 0 m 30 0 l S", 1, 1,
         false},
        {"n discards", "0 0 m 100 0 l n", 0, 0, false},
        {"v with a surplus operand takes the last four", "0 0 m 7 0 50 100 0 v S", 1, 1, false},
        {"y with two surplus operands takes the last four", "0 0 m 7 8 50 60 100 0 y S", 1, 1, false},
        {"segments without a moveto are ignored", "100 0 l 0 0 10 10 20 20 c h S", 0, 0, false},
    };
    for (const Case& c : cases) {
        auto result = ImportAi(OnePage(c.content));
        const PathSummary s = Summarise(result.get());
        EXPECT_EQ(s.paths, c.paths) << c.name;
        // Without a path there is no first one to describe, so only the count is compared.
        if (c.paths > 0) {
            EXPECT_EQ(s.prims, c.prims) << c.name;
            EXPECT_EQ(s.closed, c.closed) << c.name;
        }
    }
}

TEST(AiContent, TheReportNamesWhatWasLeftOut)
{
    ImportState app;
    struct Case {
        const char* name;
        QByteArray content;
        QStringList report;
    };
    // In the second case two BT blocks, one W and one sh make three report lines, with singular or
    // plural wording to suit the count. In the third, W* and W are counted together. The
    // rectangles used as clips end in n, so they draw nothing and a single line remains as the
    // only leaf.
    const Case cases[] = {
        {"nothing left out", "0 0 m 100 0 l S", {}},
        {"text, a clip, a shading",
         "BT /F1 12 Tf (a) Tj ET BT (b) Tj ET q 0 0 50 50 re W n 0 0 m 100 0 l S Q /Sh0 sh",
         {"2 texts were left out: text of these files is not imported",
          "1 clipping path was not applied: what it clips comes in whole", "1 shading was left out"}},
        {"even-odd clips only", "0 0 50 50 re W* n 0 0 60 60 re W n 0 0 m 100 0 l S",
         {"2 clipping paths were not applied: what they clip comes in whole"}},
    };
    for (const Case& c : cases) {
        // The ImportState outlives the loop turn, so boxes shown for an earlier case would
        // otherwise be counted again in the size check below.
        app.boxes.clear();
        AITranslator t;
        auto result = ImportAi(OnePage(c.content), &t);
        EXPECT_EQ(Leaves(result.get()).size(), 1) << c.name;
        EXPECT_EQ(t.ImportReport(), c.report) << c.name;
        if (c.report.isEmpty()) {
            EXPECT_TRUE(app.boxes.isEmpty()) << c.name;
            // An empty report must not raise a box, and then there is no title or text to look at.
            continue;
        }
        ASSERT_EQ(app.boxes.size(), 1) << c.name;
        EXPECT_EQ(app.boxes[0].title, "PDF import");
        EXPECT_EQ(app.boxes[0].text, "/home/user/drawing.pdf\n" + c.report.join('\n')) << c.name;
    }
}

TEST(AiContent, ColoursMatricesAndColourSpaces)
{
    ImportState app;
    struct Case {
        const char* name;
        QByteArray content;
        QColor color;
    };
    // A shape gets one colour even when B both fills and strokes: the fill, unless that is white,
    // in which case the stroke. In CMYK, 0 1 1 0 leaves only red, and grey 0.5 x 255 = 127.5 is
    // rounded up to 128.
    const Case cases[] = {
        {"B takes the fill", "1 0 0 rg 0 0 1 RG 0 0 m 50 0 l 50 50 l B", QColor(255, 0, 0)},
        {"white fill: B takes the stroke", "1 1 1 rg 0 0 1 RG 0 0 m 50 0 l 50 50 l B", QColor(0, 0, 255)},
        {"S takes the stroke", "1 0 0 rg 0 1 0 RG 0 0 m 50 0 l S", QColor(0, 255, 0)},
        {"CMYK", "0 1 1 0 K 0 0 m 50 0 l S", QColor(255, 0, 0)},
        {"grey space sc", "/DeviceGray cs 0.5 sc 0 0 m 50 0 l 50 50 l f", QColor(128, 128, 128)},
    };
    for (const Case& c : cases) {
        // A new translator for each case, so that its colour map holds just the one group expected
        // below.
        AITranslator t;
        auto result = ImportAi(OnePage(c.content), &t);
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(leaves.size(), 1) << c.name;
        // The colour the shape was registered under, which chooses its layer.
        ASSERT_EQ(t.colorMap.Groups().size(), 1) << c.name;
        const ImportColorGroup& g = t.colorMap.Groups()[0];
        EXPECT_EQ(QColor(g.red, g.green, g.blue).rgb(), c.color.rgb()) << c.name;
        EXPECT_TRUE(leaves[0]->layer) << c.name;
    }

    // The first line is drawn at double scale, 144 points or 50.8 mm. Q brings the old matrix back
    // for the second. The second Q has no saved state left to restore; it must change nothing and
    // must not stop the third line from being drawn.
    auto result = ImportAi(OnePage("q 2 0 0 2 0 0 cm 0 0 m 72 0 l S Q 0 100 m 72 100 l S Q 0 200 m 72 200 l S"));
    const QVector<Shape*> leaves = Leaves(result.get());
    ASSERT_EQ(leaves.size(), 3);
    std::vector<float> widths;
    for (Shape* s : leaves)
        widths.push_back(s->GetBounds().w);
    // Sorted so that the checks do not depend on the order in which the leaves come back.
    std::sort(widths.begin(), widths.end());
    EXPECT_NEAR(widths[0], 25.4f, 1e-3);
    EXPECT_NEAR(widths[1], 25.4f, 1e-3);
    EXPECT_NEAR(widths[2], 50.8f, 1e-3);
}

TEST(AiContent, FormsAreDrawnWithTheirMatrixAndOnce)
{
    ImportState app;
    // The first extra object handed to OnePage is number 5 and the second is number 6, which is
    // why the resource dictionaries here refer to 5 0 R and 6 0 R.
    const QByteArray form = StreamObject("0 0 m 72 0 l S", "/Type /XObject /Subtype /Form /BBox [0 0 500 500] "
                                                           "/Matrix [1 0 0 1 72 0]");
    auto result = ImportAi(
        OnePage("q 1 0 0 1 0 72 cm /F1 Do Q", {form}, "/Resources << /XObject << /F1 5 0 R >> >>"));
    ASSERT_TRUE(result);
    const QVector<Shape*> leaves = Leaves(result.get());
    ASSERT_EQ(leaves.size(), 1);
    const Rect2 b = leaves[0]->GetBounds();
    EXPECT_NEAR(b.x, 25.4f, 1e-3); // the form's own matrix moved it one inch right
    EXPECT_NEAR(b.y, 25.4f, 1e-3); // and the page's matrix one inch up

    // A form that draws itself, and two that draw each other.
    const QByteArray self = StreamObject("0 0 m 72 0 l S /F1 Do",
                                         "/Subtype /Form /Resources << /XObject << /F1 5 0 R >> >>");
    // The line of the form is drawn, and the call to itself inside it is not followed. Without
    // that stop the nesting would never end.
    auto selfResult = ImportAi(OnePage("/F1 Do", {self}, "/Resources << /XObject << /F1 5 0 R >> >>"));
    ASSERT_TRUE(selfResult);
    EXPECT_EQ(Leaves(selfResult.get()).size(), 1);
    const QByteArray a = StreamObject("0 0 m 72 0 l S /F2 Do", "/Subtype /Form /Resources << /XObject << /F2 6 0 R >> >>");
    const QByteArray b2 = StreamObject("0 9 m 72 9 l S /F1 Do", "/Subtype /Form /Resources << /XObject << /F1 5 0 R >> >>");
    // F1 draws its line and calls F2, which draws its own and calls F1 again. That last call is
    // refused because F1 is still being drawn, so two lines remain.
    auto pair = ImportAi(OnePage("/F1 Do", {a, b2}, "/Resources << /XObject << /F1 5 0 R >> >>"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(Leaves(pair.get()).size(), 2);
}

TEST(AiContent, ImagesBecomeBitmapsAtTheirSize)
{
    ImportState app;
    struct Case {
        const char* name;
        QByteArray dict;
        QByteArray samples;
        int width;
        int height;
        int firstGrey; // top-left pixel of the picture
    };
    // The lengths are given because the samples contain zero bytes, at which a QByteArray made
    // from a plain literal would end.
    const QByteArray gray6("\x10\x20\x30\x40\x50\x60", 6);
    // Rows of three samples filled up to four bytes. The dictionary is the same as for gray6, so
    // only the length, 8 bytes instead of 6 for two rows, tells the two layouts apart.
    const QByteArray padded("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
    // PNG rows start with a filter byte. Row one has 0 and is taken as it stands; row two has 2
    // (Up), which adds the row above, so 01 01 01 becomes 11 21 31.
    const QByteArray png("\x00\x10\x20\x30\x02\x01\x01\x01", 8);
    // The expected grey for red is 0.299 x 255 = 76, so the pixel must already be stored as grey:
    // qGray() of a pure red pixel would give 87. Ten one-bit samples need two bytes, and the set
    // top bit of 0x80 is white. For the separation the sense is turned round: FF is full ink, so
    // it comes out as black.
    const Case cases[] = {
        {"grey exact", "/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", gray6, 3, 2, 0x10},
        {"grey padded rows", "/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", padded, 3, 2, 0x10},
        {"grey PNG rows", "/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /DecodeParms << /Predictor 15 >>",
         png, 3, 2, 0x10},
        {"RGB red", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", QByteArray("\xFF\x00\x00", 3), 1, 1,
         76},
        {"CMYK black", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
         QByteArray("\x00\x00\x00\xFF", 4), 1, 1, 0},
        {"CMYK white", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", QByteArray(4, '\0'), 1, 1,
         255},
        {"1 bit of width 10 reads two bytes a row", "/Width 10 /Height 1 /BitsPerComponent 1",
         QByteArray("\x80\x00", 2), 10, 1, 255},
        {"separation black is inverted",
         "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Black /DeviceCMYK 0 0 R]",
         QByteArray("\xFF", 1), 1, 1, 0},
    };
    for (const Case& c : cases) {
        const QByteArray image = StreamObject(c.samples, "/Type /XObject /Subtype /Image " + c.dict);
        auto result = ImportAi(OnePage("q 72 0 0 72 0 0 cm /Im1 Do Q", {image},
                                       "/Resources << /XObject << /Im1 5 0 R >> >>"));
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(leaves.size(), 1) << c.name;
        // The type is asserted before the cast, since static_cast would not notice a shape of
        // another kind.
        ASSERT_EQ(leaves[0]->GetType(), ShapeType::Bitmap) << c.name;
        auto* bitmap = static_cast<BitmapShape*>(leaves[0]);
        EXPECT_EQ(bitmap->sourceImage.width(), c.width) << c.name;
        EXPECT_EQ(bitmap->sourceImage.height(), c.height) << c.name;
        const Rect2 b = bitmap->GetBounds();
        EXPECT_NEAR(b.w, 25.4f, 1e-2) << c.name; // the unit square times the matrix: one inch
        EXPECT_NEAR(b.h, 25.4f, 1e-2) << c.name;
        // stored bottom row first: the top-left pixel is in the last row
        EXPECT_EQ(qGray(bitmap->sourceImage.pixel(0, c.height - 1)), c.firstGrey) << c.name;
    }

    // Forms that cannot be read leave nothing and the import goes on.
    const QList<QByteArray> skipped = {
        "/Width 3 /Height 2 /BitsPerComponent 8",                                      // no colour space
        "/Width 100000 /Height 100000 /BitsPerComponent 8 /ColorSpace /DeviceGray",    // past the pixel cap
        "/Width 16 /Height 16 /BitsPerComponent 1",                                    // too few bytes
        "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /JPXDecode",
    };
    // The six bytes of gray6 serve as data for these too: 16 x 16 one-bit samples would need 2 x
    // 16 = 32. The line drawn after the image has to arrive as the single leaf, which shows that a
    // refused image does not end the page.
    for (const QByteArray& dict : skipped) {
        const QByteArray image = StreamObject(gray6, "/Subtype /Image " + dict);
        auto result = ImportAi(OnePage("/Im1 Do 0 0 m 72 0 l S", {image}, "/Resources << /XObject << /Im1 5 0 R >> >>"));
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(leaves.size(), 1) << dict.constData();
        EXPECT_EQ(leaves[0]->GetType(), ShapeType::Path) << dict.constData();
    }

    // An inline image: twelve samples, a line feed and EI.
    const QByteArray inlineImage = "q 72 0 0 72 0 0 cm\nBI /W 2 /H 2 /BPC 8 /CS /RGB\nID\n"
                                   + QByteArray("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12)
                                   + "\nEI\nQ\n0 0 m 72 0 l S";
    // The samples are raw bytes between ID and EI, 2 x 2 x 3 = 12 of them. The line after Q is
    // imported only if reading resumes at the right place behind EI, hence two leaves.
    auto inl = ImportAi(OnePage(inlineImage));
    const QVector<Shape*> leaves = Leaves(inl.get());
    ASSERT_EQ(leaves.size(), 2);
    int bitmaps = 0;
    for (Shape* s : leaves) {
        if (s->GetType() == ShapeType::Bitmap) {
            ++bitmaps;
            EXPECT_EQ(static_cast<BitmapShape*>(s)->sourceImage.size(), QSize(2, 2));
        }
    }
    EXPECT_EQ(bitmaps, 1);
}

TEST(AiContent, ImageFixturesMatchPdfimages)
{
    // pdfimages lists each picture's size; the import must make a bitmap of
    // that many pixels.
    ImportState app;
    for (const char* name : {"grey_png.pdf", "indexed.pdf", "dct.pdf", "ccitt.pdf"}) {
        // The list has two heading lines and then one row per picture. The columns start with
        // page, number, type, width and height, so the size is in fields 3 and 4 of the third
        // line.
        const QByteArray list = RunTool("pdfimages", {"-list", FixturePath(name)});
        const QList<QByteArray> lines = list.split('\n');
        ASSERT_GE(lines.size(), 3) << name;
        const QList<QByteArray> f = lines[2].simplified().split(' ');
        ASSERT_GE(f.size(), 5) << name;
        const int width = f[3].toInt();
        const int height = f[4].toInt();
        auto result = ImportAi(Fixture(name));
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(leaves.size(), 1) << name;
        ASSERT_EQ(leaves[0]->GetType(), ShapeType::Bitmap) << name;
        EXPECT_EQ(static_cast<BitmapShape*>(leaves[0])->sourceImage.size(), QSize(width, height)) << name;
    }
}

TEST(AiContent, LineArtAgreesWithPdftoppm)
{
    // pdftoppm draws the page at 100 dpi; our shapes, filled even-odd in
    // the same box, must cover the same pixels (IoU of the dark ones).
    ImportState app;
    QTemporaryDir dir;
    const QString prefix = dir.filePath("page");
    // With -singlefile the output name is the prefix plus the extension, without a page number, so
    // the picture is found as page.pgm.
    RunTool("pdftoppm", {"-r", "100", "-gray", "-singlefile", FixturePath("potrace.pdf"), prefix});
    QImage theirs(prefix + ".pgm");
    ASSERT_FALSE(theirs.isNull());
    theirs = theirs.convertToFormat(QImage::Format_Grayscale8);

    auto result = ImportAi(Fixture("potrace.pdf"));
    ASSERT_TRUE(result);
    // The imported paths are gathered in one painter path, so an inner outline that came in as a
    // shape of its own still cuts a hole in the outer one.
    QPainterPath all;
    all.setFillRule(Qt::OddEvenFill);
    const double px = 100.0 / 25.4;
    // The page's own height (pdftoppm rounds its pixel rows up).
    const QByteArray info = RunTool("pdfinfo", {FixturePath("potrace.pdf")});
    const int at = info.indexOf("Page size:");
    ASSERT_GE(at, 0);
    // "Page size:" has 10 characters, and the rest of the line reads like "612 x 792 pts", so the
    // height is the third word. 792 points would be 792 / 72 x 100 = 1100 pixels.
    const QList<QByteArray> size = info.mid(at + 10, info.indexOf('\n', at) - at - 10).simplified().split(' ');
    ASSERT_GE(size.size(), 3);
    const double height = size[2].toDouble() / 72.0 * 100.0;
    // World coordinates are in millimetres with Y upwards, while image rows count downwards, so Y
    // is taken from the page height.
    auto map = [&](const Matrix2x3& m, const Point2& p) {
        const Point2 q = m.Map(p);
        return QPointF(q.x * px, height - q.y * px);
    };
    for (Shape* s : Leaves(result.get())) {
        if (s->GetType() != ShapeType::Path)
            continue;
        auto* path = static_cast<PathShape*>(s);
        const Matrix2x3 m = path->GetWorldMatrix();
        // No vertex has index -1, so the first primitive opens a sub-path. Later ones do so only
        // where they do not start at the vertex the one before ended on; a moveTo at each
        // primitive would break the outlines into loose pieces.
        int previous = -1;
        for (const PathPrim& prim : path->prims) {
            if (prim.p0 != previous)
                all.moveTo(map(m, path->verts[prim.p0].Pos()));
            // A curve takes its control points from both ends: C0 of the vertex it leaves and C1
            // of the one it arrives at.
            if (prim.IsBezier())
                all.cubicTo(map(m, path->verts[prim.p0].C0()), map(m, path->verts[prim.p1].C1()),
                            map(m, path->verts[prim.p1].Pos()));
            else
                all.lineTo(map(m, path->verts[prim.p1].Pos()));
            previous = prim.p1;
        }
    }
    QImage ours(theirs.size(), QImage::Format_Grayscale8);
    ours.fill(255);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter painter(&ours);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(all, Qt::black);
    }
    qint64 both = 0, either = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            // Antialiased edges are grey on both sides; a pixel counts as dark below the middle
            // value. The pixels dark in both pictures are then divided by those dark in at least
            // one.
            const bool a = ours.constScanLine(y)[x] < 128;
            const bool b = theirs.constScanLine(y)[x] < 128;
            both += a && b;
            either += a || b;
        }
    }
    // Two blank pages would agree perfectly and divide by zero, so some drawing has to be there
    // first.
    ASSERT_GT(either, 100);
    EXPECT_GE(double(both) / double(either), 0.97);
}
