// The SVG writer: document frame, one element per shape, filled outlines
// merged with their holes, numbers that never follow the user's locale.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <clocale>
#include <limits>
#include <string>

#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "translatortestsupport.h"

namespace {

// One start tag as the reader met it. The attributes stay in a list, not a map, because tests
// compare the order in which the writer put them out.
struct Element {
    QString name;
    QVector<QPair<QString, QString>> attributes; // in written order

    // A missing attribute gives a null string, which compares equal to an empty one, so a test
    // that cares about absence has to ask Has.
    QString Attr(const QString& key) const
    {
        for (const auto& a : attributes)
            if (a.first == key)
                return a.second;
        return QString();
    }
    bool Has(const QString& key) const
    {
        for (const auto& a : attributes)
            if (a.first == key)
                return true;
        return false;
    }
    QStringList Names() const
    {
        QStringList out;
        for (const auto& a : attributes)
            out << a.first;
        return out;
    }
};

// Flattens the document to its start tags in document order: the svg root is element 0 and the
// first shape element 1. Nesting and text are dropped.
QVector<Element> ParseElements(const QByteArray& svg)
{
    QVector<Element> out;
    QXmlStreamReader reader(svg);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        Element e;
        e.name = reader.name().toString();
        for (const QXmlStreamAttribute& a : reader.attributes())
            e.attributes.append({a.qualifiedName().toString(), a.value().toString()});
        out.append(e);
    }
    // atEnd also turns true on a parse error, so malformed output ends the loop quietly and only
    // this check reports it. The elements read up to then are still returned.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return out;
}

// Exports through a fresh translator into memory. A refused export is recorded as a failure here,
// so lists that must be refused call Export themselves.
QByteArray Write(const QVector<Shape*>& shapes, bool ids = false, bool separate = false)
{
    SVGTranslator writer;
    writer.writeShapeIds = ids;
    writer.separateFilledShapes = separate;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writer.Export(shapes, &buffer));
    return bytes;
}

// Replaces whatever sub-layers the layer held with one per given type, in that order. The layer is
// shared by index, so a second call with the same index also changes shapes already assigned to
// it. Callers do not own the pointer.
CutSetting* LayerOf(int index, std::initializer_list<int> types)
{
    CutSetting* layer = GetCutSetting(index, false);
    layer->subLayers.clear();
    for (int t : types) {
        SubLayer s;
        s.type = t;
        layer->subLayers.append(s);
    }
    return layer;
}

// An axis-aligned square with its lowest corner as vertex 0, then along x, then up y. Every square
// made here therefore runs in the same direction.
std::unique_ptr<PathShape> Square(float x, float y, float size, CutSetting* layer)
{
    auto p = std::make_unique<PathShape>();
    for (const Point2& v : {Point2(x, y), Point2(x + size, y), Point2(x + size, y + size), Point2(x, y + size)})
        p->AddVertex(PathVertex::Line(v));
    for (int i = 0; i < 4; ++i)
        p->AddPrim(PathPrim::LineType, i, (i + 1) % 4);
    p->layer = layer;
    return p;
}

// Expected styles take the colour from the layer itself, so they hold whatever the palette is.
QString LayerColor(int index)
{
    return GetCutSetting(index, false)->GetLayerEntry()->color.name();
}

} // namespace

// Values keep at most six decimals here: 0.0000001 becomes 0, and its negative must lose the sign
// too instead of giving -0. NaN and infinity also become 0, since neither is a number SVG can
// read.
TEST(SvgWriter, NumbersDropTrailingZerosAndNeverFollowTheLocale)
{
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {12.5f, "12.5"}, {3.0f, "3"},         {0.0f, "0"},      {-0.0f, "0"},     {-2.25f, "-2.25"},
        {100.0f, "100"}, {0.0000001f, "0"},   {-0.0000001f, "0"}, {1.000001f, "1.000001"},
        {std::numeric_limits<float>::quiet_NaN(), "0"}, {std::numeric_limits<float>::infinity(), "0"},
    };
    // Copied into a string because the next setlocale call may overwrite the buffer this pointer
    // refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // A default-constructed QLocale takes the current default, so this has to stand before
    // setDefault.
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // EXPECT rather than ASSERT: a mismatch must not leave the test before both locales are
    // restored below.
    for (const Case& c : cases)
        EXPECT_EQ(FormatSvgNumber(c.value), QByteArray(c.text)) << c.value;
    QLocale::setDefault(previousDefault);
    std::setlocale(LC_ALL, previous.c_str());
    if (!german)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed; checked in the C locale only";
}

