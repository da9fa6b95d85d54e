/*
 * Checks that copies of shapes which refer to one another end up referring to each other and not
 * to the sources. The fixtures join a text to its path or an image to its mask by writing both
 * ends of the relation. The cloner tests then copy, link the copies, hand them to a document and
 * register the links there, or discard the copies. The last two tests reach cloning through a grid
 * array and a thumbnail, and expect the document's link count to be back at zero.
 */
#include <gtest/gtest.h>

#include "document/document.h"
#include "document/arrayshape.h"
#include "document/gridarray.h"
#include "document/thumbnailrenderer.h"
#include "document/shapecloner.h"
#include "foundation/appstate.h"
#include "shapetestsupport.h"

namespace {

// Sets the reference and its back reference together, since the tests compare both ends on the
// copies. Only fields are written; no document learns of the link here.
void Follow(TextShape& text, Shape& path)
{
    text.followPath = &path;
    text.usesOther = 1;
    path.usedByOther = 1;
    path.usedBy = &text;
}

void Crop(BitmapShape& image, Shape& mask)
{
    image.cropShape = &mask;
    image.usesOther = 1;
    mask.usedByOther = 1;
    mask.usedBy = &image;
}

} // namespace

TEST(ShapeCloner, TextFollowsTheCopiedPathWhichIsBroughtAlong)
{
    Document doc;
    GroupShape sources;
    auto* path = AddTo<PathShape>(sources);
    auto* text = AddTo<TextShape>(sources);
    Follow(*text, *path);

    ShapeCloner cloner(&doc);
    cloner.CloneOne(text, 0);
    ASSERT_EQ(cloner.clones.size(), 2) << "the path is completed into the list";
    auto* textCopy = dynamic_cast<TextShape*>(cloner.clones[0]);
    auto* pathCopy = dynamic_cast<PathShape*>(cloner.clones[1]);
    ASSERT_TRUE(textCopy && pathCopy);
    EXPECT_NE(pathCopy, path);
    // indexOf gives a source's position in all, and the copy sits at that same position. The path
    // has an entry although only the text was passed in.
    EXPECT_EQ(cloner.all[cloner.indexOf.value(path)], pathCopy);

    cloner.LinkReferences();
    EXPECT_EQ(textCopy->followPath, pathCopy);
    EXPECT_TRUE(textCopy->usesOther);
    EXPECT_EQ(pathCopy->usedBy, textCopy);
    EXPECT_TRUE(pathCopy->usedByOther);
    EXPECT_EQ(text->followPath, path) << "the source keeps its own path";

    // Only ownership moves into the document, so the raw pointers textCopy and pathCopy stay
    // usable for the link checks below.
    for (auto& c : cloner.TakeClones())
        doc.AddShape(std::move(c), false);
    cloner.RegisterReferences();
    EXPECT_EQ(doc.GetLinkedShape(textCopy), pathCopy);
    cloner.UnregisterReferences();
    EXPECT_EQ(doc.LinkCount(), 0);
}

TEST(ShapeCloner, ImageInAGroupIsCroppedByTheCopiedMaskAndWalkOrderIsPostOrder)
{
    Document doc;
    GroupShape group;
    auto* image = AddTo<BitmapShape>(group, 5, 5);
    auto* inner = AddTo<GroupShape>(group);
    auto* mask = AddTo<EllipseShape>(*inner, 2, 2);
    Crop(*image, *mask);

    ShapeCloner cloner(&doc);
    cloner.CloneOne(&group, 0);
    ASSERT_EQ(cloner.clones.size(), 1) << "the mask sits inside the cloned group";
    // Post-order: image, mask, inner group, group.
    EXPECT_EQ(cloner.indexOf.value(image), 0);
    EXPECT_EQ(cloner.indexOf.value(mask), 1);
    EXPECT_EQ(cloner.indexOf.value(inner), 2);
    EXPECT_EQ(cloner.indexOf.value(&group), 3);
    // all counts nested copies too, so it holds four entries while clones holds just the top-level
    // group.
    ASSERT_EQ(cloner.all.size(), 4);
    EXPECT_EQ(cloner.all[3], cloner.clones[0]);

    cloner.LinkReferences();
    auto* groupCopy = static_cast<GroupShape*>(cloner.clones[0]);
    auto* imageCopy = static_cast<BitmapShape*>(groupCopy->FirstChild());
    auto* maskCopy = static_cast<GroupShape*>(groupCopy->LastChild())->FirstChild();
    EXPECT_EQ(imageCopy->cropShape, maskCopy);
    EXPECT_NE(imageCopy->cropShape, mask);
    EXPECT_EQ(maskCopy->usedBy, imageCopy);
}

