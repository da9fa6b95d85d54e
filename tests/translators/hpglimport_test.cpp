// HP-GL plotter files into paths on the pens' layers: the instruction
// table, arcs, dots, pens, mirroring and hostile input.

#include <gtest/gtest.h>

#include <cmath>

#include "document/ellipseshape.h"
#include "plotimporttestsupport.h"
#include "translators/hpgl/hpgltranslator.h"

namespace {

// Reads the text with the given translator, or with a quiet one of its own, and returns the shape,
// null when nothing was drawn. The size goes along with the bytes, so a zero byte in a test's
// input does not shorten it. Tests that expect a message box must pass their own translator, since
// the one made here is quiet.
std::unique_ptr<Shape> ImportHpgl(const QByteArray& text, HPGLTranslator* translator = nullptr)
{
    HPGLTranslator own;
    own.quiet = true;
    HPGLTranslator& t = translator ? *translator : own;
    return std::unique_ptr<Shape>(t.Import(text.constData(), text.size()));
}

} // namespace

TEST(HpglImport, InstructionTable)
{
    ImportState state;
    // Differs from the pens the table selects, so a row shows where its layer came from: no SP, or
    // SP30, leaves the path on 5, SP1 puts it on 1, and SP without a number on 0.
    state.state.currentLayer = 5;
    struct Case {
        const char* what;
        const char* input;
        // Selects the plotter unit: 40 to the millimetre when false, 1000 to the inch when true.
        // The same 4000 units are then 4000 / 40 = 100 mm or 4000 / 1000 * 25.4 = 101.6 mm.
        bool hpgl1000;
        // A pen-up move between two strokes starts a new path. A bad value drops the rest of its
        // own instruction only: in PD40,0,1e30,0,80,0 the point (1, 0) stays and 80,0 is lost,
        // while the PD40,40 after it still draws.
        QVector<QVector<Point2>> paths; // vertices of every path, in order
        QByteArray prims;               // prim types of the paths joined
        // Not compared in rows that import nothing; those hold -1.
        int layer;                      // layer of the first path
    } cases[] = {
        {"square corner", "IN;SP1;PU0,0;PD4000,0,4000,4000;PU;", false,
         {{{0, 0}, {100, 0}, {100, 100}}}, "LL", 1},
        {"square corner, 1000 units per inch", "IN;SP1;PU0,0;PD4000,0,4000,4000;PU;", true,
         {{{0, 0}, {101.6f, 0}, {101.6f, 101.6f}}}, "LL", 1},
        {"a second pen-up move replaces the first", "PU0,0;PU40,40;PD80,40;", false, {{{1, 1}, {2, 1}}}, "L", 5},
        {"PA draws while down, moves while up", "PU0,0;PD40,0;PA80,0;PU;PA200,0;PD;PA240,0;", false,
         {{{0, 0}, {1, 0}, {2, 0}}, {{5, 0}, {6, 0}}}, "LLL", 5},
        {"PUPA and PDPA", "PUPA0,0;PDPA40,0;", false, {{{0, 0}, {1, 0}}}, "L", 5},
        {"one instruction without separator", "PU0,0 PD40,0", false, {}, "", -1},
        {"bare PUPA and PA change nothing", "PU40,0;PA;PUPA;PD80,0;", false, {{{1, 0}, {2, 0}}}, "L", 5},
        {"no stray one-point path at the end", "PU0,0;PD40,0;PU0,0;", false, {{{0, 0}, {1, 0}}}, "L", 5},
        {"pen out of range keeps the layer", "SP30;PU0,0;PD40,0;", false, {{{0, 0}, {1, 0}}}, "L", 5},
        {"SP without number is pen 0", "SP;PU0,0;PD40,0;", false, {{{0, 0}, {1, 0}}}, "L", 0},
        {"lower case is ignored", "pu0,0;pd40,0;", false, {}, "", -1},
        {"line ends separate instructions", "PU0,0\r\nPD40,0\nPD40,40", false, {{{0, 0}, {1, 0}, {1, 1}}}, "LL", 5},
        {"parameters split at spaces", "PU 0 0;PD  40 0 ;", false, {{{0, 0}, {1, 0}}}, "L", 5},
        {"odd last value ignored", "PU0,0;PD40,0,80;", false, {{{0, 0}, {1, 0}}}, "L", 5},
        {"pen down before any pen up starts at the origin", "PD40,0,40,40;", false,
         {{{0, 0}, {1, 0}, {1, 1}}}, "LL", 5},
        {"pen down after a bare PU starts where the pen is", "PU0,0;PD40,0;PU;PD;PA40,40;", false,
         {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}}, "LL", 5},
        {"a point off the sheet ends its instruction", "PU0,0;PD40,0,1e30,0,80,0;PD40,40;", false,
         {{{0, 0}, {1, 0}, {1, 1}}}, "LL", 5},
        {"not-a-number ends its instruction", "PU0,0;PDnan,0,80,0;PDinf,0;PD40,0;", false,
         {{{0, 0}, {1, 0}}}, "L", 5},
        {"zero-sweep arc is a line to its end", "PU40,0;AA0,0,0;PD80,0;", false, {{{1, 0}, {1, 0}, {2, 0}}}, "LL", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be set before the import, and in every row, or the 1000-unit row would change the
        // scale of those after it.
        state.prefs().Hpgl_1000 = c.hpgl1000;
        std::unique_ptr<Shape> result = ImportHpgl(c.input);
        if (c.paths.isEmpty()) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        const QVector<PathShape*> paths = PathsOf(result.get());
        // The loop indexes both lists with one counter and the layer check reads the first path,
        // so the sizes must agree before going on.
        ASSERT_EQ(paths.size(), c.paths.size());
        QByteArray prims;
        for (int i = 0; i < paths.size(); ++i) {
            EXPECT_TRUE(SamePoints(VertexPositions(*paths[i]), c.paths[i])) << "path " << i;
            prims += PrimTypes(*paths[i]);
        }
        // Compared after the loop because the letters run across paths: a stroke of two lines and
        // one of a single line give "LLL".
        EXPECT_EQ(prims, c.prims);
        EXPECT_EQ(LayerIndexOf(paths[0]), c.layer);
    }
}

