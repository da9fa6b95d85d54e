/*
 * Flattens arrays through CutBuilder and checks what outlives the stages of a build. AddShape
 * fills the builder with entries and with the temporary copies they came from, DeleteTemporaries
 * drops the copies, and Clear drops the entries as well. Shape and link counts then show whether
 * anything was left behind.
 */
#include <gtest/gtest.h>

#include "document/arrayshape.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "document/rectshape.h"
#include "planning/cutbuilder.h"
#include "plantestsupport.h"

TEST(FlattenTest, VirtualArrayCopiesBecomeEntriesAndTemporaries)
{
    auto layer = plantest::Layer({CutType::Line});
    RectShape source(5, 5);
    source.layer = layer.get();
    ArrayShape array;
    array.AddSources({&source});
    // The first cell is the source itself, output on its own.
    array.grid.numCols = 4;
    array.refreshNeeded = true;
    // Both calls may create shapes that the sources keep, so they run before the count; otherwise
    // the final comparison would report them as leaks.
    source.GetPath();
    array.GetBounds();
    const int live = Shape::LiveCount();

    CutBuilder b;
    b.AddShape(&array, Matrix2x3::Identity);
    ASSERT_EQ(b.shapes.size(), 3);
    EXPECT_EQ(b.temporaries.size(), 3u);
    for (Shape* e : b.shapes) {
        EXPECT_EQ(e->layer, b.shapes.front()->layer);
        EXPECT_EQ(e->GetType(), ShapeType::Path);
    }
    // Rect2 takes origin and size: three copies 10 wide at a pitch of 15 span x 10 to 50, clear of
    // the source at -5 to 5.
    EXPECT_EQ(b.GetBounds(), Rect2(10, -5, 40, 10));
    for (Shape* e : b.shapes)
        EXPECT_TRUE(b.sourceShapes.Contains(e));
    // The copies go when the build is done with them; the entries stay, and
    // those made from a copy no longer name it as their source.
    b.DeleteTemporaries();
    EXPECT_TRUE(b.temporaries.empty());
    EXPECT_EQ(b.shapes.size(), 3);
    for (Shape* e : b.shapes)
        EXPECT_FALSE(b.sourceShapes.Contains(e));
    b.Clear();
    EXPECT_EQ(Shape::LiveCount(), live);
}

TEST(FlattenTest, ArrayCopiesOfATextOnAPathLeaveNoLinksWhenDeleted)
{
    AppState app;
    app.document = MakeOwned<Document>();
    Document& doc = *app.document;
    auto layer = plantest::Layer({CutType::Line});
    PathShape path;
    path.layer = layer.get();
    path.AddVertex(PathVertex::Line(0, 0));
    path.AddVertex(PathVertex::Line(10, 0));
    path.AddPrim(PathPrim::LineType, 0, 1);
    TextShape text;
    text.layer = layer.get();
    text.followPath = &path;
    text.usesOther = 1;
    path.usedByOther = 1;
    path.usedBy = &text;
    ArrayShape array;
    // The path is a source too, so the copied text can be linked to a copied path.
    array.AddSources({&text, &path});
    array.grid.numCols = 3;
    array.refreshNeeded = true;

    CutBuilder b;
    b.AddShape(&array, Matrix2x3::Identity);
    ASSERT_FALSE(b.temporaries.empty());
    EXPECT_GT(doc.LinkCount(), 0) << "the copies are linked to each other";
    b.DeleteTemporaries();
    EXPECT_EQ(doc.LinkCount(), 0) << "deleted copies must not stay in the link map";

    // Second round on the same builder: Clear alone must remove the links, without
    // DeleteTemporaries before it.
    b.AddShape(&array, Matrix2x3::Identity);
    b.Clear();
    EXPECT_EQ(doc.LinkCount(), 0);
}
