// The DXF reader: group structure, sections, header units and extents,
// layer and entity colours, and each geometric entity's shape.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cctype>
#include <charconv>
#include <cstring>
#include <random>

#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "dxftestsupport.h"
#include "translators/dxf/dxftranslator.h"

namespace {

QByteArray DxfLine(double x1, double y1, double x2, double y2, const QByteArray& extra = QByteArray())
{
    return DxfPairs({{0, "LINE"}}) + extra
        + DxfPairs({{10, QByteArray::number(x1)}, {20, QByteArray::number(y1)}, {11, QByteArray::number(x2)},
                    {21, QByteArray::number(y2)}});
}

QByteArray DxfTables(const QByteArray& entries)
{
    return DxfPairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}}) + entries
        + DxfPairs({{0, "ENDTAB"}, {0, "ENDSEC"}});
}

QByteArray DxfHeader(const QByteArray& vars)
{
    return DxfPairs({{0, "SECTION"}, {2, "HEADER"}}) + vars + DxfPairs({{0, "ENDSEC"}});
}

Rect2 DxfBounds(Shape* s)
{
    return s ? s->GetBounds() : Rect2();
}

} // namespace

TEST(DxfReader, LineEndsSectionOrderAndAnUnterminatedLastLine)
{
    ImportState env;
    const QByteArray layerTable = DxfTables(DxfPairs({{0, "LAYER"}, {2, "L1"}, {62, "1"}}));
    const QByteArray entities = DxfEntities(DxfLine(0, 0, 10, 5, DxfPairs({{8, "L1"}})));
    const QByteArray lf = layerTable + entities;
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QByteArray cr = lf;
    cr.replace('\n', '\r');
    for (const QByteArray& file : {lf, crlf, cr, entities + layerTable}) {
        std::unique_ptr<Shape> result = ImportDxf(file);
        ASSERT_TRUE(result);
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(leaves.size(), 1);
        EXPECT_NEAR(DxfBounds(leaves[0]).w, 10.0f, 1e-4);
        EXPECT_EQ(LayerIndexOf(leaves[0]), 2) << "red layer colour";
    }
    // The value of the last pair has no line break: the line is not read.
    QByteArray cut = DxfPairs({{0, "SECTION"}, {2, "ENTITIES"}}) + DxfLine(0, 0, 10, 5);
    cut.chop(1);
    EXPECT_FALSE(ImportDxf(cut));
}

TEST(DxfReader, HeaderUnitsAndExtents)
{
    ImportState env;
    struct Case {
        const char* name;
        bool autoDetect;
        int preferenceUnit;
        QByteArray header;
        float expectedX;  // where x = 2 lands
    } cases[] = {
        {"inches", true, 0, DxfPairs({{9, "$INSUNITS"}, {70, "1"}}), 50.8f},
        {"inches ignored", false, 0, DxfPairs({{9, "$INSUNITS"}, {70, "1"}}), 2.0f},
        {"unitless keeps the preference", true, 1, DxfPairs({{9, "$INSUNITS"}, {70, "0"}}), 20.0f},
        {"microinches", true, 0, DxfPairs({{9, "$INSUNITS"}, {70, "8"}}), 2 * 0.0000254f},
        {"mils", true, 0, DxfPairs({{9, "$INSUNITS"}, {70, "9"}}), 2 * 0.0254f},
        {"metres", true, 0, DxfPairs({{9, "$INSUNITS"}, {70, "6"}}), 2000.0f},
        {"extents origin", true, 0,
         DxfPairs({{9, "$EXTMIN"}, {10, "1"}, {20, "1"}, {9, "$EXTMAX"}, {10, "5"}, {20, "5"}}), 1.0f},
        {"empty drawing extents", true, 0,
         DxfPairs({{9, "$EXTMIN"}, {10, "1e20"}, {20, "1e20"}, {9, "$EXTMAX"}, {10, "-1e20"}, {20, "-1e20"}}), 2.0f},
    };
    for (const Case& c : cases) {
        env.prefs().DXFAutoDetectUnits = c.autoDetect;
        env.prefs().DXFUnits = c.preferenceUnit;
        // A line from x = 2 to x = 2 + 1000 (long enough for every unit).
        std::unique_ptr<Shape> result = ImportDxf(DxfHeader(c.header) + DxfEntities(DxfLine(2, 2, 1002, 2)));
        ASSERT_TRUE(result) << c.name;
        EXPECT_NEAR(DxfBounds(result.get()).x, c.expectedX, std::fabs(c.expectedX) * 1e-5 + 1e-6) << c.name;
    }
}

TEST(DxfReader, LayerAndEntityColours)
{
    ImportState env;
    const QByteArray tables = DxfTables(
        DxfPairs({{0, "LAYER"}, {2, "HIDDEN"}, {62, "-5"}, {0, "LAYER"}, {2, "TRUE"}, {62, "3"}, {420, "16711680"},
                  {0, "LAYER"}, {2, "WIDE"}, {62, "300"}, {0, "LAYER"}, {2, "TWICE"}, {62, "1"},
                  {0, "LAYER"}, {2, "TWICE"}, {62, "5"}}));
    struct Case {
        const char* name;
        QByteArray props;
        int layerIndex;  // -1: no shape
    } cases[] = {
        {"code 62 of 7 is black", DxfPairs({{62, "7"}}), 0},
        {"by layer keeps the layer's colour", DxfPairs({{8, "TWICE"}, {62, "256"}}), 1},
        {"the later of two entries", DxfPairs({{8, "TWICE"}}), 1},
        {"hidden layer", DxfPairs({{8, "HIDDEN"}}), -1},
        {"a switched-off layer whatever the entity's own visibility", DxfPairs({{8, "HIDDEN"}, {60, "0"}}), -1},
        {"invisible entity", DxfPairs({{60, "1"}}), -1},
        {"true colour wins", DxfPairs({{8, "TRUE"}}), 2},
        {"entity colour over the layer", DxfPairs({{8, "TRUE"}, {62, "5"}}), 1},
        {"colour number past the palette", DxfPairs({{62, "300"}}), 0},
        {"layer colour past the palette", DxfPairs({{8, "WIDE"}}), 0},
    };
    for (const Case& c : cases) {
        // The first line sets an explicit black so that no colour carries over.
        const QByteArray file = tables + DxfEntities(DxfLine(0, 0, 10, 0, DxfPairs({{62, "7"}}))
                                                     + DxfLine(0, 5, 10, 5, c.props));
        std::unique_ptr<Shape> result = ImportDxf(file);
        ASSERT_TRUE(result) << c.name;
        const QVector<Shape*> leaves = Leaves(result.get());
        if (c.layerIndex < 0) {
            EXPECT_EQ(leaves.size(), 1) << c.name;
            continue;
        }
        ASSERT_EQ(leaves.size(), 2) << c.name;
        EXPECT_EQ(LayerIndexOf(leaves[1]), c.layerIndex) << c.name;
    }
}

