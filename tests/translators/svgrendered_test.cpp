// Small SVG files checked against the box librsvg draws for them: each file
// is rendered to PNG by rsvg-convert (Debian's librsvg2-bin, installed by
// scripts/setup) at 96 dots per inch, zoomed 2 times, and the box of the
// drawn pixels is compared with the box of what the import made.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>

#include "translatortestsupport.h"

namespace {

constexpr int kZoom = 2;
// Millimetres per pixel of the rendering: CSS pixels at 96 per inch, zoomed.
constexpr double kMmPerPixel = 25.4 / 96.0 / kZoom;

QByteArray Svg(const QByteArray& root, const QByteArray& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + root + ">"
        + body + "</svg>";
}

struct Rendering {
    bool ok = false;
    QString error;
    QSize page;       // pixels
    bool drawn = false;
    Rect2 box;        // document millimetres, y up
};

// The file drawn by rsvg-convert; the box of the pixels at least half covered.
Rendering Render(const QByteArray& svg)
{
    Rendering r;
    QTemporaryDir dir;
    const QString in = dir.filePath("in.svg");
    const QString out = dir.filePath("out.png");
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size()) {
        r.error = "could not write " + in;
        return r;
    }
    file.close();
    QProcess rsvg;
    rsvg.start("rsvg-convert", {"-z", QString::number(kZoom), "-o", out, in});
    // The bound only catches a hang.
    if (!rsvg.waitForFinished(120000) || rsvg.exitStatus() != QProcess::NormalExit || rsvg.exitCode() != 0) {
        r.error = "rsvg-convert failed: " + rsvg.errorString() + " " + QString::fromLocal8Bit(rsvg.readAllStandardError());
        return r;
    }
    QImage image(out);
    if (image.isNull()) {
        r.error = "rsvg-convert wrote no PNG";
        return r;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    r.ok = true;
    r.page = image.size();
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) >= 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right >= 0) {
        r.drawn = true;
        r.box = Rect2(float(left * kMmPerPixel), float(-(bottom + 1) * kMmPerPixel),
                      float((right + 1 - left) * kMmPerPixel), float((bottom + 1 - top) * kMmPerPixel));
    }
    return r;
}

// The union of the imported shapes' boxes.
bool ImportedBox(Shape* result, Rect2& box)
{
    const QVector<Shape*> leaves = Leaves(result);
    for (int i = 0; i < leaves.size(); ++i) {
        const Rect2 b = leaves[i]->GetBounds();
        if (i == 0) {
            box = b;
        } else {
            box.IncludePoint(Point2(b.x, b.y));
            box.IncludePoint(Point2(b.x + b.w, b.y + b.h));
        }
    }
    return !leaves.isEmpty();
}

std::string Text(const Rect2& r)
{
    return QStringLiteral("(%1 %2 %3 %4)").arg(r.x).arg(r.y).arg(r.w).arg(r.h).toStdString();
}

// A pixel and a half of the rendering either way.
constexpr float kTolerance = float(1.5 * kMmPerPixel);

bool Near(const Rect2& a, const Rect2& b)
{
    return std::abs(a.x - b.x) <= kTolerance && std::abs(a.y - b.y) <= kTolerance
        && std::abs(a.w - b.w) <= kTolerance && std::abs(a.h - b.h) <= kTolerance;
}

// Text boxes: librsvg and the text shape lay glyphs out on their own grids,
// a third of a millimetre either way.
void ExpectTextBox(const Rect2& got, const Rect2& drawn)
{
    constexpr float kTextTolerance = 0.35f;
    const std::string both = "imported " + Text(got) + ", drawn " + Text(drawn);
    EXPECT_NEAR(got.x, drawn.x, kTextTolerance) << both;
    EXPECT_NEAR(got.y, drawn.y, kTextTolerance) << both;
    EXPECT_NEAR(got.x + got.w, drawn.x + drawn.w, kTextTolerance) << both;
    EXPECT_NEAR(got.y + got.h, drawn.y + drawn.h, kTextTolerance) << both;
}

} // namespace