// RectShape takes half sizes, so 50 by 25 centred on (50, 25) covers 0..100 by 0..50. Document y
// points up and SVG y down, which puts the top edge at -50 in the viewBox.
TEST(SvgWriter, ARectangleOnALineLayerFramesTheDocument)
{
    ImportState app;
    RectShape rect(50.0f, 25.0f, 0.0f);
    rect.SetTransform(Matrix2x3(1, 0, 0, 1, 50, 25));
    rect.layer = LayerOf(0, {CutType::Line});
    const QVector<Element> e = ParseElements(Write({&rect}));
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].name, "svg");
    EXPECT_EQ(e[0].Attr("width"), "100.000mm");
    EXPECT_EQ(e[0].Attr("height"), "50.000mm");
    EXPECT_EQ(e[0].Attr("viewBox"), "0.000000 -50.000000 100.000000 50.000000");
    EXPECT_EQ(e[1].name, "rect");
    EXPECT_EQ(e[1].Names(), (QStringList{"transform", "style", "x", "y", "width", "height"}));
    // Flip and position in one matrix: the local corner (-50, -25) lands on (0, 0) and (50, 25) on
    // (100, -50), just filling the viewBox.
    EXPECT_EQ(e[1].Attr("transform"), "matrix(1,0,0,-1,50,-25)");
    EXPECT_EQ(e[1].Attr("style"), "stroke:" + LayerColor(0) + ";stroke-width:0.050000mm;fill:none");
    EXPECT_EQ(e[1].Attr("x"), "-50");
    EXPECT_EQ(e[1].Attr("y"), "-25");
    EXPECT_EQ(e[1].Attr("width"), "100");
    EXPECT_EQ(e[1].Attr("height"), "50");
}

// The square covers x 10..20 and y 20..30. Without flags y is negated, so the box starts at -30;
// MirrorY cancels that flip and it starts at 20. MirrorX negates x, giving -20. With no flip left
// the matrix is a pure move and is written as translate.
TEST(SvgWriter, MirrorFlagsMoveTheViewBoxAndTheFlip)
{
    struct Case {
        bool mirrorX, mirrorY;
        const char* viewBox;
        const char* transform; // empty: no attribute
    } cases[] = {
        {false, false, "10.000000 -30.000000 10.000000 10.000000", "matrix(1,0,0,-1,15,-25)"},
        {false, true, "10.000000 20.000000 10.000000 10.000000", "translate(15,25)"},
        {true, false, "-20.000000 -30.000000 10.000000 10.000000", "matrix(-1,0,0,-1,-15,-25)"},
        {true, true, "-20.000000 20.000000 10.000000 10.000000", "matrix(-1,0,0,1,-15,25)"},
    };
    ImportState app;
    for (const Case& c : cases) {
        app.prefs().MirrorX = c.mirrorX;
        app.prefs().MirrorY = c.mirrorY;
        RectShape rect(5.0f, 5.0f, 0.0f);
        rect.SetTransform(Matrix2x3(1, 0, 0, 1, 15, 25));
        const QVector<Element> e = ParseElements(Write({&rect}));
        ASSERT_EQ(e.size(), 2);
        EXPECT_EQ(e[0].Attr("viewBox"), c.viewBox) << c.mirrorX << c.mirrorY;
        EXPECT_EQ(e[1].Attr("transform"), c.transform) << c.mirrorX << c.mirrorY;
        EXPECT_EQ(e[1].Has("transform"), QByteArray(c.transform).size() > 0);
    }
    // An untransformed shape with only the Y mirror needs no attribute.
    app.prefs().MirrorX = false;
    app.prefs().MirrorY = true;
    EllipseShape e0(4.0f, 4.0f);
    EXPECT_FALSE(ParseElements(Write({&e0})).value(1).Has("transform"));
}