TEST(DxfReader, TextValuesAreTrimmedAndLineTypesNeedTwoElements)
{
    ImportState env;
    DXFTranslator t;
    const QByteArray tables = DxfPairs({{0, "SECTION"}, {2, "TABLES"}, {0, "LAYER"}, {2, "  AB  "}, {62, "1"},
                                        {0, "LTYPE"}, {2, "one"}, {40, "1"}, {73, "1"}, {49, "1"},
                                        {0, "LTYPE"}, {2, "dash"}, {40, "0.75"}, {73, "2"}, {49, "0.5"}, {49, "-0.25"},
                                        {0, "ENDSEC"}});
    ImportDxf(tables + DxfEntities(DxfLine(0, 0, 1, 0)), &t);
    EXPECT_TRUE(t.layers.contains("AB"));
    EXPECT_FALSE(t.lineTypes.contains("ONE"));
    ASSERT_TRUE(t.lineTypes.contains("DASH"));
    EXPECT_EQ(t.lineTypes["DASH"].elements, (QVector<float>{0.5f, -0.25f}));
}

TEST(DxfEntities, LinesAndDashes)
{
    ImportState env;
    const QByteArray tables = DxfPairs({{0, "SECTION"}, {2, "TABLES"},
                                        {0, "LTYPE"}, {2, "Dash"}, {40, "0.75"}, {73, "2"}, {49, "0.5"}, {49, "-0.25"},
                                        {0, "LTYPE"}, {2, "Dots"}, {40, "0.02"}, {73, "2"}, {49, "0.01"}, {49, "-0.01"},
                                        {0, "ENDSEC"}});
    struct Case {
        const char* name;
        QByteArray line;
        int prims;  // -1: no shape
    } cases[] = {
        {"shorter than 0.0001 mm", DxfLine(0, 0, 0.00005, 0), -1},
        {"0.001 mm", DxfLine(0, 0, 0.001, 0), 1},
        {"dashed by a lower-case name", DxfLine(0, 0, 2, 0, DxfPairs({{6, "dash"}})), 3},
        {"dots of 0.01 draw solid", DxfLine(0, 0, 2, 0, DxfPairs({{6, "DOTS"}})), 1},
        {"scale 0 draws solid", DxfLine(0, 0, 2, 0, DxfPairs({{6, "DASH"}, {48, "0"}})), 1},
        {"negative scale draws solid", DxfLine(0, 0, 2, 0, DxfPairs({{6, "DASH"}, {48, "-1"}})), 1},
        {"a million dashes draw solid", DxfLine(0, 0, 1e6, 0, DxfPairs({{6, "DASH"}})), 1},
        {"a missing end", DxfPairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "5"}}), -1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> result = ImportDxf(tables + DxfEntities(c.line));
        if (c.prims < 0) {
            EXPECT_FALSE(result) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name;
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(leaves.size(), 1) << c.name;
        EXPECT_EQ(leaves[0]->GetPath()->prims.Size(), c.prims) << c.name;
    }
    // The three dashes: 0-0.5, 0.75-1.25, 1.5-2.
    std::unique_ptr<Shape> result = ImportDxf(tables + DxfEntities(DxfLine(0, 0, 2, 0, DxfPairs({{6, "dash"}}))));
    ASSERT_TRUE(result);
    const QVector<DxfPolyline> dashes = DxfOutlines(result.get());
    ASSERT_EQ(dashes.size(), 3);
    const float ends[3][2] = {{0.0f, 0.5f}, {0.75f, 1.25f}, {1.5f, 2.0f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(dashes[i][0].x, ends[i][0], 1e-5);
        EXPECT_NEAR(dashes[i][1].x, ends[i][1], 1e-5);
    }
}

