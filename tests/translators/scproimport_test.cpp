// SignCut Pro XML into closed and open paths of lines and Beziers: nodes,
// status bits, scale and mirroring, and malformed or foreign files.

#include <gtest/gtest.h>

#include "plotimporttestsupport.h"
#include "translators/scpro/scprotranslator.h"

namespace {

// The default translator is quiet; one passed in is used as it is, so a test can set its limits
// and see its message box. The returned pointer owns the imported tree and is null when nothing
// was imported.
std::unique_ptr<Shape> ImportScPro(const QByteArray& xml, SCProTranslator* translator = nullptr)
{
    SCProTranslator own;
    own.quiet = true;
    SCProTranslator& t = translator ? *translator : own;
    return std::unique_ptr<Shape>(t.Import(xml.constData(), xml.size()));
}

// Any scale elements go inside Image and ahead of Paths, so they are met before the first path.
QByteArray Doc(const QByteArray& paths, const QByteArray& scale = QByteArray())
{
    return "<?xml version=\"1.0\"?><SignCut Version=\"2.1\"><Image>" + scale + "<Paths>" + paths
        + "</Paths></Image></SignCut>";
}

// The status is written in decimal, so 0x4000, which is bit 14 alone, appears in the file as
// 16384.
QByteArray Node(const char* point, const char* bez1, const char* bez2, int status = 0)
{
    return QByteArray("<Node status=\"") + QByteArray::number(status) + "\" point=\"" + point + "\" bez1=\"" + bez1
        + "\" bez2=\"" + bez2 + "\"/>";
}

} // namespace

