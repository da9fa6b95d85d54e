#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <zlib.h>

#include "aitestsupport.h"
#include "document/bitmapshape.h"
#include "document/pathshape.h"
#include "platform/inputmodifiers.h"
#include "support/boundedrun.h"
#include "support/svgimportroad.h"

namespace aitest {

QByteArray Deflate(const QByteArray& in)
{
    uLongf len = compressBound(uLong(in.size()));
    QByteArray out(int(len), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.constData()),
              uLong(in.size()), 9);
    out.resize(int(len));
    return out;
}

QVector<Rect2> PathBoxes(Shape* result)
{
    QVector<Rect2> out;
    for (Shape* s : Leaves(result))
        if (s->GetType() == ShapeType::Path)
            out.append(s->GetBounds());
    return out;
}

} // namespace aitest

using namespace aitest;

TEST(AiPostScript, BodiesPlainAndCompressedImportAlike)
{
    ImportState app;
    auto plain = ImportAi(Fixture("ai_body.ai"));
    ASSERT_TRUE(plain);
    const QVector<Rect2> boxes = PathBoxes(plain.get());
    // The square only: prolog, setup and the symbol definition are skipped.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_NEAR(boxes[0].x, 25.4f, 1e-3);
    EXPECT_NEAR(boxes[0].w, 25.4f, 1e-3);
    EXPECT_EQ(Leaves(plain.get())[0]->GetLayerEntry()->color.rgb(), QColor(255, 0, 0).rgb());
    for (const char* name : {"ai_zlib.ai", "ai_zstd.ai"}) {
        auto packed = ImportAi(Fixture(name));
        const QVector<Rect2> other = PathBoxes(packed.get());
        ASSERT_EQ(other.size(), 1) << name;
        EXPECT_NEAR(other[0].x, boxes[0].x, 1e-4) << name;
        EXPECT_NEAR(other[0].w, boxes[0].w, 1e-4) << name;
    }
    // Operators before a compressed body do not reach the result.
    QByteArray mixed = "%!PS-Adobe-3.0\n%AI5_FileFormat 12.0\n%%EndComments\n0 0 m 500 0 L S\n%AI12_CompressedData"
                     + Deflate(Fixture("ai_body.ai"));
    auto m = ImportAi(mixed);
    EXPECT_EQ(PathBoxes(m.get()).size(), 1);
}

TEST(AiPostScript, CompressedBodiesNestOnlySoDeep)
{
    ImportState app;
    QByteArray body = Fixture("ai_body.ai");
    for (int depth = 1; depth <= 6; ++depth) {
        body = "%!PS-Adobe-3.0\n%AI5_FileFormat 12.0\n%%EndComments\n%AI12_CompressedData" + Deflate(body);
        app.boxes.clear();
        AITranslator t;
        t.SetSourcePath("/home/user/nested.ai");
        auto result = ImportAi(body, &t);
        EXPECT_EQ(result != nullptr, depth <= 4) << depth;
        if (depth > 4) {
            ASSERT_EQ(app.boxes.size(), 1) << depth;
            EXPECT_TRUE(app.boxes[0].text.contains("nested.ai")) << depth;
        }
    }
}

TEST(AiPostScript, EpsNeedsIllustratorComments)
{
    ImportState app;
    const QByteArray body = "%%BoundingBox: 0 0 200 200\n%%EndComments\n0 0 m 72 0 L 72 72 L S\n%%EOF\n";
    struct Case {
        QByteArray header;
        bool imports;
    };
    const Case cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n", false},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%AI5_FileFormat 3.0\n", true},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%AI5_ArtSize: 14400 14400\n", true},
    };
    for (const Case& c : cases) {
        app.boxes.clear();
        auto result = ImportAi(c.header + body);
        EXPECT_EQ(result != nullptr, c.imports) << c.header.constData();
        if (!c.imports) {
            ASSERT_EQ(app.boxes.size(), 1);
            EXPECT_EQ(app.boxes[0].title, "Unsupported file type");
            // Named, as every refusal names its file.
            EXPECT_EQ(app.boxes[0].text,
                      "/home/user/drawing.pdf\nThis file is an Embedded PostScript file, and is not supported by "
                      "Kestrelux");
        }
    }
    // Not PostScript, not PDF, not a DOS EPS header: the box of its own.
    app.boxes.clear();
    EXPECT_FALSE(ImportAi("GIF89a and more bytes"));
    ASSERT_EQ(app.boxes.size(), 1);
    EXPECT_EQ(app.boxes[0].text, "/home/user/drawing.pdf\nThis file does not appear to be an Adobe Illustrator file");
    // A DOS EPS header whose offset lies past the end is read from byte 8.
    app.boxes.clear();
    QByteArray dos("\xC5\xD0\xD3\xC6\xFF\xFF\x00\x00", 8);
    auto fromEight = ImportAi(dos + "%!PS-Adobe-3.0\n%AI5_FileFormat 3.0\n" + body);
    EXPECT_TRUE(fromEight);
}