// A pen set down where it already stands has no line to draw, so the reader makes a tiny ellipse
// instead of a path. Its radius of 0.025 mm is one plotter unit, 1/40 mm.
TEST(HpglImport, PenDownWithoutMovingIsADot)
{
    ImportState state;
    std::unique_ptr<Shape> result = ImportHpgl("PU100,100;PD100,100;PU;");
    ASSERT_NE(result, nullptr);
    const QVector<Shape*> leaves = Leaves(result.get());
    ASSERT_EQ(leaves.size(), 1);
    ASSERT_EQ(leaves[0]->GetType(), ShapeType::Ellipse);
    const auto* dot = static_cast<const EllipseShape*>(leaves[0]);
    EXPECT_FLOAT_EQ(dot->rx, 0.025f);
    EXPECT_FLOAT_EQ(dot->ry, 0.025f);
    // The dot's place is in its transform: 100 units / 40 = 2.5 mm.
    EXPECT_FLOAT_EQ(dot->transform.dx, 2.5f);
    EXPECT_FLOAT_EQ(dot->transform.dy, 2.5f);
}

TEST(HpglImport, ArcsAreQuarterBeziersEndingExactly)
{
    ImportState state;
    struct Case {
        const char* what;
        const char* input;
        bool hpgl1000;
        Point2 centre;
        float radius;
        // Left empty for sweeps beyond a turn, where only the number of pieces is checked. In the
        // row with centre 40,0 the pen starts at the origin, left of the centre, so 180 degrees
        // counter-clockwise pass below it through (1, -1) to (2, 0).
        QVector<Point2> ends; // the path's vertices
    } cases[] = {
        {"quarter circle", "PU40,0;AA0,0,90;", false, {0, 0}, 1.0f, {{1, 0}, {0, 1}}},
        {"same unit for centre and start", "PU40,0;AA0,0,90;", true, {0, 0}, 1.016f, {{1.016f, 0}, {0, 1.016f}}},
        {"clockwise half circle", "PU40,0;AA0,0,-180;", false, {0, 0}, 1.0f, {{1, 0}, {0, -1}, {-1, 0}}},
        {"an arc before any pen-up move starts at the origin", "AA40,0,180;", false, {1, 0}, 1.0f,
         {{0, 0}, {1, -1}, {2, 0}}},
        {"a sweep beyond a turn: one circle, then the rest", "PU40,0;AA0,0,1000;", false, {0, 0}, 1.0f, {}},
        {"many turns are one turn and the rest", "PU40,0;AA0,0,-1e30;", false, {0, 0}, 1.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.prefs().Hpgl_1000 = c.hpgl1000;
        std::unique_ptr<Shape> result = ImportHpgl(c.input);
        ASSERT_NE(result, nullptr);
        const QVector<PathShape*> paths = PathsOf(result.get());
        ASSERT_EQ(paths.size(), 1);
        const PathShape& path = *paths[0];
        if (!c.ends.isEmpty()) {
            EXPECT_TRUE(SamePoints(VertexPositions(path), c.ends));
        } else {
            EXPECT_GT(path.prims.Size(), 4);
            // 1000 degrees are two turns and 280 degrees. Whole turns are drawn once, as 4 pieces,
            // and the 280 degrees add up to 4 more, so 8 is the most. The bound also holds for
            // -1e30 degrees, which would otherwise ask for an endless number of pieces.
            EXPECT_LE(path.prims.Size(), 8);
        }
        EXPECT_EQ(PrimTypes(path), QByteArray(path.prims.Size(), 'B'));
        // Every control point lies where a circle's Bezier puts it: at
        // radius times sqrt(1 + k^2) with k = 4/3 tan(sweep/4).
        for (int i = 0; i < path.prims.Size(); ++i) {
            Point2 b[4];
            ASSERT_TRUE(path.GetBezierOfPrim(i, b));
            // Takes the curve's point at its middle, with weights 1, 3, 3, 1 over 8, and measures
            // it from the centre. With the right handle length that point is on the circle
            // whatever the piece's sweep, so one check serves quarters and shorter rests alike.
            const float mid = std::hypot((b[0].x + 3 * b[1].x + 3 * b[2].x + b[3].x) / 8 - c.centre.x,
                                         (b[0].y + 3 * b[1].y + 3 * b[2].y + b[3].y) / 8 - c.centre.y);
            EXPECT_NEAR(mid, c.radius, 1e-3f) << "prim " << i;
        }
    }
}

TEST(HpglImport, ArcsOfMoreThanATurnEndWhereThePenStops)
{
    ImportState state;
    std::unique_ptr<Shape> result = ImportHpgl("PU40,0;AA0,0,1000;PD0,0;");
    ASSERT_NE(result, nullptr);
    const PathShape& path = *PathsOf(result.get())[0];
    // 1000 degrees end at 280 degrees; the line starts there.
    const int n = path.verts.Size();
    // The last vertex is the end of the PD line at the origin, so the one before it is the arc's
    // end: about (0.174, -0.985), since 1000 - 2 * 360 = 280.
    EXPECT_NEAR(path.verts[n - 2].x, std::cos(280.0f * 0.017453292f), 1e-4f);
    EXPECT_NEAR(path.verts[n - 2].y, std::sin(280.0f * 0.017453292f), 1e-4f);
    EXPECT_EQ(PrimTypes(path), QByteArray(path.prims.Size() - 1, 'B') + "L");
}

TEST(HpglImport, MirroredDevicesMirrorTheGroup)
{
    ImportState state;
    // Bit 0 stands for X and bit 1 for Y, so the four passes cover no mirroring, each axis alone
    // and both. Both preferences are written in each pass, so nothing carries over from the one
    // before.
    for (int mirror = 0; mirror < 4; ++mirror) {
        state.prefs().MirrorX = (mirror & 1) != 0;
        state.prefs().MirrorY = (mirror & 2) != 0;
        std::unique_ptr<Shape> result = ImportHpgl("PU0,0;PD40,0;");
        ASSERT_NE(result, nullptr);
        // Mirroring is looked for in the result's own transform, as a scale of exactly 1 or -1,
        // which floats hold without rounding.
        EXPECT_EQ(result->transform.m11, (mirror & 1) ? -1.0f : 1.0f);
        EXPECT_EQ(result->transform.m22, (mirror & 2) ? -1.0f : 1.0f);
    }
}

TEST(HpglImport, HostileFilesStopCleanly)
{
    ImportState state;
    // A parameter list beyond 64 KiB is cut: the first ~13,100 pairs are
    // read, the rest of the instruction is not.
    QByteArray longList = "PU0,0;PD";
    // Each pair takes 5 bytes, 150,000 in all, and 65,536 / 5 is about 13,107. Equal points are
    // not merged, so the vertex count below tells how many pairs were read.
    for (int i = 0; i < 30000; ++i)
        longList += "40,0,";
    longList += ";PD80,80;";
    std::unique_ptr<Shape> result = ImportHpgl(longList);
    ASSERT_NE(result, nullptr);
    const QVector<PathShape*> paths = PathsOf(result.get());
    ASSERT_EQ(paths.size(), 1);
    EXPECT_GT(paths[0]->verts.Size(), 13000);
    EXPECT_LT(paths[0]->verts.Size(), 13200);

    // Too many points: nothing is imported, and the message names the file.
    HPGLTranslator t;
    // The 200 pen-down moves below go well past this. The limit refuses the whole drawing instead
    // of keeping its first 100 points.
    t.maxVertices = 100;
    t.SetSourcePath(QStringLiteral("/tmp/huge.plt"));
    QByteArray many = "PU0,0;";
    for (int i = 0; i < 200; ++i)
        many += "PD" + QByteArray::number(i) + ",0;";
    EXPECT_EQ(ImportHpgl(many, &t), nullptr);
    // One box for the whole file, though more instructions follow the one that reached the limit.
    ASSERT_EQ(state.boxes.size(), 1);
    EXPECT_TRUE(state.boxes[0].text.contains(QStringLiteral("huge.plt"))) << state.boxes[0].text.toStdString();
    // The message gives the limit in force, here the 100 set above; the file name holds no digits
    // that could match by chance.
    EXPECT_TRUE(state.boxes[0].text.contains(QStringLiteral("100"))) << state.boxes[0].text.toStdString();

    // Files of other kinds give nothing.
    for (const QByteArray& other : {QByteArray("G21\nG1 X10 Y0\n"), QByteArray("<svg/>"), QByteArray("\xd8\x12\x00", 3),
                                    QByteArray(), QByteArray(";;;\n\n")})
        EXPECT_EQ(ImportHpgl(other), nullptr) << other.toHex().toStdString();
}