TEST(ScProImport, NodeTable)
{
    ImportState state;
    struct Case {
        const char* what;
        QByteArray nodes;
        QVector<Point2> vertices; // empty: nothing imported
        // A segment belongs to the node it ends at: bez1 is its first control point and bez2 its
        // second. It is a line when these lie on its start and end, otherwise a Bezier. With bit
        // 14 set both are (0, 0), so a segment from (0, 0) to (10, 0) is still a Bezier, its
        // second control point being off its end, while one from origin to origin is a line.
        QByteArray prims;
        // A last node back on the start adds no vertex: three nodes become two vertices, and the
        // second line runs back to vertex 0.
        bool closed;
    } cases[] = {
        {"three nodes back to the start close on vertex 0",
         Node("0;0", "9;9", "0;0") + Node("10;0", "0;0", "10;0") + Node("0;0", "10;0", "0;0"), {{0, 0}, {10, 0}}, "LL",
         true},
        {"control points off the ends make a Bezier", Node("0;0", "0;0", "0;0") + Node("10;0", "2;5", "8;5"),
         {{0, 0}, {10, 0}}, "B", false},
        {"status bit 14 keeps the control points at zero", Node("0;0", "0;0", "0;0") + Node("10;0", "2;5", "8;5", 0x4000),
         {{0, 0}, {10, 0}}, "B", false},
        {"status bit 14 between two origins is a line", Node("0;0", "1;1", "1;1", 0x4000) + Node("0;0", "2;5", "8;5", 0x4000)
                                                             + Node("5;5", "0;0", "5;5"),
         {{0, 0}, {0, 0}, {5, 5}}, "LL", false},
        {"a comma instead of ; counts as the origin", Node("3,4", "3,4", "3,4") + Node("10;0", "0;0", "10;0"),
         {{0, 0}, {10, 0}}, "L", false},
        {"a single node is dropped", Node("1;1", "1;1", "1;1"), {}, "", false},
        {"a node off the sheet is left out", Node("0;0", "0;0", "0;0") + Node("1e9;0", "0;0", "1e9;0")
                                                 + Node("10;0", "0;0", "10;0"),
         {{0, 0}, {10, 0}}, "L", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Shape> result = ImportScPro(Doc("<Path><Nodes>" + c.nodes + "</Nodes></Path>"));
        if (c.vertices.isEmpty()) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        const QVector<PathShape*> paths = PathsOf(result.get());
        ASSERT_EQ(paths.size(), 1);
        const PathShape& path = *paths[0];
        EXPECT_TRUE(SamePoints(VertexPositions(path), c.vertices));
        EXPECT_EQ(PrimTypes(path), c.prims);
        // A path counts as closed here when its last prim ends at vertex 0, not merely at a vertex
        // in the same place.
        EXPECT_EQ(path.prims[path.prims.Size() - 1].p1 == 0, c.closed);
        EXPECT_EQ(LayerIndexOf(&path), 0);
    }

    // The Bezier's control points are the file's, and the first node's bez1
    // is ignored.
    std::unique_ptr<Shape> curve =
        ImportScPro(Doc("<Path><Nodes>" + Node("0;0", "7;7", "6;6") + Node("10;0", "2;5", "8;5") + "</Nodes></Path>"));
    ASSERT_NE(curve, nullptr);
    Point2 b[4];
    // The expected curve holds 2;5 and 8;5 from the second node; neither 7;7 nor 6;6 of the first
    // node may appear in it.
    ASSERT_TRUE(PathsOf(curve.get())[0]->GetBezierOfPrim(0, b));
    EXPECT_TRUE(SamePoints({b[0], b[1], b[2], b[3]}, {{0, 0}, {2, 5}, {8, 5}, {10, 0}}));
}

TEST(ScProImport, ScaleAndMirror)
{
    ImportState state;
    const QByteArray path = "<Path><Nodes>" + Node("0;0", "0;0", "0;0") + Node("10;0", "0;0", "10;0") + "</Nodes></Path>";
    struct Case {
        QByteArray scale;
        bool mirrorX, mirrorY;
        // The expected diagonal of the result's transform is the file's factor, negated on a
        // mirrored axis: y = 2 with MirrorY gives -2. Two Scale elements that name one axis each
        // combine, and an empty or nan factor counts as 1.
        float m11, m22;
    } cases[] = {
        {"", false, false, 1, 1},
        {"<Scale x=\"0.5\" y=\"2\"/>", false, true, 0.5f, -2},
        {"<Scale x=\"0.5\" y=\"2\"/>", true, false, -0.5f, 2},
        {"<Scale x=\"3\"/><Scale y=\"0.25\"/>", false, false, 3, 0.25f},
        {"<Scale x=\"\" y=\"nan\"/>", false, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale.toStdString());
        // Both preferences are set for every case because the state is shared, and a mirror left
        // on would carry over to the next case.
        state.prefs().MirrorX = c.mirrorX;
        state.prefs().MirrorY = c.mirrorY;
        std::unique_ptr<Shape> result = ImportScPro(Doc(path, c.scale));
        ASSERT_NE(result, nullptr);
        EXPECT_FLOAT_EQ(result->transform.m11, c.m11);
        EXPECT_FLOAT_EQ(result->transform.m22, c.m22);
    }
}

TEST(ScProImport, MalformedAndForeignFiles)
{
    ImportState state;
    const QByteArray two = "<Path><Nodes>" + Node("0;0", "0;0", "0;0") + Node("10;0", "0;0", "10;0") + "</Nodes></Path>";
    // Cut in the middle: the paths read until then stay.
    const QByteArray whole = Doc(two + two);
    // The 7 is the length of the closing tag. Thirty bytes more cover the second path's opening
    // tags and the start of its first node, so that path has no complete node and only the first
    // can survive.
    const QByteArray cut = whole.left(whole.indexOf("</Path>") + 7 + 30);
    std::unique_ptr<Shape> result = ImportScPro(cut);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(PathsOf(result.get()).size(), 1);

    // Skipped elements and several images add up in one group.
    result = ImportScPro("<SignCut><Other><Path/></Other><Image><Paths><Junk/>" + two
                         + "</Paths></Image><Image><Paths>" + two + "</Paths></Image></SignCut>");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(PathsOf(result.get()).size(), 2);

    // The first two documents hold a complete path, so only their root element can rule them out:
    // the name must be SignCut, in this exact case.
    for (const QByteArray& other :
         {QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><Image><Paths>") + two + "</Paths></Image></svg>",
          QByteArray("<signcut><Image><Paths>") + two + "</Paths></Image></signcut>", QByteArray("<SignCut/>"),
          QByteArray("IN;PU0,0;PD40,0;"), QByteArray(), QByteArray("<SignCut><Image><Paths><Path>"),
          QByteArray("<!DOCTYPE SignCut [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><SignCut>&e;</SignCut>")})
        EXPECT_EQ(ImportScPro(other), nullptr) << other.toStdString();

    SCProTranslator t;
    t.maxVertices = 3;
    t.SetSourcePath(QStringLiteral("/tmp/huge.scpro2"));
    // Each path has two vertices and stays under the limit of 3, but together they make 4, so the
    // limit covers the whole file. Going over it gives nothing at all, unlike a file cut short,
    // which keeps its finished paths.
    EXPECT_EQ(ImportScPro(Doc(two + two), &t), nullptr);
    ASSERT_EQ(state.boxes.size(), 1);
    EXPECT_TRUE(state.boxes[0].text.contains(QStringLiteral("huge.scpro2"))) << state.boxes[0].text.toStdString();
}

TEST(ScProImport, Fixtures)
{
    ImportState state;
    std::unique_ptr<Shape> result = ImportScPro(ReadTestFile(QStringLiteral("scpro/letters.scpro2")));
    ASSERT_NE(result, nullptr);
    QVector<PathShape*> paths = PathsOf(result.get());
    ASSERT_EQ(paths.size(), 2);
    EXPECT_TRUE(SamePoints(VertexPositions(*paths[0]), {{0, 0}, {40, 0}, {40, 20}, {0, 20}}));
    // Four lines over four vertices: the last one returns to the first vertex, so the corner isn't
    // stored twice.
    EXPECT_EQ(PrimTypes(*paths[0]), "LLLL");
    EXPECT_TRUE(paths[0]->IsClosed());
    EXPECT_TRUE(SamePoints(VertexPositions(*paths[1]), {{10, 10}, {20, 15}, {30, 10}}));
    EXPECT_EQ(PrimTypes(*paths[1]), "BBB");
    EXPECT_TRUE(paths[1]->IsClosed());

    // Assigning the new result frees the previous tree, so the pointers in paths must not be used
    // again until they are fetched anew below.
    result = ImportScPro(ReadTestFile(QStringLiteral("scpro/letters_cut.scpro2")));
    ASSERT_NE(result, nullptr);
    paths = PathsOf(result.get());
    ASSERT_EQ(paths.size(), 1);
    // The finished rectangle is kept whole, and nothing of a second path comes with it.
    EXPECT_EQ(PrimTypes(*paths[0]), "LLLL");
}
