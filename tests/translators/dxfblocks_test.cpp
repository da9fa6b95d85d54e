// Block definitions and inserts: placement, nesting in any file order,
// circular and undefined references, and the caps on hostile nesting.
#include <gtest/gtest.h>

#include "document/groupshape.h"
#include "dxftestsupport.h"

namespace {

// The body must be whole code and value pairs, since the pieces are simply strung together. Groups
// 10 and 20 give the base point, the spot of the body that lands on an insert's position.
// QByteArray::number keeps six significant digits by default, so longer coordinates would be
// rounded in the file.
QByteArray DxfBlockDef(const QByteArray& name, const QByteArray& body, double baseX = 0, double baseY = 0)
{
    return DxfPairs({{0, "BLOCK"}, {2, name}, {10, QByteArray::number(baseX)}, {20, QByteArray::number(baseY)}})
        + body + DxfPairs({{0, "ENDBLK"}});
}

// Pairs in extra follow the position, so a case can add scales (41, 42) and a turn in degrees (50)
// without another helper.
QByteArray DxfInsert(const QByteArray& name, double x = 0, double y = 0,
                     const std::vector<std::pair<int, QByteArray>>& extra = {})
{
    QByteArray out = DxfPairs({{0, "INSERT"}, {2, name}, {10, QByteArray::number(x)}, {20, QByteArray::number(y)}});
    return out + DxfPairs(extra);
}

// BLOCKS goes ahead of the entities, the usual order; the last test of this suite builds its files
// by hand because it varies that order.
QByteArray DxfBlocksFile(const QByteArray& blocks, const QByteArray& entities)
{
    return DxfPairs({{0, "SECTION"}, {2, "BLOCKS"}}) + blocks + DxfPairs({{0, "ENDSEC"}}) + DxfEntities(entities);
}

// Writes no layer or colour, so the cases built from it depend on geometry alone.
QByteArray DxfSegment(double x1, double y1, double x2, double y2)
{
    return DxfPairs({{0, "LINE"}, {10, QByteArray::number(x1)}, {20, QByteArray::number(y1)},
                     {11, QByteArray::number(x2)}, {21, QByteArray::number(y2)}});
}

} // namespace