TEST(SvgWriter, EachShapeKindGetsItsElement)
{
    ImportState app;
    CutSetting* line = LayerOf(1, {CutType::Line});
    // The radii differ by 0.000005, which still counts as a circle; the 0.1 of the next shape does
    // not.
    EllipseShape circle(10.0f, 10.000005f);
    EllipseShape ellipse(10.0f, 10.1f);
    RectShape plain(5.0f, 5.0f, 0.0f);
    RectShape rounded(5.0f, 5.0f, 1.5f);
    // A negative corner radius has no counterpart in a rect element, so this one is expected as a
    // path.
    RectShape inverted(5.0f, 5.0f, -1.0f);
    PathShape bare; // no layer: no style
    bare.AddVertex(PathVertex::Line(0, 0));
    bare.AddVertex(PathVertex::Line(10, 0));
    bare.AddPrim(PathPrim::LineType, 0, 1);
    // The element type is spelled out because a braced list of different pointer types has no
    // common type to deduce.
    for (Shape* s : std::initializer_list<Shape*>{&circle, &ellipse, &plain, &rounded, &inverted})
        s->layer = line;
    const QVector<Element> e = ParseElements(Write({&circle, &ellipse, &plain, &rounded, &inverted, &bare}, true));
    ASSERT_EQ(e.size(), 7);
    EXPECT_EQ(e[1].name, "circle");
    EXPECT_EQ(e[1].Names(), (QStringList{"transform", "style", "r", "cx", "cy", "id"}));
    EXPECT_EQ(e[1].Attr("r"), "10");
    EXPECT_EQ(e[2].name, "ellipse");
    EXPECT_EQ(e[2].Names(), (QStringList{"transform", "style", "rx", "ry", "cx", "cy", "id"}));
    EXPECT_EQ(e[2].Attr("ry"), "10.1");
    EXPECT_EQ(e[3].name, "rect");
    EXPECT_FALSE(e[3].Has("rx"));
    // In a rect the id comes before the geometry, whereas circle and ellipse carry it last. The
    // order is part of what is checked.
    EXPECT_EQ(e[4].Names(), (QStringList{"transform", "style", "id", "x", "y", "width", "height", "rx"}));
    EXPECT_EQ(e[4].Attr("rx"), "1.5");
    EXPECT_EQ(e[5].name, "path");
    EXPECT_EQ(e[6].name, "path");
    EXPECT_EQ(e[6].Names(), (QStringList{"transform", "id", "d"}));
    EXPECT_EQ(e[6].Attr("d"), "M0,0L10,0");
    QStringList ids;
    // Starts at 1 to pass over the svg root. Ids count from 1 in the order the shapes were given.
    for (int i = 1; i < e.size(); ++i)
        ids << e[i].Attr("id");
    EXPECT_EQ(ids, (QStringList{"1", "2", "3", "4", "5", "6"}));
}

// A primitive that starts where the last one ended continues the subpath; any other opens a new M.
// A loop that returns to its start still writes the final line, L0,0, and then z.
TEST(SvgWriter, PathDataSkipsSelfLinesAndClosesLoops)
{
    ImportState app;
    PathShape p;
    for (const Point2& v : {Point2(0, 0), Point2(10, 0), Point2(10, 10), Point2(0, 10)})
        p.AddVertex(PathVertex::Line(v));
    p.AddPrim(PathPrim::LineType, 0, 1);
    p.AddPrim(PathPrim::LineType, 1, 1); // from a vertex to itself
    p.AddPrim(PathPrim::LineType, 1, 2);
    p.AddPrim(PathPrim::LineType, 2, 3);
    p.AddPrim(PathPrim::LineType, 3, 0);
    PathVertex a = PathVertex::Line(20, 0);
    a.SetC0(Point2(22, 5));
    PathVertex b = PathVertex::Line(30, 0);
    b.SetC1(Point2(28, 5));
    const int ia = p.AddVertex(a);
    const int ib = p.AddVertex(b);
    // The curve takes its first control point from c0 of the start vertex and its second from c1
    // of the end vertex, hence 22,5 and then 28,5.
    p.AddPrim(PathPrim::BezierType, ia, ib);
    const QVector<Element> e = ParseElements(Write({&p}));
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[1].Attr("d"), "M0,0L10,0L10,10L0,10L0,0zM20,0C22,5,28,5,30,0");
}