TEST(ShapeCloner, DiscardTakesCopiesOutOfTheDocumentAndDeletesThem)
{
    // Taken before the inner scope opens and compared after it closes, so a copy that neither the
    // document nor a cloner deleted would show as a higher count.
    const int before = Shape::LiveCount();
    {
        Document doc;
        PathShape source;
        ShapeCloner cloner(&doc);
        cloner.Clone({&source, &source}, 0);
        ASSERT_EQ(cloner.clones.size(), 1) << "a shape listed twice is copied once";
        for (auto& c : cloner.TakeClones())
            doc.AddShape(std::move(c), true);
        EXPECT_EQ(doc.CountShapes(), 1);
        // The copies already belong to the document, yet the cloner still finds them: the
        // document's count drops from 1 to 0.
        cloner.Discard(true);
        EXPECT_EQ(doc.CountShapes(), 0);
        EXPECT_TRUE(cloner.clones.isEmpty());

        ShapeCloner kept(&doc);
        kept.CloneOne(&source, 0);
        kept.Discard(false); // never handed over: deleted by the cloner
    }
    EXPECT_EQ(Shape::LiveCount(), before);
}

TEST(ShapeCloner, ArrayCopiesFollowTheirCopiedPathAndLeaveNoLinksBehind)
{
    AppState app;
    app.document = MakeOwned<Document>();
    Document& doc = *app.document;
    GroupShape holder;
    auto* path = AddTo<PathShape>(holder);
    auto* text = AddTo<TextShape>(holder);
    Follow(*text, *path);
    GridArray grid;
    grid.numCols = 3;
    grid.sources = {text, path};
    ASSERT_TRUE(grid.GenerateCopies(false));
    ASSERT_EQ(grid.copies.size(), 4u) << "two cells of two shapes";
    // Each cell keeps the order of sources, text then path, so the pairs are copies 0 and 1, then
    // 2 and 3.
    for (size_t i = 0; i < grid.copies.size(); i += 2) {
        auto* t = dynamic_cast<TextShape*>(grid.copies[i].get());
        ASSERT_TRUE(t);
        EXPECT_EQ(t->followPath, grid.copies[i + 1].get());
        EXPECT_EQ(doc.GetLinkedShape(t), grid.copies[i + 1].get());
    }
    grid.ClearCopies();
    EXPECT_EQ(doc.LinkCount(), 0);
    EXPECT_TRUE(grid.copies.empty());
}

TEST(ShapeCloner, ThumbnailOfAnArrayLeavesNoLinksOfItsCopies)
{
    AppState app;
    app.document = MakeOwned<Document>();
    Document& doc = *app.document;
    GroupShape holder;
    auto* path = AddTo<PathShape>(holder);
    auto* text = AddTo<TextShape>(holder);
    Follow(*text, *path);
    ArrayShape array;
    array.AddSources({text, path});
    array.grid.numCols = 3;
    array.refreshNeeded = true;

    ThumbnailRenderer renderer;
    renderer.SetImageSize(32, 32);
    renderer.SetShapes({&array});
    renderer.Render(false, false);
    // The array's sources were joined through fields alone in a new document, so a leftover link
    // would have to come from the rendering.
    EXPECT_EQ(doc.LinkCount(), 0) << "the painted copies are gone, so are their links";
}