TEST(SvgRendered, ImportedBoxesAreTheBoxesRsvgConvertDraws)
{
    ImportState app;
    const QByteArray rect = R"~(<rect x="20" y="30" width="100" height="50" fill="black"/>)~";
    const QByteArray other = R"~(<rect x="150" y="10" width="20" height="120" fill="black"/>)~";
    const struct Case {
        const char* what;
        QByteArray svg;
    } cases[] = {
        // No viewBox: a user unit is a CSS pixel; the size is the page's.
        {"width in mm", Svg(R"~(width="60mm" height="40mm")~", rect)},
        {"width in in", Svg(R"~(width="2in" height="1.5in")~", rect)},
        {"width in px", Svg(R"~(width="200px" height="150px")~", rect)},
        {"width without unit", Svg(R"~(width="200" height="150")~", rect)},
        {"A4 drawn in px", Svg(R"~(width="210mm" height="297mm")~",
                               R"~(<rect x="37.795" y="75.591" width="718.11" height="971.34" fill="black"/>)~")},
        {"viewBox in mm", Svg(R"~(width="60mm" height="40mm" viewBox="0 0 60 40")~",
                              R"~(<rect x="5" y="8" width="30" height="20" fill="black"/>)~")},
        // Hidden content is not imported.
        {"display none on a group", Svg(R"~(width="200" height="150")~",
                                        "<g display=\"none\">" + other + "</g>" + rect)},
        {"display none by style", Svg(R"~(width="200" height="150")~",
                                      "<g style=\"fill:red; display : none\"><g>" + other + "</g></g>" + rect)},
        {"display none by class", Svg(R"~(width="200" height="150")~",
                                      "<style>.off{display:none}</style><path class=\"off\" d=\"M150 10h20v120h-20z\"/>"
                                          + rect)},
        {"hidden group with a visible child",
         Svg(R"~(width="200" height="150")~",
             "<g visibility=\"hidden\">" + other + "<g><rect x=\"10\" y=\"140\" width=\"5\" height=\"5\"/></g>"
                 + "<rect x=\"60\" y=\"90\" width=\"30\" height=\"40\" style=\"visibility:visible\"/></g>" + rect)},
        {"hidden element", Svg(R"~(width="200" height="150")~",
                               R"~(<circle cx="170" cy="130" r="10" visibility="hidden"/>)~" + rect)},
        // A rounded rectangle turned 30 degrees: its corners are arcs.
        {"rotated rounded rectangle",
         Svg(R"~(width="120mm" height="120mm" viewBox="0 0 120 120")~",
             R"~(<rect x="30" y="37.5" width="60" height="45" rx="8" transform="rotate(30 60 60)"/>)~")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rendering drawn = Render(c.svg);
        ASSERT_TRUE(drawn.ok) << drawn.error.toStdString();
        ASSERT_TRUE(drawn.drawn);
        auto result = ImportSvgText(c.svg);
        Rect2 got;
        ASSERT_TRUE(ImportedBox(result.get(), got));
        EXPECT_TRUE(Near(got, drawn.box)) << "imported " << Text(got) << ", drawn " << Text(drawn.box);
    }

    // Without width, height and viewBox the renderer makes the drawing's
    // extent the page; its size is the imported box's.
    const QByteArray bare = Svg("", rect);
    const Rendering page = Render(bare);
    ASSERT_TRUE(page.ok) << page.error.toStdString();
    auto result = ImportSvgText(bare);
    Rect2 got;
    ASSERT_TRUE(ImportedBox(result.get(), got));
    EXPECT_NEAR(got.w, page.page.width() * kMmPerPixel, kTolerance);
    EXPECT_NEAR(got.h, page.page.height() * kMmPerPixel, kTolerance);
    EXPECT_NEAR(got.x, 20 * 25.4 / 96, 1e-3);
}

TEST(SvgRendered, PageSizeComesFromTheSizeOnly)
{
    ImportState app;
    struct Case {
        const char* root;
        float width, height;
    } cases[] = {
        {R"~(width="210mm" height="297mm")~", 210, 297},
        {R"~(width="4in" height="2in")~", 101.6f, 50.8f},
        {R"~(width="400" height="200")~", 105.83333f, 52.916667f},
        {R"~(width="100mm" height="50mm" viewBox="0 0 10 5")~", 100, 50},
        {R"~(width="100%" height="100%")~", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SVGTranslator t;
        auto result = ImportSvgText(Svg(c.root, R"~(<rect width="96" height="96" fill="black"/>)~"), &t);
        ASSERT_NE(result, nullptr) << c.root;
        EXPECT_NEAR(t.pageWidthMm, c.width, 1e-3) << c.root;
        EXPECT_NEAR(t.pageHeightMm, c.height, 1e-3) << c.root;
        if (!QByteArray(c.root).contains("viewBox")) {
            EXPECT_NEAR(Leaves(result.get())[0]->GetBounds().w, 25.4f, 1e-3) << c.root << ": 96 units are an inch";
        }
    }
}

TEST(SvgRendered, TextLandsWhereRsvgConvertDrawsIt)
{
    ImportState app;
    // Text as Inkscape 1.2 saves it: a style attribute with the size in px
    // and the family, a tspan with its own place and style; and an anchor
    // at the end. The fonts are the same files for both readers
    // (Liberation Sans stands in for Arial), but the two lay glyphs out on
    // their own grids: a third of a millimetre either way. (A text anchored
    // at its middle is centred by the text shape on its glyphs' tight
    // width, and then lies a side bearing to the right of librsvg's.)
    const struct Case {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"text with style", R"~(<text x="10" y="30" style="font-size:12px;font-family:Arial;fill:#000000">Kx 42</text>)~"},
        {"tspan", R"~(<text xml:space="preserve" style="font-size:10.5833px;font-family:Arial;fill:#000000" x="20" y="40">)~"
                  R"~(<tspan x="20" y="40" style="font-size:10.5833px">Laser</tspan></text>)~"},
        {"anchored at its end", R"~(<text x="80" y="30" text-anchor="end" font-family="Arial" font-size="12">WWW</text>)~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray svg = Svg(R"~(width="100mm" height="60mm" viewBox="0 0 100 60")~", c.body);
        const Rendering drawn = Render(svg);
        ASSERT_TRUE(drawn.ok) << drawn.error.toStdString();
        ASSERT_TRUE(drawn.drawn);
        auto result = ImportSvgText(svg);
        Rect2 got;
        ASSERT_TRUE(ImportedBox(result.get(), got));
        ExpectTextBox(got, drawn.box);
    }
}

// One text a file, in a px document (no viewBox: user units are CSS px) and
// in a mm document (a viewBox of one unit a millimetre), compared with the
// drawn pixels' box. Sizes in any unit are CSS px in user units, em of the
// inherited size, % of the viewport; the font shorthand, numeric weights,
// italic, the letter-spacing attribute, dx and dy and the anchors by the
// advance all land where librsvg draws them, within a third of a millimetre.
TEST(SvgRendered, OneTextFilesLandWhereRsvgConvertDrawsThem)
{
    ImportState app;
    const QByteArray px = R"~(width="200px" height="100px")~";
    const QByteArray mm = R"~(width="100mm" height="60mm" viewBox="0 0 100 60")~";
    const struct Case {
        const char* what;
        const QByteArray& root;
        QByteArray body;
    } cases[] = {
        {"px: size in points", px, R"~(<text x="20" y="60" font-size="12pt" font-family="DejaVu Sans">Kx 12pt</text>)~"},
        {"px: size in mm", px, R"~(<text x="20" y="60" font-size="4mm" font-family="DejaVu Sans">Four mm</text>)~"},
        {"px: font shorthand", px, R"~(<text x="20" y="60" style="font: 10px 'DejaVu Sans'">AVAWAY To</text>)~"},
        {"px: shorthand, anchored at the end", px,
         R"~(<text x="180" y="60" style="font: 14px 'DejaVu Sans'; text-anchor: end">Tomato</text>)~"},
        {"px: anchored in the middle", px,
         R"~(<text x="100" y="60" font-family="DejaVu Sans" font-size="16" text-anchor="middle">Wave</text>)~"},
        {"px: weight 700", px,
         R"~(<text x="20" y="60" font-family="DejaVu Sans" font-size="14" font-weight="700">Bold 700</text>)~"},
        {"px: italic", px,
         R"~(<text x="20" y="60" font-family="DejaVu Sans" font-size="14" font-style="italic">Italic</text>)~"},
        {"px: letter-spacing attribute", px,
         R"~(<text x="20" y="60" font-family="DejaVu Sans" font-size="12" letter-spacing="3">spaced</text>)~"},
        {"px: em of the inherited size", px,
         R"~(<g font-size="10"><text x="20" y="60" font-family="DejaVu Sans" font-size="1.5em">em size</text></g>)~"},
        {"px: tspan dx and dy", px,
         R"~(<text x="20" y="60" font-family="DejaVu Sans" font-size="12">ab<tspan dx="10" dy="-8">cd</tspan></text>)~"},
        {"mm: size in mm is px in user units", mm,
         R"~(<text x="10" y="40" font-size="3mm" font-family="DejaVu Sans">mm 3</text>)~"},
        {"mm: anchored at the end", mm,
         R"~(<text x="90" y="30" font-size="8" font-family="DejaVu Sans" text-anchor="end">End 8</text>)~"},
        {"mm: size in points", mm, R"~(<text x="10" y="30" font-size="6pt" font-family="DejaVu Sans">Six pt</text>)~"},
        {"mm: place in percent of the viewport", mm,
         R"~(<text x="10%" y="50%" font-size="8" font-family="DejaVu Sans">pct</text>)~"},
        {"mm: ex spacing, Liberation Sans", mm,
         R"~(<text x="10" y="30" font-size="8" font-family="Liberation Sans" letter-spacing="0.5ex">Wave</text>)~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray svg = Svg(c.root, c.body);
        const Rendering drawn = Render(svg);
        ASSERT_TRUE(drawn.ok) << drawn.error.toStdString();
        ASSERT_TRUE(drawn.drawn);
        auto result = ImportSvgText(svg);
        Rect2 got;
        ASSERT_TRUE(ImportedBox(result.get(), got));
        ExpectTextBox(got, drawn.box);
    }
}

// em and ex on shapes: of the element's font size, inherited, CSS's 16 px
// where nothing sets one.
TEST(SvgRendered, EmAndExOnShapes)
{
    ImportState app;
    const QByteArray px = R"~(width="200px" height="100px")~";
    const struct Case {
        const char* what;
        QByteArray body;
        float widthMm; // of the imported shape; 0: compared with librsvg only
    } cases[] = {
        {"r in em", R"~(<circle cx="50" cy="50" r="1.5em"/>)~", float(2 * 1.5 * 16 * 25.4 / 96)},
        {"r in ex", R"~(<circle cx="50" cy="50" r="1.5ex"/>)~", float(2 * 0.75 * 16 * 25.4 / 96)},
        {"width in em of an inherited size", R"~(<g font-size="20"><rect x="10" y="10" width="4em" height="1em"/></g>)~",
         float(80 * 25.4 / 96)},
        {"size on the element itself", R"~(<rect x="10" y="10" width="2em" height="2em" font-size="12"/>)~",
         float(24 * 25.4 / 96)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray svg = Svg(px, c.body);
        auto result = ImportSvgText(svg);
        Rect2 got;
        ASSERT_TRUE(ImportedBox(result.get(), got));
        EXPECT_NEAR(got.w, c.widthMm, 0.01f);
        // librsvg takes its own 12 px where nothing sets a size; compare
        // with it where the file sets one.
        if (c.body.contains("font-size")) {
            const Rendering drawn = Render(svg);
            ASSERT_TRUE(drawn.ok) << drawn.error.toStdString();
            EXPECT_TRUE(Near(got, drawn.box)) << "imported " << Text(got) << ", drawn " << Text(drawn.box);
        }
    }
}

// A plot with live text in the form matplotlib writes it (the font
// shorthand, anchors in the style, a rotate() about each label's point, the
// y label turned a quarter): every label lands where librsvg draws that
// label alone on the same page.
TEST(SvgRendered, PlotLabelsLandWhereRsvgConvertDrawsThem)
{
    ImportState app;
    const QByteArray file = ReadTestFile(QStringLiteral("svg/plot_live_text.svg"));
    ASSERT_FALSE(file.isEmpty());
    auto result = ImportSvgText(file);
    ASSERT_TRUE(result);
    QVector<Shape*> texts;
    for (Shape* s : Leaves(result.get()))
        if (s->GetType() == ShapeType::Text)
            texts.append(s);
    const int head = file.indexOf("<g id=\"figure_1\">");
    const QByteArray root = file.left(head);
    static const QRegularExpression label(QStringLiteral("<text [^>]*>[^<]*</text>"));
    QVector<QByteArray> labels;
    for (auto it = label.globalMatch(QString::fromUtf8(file)); it.hasNext();)
        labels.append(it.next().captured(0).toUtf8());
    ASSERT_EQ(labels.size(), 14);
    ASSERT_EQ(texts.size(), labels.size()) << "one text shape a label";
    for (int i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].toStdString());
        const Rendering drawn = Render(root + labels[i] + "</svg>\n");
        ASSERT_TRUE(drawn.ok) << drawn.error.toStdString();
        ASSERT_TRUE(drawn.drawn);
        const Rect2 got = texts[i]->GetBounds();
        ExpectTextBox(got, drawn.box);
    }
}
