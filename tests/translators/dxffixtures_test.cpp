// Drawings written by an independent DXF library (python3-ezdxf, through
// data/dxf/make_fixtures.py) against the outlines that library draws for
// them; hostile and broken files.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "document/groupshape.h"
#include "dxftestsupport.h"

TEST(DxfFixtures, OutlinesAgreeWithAnIndependentReader)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.0f;
    // Approximated splines within 0.005 mm.
    env.prefs().OutputTolerance = 0.02f;
    for (const char* name :
         {"entities_r12", "entities_r2000", "entities_r2018", "blocks_r2000", "splines_r2018", "periodic_r2018"}) {
        const QByteArray bytes = ReadTestFile(QStringLiteral("dxf/%1.dxf").arg(name));
        ASSERT_FALSE(bytes.isEmpty()) << name;
        const QVector<DxfPolyline> oracle = ReadDxfOutlines(QStringLiteral("dxf/%1.outlines").arg(name));
        ASSERT_FALSE(oracle.isEmpty()) << name;
        std::unique_ptr<Shape> result = ImportDxf(bytes);
        ASSERT_TRUE(result) << name;
        const QVector<DxfPolyline> ours = DxfOutlines(result.get());
        const double distance = DxfHausdorff(ours, oracle);
        EXPECT_LT(distance, 0.02) << name;
        if (distance >= 0.02) {
            // Which of our shapes, and which outline of the other reader, is off.
            const QVector<Shape*> leaves = Leaves(result.get());
            for (int i = 0; i < leaves.size(); ++i)
                ADD_FAILURE() << name << " shape " << i << ": "
                              << DxfDirectedDistance(DxfOutlines(leaves[i]), oracle);
            for (int i = 0; i < oracle.size(); ++i)
                ADD_FAILURE() << name << " outline " << i << ": " << DxfDirectedDistance({oracle[i]}, ours, false);
        }
    }
}

TEST(DxfFixtures, HostileAndBrokenFilesAreRefusedOrCutShort)
{
    ImportState env;
    // A binary DXF: its sentinel, then binary groups.
    QByteArray binary("AutoCAD Binary DXF\r\n\x1a\0", 22);
    binary += QByteArray("\0SECTION\0\x02HEADER\0", 17);
    EXPECT_FALSE(ImportDxf(binary));
    EXPECT_FALSE(ImportDxf(QByteArray()));

    // A bad number ends its entity, not the import.
    const QByteArray broken = DxfPairs({{0, "LINE"}, {10, "0"}, {20, "nan"}, {11, "5"}, {21, "0"},
                                        {0, "LINE"}, {10, "0"}, {20, "zz"}, {11, "5"}, {21, "0"},
                                        {0, "CIRCLE"}, {10, "1"}, {20, "1"}, {40, "inf"},
                                        {0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}, {10, "1e400"}, {20, "0"},
                                        {0, "LINE"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "0"}});
    std::unique_ptr<Shape> result = ImportDxf(DxfEntities(broken));
    ASSERT_TRUE(result);
    EXPECT_EQ(Leaves(result.get()).size(), 1);

    // Past the shape cap: refused with the file's name and the reason, and
    // nothing is kept.
    DXFTranslator capped;
    capped.maxShapes = 3;
    capped.quiet = false;
    capped.SetSourcePath(QStringLiteral("/tmp/many.dxf"));
    QByteArray many;
    for (int i = 0; i < 5; ++i)
        many += DxfPairs({{0, "LINE"}, {10, "0"}, {20, QByteArray::number(i)}, {11, "5"}, {21, "0"}});
    const QByteArray file = DxfEntities(many);
    std::unique_ptr<Shape> refused(capped.Import(file.constData(), file.size()));
    EXPECT_FALSE(refused);
    ASSERT_EQ(env.boxes.size(), 1);
    EXPECT_TRUE(env.boxes[0].text.contains("/tmp/many.dxf")) << env.boxes[0].text.toStdString();
    EXPECT_TRUE(env.boxes[0].text.contains("more than 3 shapes")) << env.boxes[0].text.toStdString();
}