TEST(DxfEntities, CirclesArcsAndEllipses)
{
    ImportState env;
    auto entity = [](const char* name, std::vector<std::pair<int, QByteArray>> pairs) {
        pairs.insert(pairs.begin(), {0, name});
        return DxfPairs(pairs);
    };
    struct Case {
        const char* name;
        QByteArray entity;
        int type;      // -1: no shape
        int prims;     // of a path
        Rect2 bounds;
    } cases[] = {
        {"circle", entity("CIRCLE", {{10, "5"}, {20, "6"}, {40, "2"}}), ShapeType::Ellipse, 0, Rect2(3, 4, 4, 4)},
        {"tiny circle", entity("CIRCLE", {{10, "5"}, {20, "6"}, {40, "0.000001"}}), -1, 0, Rect2()},
        {"circle seen from below", entity("CIRCLE", {{10, "5"}, {20, "6"}, {40, "2"}, {230, "-1"}}),
         ShapeType::Ellipse, 0, Rect2(-7, 4, 4, 4)},
        {"full arc", entity("ARC", {{10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "360"}}), ShapeType::Path, 4,
         Rect2(-1, -1, 2, 2)},
        {"arc through 0 degrees", entity("ARC", {{10, "0"}, {20, "0"}, {40, "10"}, {50, "350"}, {51, "10"}}),
         ShapeType::Path, 1, Rect2(9.848078f, -1.736482f, 0.151922f, 3.472964f)},
        {"arc seen from below", entity("ARC", {{10, "10"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}, {230, "-1"}}),
         ShapeType::Path, 1, Rect2(-11, 0, 1, 1)},
        {"arc without its end angle", entity("ARC", {{10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}}), -1, 0, Rect2()},
        {"whole ellipse", entity("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "4"}, {21, "0"}, {40, "0.5"}, {41, "0"},
                                             {42, "6.2831855"}}),
         ShapeType::Ellipse, 0, Rect2(-4, -2, 8, 4)},
        {"half ellipse", entity("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "4"}, {21, "0"}, {40, "0.5"}, {41, "0"},
                                            {42, "3.14159265"}}),
         ShapeType::Path, 2, Rect2(-4, 0, 8, 2)},
        {"ellipse without code 21", entity("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "4"}, {40, "0.5"}}),
         ShapeType::Ellipse, 0, Rect2(-4, -2, 8, 4)},
        {"upright ellipse", entity("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "0"}, {21, "4"}, {40, "0.5"}}),
         ShapeType::Ellipse, 0, Rect2(-2, -4, 4, 8)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> result = ImportDxf(DxfEntities(c.entity));
        if (c.type < 0) {
            EXPECT_FALSE(result) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name;
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(leaves.size(), 1) << c.name;
        EXPECT_EQ(leaves[0]->GetType(), c.type) << c.name;
        if (c.type == ShapeType::Path) {
            EXPECT_EQ(leaves[0]->GetPath()->prims.Size(), c.prims) << c.name;
        }
        const Rect2 b = result->GetBounds();
        EXPECT_NEAR(b.x, c.bounds.x, 2e-3) << c.name;
        EXPECT_NEAR(b.y, c.bounds.y, 2e-3) << c.name;
        EXPECT_NEAR(b.w, c.bounds.w, 2e-3) << c.name;
        EXPECT_NEAR(b.h, c.bounds.h, 2e-3) << c.name;
    }
}

TEST(DxfEntities, PolylinesBulgesAndMeshes)
{
    ImportState env;
    auto lw = [](std::vector<std::pair<int, QByteArray>> pairs) {
        pairs.insert(pairs.begin(), {0, "LWPOLYLINE"});
        return DxfPairs(pairs);
    };
    auto poly = [](int flags, const QVector<QVector<double>>& vertices, double z = 1.0) {
        QByteArray out = DxfPairs({{0, "POLYLINE"}, {66, "1"}, {70, QByteArray::number(flags)},
                                   {230, QByteArray::number(z)}});
        for (const QVector<double>& v : vertices) {
            out += DxfPairs({{0, "VERTEX"}, {10, QByteArray::number(v[0])}, {20, QByteArray::number(v[1])},
                             {42, QByteArray::number(v.value(2))}});
            if (v.size() > 3) {
                out += DxfPairs({{70, QByteArray::number(int(v[3]))}});
                for (int i = 4; i < v.size(); ++i)
                    out += DxfPairs({{71 + i - 4, QByteArray::number(int(v[i]))}});
            }
        }
        return out + DxfPairs({{0, "SEQEND"}});
    };
    const QVector<QVector<double>> twoTriangles = {
        {0, 0, 0, 192}, {10, 0, 0, 192}, {10, 10, 0, 192}, {0, 10, 0, 192},
        {0, 0, 0, 128, 1, 2, 3}, {0, 0, 0, 128, 1, 3, 4}};
    struct Case {
        const char* name;
        QByteArray entity;
        int vertices;  // -1: no shape
        int prims;
        int closed;  // -1: not asked
        Rect2 bounds;
    } cases[] = {
        {"closed by its flag", lw({{70, "1"}, {10, "0"}, {20, "0"}, {10, "4"}, {20, "0"}, {10, "4"}, {20, "3"},
                                   {10, "0"}, {20, "3"}}),
         4, 4, true, Rect2(0, 0, 4, 3)},
        {"closed by its ends", lw({{10, "0"}, {20, "0"}, {10, "4"}, {20, "0"}, {10, "4"}, {20, "3"}, {10, "0"},
                                   {20, "3"}, {10, "0"}, {20, "0"}}),
         4, 4, true, Rect2(0, 0, 4, 3)},
        {"bulge 1 over the top", lw({{10, "1"}, {20, "0"}, {42, "1"}, {10, "-1"}, {20, "0"}}), 3, 2, false,
         Rect2(-1, 0, 2, 1)},
        {"bulge -1 under", lw({{10, "1"}, {20, "0"}, {42, "-1"}, {10, "-1"}, {20, "0"}}), 3, 2, false,
         Rect2(-1, -1, 2, 1)},
        {"bulge seen from below", lw({{230, "-1"}, {10, "1"}, {20, "0"}, {42, "1"}, {10, "3"}, {20, "0"}}), 3, 2,
         false, Rect2(-3, -1, 2, 1)},
        {"a single vertex", lw({{10, "1"}, {20, "0"}}), -1, 0, false, Rect2()},
        {"polyline bulge seen from below", poly(0, {{1, 0, 1}, {3, 0, 0}}, -1.0), 3, 2, false, Rect2(-3, -1, 2, 1)},
        {"closed polyline", poly(1, {{0, 0}, {4, 0}, {4, 3}}), 3, 3, true, Rect2(0, 0, 4, 3)},
        {"two triangles of a mesh", poly(64, twoTriangles), 4, 6, -1, Rect2(0, 0, 10, 10)},
        {"a hidden edge", poly(64, {{0, 0, 0, 192}, {10, 0, 0, 192}, {10, 10, 0, 192}, {0, 0, 0, 128, -1, 2, 3}}),
         3, 2, false, Rect2(0, 0, 10, 10)},
        {"face numbers out of range", poly(64, {{0, 0, 0, 192}, {10, 0, 0, 192}, {10, 10, 0, 192},
                                                {0, 0, 0, 128, 1, 2, 9}, {0, 0, 0, 128, 1, 7, 3}}),
         3, 2, false, Rect2(0, 0, 10, 10)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> result = ImportDxf(DxfEntities(c.entity));
        if (c.vertices < 0) {
            EXPECT_FALSE(result) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name;
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(leaves.size(), 1) << c.name;
        PathShape* path = leaves[0]->GetPath();
        EXPECT_EQ(path->verts.Size(), c.vertices) << c.name;
        EXPECT_EQ(path->prims.Size(), c.prims) << c.name;
        if (c.closed >= 0) {
            EXPECT_EQ(path->IsClosed(), c.closed == 1) << c.name;
        }
        EXPECT_TRUE(path->HasValidIndices()) << c.name;
        const Rect2 b = result->GetBounds();
        EXPECT_NEAR(b.x, c.bounds.x, 2e-3) << c.name;
        EXPECT_NEAR(b.y, c.bounds.y, 2e-3) << c.name;
        EXPECT_NEAR(b.w, c.bounds.w, 2e-3) << c.name;
        EXPECT_NEAR(b.h, c.bounds.h, 2e-3) << c.name;
    }
}

TEST(DxfEntities, AutoCloseJoinsOpenLinesOfOneLayerOnly)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.1f;
    const QByteArray sameLayer = DxfLine(0, 0, 10, 0, DxfPairs({{62, "1"}})) + DxfLine(10.05, 0, 20, 0, DxfPairs({{62, "1"}}));
    std::unique_ptr<Shape> joined = ImportDxf(DxfEntities(sameLayer));
    ASSERT_TRUE(joined);
    EXPECT_EQ(Leaves(joined.get()).size(), 1);
    const QByteArray twoLayers = DxfLine(0, 0, 10, 0, DxfPairs({{62, "1"}})) + DxfLine(10.05, 0, 20, 0, DxfPairs({{62, "5"}}));
    std::unique_ptr<Shape> apart = ImportDxf(DxfEntities(twoLayers));
    ASSERT_TRUE(apart);
    EXPECT_EQ(Leaves(apart.get()).size(), 2);
}

TEST(DxfEntities, PathsTheJoinCannotTakeStayAsReadInTheirOrder)
{
    // Closed paths have no free end: a layer with fewer than two paths
    // that have one is put back as read, duplicates and all.
    ImportState env;
    env.prefs().DXFAutoClose = 0.1f;
    auto square = [](double x, int closed) {
        QByteArray out = DxfPairs({{0, "LWPOLYLINE"}, {62, "1"}, {70, QByteArray::number(closed)}});
        for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{{0, 0}, {5, 0}, {5, 5}, {0, 5}})
            out += DxfPairs({{10, QByteArray::number(x + dx)}, {20, QByteArray::number(dy)}});
        return out;
    };
    struct Case {
        const char* name;
        QByteArray entities;
        std::vector<float> lefts;  // the leaves' left edges in the result's order
    } cases[] = {
        {"closed only", square(30, 1) + square(10, 1) + square(20, 1), {30, 10, 20}},
        {"closed and duplicates", square(30, 1) + square(10, 1) + square(30, 1) + square(10, 1), {30, 10, 30, 10}},
        {"closed and one open", square(30, 1) + DxfLine(50, 0, 60, 0, DxfPairs({{62, "1"}})) + square(10, 1),
         {30, 50, 10}},
        {"closed and one open path", square(30, 1) + square(40, 0) + square(10, 1), {30, 40, 10}},
        {"two open far apart", square(30, 0) + square(10, 1) + square(60, 0), {30, 10, 60}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> result = ImportDxf(DxfEntities(c.entities));
        ASSERT_TRUE(result) << c.name;
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(size_t(leaves.size()), c.lefts.size()) << c.name;
        for (int i = 0; i < leaves.size(); ++i)
            EXPECT_NEAR(DxfBounds(leaves[i]).x, c.lefts[size_t(i)], 1e-4) << c.name << " leaf " << i;
    }
}

// The bounds a shape of the result holds as known are the ones worked out
// afresh, to the bit: those the join took of the paths it left alone, on a
// drawing at its place and mirrored, and a block's members placed by their
// insert (which the join also takes out and puts back).
TEST(DxfEntities, BoundsKnownAfterTheImportAreTheShapesOwn)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.1f;
    const QByteArray block = DxfPairs({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}})
        + DxfLine(0.5, 0.25, 3, 1.75) + DxfPairs({{0, "ENDBLK"}, {0, "ENDSEC"}});
    const QByteArray spline = DxfPairs({{0, "SPLINE"}, {71, "3"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"},
                                        {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"}, {10, "50"}, {20, "5"},
                                        {10, "53.3"}, {20, "19.7"}, {10, "58.1"}, {20, "-4.2"}, {10, "61"},
                                        {20, "7.5"}});
    const QByteArray lwOpen = DxfPairs({{0, "LWPOLYLINE"}, {10, "0.1"}, {20, "50.3"}, {10, "4.7"}, {20, "50"},
                                        {42, "0.4"}, {10, "4"}, {20, "53.9"}});
    const QByteArray drawing = block
        + DxfEntities(DxfLine(0, 0, 10, 0, DxfPairs({{62, "1"}})) + DxfLine(10.05, 0, 20, 5, DxfPairs({{62, "1"}}))
                      + DxfLine(30.3, 30.1, 40.7, 33.9, DxfPairs({{62, "5"}})) + spline + lwOpen
                      + DxfPairs({{0, "CIRCLE"}, {10, "70"}, {20, "70"}, {40, "3.3"}})
                      + DxfPairs({{0, "INSERT"}, {2, "B"}, {10, "100"}, {20, "7"}, {41, "2.5"}, {42, "1.5"},
                                  {50, "30"}}));
    for (const bool mirrored : {false, true}) {
        env.prefs().MirrorY = mirrored;
        std::unique_ptr<Shape> result = ImportDxf(drawing);
        ASSERT_TRUE(result) << mirrored;
        int known = 0;
        QVector<Shape*> todo{result.get()};
        while (!todo.isEmpty()) {
            Shape* s = todo.takeLast();
            if (s->GetType() == ShapeType::Group)
                for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
                    todo.append(c);
            if (s->HasCacheBits(Shape::BoundsStale | Shape::PathBoundsStale))
                continue;
            ++known;
            const Rect2 kept = s->bounds;
            const Rect2 keptPath = s->pathBounds;
            s->SetCacheBits(Shape::BoundsStale | Shape::PathBoundsStale);
            const Rect2 fresh = s->GetBounds();
            EXPECT_EQ(std::memcmp(&kept, &fresh, sizeof(Rect2)), 0)
                << mirrored << " " << fresh.x << " " << fresh.y << " " << fresh.w << " " << fresh.h;
            EXPECT_EQ(std::memcmp(&keptPath, &s->pathBounds, sizeof(Rect2)), 0) << mirrored;
        }
        // At its place the open paths the join left alone keep theirs: the
        // spline and the polyline (the line apart was a record until then).
        if (!mirrored) {
            EXPECT_GE(known, 2);
        }
    }
    env.prefs().MirrorY = false;
}

TEST(DxfReader, GroupCodeLinesReadAsDecimalIntegers)
{
    ImportState env;
    struct Case {
        QByteArray codeLine;  // written for the x of the line's start
        bool read;
    } cases[] = {
        {" 10", true},  {"10  ", true}, {"\t10", true}, {"+10", true}, {"010", true},
        {"1 0", false}, {"10x", false}, {"", false},    {"-", false},  {"99999999999", false},
        {"   10", true}, {"0000000010", true}, {"10 ", true}, {" 10\t", true}, {"1\v0", false},
    };
    for (const Case& c : cases) {
        const QByteArray file = DxfEntities("0\nLINE\n" + c.codeLine + "\n0\n20\n0\n11\n10\n21\n5\n");
        std::unique_ptr<Shape> result = ImportDxf(file);
        EXPECT_EQ(Leaves(result.get()).size(), c.read ? 1 : 0) << c.codeLine.constData();
    }
}

TEST(DxfEntities, CancellingTheJoinKeepsEveryPathAndAsksOnce)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.1f;
    // Two cut settings, each with two lines that would join.
    QByteArray lines;
    for (const char* color : {"1", "5"})
        lines += DxfLine(0, 0, 10, 0, DxfPairs({{62, color}})) + DxfLine(10.05, 0, 20, 0, DxfPairs({{62, color}}));
    DXFTranslator translator;
    int asked = 0;
    translator.joinProgressSeam = [&](int) {
        ++asked;
        return false;
    };
    std::unique_ptr<Shape> result = ImportDxf(DxfEntities(lines), &translator);
    ASSERT_TRUE(result);
    EXPECT_EQ(Leaves(result.get()).size(), 4);
    EXPECT_TRUE(translator.joinCancelled);
    EXPECT_EQ(asked, 1);
    // Answering true joins both settings.
    DXFTranslator patient;
    patient.joinProgressSeam = [](int) { return true; };
    result = ImportDxf(DxfEntities(lines), &patient);
    ASSERT_TRUE(result);
    EXPECT_EQ(Leaves(result.get()).size(), 2);
    EXPECT_FALSE(patient.joinCancelled);
}

// Read paths hold no spare room (a drawing of lines keeps hundreds of
// thousands of them until they are joined), and a reader handed the file's
// bytes, which it lets go before the join, makes the same shapes as one
// reading from a buffer that stays.
TEST(DxfEntities, ReadPathsKeepNoSpareRoomAndTheBytesMayGoBeforeTheJoin)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.1f;
    const QByteArray lwOpen = DxfPairs({{0, "LWPOLYLINE"}, {10, "0"}, {20, "50"}, {10, "4"}, {20, "50"},
                                        {10, "4"}, {20, "53"}});
    const QByteArray lwClosed = DxfPairs({{0, "LWPOLYLINE"}, {70, "1"}, {10, "0"}, {20, "60"}, {10, "4"},
                                          {20, "60"}, {10, "4"}, {20, "63"}});
    const QByteArray drawing = DxfEntities(DxfLine(0, 0, 10, 0, DxfPairs({{62, "1"}}))
                                           + DxfLine(10.05, 0, 20, 5, DxfPairs({{62, "1"}}))
                                           + DxfLine(30, 30, 40, 30, DxfPairs({{62, "5"}})) + lwOpen + lwClosed);
    std::unique_ptr<Shape> fromBuffer = ImportDxf(drawing);
    DXFTranslator owner;
    owner.quiet = true;
    std::unique_ptr<Shape> fromBytes(owner.ImportBytes(QByteArray(drawing)));
    ASSERT_TRUE(fromBuffer);
    ASSERT_TRUE(fromBytes);
    const QVector<Shape*> a = Leaves(fromBuffer.get());
    const QVector<Shape*> b = Leaves(fromBytes.get());
    ASSERT_EQ(a.size(), 4) << "two joined lines, a line apart, two polylines";
    ASSERT_EQ(b.size(), a.size());
    for (int i = 0; i < a.size(); ++i) {
        const PathShape* p = a[i]->GetPath();
        const PathShape* q = b[i]->GetPath();
        EXPECT_EQ(p->verts.Items(), q->verts.Items()) << i;
        EXPECT_EQ(p->prims.Items(), q->prims.Items()) << i;
        EXPECT_EQ(p->layer, q->layer) << i;
    }
    // The line apart keeps its two nodes and one line exactly; a polyline
    // at most the node that closing it took back.
    for (const Shape* s : a) {
        const PathShape* p = const_cast<Shape*>(s)->GetPath();
        const bool line = p->verts.Size() == 2;
        EXPECT_LE(p->verts.Items().capacity(), p->verts.Size() + (line ? 0 : 1)) << p->verts.Size();
        if (line) {
            EXPECT_EQ(p->prims.Items().capacity(), 1);
        }
    }
}

// Plain LINEs wait for the join as bare points and become paths only where
// the join leaves them: the result is the one a drawing of the same lines as
// two-point polylines (read as paths from the start) gives, shape for shape:
// chains grown from either end, closed loops, copies on top of each other
// (reversed too), two colours meeting at the same points, a circle and a
// polyline among the lines.
TEST(DxfEntities, PlainLinesJoinAsTheSamePathsAsTwoPointPolylines)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.1f;
    struct Segment {
        double x1, y1, x2, y2;
        const char* color;
    };
    std::vector<Segment> segments = {
        {0, 0, 10, 0, "1"},    {10.05, 0, 20, 5, "1"}, {30, 0, 20, 5, "1"},   {10, 0, 10, 10, "5"},
        {40, 0, 50, 0, "1"},   {40, 0, 50, 0, "1"},    {50, 0, 40, 0, "1"},   {40.01, 0, 50, 0.01, "1"},
        {60, 0, 70, 0, "5"},   {70, 0, 65, 8, "5"},    {65, 8, 60, 0.05, "5"}, {80, 80, 90, 90, "1"},
    };
    // A tangle on a coarse grid: many ends meet, with ties among partners.
    quint32 seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    while (segments.size() < 400) {
        const Segment s{double(next(12)), 20.0 + next(12), double(next(12)), 20.0 + next(12), next(3) ? "1" : "5"};
        if (s.x1 != s.x2 || s.y1 != s.y2)
            segments.push_back(s);
    }
    const QByteArray circle = DxfPairs({{0, "CIRCLE"}, {62, "1"}, {10, "5"}, {20, "50"}, {40, "3"}});
    // Each right after lines, which the join must still take first.
    const QByteArray polylines[2] = {
        DxfPairs({{0, "LWPOLYLINE"}, {62, "1"}, {10, "30"}, {20, "0"}, {10, "35"}, {20, "-5"}, {10, "38"}, {20, "0"}}),
        DxfPairs({{0, "LWPOLYLINE"}, {62, "1"}, {10, "0"}, {20, "20"}, {10, "5"}, {20, "25"}, {10, "11"}, {20, "20"}})};
    QByteArray asLines, asPolylines;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const QByteArray color = DxfPairs({{62, s.color}});
        asLines += DxfLine(s.x1, s.y1, s.x2, s.y2, color);
        asPolylines += DxfPairs({{0, "LWPOLYLINE"}}) + color
            + DxfPairs({{10, QByteArray::number(s.x1)}, {20, QByteArray::number(s.y1)},
                        {10, QByteArray::number(s.x2)}, {20, QByteArray::number(s.y2)}});
        if (i == 2 || i == 150) {
            const QByteArray& polyline = polylines[i == 2 ? 0 : 1];
            asLines += polyline + circle;
            asPolylines += polyline + circle;
        }
    }
    std::unique_ptr<Shape> fromLines = ImportDxf(DxfEntities(asLines));
    std::unique_ptr<Shape> fromPolylines = ImportDxf(DxfEntities(asPolylines));
    ASSERT_TRUE(fromLines);
    ASSERT_TRUE(fromPolylines);
    const QVector<Shape*> a = Leaves(fromLines.get());
    const QVector<Shape*> b = Leaves(fromPolylines.get());
    ASSERT_EQ(a.size(), b.size());
    // The fixture joins, closes and drops copies.
    EXPECT_LT(a.size(), int(segments.size()) / 2);
    int closed = 0;
    for (int i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i]->GetType(), b[i]->GetType()) << i;
        EXPECT_EQ(a[i]->layer, b[i]->layer) << i;
        EXPECT_EQ(a[i]->sourceIndex, b[i]->sourceIndex) << i;
        EXPECT_EQ(a[i]->GetBounds(), b[i]->GetBounds()) << i;
        if (a[i]->GetType() != ShapeType::Path)
            continue;
        const PathShape* p = a[i]->GetPath();
        const PathShape* q = b[i]->GetPath();
        EXPECT_EQ(p->verts.Items(), q->verts.Items()) << i;
        EXPECT_EQ(p->prims.Items(), q->prims.Items()) << i;
        closed += a[i]->IsClosed() ? 1 : 0;
    }
    EXPECT_GE(closed, 2);
}