TEST(AiPostScript, LayersAndRasters)
{
    ImportState app;
    const QByteArray head = "%!PS-Adobe-3.0\n%AI5_FileFormat 3.0\n%%EndComments\n";
    // A hidden layer (operand 0 is 0) and a layer that is not printed
    // (operand 2 is 0): both dropped.
    const QByteArray layers = head + "0 1 1 0 0 0 0 0 0 0 Lb\n0 0 m 72 0 L S\nLB\n1 1 0 0 0 0 0 0 0 0 Lb\n0 9 m 72 9 L S\nLB\n"
                                     "1 1 1 1 0 0 0 0 0 0 Lb\n0 18 m 72 18 L S\nLB\n";
    auto kept = ImportAi(layers);
    EXPECT_EQ(PathBoxes(kept.get()).size(), 1);
    app.prefs().ImportHiddenAILayers = true;
    auto hidden = ImportAi(layers);
    EXPECT_EQ(PathBoxes(hidden.get()).size(), 2);
    app.prefs().ImportHiddenAILayers = false;

    // A 2 x 2 grey raster in hex lines: a bitmap of 2 x 2 mm before its matrix.
    auto raster = [&](const QByteArray& w, const QByteArray& h, const QByteArray& bits, const QByteArray& type,
                      const QByteArray& lines) {
        return head + "%AI5_BeginRaster\n[1 0 0 1 0 0] 0 0 0 0 " + w + " " + h + " " + bits + " " + type
             + " 0 0 0 0 XI\n" + lines + "%%EndData\n%AI5_EndRaster\n0 0 m 72 0 L S\n";
    };
    auto two = ImportAi(raster("2", "2", "8", "1", "%00FF\n%FF00\n"));
    bool found = false;
    for (Shape* s : Leaves(two.get())) {
        if (s->GetType() != ShapeType::Bitmap)
            continue;
        found = true;
        auto* b = static_cast<BitmapShape*>(s);
        EXPECT_EQ(b->sourceImage.size(), QSize(2, 2));
        EXPECT_FLOAT_EQ(b->halfWidth, 1.0f);
        EXPECT_FLOAT_EQ(b->halfHeight, 1.0f);
    }
    EXPECT_TRUE(found);
    // Sizes from the file are checked before anything is reserved or read:
    // huge sizes, and 1-bit rows that need their padding.
    const QList<QByteArray> refused = {
        raster("4000000000", "4000000000", "8", "1", "%00\n"),
        raster("100000", "100000", "8", "3", "%00\n"),
        raster("9", "2", "1", "1", "%FFFF80\n"), // needs 4 bytes with padded rows, has 3
        raster("-5", "2", "8", "1", "%00\n"),
    };
    for (const QByteArray& bytes : refused) {
        auto r = ImportAi(bytes);
        ASSERT_TRUE(r);
        for (Shape* s : Leaves(r.get()))
            EXPECT_NE(s->GetType(), ShapeType::Bitmap);
    }
}

