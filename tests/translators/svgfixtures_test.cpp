#include <gtest/gtest.h>

#include <QMap>
#include <QTextStream>
#include <cmath>

#include "translatortestsupport.h"

TEST(SvgFixtures, BoundsMatchTheWorkedOutBoxes)
{
    ImportState app;
    const QByteArray table = ReadTestFile("svg/expected-bounds.txt");
    ASSERT_FALSE(table.isEmpty());
    QMap<QString, QVector<Rect2>> expected;
    QTextStream in(table);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(f.size(), 5) << line.toStdString();
        expected[f[0]].append(Rect2(f[1].toFloat(), f[2].toFloat(), f[3].toFloat(), f[4].toFloat()));
    }
    ASSERT_EQ(expected.size(), 4);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QByteArray bytes = ReadTestFile("svg/" + it.key());
        ASSERT_FALSE(bytes.isEmpty());
        SVGTranslator t;
        t.SetSourcePath(it.key());
        auto result = ImportSvgText(bytes, &t);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(app.boxes.isEmpty());
        const QVector<Rect2> got = SortedLeafBounds(result.get());
        ASSERT_EQ(got.size(), it.value().size());
        for (int i = 0; i < got.size(); ++i) {
            const Rect2& e = it.value()[i];
            const float tolerance = 0.05f + 0.0003f * std::max(e.w, e.h);
            EXPECT_NEAR(got[i].x, e.x, tolerance) << "shape " << i;
            EXPECT_NEAR(got[i].y, e.y, tolerance) << "shape " << i;
            EXPECT_NEAR(got[i].w, e.w, tolerance) << "shape " << i;
            EXPECT_NEAR(got[i].h, e.h, tolerance) << "shape " << i;
        }
        for (Shape* s : Leaves(result.get()))
            EXPECT_NE(s->layer, nullptr);
    }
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

    auto pdf = ImportSvgText(ReadTestFile("svg/pdftocairo_style.svg"));
    ASSERT_NE(pdf, nullptr);
    int blue = 0;
    for (Shape* s : Leaves(pdf.get()))
        blue += LayerIndexOf(s) == 1;
    EXPECT_EQ(blue, 2) << "glyphs take the colour of the group that uses them";
}