namespace {

// What the reader's numbers must be: the spaces around them and one plus
// sign dropped, the rest read by the standard library, all of it used.
bool ReferenceDouble(const char* first, const char* last, double& out)
{
    while (first < last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(last[-1])))
        --last;
    if (first < last && *first == '+')
        ++first;
    out = 0.0;
    if (first == last)
        return false;
    const auto [end, error] = std::from_chars(first, last, out);
    return error == std::errc() && end == last;
}

bool ReferenceDouble(const QByteArray& text, double& out)
{
    return ReferenceDouble(text.constData(), text.constData() + text.size(), out);
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// digits / 10^decimals spelled out exactly: "0.005" for 5 and 3.
QByteArray ExactDecimal(unsigned __int128 digits, int decimals)
{
    QByteArray text;
    do {
        text.prepend(char('0' + int(digits % 10)));
        digits /= 10;
    } while (digits != 0);
    if (decimals > 0) {
        if (text.size() <= decimals)
            text.prepend(QByteArray(decimals + 1 - text.size(), '0'));
        text.insert(text.size() - decimals, '.');
    }
    return text;
}

} // namespace

// Numbers are the same doubles, to the bit, as the standard library reads
// them: plain decimals of every length (the ones the reader works out
// itself, ties to even among them), and everything else it hands on.
TEST(DxfReader, NumbersReadAsTheStandardLibraryReadsThem)
{
    const char* const cases[] = {
        "0", "-0", "-0.0", "+4", ".5", "5.", "-.5", "+.5", "12.5", " 7.25 \t", "00012.5000", "0.1",
        "0.30000000000000004", "108.09924858181701", "268.56924696302144", "-0.000123",
        // Past 2^53, exact halves between doubles: to the even one.
        "9007199254740993", "9007199254740995", "9007199254740993.0", "18014398509481986", "18014398509481990",
        "4503599627370497.5", "4503599627370496.5", "4503599627370496.50000",
        "1234567890123456789", "12345678901234567890", "123456789012345678.9", "18446744073709551615",
        "9999999999999999999", "0.9999999999999999999", "0.0000000000000000000001", "99999999999999999999.9",
        // Forms left to the library, and text that is no number.
        "1e3", "-1E-3", "1.7976931348623157e308", "4.9e-324", "nan", "inf", "-inf", "0x10", "", " ", "-", ".",
        "+-5", "-+5", "--5", "1.2.3", "1 2", "12a", "1e", "+", "5-",
        // Four to sixteen bytes, the lengths read eight bytes at once: the
        // point at either end and everywhere between, leading zeros, the
        // longest whole part and fraction, one digit too many of either.
        "1234", "-1234", "+1234", "1234567", "12345678", "123456789", "0000", "-0000", "0.000", "-0.000",
        "123.4567", "-123.4567", "+123.4567", "0.1917", "-0.1030", "58.4961", "0.0000001", "1.000",
        "1234567.", ".1234567", "1234567.12345678", "-1234567.12345678", "123456.12345678", "1234567.123456789",
        "12345678.1234567", ".12345678", ".123456789", "9999999.99999999", "0000000.00000001", "0.00000000",
        "00000000.5", "5.00000000", "1234.0e1", "1234.5e", "12.4567 ", " 12.4567", "12.45\t7", "12..4567",
        "1234.56.8", "-123.456-", "12/4.4567", "12:4.4567", "124.45/7", "124.45:7", "12\x7f" "4.4567", "1234\xff.5",
        "1234x", "x1234", "....", "-...", "1.2.", "----", "+.1234", "-.00000001", "123456789012345.6",
        "0.0", "-0.0", "9.9", "-.1", "1.", "12", "..", "1..", ".1.", "1 ", " 1", "e", "1-", "-1", "+0", "a.1",
        "-12345678.1234567", "-1234567.123456789",
        // Eight to twenty bytes after the sign, read in windows of eight:
        // what drawings hold, the longest whole part and fraction, 19 and
        // 20 digits, exact doubles spelled long, a stray byte in each
        // window, the last few digits after a full run, no run at all.
        "45.721410689023955", "-0.3067280460415074", "+549.2521974138065", "2461393.5358564816",
        "108.09924858181701", "-268.56924696302144", "5.111342484132731", "0.785398163397", "12345678.123456789",
        "1234567.123456789012", "-1234567.123456789012", "1234567.1234567890123", ".1234567890123456789",
        "-.1234567890123456789", ".12345678901234567890", "123456.7890123456789", "0000000.1234567890123",
        "0.50000000000000000", "1.0000000000000000", "-1.00000000000000000", "1.000000000000000000",
        "0.1000000000000000", "0.10000000000000001", "0.30000000000000000444", "9999999.999999999999",
        "0.9999999999999999", "0.99999999999999999", "1234567.1234567890", "1234567.12345678", "12345.12345678901",
        "1234567.123456789012x", "1234567.12345678901 ", "12345.678901234567\t", " 12345.678901234567",
        "123.45678901234567.", "123.4567890123456-7", "1234.5678\x80" "90123456", "123.4567890123456\x7f",
        "1234567.1234 5678", "1234567.123/5678", "1234567.12345:78", "1234567.12345678:", "1234567..12345678",
        "-+234567.12345678", "+-234567.12345678", "1234567e12345678", "123456.1234567e8", "0000000.0000000001",
        "0.0000000000000000001", "-0.0000000000000000000", "0000000.000000000000",
        // Halves between doubles past 2^53 and below it, and their
        // neighbours a last digit away.
        "2251799813685248.25", "2251799813685248.75", "2251799813685249.25", "1125899906842624.125",
        "1125899906842624.375", "562949953421312.0625", "562949953421312.0624", "562949953421312.0626",
        "4503599627370497.50", "9007199254740993.00", "9007199254740993.01", "9007199254740992.99",
        "9223372036854775807", "9223372036854775808", "18014398509481985.0", "18014398509481987.0",
    };
    for (const char* c : cases) {
        const QByteArray text(c);
        double expected = 0.0, got = 1.0;
        const bool expectedOk = ReferenceDouble(text, expected);
        const bool ok = DxfParseDouble(text, got);
        EXPECT_EQ(ok, expectedOk) << '"' << c << '"';
        EXPECT_TRUE(SameBits(got, expected)) << '"' << c << "\" " << got << " vs " << expected;
    }
    // Random decimals of 1 to 21 digits with the point anywhere.
    std::mt19937_64 random(20261218);
    int differences = 0;
    for (int round = 0; round < 200000; ++round) {
        QByteArray text;
        const int sign = int(random() % 4);
        if (sign == 1)
            text += '-';
        else if (sign == 2)
            text += '+';
        const int digits = 1 + int(random() % 21);
        const int point = int(random() % (digits + 2)) - 1;  // -1: none
        for (int i = 0; i < digits; ++i) {
            if (i == point)
                text += '.';
            // Long runs of nines and zeros as well as any digit.
            const int kind = int(random() % 8);
            text += char('0' + (kind == 0 ? 0 : kind == 1 ? 9 : int(random() % 10)));
        }
        if (point == digits)
            text += '.';
        double expected = 0.0, got = 1.0;
        const bool expectedOk = ReferenceDouble(text, expected);
        const bool ok = DxfParseDouble(text, got);
        if (ok != expectedOk || !SameBits(got, expected)) {
            if (++differences <= 10)
                ADD_FAILURE() << '"' << text.constData() << "\" " << got << " vs " << expected;
        }
    }
    EXPECT_EQ(differences, 0);
    // Random long decimals: 17 to 20 digits with the point anywhere in
    // them, a sign or not, long runs of nines and zeros among them, and in
    // every eighth one a byte put in the place of another.
    const char longStrays[] = {'/', ':', ' ', '-', '+', '.', 'e', '\0', '\x7f', '\x80', '\xff'};
    char text[32];
    for (int round = 0; round < 2000000; ++round) {
        char* at = text;
        const int sign = int(random() % 4);
        if (sign == 1)
            *at++ = '-';
        else if (sign == 2)
            *at++ = '+';
        const int digits = 17 + int(random() % 4);
        // Most points in the first eight bytes, where drawings have them.
        const int point = random() % 4 == 0 ? int(random() % (digits + 1)) : int(random() % 8);
        const int kind = int(random() % 4);
        for (int i = 0; i < digits; ++i) {
            if (i == point)
                *at++ = '.';
            const int r = int(random() % 10);
            *at++ = char('0' + (kind == 1 && r < 6 ? 9 : kind == 2 && r < 6 ? 0 : int(random() % 10)));
        }
        if (point == digits)
            *at++ = '.';
        if (round % 8 == 0)
            text[random() % size_t(at - text)] = longStrays[random() % sizeof longStrays];
        double expected = 0.0, got = 1.0;
        const bool expectedOk = ReferenceDouble(text, at, expected);
        const bool ok = DxfParseDouble(text, at, got);
        if (ok != expectedOk || !SameBits(got, expected)) {
            if (++differences <= 10)
                ADD_FAILURE() << '"' << QByteArray(text, int(at - text)).toPercentEncoding().constData() << "\" " << got
                              << " vs " << expected;
        }
    }
    EXPECT_EQ(differences, 0);
    // The exact halves between two doubles that 19 digits can spell (from
    // 2^49, whose halves are sixteenths, to 2^63), with the last digit one
    // either side, and exact doubles with zeros after them.
    for (int round = 0; round < 300000; ++round) {
        const quint64 mantissa = (quint64(1) << 52) | (random() & ((quint64(1) << 52) - 1));
        // (2 mantissa + 1) 2^place lies halfway between two doubles;
        // 2 mantissa 2^place is the double below it.
        const int place = -4 + int(random() % 15);
        unsigned __int128 digits = 2 * mantissa + (round % 3 == 1 ? 0 : 1);
        int decimals = 0;
        if (place >= 0)
            digits <<= place;
        for (; decimals < -place; ++decimals)
            digits *= 5;
        digits += int(random() % 3) - 1;
        for (int zeros = int(random() % 3); zeros > 0 && ExactDecimal(digits, 0).size() < 19; --zeros, ++decimals)
            digits *= 10;
        QByteArray spelled = ExactDecimal(digits, decimals);
        if (random() % 2 == 0)
            spelled.prepend('-');
        double expected = 0.0, got = 1.0;
        const bool expectedOk = ReferenceDouble(spelled, expected);
        const bool ok = DxfParseDouble(spelled, got);
        if (ok != expectedOk || !SameBits(got, expected)) {
            if (++differences <= 10)
                ADD_FAILURE() << '"' << spelled.constData() << "\" " << got << " vs " << expected;
        }
    }
    EXPECT_EQ(differences, 0);
    // Short spellings with a stray byte anywhere: every byte next to the
    // digits, a space, a sign, a point, a letter and bytes past 127.
    const char strays[] = {'/', ':', ' ', '\t', '-', '+', '.', 'e', 'E', 'x', '\0', '\x7f', '\x80', '\xb0', '\xff'};
    for (int round = 0; round < 200000; ++round) {
        QByteArray text;
        if (random() % 3 == 0)
            text += '-';
        const int digits = 1 + int(random() % 16);
        const int point = int(random() % (digits + 2)) - 1;
        for (int i = 0; i < digits; ++i) {
            if (i == point)
                text += '.';
            text += char('0' + int(random() % 10));
        }
        if (point == digits)
            text += '.';
        if (random() % 2 == 0) {
            const int at = int(random() % (text.size() + 1));
            text.insert(at, strays[random() % sizeof strays]);
        }
        double expected = 0.0, got = 1.0;
        const bool expectedOk = ReferenceDouble(text, expected);
        const bool ok = DxfParseDouble(text, got);
        if (ok != expectedOk || !SameBits(got, expected)) {
            if (++differences <= 10)
                ADD_FAILURE() << '"' << text.toPercentEncoding().constData() << "\" " << got << " vs " << expected;
        }
    }
    EXPECT_EQ(differences, 0);
}

