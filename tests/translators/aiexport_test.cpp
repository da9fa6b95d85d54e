/*
 * Builds small path shapes, exports them in Illustrator's PostScript form and checks the bytes,
 * the return value and the geometry. Polyline makes the shapes, LayerOfColour finds the layer that
 * gives a line its colour, and ExportAi writes to memory so that a test can search the text. Two
 * tests read the output back, one with Ghostscript behind a short prolog and one with the
 * importer. The shapes stay owned by the test and must outlive the export call, which gets bare
 * pointers.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "aitestsupport.h"
#include "document/layerentry.h"
#include "document/pathshape.h"

namespace aitest {

// Looks through the layer slots 0 to 31 and returns the first whose entry has the same RGB value,
// or null if none matches. The caller does not own the result.
CutSetting* LayerOfColour(const QColor& c)
{
    for (int i = 0; i < 32; ++i) {
        CutSetting* s = GetCutSetting(i, false);
        if (s && s->GetLayerEntry() && s->GetLayerEntry()->color.rgb() == c.rgb())
            return s;
    }
    return nullptr;
}

// Adds one vertex per point, so vertex indices equal positions in the list. Four points give three
// lines, or four when closed, the last running from vertex 3 back to 0. A closed outline needs at
// least one point, since the closing line starts at size() - 1.
std::unique_ptr<PathShape> Polyline(const QVector<Point2>& points, bool closed)
{
    auto p = std::make_unique<PathShape>();
    for (const Point2& pt : points)
        p->AddVertex(PathVertex::Line(pt));
    for (int i = 0; i + 1 < points.size(); ++i)
        p->AddPrim(PathPrim::LineType, i, i + 1);
    if (closed)
        p->AddPrim(PathPrim::LineType, points.size() - 1, 0);
    return p;
}

// Returns whatever was written, even if the export failed; pass ok to learn the translator's own
// result.
QByteArray ExportAi(const QVector<Shape*>& shapes, bool* ok = nullptr)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    AITranslator t;
    const bool written = t.Export(shapes, &buffer);
    if (ok)
        *ok = written;
    return out;
}

// The Illustrator 5 operators as plain PostScript, so that Ghostscript can
// run the exported file. Lines are drawn zero wide, so that the bounding
// box is that of the geometry.
const char* const kAi5Prolog = R"(%!PS
/Adobe_level2_AI5 << /initialize {} /terminate {} >> def
/Adobe_cshow << /initialize {} /terminate {} >> def
/Adobe_Illustrator_AI5_vars << >> def
/Adobe_Illustrator_AI5 << /initialize {} /terminate {} >> def
/Adobe_typography_AI5 << /initialize {} /terminate {} >> def
/Adobe_ColorImage_AI6 << /initialize {} /terminate {} >> def
/m {moveto} def /L {lineto} def /C {curveto} def /S {stroke} def /s {closepath stroke} def
/K {setcmykcolor} def /XR {pop} def /A {pop} def /O {pop} def /J {pop} def /j {pop} def
/w {pop 0 setlinewidth} def /M {pop} def /d {pop pop} def
/Lb {10 {pop} repeat} def /Ln {pop} def /LB {} def /annotatepage {} def
100 100 translate
)";

} // namespace aitest

using namespace aitest;

TEST(AiExport, TenMillimetreBlackLine)
{
    ImportState app;
    auto line = Polyline({Point2(0, 0), Point2(10, 0)}, false);
    line->layer = LayerOfColour(QColor(0, 0, 0));
    ASSERT_TRUE(line->layer);
    const QByteArray file = ExportAi({line.get()});
    EXPECT_TRUE(file.startsWith("%!PS-Adobe-3.0\n"));
    const QList<QByteArray> lines = file.split('\n');
    // The colour comes first, then the path. 10 mm x 72 / 25.4 = 28.3465 points, so the far end of
    // the line is at that X.
    const int k = lines.indexOf("0 0 0 1 K");
    ASSERT_GE(k, 0) << file.constData();
    // Guards the three lookups below against output that stops right after the colour.
    ASSERT_LT(k + 3, lines.size());
    EXPECT_EQ(lines[k + 1], "0 0 m");
    EXPECT_EQ(lines[k + 2], "28.346458 0 L");
    EXPECT_EQ(lines[k + 3], "S");
    EXPECT_TRUE(file.endsWith("%%EOF\n"));
    EXPECT_TRUE(file.contains("\nLB\n%AI5_EndLayer--\n"));

    // Two closed sub-paths: "s" after each; an empty list writes nothing.
    auto rects = Polyline({Point2(0, 0), Point2(5, 0), Point2(5, 5), Point2(0, 5)}, true);
    // The outline so far uses vertices 0 to 3, so this one is 4. No line joins it to the square;
    // that jump is what makes a second sub-path.
    const int second = rects->AddVertex(PathVertex::Line(Point2(10, 10)));
    rects->AddVertex(PathVertex::Line(Point2(12, 10)));
    rects->AddVertex(PathVertex::Line(Point2(12, 12)));
    rects->AddPrim(PathPrim::LineType, second, second + 1);
    rects->AddPrim(PathPrim::LineType, second + 1, second + 2);
    rects->AddPrim(PathPrim::LineType, second + 2, second);
    const QByteArray two = ExportAi({rects.get()});
    EXPECT_EQ(two.count("\ns\n"), 2);
    bool ok = true;
    // With no shapes the result is false as well as empty.
    EXPECT_TRUE(ExportAi({}, &ok).isEmpty());
    EXPECT_FALSE(ok);

    // Mirrored X: every X negated, the box from the negated right edge.
    app.prefs().MirrorX = true;
    // The line now runs from 0 to -28.35. The box is rounded outwards to whole points, which makes
    // its left edge -29.
    const QByteArray mirrored = ExportAi({line.get()});
    EXPECT_TRUE(mirrored.contains("\n-28.346458 0 L\n"));
    EXPECT_TRUE(mirrored.contains("%%BoundingBox: -29 0 0 0\n"));
    app.prefs().MirrorX = false;
}

TEST(AiExport, GhostscriptSeesTheExportedBoundingBox)
{
    ImportState app;
    auto tri = Polyline({Point2(5, 7), Point2(45, 7), Point2(25, 33)}, true);
    tri->layer = LayerOfColour(QColor(0, 0, 0));
    auto bar = Polyline({Point2(50, 2), Point2(80, 2)}, false);
    bar->layer = tri->layer;
    const QByteArray file = ExportAi({tri.get(), bar.get()});
    QByteArray err;
    // Ghostscript reads the prolog and the file from standard input. Its bbox device reports on
    // the error stream, so err holds the result. The prolog supplies the operators PostScript
    // itself lacks.
    RunTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", "-"}, &err,
            QByteArray(kAi5Prolog) + file);
    const int at = err.indexOf("%%HiResBoundingBox:");
    ASSERT_GE(at, 0) << err.constData();
    // The label has 19 characters; the four numbers after it are left, bottom, right and top.
    const QList<QByteArray> f = err.mid(at + 19, err.indexOf('\n', at) - at - 19).simplified().split(' ');
    ASSERT_EQ(f.size(), 4);
    const double pt = 25.4 / 72.0;
    // The prolog moves the drawing by 100 points both ways, which is taken off again here. Left
    // and top come from the triangle (5 and 33), bottom and right from the bar (2 and 80).
    EXPECT_NEAR((f[0].toDouble() - 100) * pt, 5.0, 0.1);
    EXPECT_NEAR((f[1].toDouble() - 100) * pt, 2.0, 0.1);
    EXPECT_NEAR((f[2].toDouble() - 100) * pt, 80.0, 0.1);
    EXPECT_NEAR((f[3].toDouble() - 100) * pt, 33.0, 0.1);
}

TEST(AiExport, ExportThenImportGivesTheSameGeometry)
{
    ImportState app;
    auto square = Polyline({Point2(0, 0), Point2(20, 0), Point2(20, 20), Point2(0, 20)}, true);
    square->layer = LayerOfColour(QColor(0, 0, 0));
    auto curve = std::make_unique<PathShape>();
    // The curve leaves a through its C0 and reaches b through its C1. Only these two handles are
    // set because the single primitive uses no others.
    PathVertex a = PathVertex::Line(Point2(30, 0));
    a.SetC0(Point2(30, 10));
    PathVertex b = PathVertex::Line(Point2(50, 0));
    b.SetC1(Point2(50, 10));
    curve->AddVertex(a);
    curve->AddVertex(b);
    curve->AddPrim(PathPrim::BezierType, 0, 1);
    curve->layer = square->layer;
    const QByteArray file = ExportAi({square.get(), curve.get()});
    auto back = ImportAi(file);
    ASSERT_TRUE(back);
    const QVector<Shape*> leaves = Leaves(back.get());
    ASSERT_EQ(leaves.size(), 2);
    // The leaves are expected in the order of the export list, the square before the curve.
    auto* s = static_cast<PathShape*>(leaves[0]);
    auto* c = static_cast<PathShape*>(leaves[1]);
    EXPECT_EQ(s->prims.Size(), 4);
    const Rect2 sb = s->GetBounds();
    EXPECT_NEAR(sb.x, 0.0f, 1e-3);
    EXPECT_NEAR(sb.w, 20.0f, 1e-3);
    EXPECT_NEAR(sb.h, 20.0f, 1e-3);
    ASSERT_EQ(c->prims.Size(), 1);
    EXPECT_TRUE(c->prims[0].IsBezier());
    EXPECT_NEAR(c->verts[0].C0().y, 10.0f, 1e-3);
    EXPECT_NEAR(c->verts[1].C1().x, 50.0f, 1e-3);
}

TEST(AiExport, AFailedWriteIsReported)
{
    ImportState app;
    auto line = Polyline({Point2(0, 0), Point2(10, 0)}, false);
    QByteArray sink;
    QBuffer readOnly(&sink);
    // The device is open but refuses data, so the failure shows up only while writing, and Export
    // has to pass it on as false.
    readOnly.open(QIODevice::ReadOnly); // every write fails
    AITranslator t;
    EXPECT_FALSE(t.Export({line.get()}, &readOnly));
}

TEST(AiExport, NumbersIgnoreTheUsersLocale)
{
    ImportState app;
    const QLocale before;
    // German writes a decimal comma, which PostScript would not read as a number. The 10.5 mm are
    // chosen for a result with decimals, 29.76 points.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto line = Polyline({Point2(0, 0), Point2(10.5f, 0)}, false);
    const QByteArray file = ExportAi({line.get()});
    // Put back before the check, since the default locale belongs to the whole process and later
    // tests would inherit it.
    QLocale::setDefault(before);
    EXPECT_TRUE(file.contains("\n29.763781 0 L\n")) << file.constData();
}
