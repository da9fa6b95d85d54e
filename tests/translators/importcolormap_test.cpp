/*
 * Exercises the map that gathers imported shapes by colour and then gives each colour group a
 * layer. Shapes are first registered under a colour, which tags them with their group; copies may
 * join and trees may be forgotten, and AssignLayers then turns the groups into layers and clears
 * the tags. The preferences in the shared ImportState decide how far a colour may lie from a
 * layer's colour and whether tool layers count, so the tests set them before assigning.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <memory>
#include <vector>

#include "document/bitmapshape.h"
#include "document/rectshape.h"
#include "layers/layercolormatch.h"
#include "translators/importcolormap.h"
#include "translatortestsupport.h"

namespace {

// The members are built in this order and destroyed in reverse, so the import state exists before
// the map and outlives it. The map gets raw pointers; the shapes vector owns the objects.
struct ColorMapFixture : ::testing::Test {
    ImportState app;
    ImportColorMap map;
    std::vector<std::unique_ptr<Shape>> shapes;

    // The returned pointer stays valid as more shapes are added, because a growing vector moves
    // the unique_ptrs and not the shapes they own.
    Shape* Add(const QColor& color, bool bitmap = false)
    {
        if (bitmap)
            shapes.push_back(std::make_unique<BitmapShape>(1.0f, 1.0f));
        else
            shapes.push_back(std::make_unique<RectShape>(1.0f, 1.0f));
        map.AddShape(color, shapes.back().get());
        return shapes.back().get();
    }
};

} // namespace

TEST_F(ColorMapFixture, MatchingColoursTakeTheirLayersOnce)
{
    Shape* a = Add(QColor(0xff, 0x80, 0x00)); // layer 5's colour
    Shape* b = Add(QColor(0xff, 0x80, 0x00));
    Shape* c = Add(QColor(0xfa, 0x82, 0x05)); // nearest layer 5 too, registered later
    // Until layers are assigned, the tag is the group's position plus one: the first colour gives
    // 1, the second 2. AssignLayers sets it back to 0.
    EXPECT_EQ(a->colorGroupTag, 1u);
    EXPECT_EQ(c->colorGroupTag, 2u);
    map.AssignLayers();
    EXPECT_EQ(LayerIndexOf(a), 5);
    EXPECT_EQ(LayerIndexOf(b), 5);
    // The exact colour holds layer 5, so the near colour has to settle for another layer, although
    // its squared distance from layer 5 is only 25 + 4 + 25 = 54.
    EXPECT_NE(LayerIndexOf(c), 5);
    EXPECT_GE(LayerIndexOf(c), 0);
    EXPECT_EQ(a->colorGroupTag, 0u);
    EXPECT_EQ(c->colorGroupTag, 0u);
}

TEST_F(ColorMapFixture, BitmapsTakeTheImageLayerOfTheirColour)
{
    Shape* image = Add(QColor(0, 0, 255), true);
    Shape* vector = Add(QColor(0, 0, 255));
    map.AssignLayers();
    // One colour yields one layer index but two settings, image and vector, so both shapes share
    // index 1 and still differ in their setting.
    EXPECT_EQ(image->layer, GetCutSetting(1, true));
    EXPECT_EQ(vector->layer, GetCutSetting(1, false));
}

TEST_F(ColorMapFixture, ToolLayersOnlyWhenAllowed)
{
    const QColor nearTool(0xf3, 0x69, 0x26); // exactly tool layer 30
    EXPECT_EQ(FindNearestLayerColor(nearTool, true), 30);
    EXPECT_LT(FindNearestLayerColor(nearTool, false), 30);
    Shape* s = Add(nearTool);
    map.AssignLayers();
    EXPECT_LT(LayerIndexOf(s), 30);

    // A fresh map is needed because the first has already handed out its layers. The preference is
    // set before that map exists, so it holds for the whole of its life.
    app.prefs().MatchToolLayerColors = true;
    ImportColorMap allowed;
    RectShape r(1, 1);
    allowed.AddShape(nearTool, &r);
    allowed.AssignLayers();
    EXPECT_EQ(LayerIndexOf(&r), 30);
}

TEST_F(ColorMapFixture, StrictLimitIsExclusive)
{
    app.prefs().LooseColorMatch = false;
    // Squared distances from black (layer 0); every other layer colour is farther.
    EXPECT_EQ(FindNearestLayerColor(QColor(48, 16, 0), false), -1) << "distance 2560";
    // The distance is a plain sum of squares without channel weights: 50² + 7² + 3² = 2558
    // matches, while 48² + 16² = 2560 above does not.
    EXPECT_EQ(FindNearestLayerColor(QColor(50, 7, 3), false), 0) << "distance 2558";
    app.prefs().LooseColorMatch = true;
    // With loose matching the limit is gone, so the colour refused above now gets its nearest
    // layer.
    EXPECT_EQ(FindNearestLayerColor(QColor(48, 16, 0), false), 0);
    EXPECT_EQ(FindNearestFreeLayerColor(QColor(0, 0, 0), 1), 27) << "black excluded: the nearest other colour";
    EXPECT_EQ(GetLayerColorCount(), 32);
}

TEST_F(ColorMapFixture, UnmatchedColoursNeverShareAFreeLayer)
{
    // Both are nearest to layer 5 (taken by the exact colour) and then to
    // the same free layer; each must get a layer of its own.
    Add(QColor(0xff, 0x80, 0x00));
    // Both colours differ from layer 5 by 2 in green only, a squared distance of 4 each, so
    // neither has a better claim than the other.
    Shape* y = Add(QColor(0xff, 0x82, 0x00));
    Shape* z = Add(QColor(0xff, 0x7e, 0x00));
    map.AssignLayers();
    EXPECT_NE(LayerIndexOf(y), 5);
    EXPECT_NE(LayerIndexOf(z), 5);
    EXPECT_NE(LayerIndexOf(y), LayerIndexOf(z));
}

TEST_F(ColorMapFixture, ThirtyOneUnmatchedColoursFillTheCutLayers)
{
    app.prefs().LooseColorMatch = false;
    QVector<QColor> colors;
    // Each channel takes the seven values 8, 48, ... 248, which offers 343 candidates. Only those
    // that find no layer within the strict limit, even with every layer free, are kept.
    for (int r = 8; r < 256 && colors.size() < 31; r += 40)
        for (int g = 8; g < 256 && colors.size() < 31; g += 40)
            for (int b = 8; b < 256 && colors.size() < 31; b += 40) {
                const QColor c(r, g, b);
                if (FindNearestFreeLayerColor(c, 0) < 0)
                    colors.append(c);
            }
    ASSERT_EQ(colors.size(), 31);
    QVector<Shape*> added;
    for (const QColor& c : colors)
        added.append(Add(c));
    map.AssignLayers();
    QSet<int> used;
    // Groups are served in the order they were registered, so the first 30 colours use up layers 0
    // to 29 and the set must hold 30 different indexes.
    for (int i = 0; i < 30; ++i) {
        const int layer = LayerIndexOf(added[i]);
        EXPECT_GE(layer, 0);
        EXPECT_LT(layer, 30) << "tool layers are never given to an import";
        used.insert(layer);
    }
    EXPECT_EQ(used.size(), 30);
    EXPECT_EQ(LayerIndexOf(added[30]), LayerIndexOf(added[29])) << "shares only once none is free";
}

TEST_F(ColorMapFixture, RemovedAndClonedShapes)
{
    Shape* a = Add(QColor(255, 0, 0));
    Shape* gone = Add(QColor(255, 0, 0));
    map.RemoveShape(QColor(255, 0, 0), gone);
    EXPECT_FALSE(map.IsRegistered(gone));
    EXPECT_EQ(map.Groups()[0].shapes.size(), 1);

    auto group = std::make_unique<GroupShape>();
    // The copy is made before AssignLayers because AddClonedShape receives no colour: the copy
    // itself has to lead the map to its source's group.
    group->AddChild(a->Clone(), false);
    map.AddClonedShape(group.get());
    EXPECT_EQ(map.Groups()[0].shapes.size(), 2) << "the copy joins its source's colour";
    EXPECT_FALSE(map.IsRegistered(group.get()));
    map.AssignLayers();
    // The map reaches through the group to its child, so the copy gets red's layer 2 though only
    // the group was handed over.
    EXPECT_EQ(LayerIndexOf(group->FirstChild()), 2);
}

TEST_F(ColorMapFixture, ForgettingTreesKeepsTheOtherShapesInOrder)
{
    // Two colours; a tree of groups holding some of each, nested.
    QVector<Shape*> red, blue;
    // Adding red first makes it group 0 and blue group 1, which the index checks below rely on.
    for (int i = 0; i < 6; ++i) {
        red.append(Add(QColor(255, 0, 0)));
        blue.append(Add(QColor(0, 0, 255)));
    }
    auto outer = std::make_unique<GroupShape>();
    auto inner = std::make_unique<GroupShape>();
    // Clones keep their source's colour; they are the shapes forgotten.
    inner->AddChild(red[1]->Clone(), false);
    inner->AddChild(blue[2]->Clone(), false);
    outer->AddChild(std::move(inner), false);
    outer->AddChild(red[4]->Clone(), false);
    auto other = std::make_unique<GroupShape>();
    other->AddChild(blue[5]->Clone(), false);
    map.AddClonedShape(outer.get());
    map.AddClonedShape(other.get());
    // Six shapes read plus two clones make 8 in each colour.
    ASSERT_EQ(map.Groups()[0].shapes.size(), 8);
    ASSERT_EQ(map.Groups()[1].shapes.size(), 8);

    // The list may hold a null entry, and the clones sit at different depths and in different
    // colours, so one call has to thin out both groups.
    map.ForgetTrees({outer.get(), other.get(), nullptr});
    EXPECT_EQ(map.Groups()[0].shapes, red) << "the read shapes stay, in their order";
    EXPECT_EQ(map.Groups()[1].shapes, blue);
    for (const auto& s : shapes)
        EXPECT_TRUE(map.IsRegistered(s.get()));
    // Twelve is the 6 red and 6 blue originals; entries left behind for the four clones would show
    // here.
    EXPECT_EQ(map.shapeIndex.size(), 12);
    // A single tree, and a shape never registered, the same way.
    map.ForgetTree(red[0]);
    // This tree was forgotten above, so a second call must change nothing. Filling the gap left by
    // red[0] with the last shape would break the order checked below.
    map.ForgetTree(outer.get());
    EXPECT_FALSE(map.IsRegistered(red[0]));
    EXPECT_EQ(map.Groups()[0].shapes, red.mid(1));
}

// A reader may keep shapes as records and make them later: counted under
// their colour, the records take the layers shapes of those colours would
// take, also a colour with no shape at all, and the shared layer once none
// is free.
TEST_F(ColorMapFixture, RecordsTakeTheLayersTheirShapesWould)
{
    app.prefs().LooseColorMatch = false;
    // The first colour matches layer 5 exactly and the next two compete for it. With the 31
    // unmatched ones added below, 34 colours meet 30 cut layers, so some must share.
    QVector<QColor> colors{QColor(0xff, 0x80, 0x00), QColor(0xff, 0x82, 0x00), QColor(0xff, 0x7e, 0x00)};
    for (int r = 8; r < 256 && colors.size() < 34; r += 40)
        for (int g = 8; g < 256 && colors.size() < 34; g += 40)
            for (int b = 8; b < 256 && colors.size() < 34; b += 40) {
                const QColor c(r, g, b);
                if (FindNearestFreeLayerColor(c, 0) < 0)
                    colors.append(c);
            }
    ASSERT_EQ(colors.size(), 34);
    QVector<Shape*> asShapes;
    for (const QColor& c : colors)
        asShapes.append(Add(c));
    map.AssignLayers();

    ImportColorMap withRecords;
    QVector<int> groupOf;
    for (const QColor& c : colors)
        groupOf.append(withRecords.AddRecord(c));
    // A shape beside the records of one colour.
    RectShape beside(1.0f, 1.0f);
    // This colour already has a record, so the shape joins that group and must end on the same
    // layer as the record.
    withRecords.AddShape(colors[1], &beside);
    withRecords.AssignLayers();
    // AddRecord returned the group's index, which is how a caller finds the layer given to a
    // record that has no shape to carry it.
    for (int i = 0; i < colors.size(); ++i)
        EXPECT_EQ(withRecords.Groups()[groupOf[i]].givenLayer, LayerIndexOf(asShapes[i])) << i;
    EXPECT_EQ(LayerIndexOf(&beside), LayerIndexOf(asShapes[1]));
}
