// G-code files into one path of the cutting moves: the controller state
// table, power lists, arcs, flavour comments and hostile input.

#include <gtest/gtest.h>

#include <cmath>

#include "plotimporttestsupport.h"
#include "translators/gcode/gcodetranslator.h"

namespace {

// Runs the text through one reader and returns the shape it made, or null when nothing was
// imported. Without a translator a quiet one is used; it is gone on return, so the tests count on
// the shape outliving its reader. A test that passes its own translator chooses the limits, the
// source path and whether boxes are shown.
std::unique_ptr<Shape> ImportGCode(const QByteArray& text, GCodeTranslator* translator = nullptr)
{
    GCodeTranslator own;
    own.quiet = true;
    GCodeTranslator& t = translator ? *translator : own;
    return std::unique_ptr<Shape>(t.Import(text.constData(), text.size()));
}

} // namespace

TEST(GCodeImport, ControllerStateTable)
{
    ImportState state;
    struct Case {
        const char* what;
        const char* input;
        // In millimetres, starting where the head stood when the first cut began: after M5, G1 X10
        // only moves the head, so the path starts at (10, 0).
        QVector<Point2> vertices; // empty: nothing imported
        // One letter per primitive. Gaps in a power list leave fewer letters than vertices would
        // suggest: X4 with S1:1:0:1 is four pieces of 1 mm, the first two drawn as one line to 2,
        // the third skipped, the last drawn from 3 to 4, which makes four vertices but "LL".
        QByteArray prims;
    } cases[] = {
        {"millimetres", "G21\nM3 S500\nG1 X10 Y0\n", {{0, 0}, {10, 0}}, "L"},
        {"inches without G21", "M3 S500\nG1 X10 Y0\n", {{0, 0}, {254, 0}}, "L"},
        {"no movement draws nothing", "G21 M3 S500\nG0 X5 Y5\nG1 X5 Y5\n", {}, ""},
        {"M5 draws nothing but moves", "G21 M3 S500\nM5\nG1 X10\nM3\nG1 X20\n", {{10, 0}, {20, 0}}, "L"},
        {"S0 draws nothing but moves", "G21 M3 S0\nG1 X10\nS10\nG1 X20\n", {{10, 0}, {20, 0}}, "L"},
        {"relative moves share a vertex", "G21 G91 M3 S1\nG1 X1\nG1 X1\n", {{0, 0}, {1, 0}, {2, 0}}, "LL"},
        {"power list draws pieces", "G21 M3\nG1 X4 S1:1:0:1\n", {{0, 0}, {2, 0}, {3, 0}, {4, 0}}, "LL"},
        {"lower case is ignored", "G21 M3 S1\ng1 x10\n", {}, ""},
        {"a parenthesised comment ends the line", "G21 M3 S1\nG1 (note) X10\n", {}, ""},
        {"only comments and rapids", "; hello\nG21\nG0 X10 Y10\n(comment)\n", {}, ""},
        {"words may touch", "G21M3S1G1X3Y4", {{0, 0}, {3, 4}}, "L"},
        {"CR line ends", "G21\rM3 S1\r\rG1 X1\r", {{0, 0}, {1, 0}}, "L"},
        {"an unreadable number ends the line", "G21 M3 S1\nG1 X1-2 Y5\nG1 X1\n", {{0, 0}, {1, 0}}, "L"},
        {"M106 without flavour comment does nothing", "G21\nM106 S1\nG1 X10\n", {}, ""},
        {"M106 after a Marlin comment", "; Marlin firmware\nG21\nM106 S1\nG1 X10\n", {{0, 0}, {10, 0}}, "L"},
        {"LinuxCNC counts as well", ";LinuxCNC\nG21\nM106 S1\nG1 X10\nM107\nG1 X20\n", {{0, 0}, {10, 0}}, "L"},
        {"Smoothieware wins over Marlin in one comment", "; Smoothieware Marlin\nG21\nM106 S1\nG1 X10\n", {}, ""},
        {"Bounds: X ends the flavour scan", "; Bounds: X0 Y0\n; Marlin\nG21\nM106 S1\nG1 X10\n", {}, ""},
        {"a coordinate off the sheet ends the line", "G21 M3 S1\nG1 X2e6\nG1 X1\n", {{0, 0}, {1, 0}}, "L"},
        {"so does one that relative moves push off", "G21 G91 M3 S1\nG1 X9e5\nG1 X9e5\nG1 X-9e5\n",
         {{0, 0}, {9e5f, 0}, {0, 0}}, "LL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Shape> result = ImportGCode(c.input);
        // A table row without vertices expects a null result, so there is no path to look at.
        if (c.vertices.isEmpty()) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        // The cast below is unchecked, so a shape of another type must end the test here.
        ASSERT_EQ(result->GetType(), ShapeType::Path);
        const auto& path = *static_cast<PathShape*>(result.get());
        EXPECT_TRUE(SamePoints(VertexPositions(path), c.vertices, 1e-3f));
        EXPECT_EQ(PrimTypes(path), c.prims);
        EXPECT_EQ(LayerIndexOf(&path), 0);
    }
}

// Arcs are followed: drawn with the laser on, and the head ends at their
// end point either way, so the next move starts there.
TEST(GCodeImport, ArcsAreFollowed)
{
    ImportState state;
    struct Case {
        const char* what;
        const char* input;
        Point2 centre;
        float radius;
        // One Bezier covers at most a quarter turn. R10 and R-10 share start, end and centre, but
        // the negative radius takes the long way round: 270 degrees, so 3 pieces instead of 1.
        int beziers;
        Point2 last; // the path's last vertex
    } cases[] = {
        {"counter-clockwise quarter, centre form", "G21 M3 S1\nG1 X10\nG3 X0 Y10 I-10 J0\n", {0, 0}, 10, 1, {0, 10}},
        {"clockwise half, centre form", "G21 M3 S1\nG1 X10\nG2 X-10 Y0 I-10 J0\n", {0, 0}, 10, 2, {-10, 0}},
        {"full circle", "G21 M3 S1\nG1 X10\nG2 X10 Y0 I-10 J0\n", {0, 0}, 10, 4, {10, 0}},
        {"radius form, minor arc", "G21 M3 S1\nG1 X10\nG3 X0 Y10 R10\n", {0, 0}, 10, 1, {0, 10}},
        {"radius form, major arc", "G21 M3 S1\nG1 X10\nG2 X0 Y10 R-10\n", {0, 0}, 10, 3, {0, 10}},
        {"inches", "G20 M3 S1\nG1 X1\nG3 X0 Y1 I-1 J0\n", {0, 0}, 25.4f, 1, {0, 25.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Shape> result = ImportGCode(c.input);
        ASSERT_NE(result, nullptr);
        const auto& path = *static_cast<PathShape*>(result.get());
        EXPECT_EQ(PrimTypes(path), "L" + QByteArray(c.beziers, 'B'));
        const PathVertex& end = path.verts[path.verts.Size() - 1];
        EXPECT_NEAR(end.x, c.last.x, 1e-4f);
        EXPECT_NEAR(end.y, c.last.y, 1e-4f);
        // Prim 0 is the straight G1 move that brings the head to the arc's start, so the arc's
        // pieces begin at 1.
        for (int i = 1; i < path.prims.Size(); ++i) {
            Point2 b[4];
            ASSERT_TRUE(path.GetBezierOfPrim(i, b));
            // The curve's point at its middle, where the four control points weigh 1, 3, 3 and 1
            // eighths. The end points alone would not show a wrong bulge. For radius 10 and a
            // quarter turn, x is (10 + 30 + 16.57 + 0) / 8 = 7.07, and y the same, which is 10
            // from the centre.
            const float mid = std::hypot((b[0].x + 3 * b[1].x + 3 * b[2].x + b[3].x) / 8 - c.centre.x,
                                         (b[0].y + 3 * b[1].y + 3 * b[2].y + b[3].y) / 8 - c.centre.y);
            EXPECT_NEAR(mid, c.radius, 2e-3f) << "prim " << i;
        }
    }

    // With the laser off the arc only moves the head: the next cut starts at
    // the arc's end.
    std::unique_ptr<Shape> moved = ImportGCode("G21\nG0 X10\nG2 X0 Y-10 I-10 J0\nM3 S1\nG1 X5 Y-10\n");
    ASSERT_NE(moved, nullptr);
    // If the arc had been skipped, the path would start at (10, 0), where G0 left the head.
    EXPECT_TRUE(SamePoints(VertexPositions(*static_cast<PathShape*>(moved.get())), {{0, -10}, {5, -10}}));
}

TEST(GCodeImport, HostileFilesStopCleanly)
{
    ImportState state;
    // A line beyond 64 KiB is cut: its words after that are not read.
    QByteArray longLine = "G21 M3 S1\nG1 X1 ";
    // The spaces push Y5 past the limit while G1 X1 stays before it. Had Y5 been read, the second
    // vertex would be (1, 5). The next line is still read whole.
    longLine += QByteArray(70000, ' ');
    longLine += "Y5\nG1 X2\n";
    std::unique_ptr<Shape> result = ImportGCode(longLine);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(SamePoints(VertexPositions(*static_cast<PathShape*>(result.get())), {{0, 0}, {1, 0}, {2, 0}}));

    // More than 16 power values: the 17th ends the list.
    result = ImportGCode("G21 M3\nG1 X17 S1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:0:1\n");
    ASSERT_NE(result, nullptr);
    // The 16 values kept split 17 mm into pieces of 1.0625 mm. The first 15 are on and end at
    // 15.9375; the 16th is 0 and draws nothing.
    EXPECT_TRUE(SamePoints(VertexPositions(*static_cast<PathShape*>(result.get())), {{0, 0}, {15.9375f, 0}}));

    GCodeTranslator t;
    // The 100 cuts below need 101 vertices. Going over the limit gives no shape at all, not a
    // shortened one.
    t.maxVertices = 50;
    t.SetSourcePath(QStringLiteral("/tmp/huge.nc"));
    QByteArray many = "G21 M3 S1\n";
    for (int i = 1; i <= 100; ++i)
        many += "G1 X" + QByteArray::number(i) + " Y" + QByteArray::number(i % 2) + "\n";
    EXPECT_EQ(ImportGCode(many, &t), nullptr);
    // This translator is not quiet, so its refusal shows a box, and exactly one. The check must
    // stop the test on failure because the next line reads the first box.
    ASSERT_EQ(state.boxes.size(), 1);
    EXPECT_TRUE(state.boxes[0].text.contains(QStringLiteral("huge.nc"))) << state.boxes[0].text.toStdString();

    for (const QByteArray& other : {QByteArray("IN;SP1;PU0,0;PD4000,0;"), QByteArray("<SignCut/>"),
                                    QByteArray("\xd2\x99\xf0\x09", 4), QByteArray(), QByteArray("\n\r\n")})
        EXPECT_EQ(ImportGCode(other), nullptr) << other.toHex().toStdString();
}