TEST(SvgWriter, FilledShapesAreMergedWithTheirHoles)
{
    ImportState app;
    CutSetting* fill = LayerOf(2, {CutType::Fill});
    CutSetting* both = LayerOf(3, {CutType::Fill, CutType::Line});
    auto outer = Square(0, 0, 40, fill);
    auto inner = Square(10, 10, 10, fill);
    auto apart = Square(100, 0, 5, both);
    GroupShape group; // the group is walked, not written
    group.AddChild(Square(200, 0, 5, fill), false);

    const QVector<Element> merged = ParseElements(Write({outer.get(), inner.get(), apart.get(), &group}));
    QVector<Element> paths;
    for (const Element& el : merged)
        if (el.name == "path")
            paths.append(el);
    // The three are the outer square with the inner one as its hole, the group's child, and the
    // square on the Fill and Line layer.
    ASSERT_EQ(paths.size(), 3);
    // Priorities are equal; the Fill layer sorts before Fill + Line by cut type alone.
    int withHole = -1;
    // Each M opens one subpath, so two of them mark the merged pair wherever it stands in the
    // output.
    for (int i = 0; i < paths.size(); ++i)
        if (paths[i].Attr("d").count('M') == 2)
            withHole = i;
    ASSERT_GE(withHole, 0);
    // With evenodd the inner square stays empty whichever way the outlines run; nonzero would need
    // them to run in opposite directions.
    EXPECT_EQ(paths[withHole].Attr("style"), "stroke:none;fill:" + LayerColor(2) + ";fill-rule:evenodd");
    // The outlines carry the world coordinates and only the flip.
    EXPECT_EQ(paths[withHole].Attr("transform"), "matrix(1,0,0,-1,0,0)");
    EXPECT_TRUE(paths[withHole].Attr("d").contains("M10,10")) << paths[withHole].Attr("d").toStdString();
    int fillAndLine = 0;
    for (const Element& p : paths)
        if (p.Attr("style") == "stroke:none;fill:" + LayerColor(3) + ";fill-rule:evenodd")
            ++fillAndLine;
    EXPECT_EQ(fillAndLine, 1);

    // Written one by one on request.
    const QVector<Element> separate = ParseElements(Write({outer.get(), inner.get()}, false, true));
    // The svg root and one path for each square, with no merging.
    EXPECT_EQ(separate.size(), 3);
}

TEST(SvgWriter, AnEmptyListOrAFailingDeviceIsNotASuccess)
{
    ImportState app;
    SVGTranslator writer;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Nothing may reach the device either, not even the XML header.
    EXPECT_FALSE(writer.Export({}, &buffer));
    EXPECT_TRUE(bytes.isEmpty());

    RectShape rect(5.0f, 5.0f, 0.0f);
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(writer.Export({&rect}, &readOnly));
}

TEST(SvgWriter, OutputIsWellFormedOnAGermanDesktop)
{
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    // Skips before any locale is changed, so there is nothing to restore.
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    ImportState app;
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    RectShape rect(12.25f, 3.5f, 0.75f);
    rect.SetTransform(Matrix2x3(0.5f, 0.25f, -0.25f, 0.5f, 10.125f, 7.5f));
    rect.layer = LayerOf(4, {CutType::Line});
    EllipseShape ellipse(2.5f, 1.25f);
    ellipse.layer = LayerOf(5, {CutType::Fill});
    // This square covers -1..-0.5 on both axes and lies inside the ellipse on the same Fill layer,
    // so it takes part in the merge.
    auto hole = Square(-1, -0.5f, 0.5f, ellipse.layer);
    const QByteArray bytes = Write({&rect, &ellipse, hole.get()});
    QLocale::setDefault(previousDefault);
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>")) << bytes.constData();
    // Looks for 0.5 written with a decimal comma. Commas also separate coordinates, so new shapes
    // must avoid pairs such as 10,5, which would match as well.
    EXPECT_FALSE(bytes.contains("0,5")) << bytes.constData();
    // The stroke is divided by the scale of the shape's matrix to stay 0.05 mm on the page: the
    // square root of 0.5² + 0.25² is 0.559017, and 0.05 / 0.559017 = 0.089443.
    EXPECT_TRUE(bytes.contains("stroke-width:0.089443mm")) << bytes.constData();
    QTemporaryDir dir;
    const QString path = dir.path() + "/out.svg";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the file before the other process reads it.
    f.close();
    EXPECT_EQ(QProcess::execute(xmllint, {"--noout", path}), 0) << bytes.constData();
    if (!german)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed; checked in the C locale only";
}