TEST(DxfBlocks, InsertsResolveInAnyOrder)
{
    ImportState env;
    // Zero turns off the joining of open ends, so that a leaf stands for one placed entity and the
    // counts below hold.
    env.prefs().DXFAutoClose = 0.0f;
    // In the circular case A draws its own line and B is cut out of the cycle: a height of 0 shows
    // that B's upright line is absent. With three levels, the inserts in A and B each shift by 1,
    // which puts C's diagonal at x = 2.
    struct Case {
        const char* name;
        QByteArray file;
        int leaves;  // -1: nothing imported
        // Order is x, y, width, height. First case: the segment (10,10)-(20,10) less the base
        // (10,10) is (0,0)-(10,0); doubled and turned by 90 degrees it ends at (0,20); moved by
        // 100 it gives Rect2(100, 0, 0, 20).
        Rect2 bounds;
    } cases[] = {
        {"base point, turn and scale",
         DxfBlocksFile(DxfBlockDef("L", DxfSegment(10, 10, 20, 10), 10, 10),
                       DxfInsert("L", 100, 0, {{41, "2"}, {42, "2"}, {50, "90"}})),
         1, Rect2(100, 0, 0, 20)},
        {"a block defined after its user",
         DxfBlocksFile(DxfBlockDef("A", DxfSegment(0, 0, 1, 0) + DxfInsert("B", 0, 5))
                           + DxfBlockDef("B", DxfSegment(0, 0, 2, 0)),
                       DxfInsert("A") + DxfInsert("A", 10, 0)),
         4, Rect2(0, 0, 12, 5)},
        {"three levels",
         DxfBlocksFile(DxfBlockDef("A", DxfInsert("B", 1, 0)) + DxfBlockDef("B", DxfInsert("C", 1, 0))
                           + DxfBlockDef("C", DxfSegment(0, 0, 1, 1)),
                       DxfInsert("A")),
         1, Rect2(2, 0, 1, 1)},
        {"circular pair keeps each block's own shapes",
         DxfBlocksFile(DxfBlockDef("A", DxfSegment(0, 0, 1, 0) + DxfInsert("B"))
                           + DxfBlockDef("B", DxfSegment(0, 0, 0, 1) + DxfInsert("A")),
                       DxfInsert("A")),
         1, Rect2(0, 0, 1, 0)},
        {"an undefined block inside", DxfBlocksFile(DxfBlockDef("A", DxfSegment(0, 0, 1, 0) + DxfInsert("X")),
                                                    DxfInsert("A")),
         1, Rect2(0, 0, 1, 0)},
        {"an empty block", DxfBlocksFile(DxfBlockDef("E", QByteArray()), DxfInsert("E")), -1, Rect2()},
        {"a block never inserted",
         DxfBlocksFile(DxfBlockDef("A", DxfSegment(0, 0, 1, 0)), DxfSegment(5, 5, 6, 5)), 1, Rect2(5, 5, 1, 0)},
        {"a definition left open",
         DxfBlocksFile(DxfPairs({{0, "BLOCK"}, {2, "O"}}) + DxfSegment(0, 0, 1, 0) + DxfInsert("Q"),
                       DxfInsert("O")),
         1, Rect2(0, 0, 1, 0)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> result = ImportDxf(c.file);
        // A drawing that yields no shapes must import as null, not as an empty group, and there is
        // then nothing to measure.
        if (c.leaves < 0) {
            EXPECT_FALSE(result) << c.name;
            continue;
        }
        // ASSERT ends the test here, because the lines below dereference the result.
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(Leaves(result.get()).size(), c.leaves) << c.name;
        const Rect2 b = result->GetBounds();
        // The tolerance takes up float rounding from scaling and turning, where the cosine of 90
        // degrees need not come out as exactly 0.
        EXPECT_NEAR(b.x, c.bounds.x, 1e-3) << c.name;
        EXPECT_NEAR(b.y, c.bounds.y, 1e-3) << c.name;
        EXPECT_NEAR(b.w, c.bounds.w, 1e-3) << c.name;
        EXPECT_NEAR(b.h, c.bounds.h, 1e-3) << c.name;
    }
}

TEST(DxfBlocks, CopiesAreIndependentAndTakeTheirColoursLayers)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.0f;
    // The colour sits on the LINE inside the block and the inserts carry none, so both copies must
    // get their cut setting from the block's own entity.
    const QByteArray file = DxfBlocksFile(
        DxfBlockDef("R", DxfPairs({{0, "LINE"}, {62, "1"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}})),
        DxfInsert("R") + DxfInsert("R", 5, 0));
    std::unique_ptr<Shape> result = ImportDxf(file);
    ASSERT_TRUE(result);
    const QVector<Shape*> leaves = Leaves(result.get());
    ASSERT_EQ(leaves.size(), 2);
    EXPECT_NE(leaves[0], leaves[1]);
    // Colour 1, red, belongs to cut setting 2.
    EXPECT_EQ(LayerIndexOf(leaves[0]), 2);
    EXPECT_EQ(LayerIndexOf(leaves[1]), 2);
    // The cast counts on the root being a group, which holds because two inserts were placed and
    // two leaves came back.
    auto* group = static_cast<GroupShape*>(result.get());
    // Must hold before the next line follows FirstChild()->Next(), which would be null with a
    // single child.
    ASSERT_EQ(group->ChildCount(), 2);
    // Both copies stem from one LINE, yet each must carry its own source index.
    EXPECT_NE(group->FirstChild()->sourceIndex, group->FirstChild()->Next()->sourceIndex);
}

TEST(DxfBlocks, HostileNestingIsRefusedWithTheFileNamed)
{
    ImportState env;
    // Each block inserts the next twice: 2^40 copies from a few kilobytes.
    QByteArray doubling;
    // B0 to B39 lead to B40, a chain of 41 blocks. That stays under the depth limit of 64, so only
    // the cap on shapes can refuse this file.
    for (int i = 0; i < 40; ++i)
        doubling += DxfBlockDef("B" + QByteArray::number(i),
                                DxfInsert("B" + QByteArray::number(i + 1)) + DxfInsert("B" + QByteArray::number(i + 1), 1));
    // The chain ends in a real line; without it there would be no shapes to count.
    doubling += DxfBlockDef("B40", DxfSegment(0, 0, 1, 0));
    // Each block inserts the next once, 80 deep.
    QByteArray deep;
    // D0 to D80 make 81 levels but a single line, so the cap on shapes cannot be what refuses this
    // file.
    for (int i = 0; i < 80; ++i)
        deep += DxfBlockDef("D" + QByteArray::number(i), DxfInsert("D" + QByteArray::number(i + 1)));
    deep += DxfBlockDef("D80", DxfSegment(0, 0, 1, 0));
    struct Case {
        const char* name;
        QByteArray file;
        const char* reason;
    } cases[] = {
        {"copies", DxfBlocksFile(doubling, DxfInsert("B0")), "more than 10000 shapes"},
        {"depth", DxfBlocksFile(deep, DxfInsert("D0")), "nested more than 64 deep"},
    };
    for (const Case& c : cases) {
        // Drops the previous case's message, so that the count of one below belongs to this case.
        env.boxes.clear();
        DXFTranslator t;
        t.SetSourcePath(QStringLiteral("/tmp/bomb.dxf"));
        t.maxShapes = 10000;  // the default cap works alike, only slower
        // Import hands back a raw pointer that the caller owns.
        std::unique_ptr<Shape> result(t.Import(c.file.constData(), c.file.size()));
        EXPECT_FALSE(result) << c.name;
        // One message for the whole refusal, not one for each block; it must also exist before
        // boxes[0] is read.
        ASSERT_EQ(env.boxes.size(), 1) << c.name;
        EXPECT_TRUE(env.boxes[0].text.contains("/tmp/bomb.dxf")) << env.boxes[0].text.toStdString();
        EXPECT_TRUE(env.boxes[0].text.contains(c.reason)) << env.boxes[0].text.toStdString();
    }
}

