// Three SVG fixtures turned into HPGL and G-code by real programs
// (rsvg-convert to EPS, then pstoedit; see data/gcode/make_fixtures.sh):
// each import must cover the same extent as the SVG import of the drawing,
// after the one scale and offset of pstoedit's page. And an HPGL import
// written as SVG is read by rsvg-convert and comes back the same.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "plotimporttestsupport.h"
#include "translators/gcode/gcodetranslator.h"
#include "translators/hpgl/hpgltranslator.h"

namespace {

// pstoedit's G-code takes 0.0139 inch for a point, not 1/72.
constexpr double kPstoeditGCodeScale = 0.0139 * 72.0;

Rect2 ExtentOf(Shape* result)
{
    Rect2 box;
    bool first = true;
    for (Shape* s : Leaves(result)) {
        const Rect2 b = s->GetBounds();
        if (first)
            box = b;
        else
            box.IncludeRect(b);
        first = false;
    }
    return box;
}

std::unique_ptr<Shape> ImportWith(Translator& t, const QByteArray& bytes)
{
    return std::unique_ptr<Shape>(t.Import(bytes.constData(), bytes.size()));
}

} // namespace

TEST(PlotCrossCheck, PstoeditFilesCoverTheSvgDrawing)
{
    ImportState state;
    for (const char* name : {"potrace", "pdftocairo_style", "matplotlib_style"}) {
        SCOPED_TRACE(name);
        const QString n = QLatin1String(name);
        SVGTranslator svg;
        svg.quiet = true;
        std::unique_ptr<Shape> drawing = ImportWith(svg, ReadTestFile("svg/" + n + ".svg"));
        ASSERT_NE(drawing, nullptr);
        const Rect2 want = ExtentOf(drawing.get());

        HPGLTranslator hpgl;
        hpgl.quiet = true;
        std::unique_ptr<Shape> plot = ImportWith(hpgl, ReadTestFile("hpgl/" + n + ".plt"));
        ASSERT_NE(plot, nullptr);
        const Rect2 gotPlot = ExtentOf(plot.get());
        EXPECT_NEAR(gotPlot.w, want.w, 0.2) << "HPGL";
        EXPECT_NEAR(gotPlot.h, want.h, 0.2) << "HPGL";

        GCodeTranslator gcode;
        gcode.quiet = true;
        std::unique_ptr<Shape> job = ImportWith(gcode, ReadTestFile("gcode/" + n + "_plain.nc"));
        ASSERT_NE(job, nullptr);
        const Rect2 gotJob = ExtentOf(job.get());
        EXPECT_NEAR(gotJob.w / kPstoeditGCodeScale, want.w, 0.2) << "G-code";
        EXPECT_NEAR(gotJob.h / kPstoeditGCodeScale, want.h, 0.2) << "G-code";
    }
}

TEST(PlotCrossCheck, HpglImportExportsAsSvg)
{
    ImportState state;
    HPGLTranslator hpgl;
    hpgl.quiet = true;
    std::unique_ptr<Shape> plot =
        ImportWith(hpgl, ReadTestFile("hpgl/potrace.plt") + "SP2;PU0,0;PD400,0;PU800,0;AA800,400,90;PU;PD1200,0;PD1200,0;");
    ASSERT_NE(plot, nullptr);
    QVector<Shape*> shapes;
    for (Shape* s = static_cast<GroupShape*>(plot.get())->FirstChild(); s; s = s->Next())
        shapes.append(s);
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    SVGTranslator writer;
    ASSERT_TRUE(writer.Export(shapes, &buffer));

    // Debian's librsvg reads and draws it.
    QTemporaryDir dir;
    QFile file(dir.filePath("out.svg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(written);
    file.close();
    QProcess rsvg;
    rsvg.start("rsvg-convert", {"-o", dir.filePath("out.png"), dir.filePath("out.svg")});
    ASSERT_TRUE(rsvg.waitForFinished(120000)) << "rsvg-convert did not finish";
    EXPECT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
    EXPECT_FALSE(QImage(dir.filePath("out.png")).isNull());

    // The same shapes come back at the same places, seen from the design's
    // top left corner, where the written page starts.
    SVGTranslator reader;
    reader.quiet = true;
    std::unique_ptr<Shape> again = ImportWith(reader, written);
    ASSERT_NE(again, nullptr);
    const Rect2 all = ExtentOf(plot.get());
    const QVector<Rect2> before = SortedLeafBounds(plot.get());
    const QVector<Rect2> after = SortedLeafBounds(again.get());
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(after[i].x, before[i].x - all.x, 0.01) << i;
        EXPECT_NEAR(after[i].y, before[i].y - (all.y + all.h), 0.01) << i;
        EXPECT_NEAR(after[i].w, before[i].w, 0.01) << i;
        EXPECT_NEAR(after[i].h, before[i].h, 0.01) << i;
    }
}