// The conversion of a decimal's digits and count of decimals gives the
// nearest double or declines, for every 64-bit count of digits; and it
// declines only numbers with a finite binary fraction (the digits a
// multiple of 5^decimals), among which are the exact ties it leaves.
TEST(DxfReader, DecimalDigitsConvertToTheNearestDoubleOrDecline)
{
    std::mt19937_64 random(1218);
    int differences = 0, declined = 0, declinedNotBinary = 0;
    for (int round = 0; round < 1000000; ++round) {
        // Any number of bits, so that small counts and 2^64 - 1 come too;
        // a tenth of them multiples of 5^decimals, ties among them.
        quint64 digits = random() >> (random() % 64);
        const int decimals = int(random() % 20);
        quint64 five = 1;
        for (int i = 0; i < decimals; ++i)
            five *= 5;
        if (round % 10 == 0)
            digits -= digits % five;
        const QByteArray spelled = ExactDecimal(digits, decimals);
        double expected = 0.0, got = 1.0;
        ASSERT_TRUE(ReferenceDouble(spelled, expected)) << spelled.constData();
        if (!DxfDecimalToDouble(digits, decimals, got)) {
            ++declined;
            if (digits % five != 0)
                ++declinedNotBinary;
            EXPECT_TRUE(SameBits(got, 1.0)) << spelled.constData();
        } else if (!SameBits(got, expected) && ++differences <= 10) {
            ADD_FAILURE() << '"' << spelled.constData() << "\" " << got << " vs " << expected;
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(declinedNotBinary, 0);
    EXPECT_GT(declined, 0) << "the multiples of 5^decimals hold ties";
    // More than 19 decimals are not converted.
    double untouched = 2.0;
    EXPECT_FALSE(DxfDecimalToDouble(quint64(1) << 60, 20, untouched));
    EXPECT_EQ(untouched, 2.0);
}

// The table of 5^-k the conversion multiplies by: each entry is the floor
// of 2^shift / 5^k (t 5^k <= 2^shift < (t + 1) 5^k, checked on 192-bit
// products), with the shift that puts it in [2^127, 2^128).
TEST(DxfReader, FivePowerReciprocalsAreTheFloorOfTheirQuotients)
{
    using Wide = unsigned __int128;
    // a * 5^k as three 64-bit words, the lowest first.
    const auto times = [](Wide a, quint64 five, quint64 words[3]) {
        const Wide low = Wide(quint64(a)) * five;
        const Wide high = Wide(quint64(a >> 64)) * five + quint64(low >> 64);
        words[0] = quint64(low);
        words[1] = quint64(high);
        words[2] = quint64(high >> 64);
    };
    // Whether the three words are at most 2^shift.
    const auto atMostPower = [](const quint64 words[3], int shift) {
        quint64 power[3] = {0, 0, 0};
        power[shift / 64] = quint64(1) << (shift % 64);
        for (int i = 2; i >= 0; --i) {
            if (words[i] != power[i])
                return words[i] < power[i];
        }
        return true;
    };
    quint64 five = 1;
    for (int k = 0; k < 20; ++k, five *= 5) {
        const DxfFivePowerReciprocal r = DxfReciprocalOfFivePower(k);
        const Wide t = (Wide(r.high) << 64) | r.low;
        EXPECT_EQ(r.high >> 63, 1u) << k;
        ASSERT_GE(r.shift, 127) << k;
        ASSERT_LT(r.shift, 192) << k;
        quint64 below[3], above[3];
        times(t, five, below);
        times(t + 1, five, above);
        EXPECT_TRUE(atMostPower(below, r.shift)) << k;
        EXPECT_FALSE(atMostPower(above, r.shift)) << k;
    }
}

// Lines of every length end where their break is, whichever break it is,
// wherever it falls among the bytes around it.
TEST(DxfReader, LinesOfEveryLengthEndAtTheirBreak)
{
    ImportState env;
    for (int length = 1; length <= 20; ++length) {
        const QByteArray layer = "L" + QByteArray(length, 'x');
        const QByteArray x2 = "10." + QByteArray(length, '0');
        const QByteArray lf = DxfTables(DxfPairs({{0, "LAYER"}, {2, layer}, {62, "1"}}))
                              + DxfEntities(DxfPairs({{0, "LINE"}, {8, layer}, {10, "0"}, {20, "0"}, {11, x2},
                                                      {21, "5." + QByteArray(length + 3, '0')}}));
        QByteArray crlf = lf;
        crlf.replace("\n", "\r\n");
        QByteArray cr = lf;
        cr.replace('\n', '\r');
        for (const QByteArray& file : {lf, crlf, cr}) {
            std::unique_ptr<Shape> result = ImportDxf(file);
            ASSERT_TRUE(result) << length;
            const QVector<Shape*> leaves = Leaves(result.get());
            ASSERT_EQ(leaves.size(), 1) << length;
            EXPECT_FLOAT_EQ(DxfBounds(leaves[0]).w, 10.0f) << length;
            EXPECT_FLOAT_EQ(DxfBounds(leaves[0]).h, 5.0f) << length;
            EXPECT_EQ(LayerIndexOf(leaves[0]), 2) << length << " red layer colour";
        }
    }
}