TEST(DxfBlocks, EachSectionIsTheFirstOfItsNameWhereverItStands)
{
    // BLOCKS and ENTITIES are found like OBJECTS, by their heads' bytes:
    // the first of each name, before or after the others, and a drawing
    // without BLOCKS reads its entities all the same.
    ImportState env;
    env.prefs().DXFAutoClose = 0.0f;
    // Builds a bare section without an end of file, so the sections can be put in any order with
    // EOF added last.
    auto section = [](const QByteArray& name, const QByteArray& body) {
        return DxfPairs({{0, "SECTION"}, {2, name}}) + body + DxfPairs({{0, "ENDSEC"}});
    };
    const QByteArray eof = DxfPairs({{0, "EOF"}});
    const QByteArray blocks = section("BLOCKS", DxfBlockDef("L", DxfSegment(0, 0, 10, 0)));
    // Same block name, other geometry: if the later definition won, the width would be 50 instead
    // of 10.
    const QByteArray otherBlocks = section("BLOCKS", DxfBlockDef("L", DxfSegment(0, 0, 50, 50)));
    const QByteArray entities = section("ENTITIES", DxfInsert("L", 100, 0));
    // Lies far from the insert at x = 100, so reading the wrong ENTITIES section, or both, shows
    // in the bounds.
    const QByteArray otherEntities = section("ENTITIES", DxfSegment(-50, -50, -40, -40));
    const QByteArray objects = section("OBJECTS", DxfPairs({{0, "DICTIONARY"}, {5, "C"}}));
    const QByteArray tables = section("TABLES", {});
    struct Case {
        const char* name;
        QByteArray file;
        int leaves;
        Rect2 bounds;
    } cases[] = {
        {"blocks first", tables + blocks + entities + objects + eof, 1, Rect2(100, 0, 10, 0)},
        {"blocks after the entities", tables + entities + objects + blocks + eof, 1, Rect2(100, 0, 10, 0)},
        {"two of each: the first", tables + blocks + entities + otherBlocks + otherEntities + eof, 1,
         Rect2(100, 0, 10, 0)},
        {"no blocks", tables + otherEntities + objects + eof, 1, Rect2(-50, -50, 10, 10)},
        {"no blocks, no tables", otherEntities + eof, 1, Rect2(-50, -50, 10, 10)},
    };
    for (const Case& c : cases) {
        // The text holds bare line feeds until here, so one replacement gives clean CR LF pairs.
        // Section heads must be found with either line end.
        QByteArray crlf = c.file;
        crlf.replace("\n", "\r\n");
        for (const QByteArray& file : {c.file, crlf}) {
            std::unique_ptr<Shape> result = ImportDxf(file);
            ASSERT_TRUE(result) << c.name;
            const QVector<Shape*> leaves = Leaves(result.get());
            EXPECT_EQ(leaves.size(), c.leaves) << c.name;
            const Rect2 b = result->GetBounds();
            EXPECT_NEAR(b.x, c.bounds.x, 1e-4) << c.name;
            EXPECT_NEAR(b.y, c.bounds.y, 1e-4) << c.name;
            EXPECT_NEAR(b.w, c.bounds.w, 1e-4) << c.name;
            EXPECT_NEAR(b.h, c.bounds.h, 1e-4) << c.name;
        }
    }
}