TEST(AiPostScript, ThreePagesAskForThePageOrTakeTheNextWithCtrl)
{
    ImportState app;
    const QByteArray pdf = Fixture("threepages.pdf");
    ASSERT_FALSE(pdf.isEmpty());
    QVector<NumericEntryCall> asked;
    int answer = 2;
    const NumericEntryResponder before = SetNumericEntryResponder([&](const NumericEntryCall& c, int& v) {
        asked.append(c);
        v = answer;
        return true;
    });
    auto squareX = [](Shape* result) {
        const QVector<Rect2> boxes = PathBoxes(result);
        return boxes.isEmpty() ? -1.0f : boxes[0].x;
    };
    auto second = ImportAi(pdf);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Enter page number");
    EXPECT_EQ(asked[0].label, "Page Number (1 to 3)");
    EXPECT_EQ(asked[0].minimum, 1);
    EXPECT_EQ(asked[0].maximum, 3);
    EXPECT_EQ(asked[0].value, 1);
    EXPECT_NEAR(squareX(second.get()), 40.0f, 0.5f);

    // Cancel: nothing.
    const NumericEntryResponder cancel = SetNumericEntryResponder([](const NumericEntryCall&, int&) { return false; });
    EXPECT_FALSE(ImportAi(pdf));

    // Ctrl held: no prompt, the page after the one chosen last, at most the last.
    InputModifiers::SetQuery([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
    AITranslator::lastImportedPage = 0;
    std::vector<float> xs;
    for (int i = 0; i < 4; ++i) {
        auto r = ImportAi(pdf);
        xs.push_back(squareX(r.get()));
    }
    InputModifiers::SetQuery({});
    SetNumericEntryResponder(before);
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_NEAR(xs[0], 10.0f, 0.5f);
    EXPECT_NEAR(xs[1], 40.0f, 0.5f);
    EXPECT_NEAR(xs[2], 65.0f, 0.5f);
    EXPECT_NEAR(xs[3], 65.0f, 0.5f);
    EXPECT_EQ(asked.size(), 1);
}

TEST(AiPostScript, PdfBasedIllustratorFilesImportTheirPrivateData)
{
    ImportState app;
    const QByteArray body = Fixture("ai_body.ai");
    const int cut = body.indexOf("0 1 1 0 K");
    ASSERT_GT(cut, 0);
    // The page itself draws something else, which must not be read.
    auto file = [&](bool withSecond) {
        QList<QByteArray> more = {StreamObject(body.left(20)), StreamObject(body.mid(20, cut - 20)),
                                  StreamObject(body.mid(cut))};
        const QByteArray priv = "/PieceInfo << /Illustrator << /Private << /AIMetaData 5 0 R /AIPrivateData1 6 0 R "
                              + QByteArray(withSecond ? "/AIPrivateData2 7 0 R " : "") + ">> >> >>";
        return OnePage("0 0 m 500 0 l 500 500 l S", more, priv);
    };
    auto joined = ImportAi(file(true));
    const QVector<Rect2> boxes = PathBoxes(joined.get());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_NEAR(boxes[0].w, 25.4f, 1e-3); // the square of the private data, not the page's 500 pt line
    // Without the second entry the join stops after the first: nothing
    // drawn, so the page's own content is read instead.
    auto first = ImportAi(file(false));
    const QVector<Rect2> page = PathBoxes(first.get());
    ASSERT_EQ(page.size(), 1);
    EXPECT_NEAR(page[0].w, 500 * 0.35277778f, 1e-2);
}

// An EPS whose operators take operands written on earlier lines (writers
// that wrap long lines make these; data/pdf/make_operands_across_lines.py
// writes it) comes in through File > Import as drawn: a red triangle 100 pt
// wide and 86.6 pt tall.
TEST(AiPostScript, OperandsOnEarlierLinesImportAsDrawn)
{
    ImportState app;
    const QString path = QStringLiteral(KX_TEST_DATA_DIR "/pdf/eps_operands_across_lines.eps");
    const QString bounded = boundedrun::Run(
        [&] {
            QString reason;
            svgroad::ImportThroughRoad(path, reason);
        },
        10000, qint64(256) << 20);
    ASSERT_TRUE(bounded.isEmpty()) << bounded.toStdString();

    QString reason;
    std::unique_ptr<Shape> result = svgroad::ImportThroughRoad(path, reason, Point2(100.0f, 100.0f));
    ASSERT_TRUE(result) << reason.toStdString();
    EXPECT_TRUE(app.boxes.isEmpty());
    const QVector<Shape*> leaves = Leaves(result.get());
    ASSERT_EQ(leaves.size(), 1);
    PathShape* path0 = leaves[0]->GetPath();
    ASSERT_TRUE(path0);
    ASSERT_EQ(path0->verts.Size(), 3);
    const Rect2 b = leaves[0]->GetBounds();
    EXPECT_NEAR(b.w, 100 * 0.35277778f, 1e-3);
    EXPECT_NEAR(b.h, 86.6f * 0.35277778f, 1e-3);
    EXPECT_EQ(leaves[0]->GetLayerEntry()->color.rgb(), QColor(255, 0, 0).rgb());
}
