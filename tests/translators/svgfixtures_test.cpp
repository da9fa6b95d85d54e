#include <gtest/gtest.h>

#include <QMap>
#include <QTextStream>
#include <cmath>

#include "translatortestsupport.h"

namespace {

// "file x y w h" lines (text after "#" is a comment) grouped by file.
QMap<QString, QVector<Rect2>> ReadBoxTable(const QString& relative)
{
    QMap<QString, QVector<Rect2>> out;
    const QByteArray table = ReadTestFile(relative);
    QTextStream in(table);
    while (!in.atEnd()) {
        const QString line = in.readLine().section('#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() != 5) {
            ADD_FAILURE() << "bad line in " << relative.toStdString() << ": " << line.toStdString();
            continue;
        }
        out[f[0]].append(Rect2(f[1].toFloat(), f[2].toFloat(), f[3].toFloat(), f[4].toFloat()));
    }
    return out;
}

bool BoxesAgree(const Rect2& got, const Rect2& want)
{
    const float tolerance = 0.05f + 0.0003f * std::max(want.w, want.h);
    return std::abs(got.x - want.x) <= tolerance && std::abs(got.y - want.y) <= tolerance
        && std::abs(got.w - want.w) <= tolerance && std::abs(got.h - want.h) <= tolerance;
}

std::string BoxText(const Rect2& r)
{
    return QStringLiteral("(%1 %2 %3 %4)").arg(r.x).arg(r.y).arg(r.w).arg(r.h).toStdString();
}

// Imports every file of the table and pairs each expected box with an
// imported shape's bounds; order plays no part, the count must agree.
void CheckFixtureBoxes(const QString& tableFile, int files)
{
    ImportState app;
    const QMap<QString, QVector<Rect2>> expected = ReadBoxTable("svg/" + tableFile);
    ASSERT_EQ(expected.size(), files);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QByteArray bytes = ReadTestFile("svg/" + it.key());
        ASSERT_FALSE(bytes.isEmpty());
        SVGTranslator t;
        t.SetSourcePath(it.key());
        auto result = ImportSvgText(bytes, &t);
        ASSERT_NE(result, nullptr);
        // Only the report of what was left out (text, hidden layers) may
        // be shown; no error.
        for (const MessageBoxCall& box : app.boxes)
            EXPECT_EQ(box.title, "SVG import") << box.text.toStdString();
        app.boxes.clear();
        // Texts are measured on their own (SvgRendered): their glyphs are
        // laid out by two different engines, which the tight tolerance here
        // is not meant for.
        QVector<Rect2> got;
        for (Shape* s : Leaves(result.get())) {
            if (s->GetType() != ShapeType::Text)
                got.append(s->GetBounds());
        }
        EXPECT_EQ(got.size(), it.value().size());
        for (const Rect2& want : it.value()) {
            int best = -1;
            for (int i = 0; i < got.size(); ++i) {
                if (BoxesAgree(got[i], want)) {
                    best = i;
                    break;
                }
            }
            if (best < 0)
                ADD_FAILURE() << "no imported shape has the box " << BoxText(want);
            else
                got.remove(best);
        }
        for (const Rect2& extra : got)
            ADD_FAILURE() << "imported shape with no expected box " << BoxText(extra);
        for (Shape* s : Leaves(result.get()))
            EXPECT_NE(s->layer, nullptr);
    }
}

} // namespace

TEST(SvgFixtures, BoundsMatchTheWorkedOutBoxes)
{
    CheckFixtureBoxes("expected-bounds.txt", 4);
}

TEST(SvgFixtures, BoundsMatchTheRenderedBoxes)
{
    CheckFixtureBoxes("rendered-bounds.txt", 12);
}

TEST(SvgFixtures, ColoursLandOnTheirLayers)
{
    ImportState app;
    auto ink = ImportSvgText(ReadTestFile("svg/inkscape_style.svg"));
    ASSERT_NE(ink, nullptr);
    QMap<int, int> perLayer;
    for (Shape* s : Leaves(ink.get()))
        ++perLayer[LayerIndexOf(s)];
    EXPECT_EQ(perLayer.value(2), 2) << "the red rectangle and its clone";
    EXPECT_EQ(perLayer.value(1), 1) << "the blue arc";
    EXPECT_EQ(perLayer.value(3), 1) << "the green skewed rectangle";
    EXPECT_EQ(perLayer.value(0), 1) << "the picture, uncoloured";

    // Inkscape's own file and its plain export: clones and the clone of a
    // clone keep their source's colour, the hidden layer is left out.
    for (const char* file : {"svg/inkscape.svg", "svg/inkscape_plain.svg"}) {
        auto real = ImportSvgText(ReadTestFile(file));
        ASSERT_NE(real, nullptr) << file;
        QMap<int, int> layers;
        for (Shape* s : Leaves(real.get()))
            ++layers[LayerIndexOf(s)];
        EXPECT_EQ(layers.value(2), 5) << file << ": rectangle, arc, triangle and two clones in red";
        EXPECT_EQ(layers.value(1), 5) << file << ": ellipse, its clone, two circles and the text in blue";
        EXPECT_EQ(layers.value(3), 0) << file << ": the hidden layer's green rectangle is not cut";
        EXPECT_EQ(layers.value(0), 1) << file << ": the picture";
    }

    auto pdf = ImportSvgText(ReadTestFile("svg/pdftocairo_style.svg"));
    ASSERT_NE(pdf, nullptr);
    int blue = 0;
    for (Shape* s : Leaves(pdf.get()))
        blue += LayerIndexOf(s) == 1;
    EXPECT_EQ(blue, 2) << "glyphs take the colour of the group that uses them";
}
