/*
 * Checks the records that bring shapes into the document: duplicating, pasting, drawing new
 * shapes, and creating or editing arrays. The records build their shapes on construction, so the
 * tests fetch raw pointers from a record before moving it into the list. They then follow those
 * same pointers through undo and redo, checking membership in the document, selection, links,
 * layer use and array ownership. This relies on a record keeping its shapes alive while they are
 * out of the document.
 */
#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "shaperecordfixture.h"
#include "undo/undocreateellipse.h"
#include "undo/undocreatepolygon.h"
#include "undo/undocreaterect.h"
#include "undo/undoduplicatearray.h"
#include "undo/undoduplicateshapes.h"
#include "undo/undoeditarray.h"
#include "undo/undopasteshapes.h"
#include "undo/undoshapelinks.h"

namespace {

using UndoShapeCreationTest = ShapeRecordFixture;

TEST_F(UndoShapeCreationTest, DuplicatesAreUnlockedAndATextFollowsTheCopyOfItsPath)
{
    PathShape* path = Add<PathShape>("P");
    path->AddVertex(PathVertex::Line(0, 0));
    path->AddVertex(PathVertex::Line(10, 0));
    path->AddPrim(PathPrim::LineType, 0, 1);
    TextShape* text = Add<TextShape>("T");
    // The link must exist before the record is built, as the copies take their links from the
    // originals at that point.
    UndoShapeLinks::Link(&doc(), text, path);
    path->locked = 1;
    selection.SetSelection({path, text});
    TakeEvents();

    auto record = std::make_unique<UndoDuplicateShapes>(QVector<Shape*>{path, text});
    // Taken before the record is moved into the list, after which the local pointer is empty.
    const QVector<Shape*> copies = record->GetCopies();
    EXPECT_EQ(record->GetName(), "Duplicate selection");
    list().Push(std::move(record));
    EXPECT_EQ(TakeEvents(), "1013,1012,1001,1007");
    ASSERT_EQ(copies.size(), 2);
    auto* pathCopy = copies[0];
    auto* textCopy = static_cast<TextShape*>(copies[1]);
    EXPECT_FALSE(pathCopy->locked);
    // The copied text must follow the copied path; still pointing at the original would tie the
    // two pairs together. Both the field of the text and the link table of the document are
    // checked, since they have to agree.
    EXPECT_EQ(textCopy->followPath, pathCopy);
    EXPECT_EQ(doc().GetLinkedShape(textCopy), pathCopy);
    EXPECT_EQ(selection.list.Shapes(), copies);
    EXPECT_EQ(doc().GetLastShape(), textCopy);

    list().Undo();
    EXPECT_FALSE(doc().ContainsShape(textCopy));
    // Undo drops the link of the copy but must leave the link between the originals in place.
    EXPECT_EQ(doc().GetLinkedShape(textCopy), nullptr);
    EXPECT_EQ(doc().GetLinkedShape(text), path);
    EXPECT_EQ(Selected(), "P,T");
    list().Redo();
    EXPECT_TRUE(doc().ContainsShape(textCopy));
    EXPECT_EQ(doc().GetLinkedShape(textCopy), pathCopy);
    EXPECT_EQ(selection.list.Shapes(), copies);
}

TEST_F(UndoShapeCreationTest, APasteIsMovedUnlockedAndUndoRestoresThePreviousSelection)
{
    Shape* kept = Add("K", 1.0f, 1.0f);
    selection.SetSelection({kept});
    // The clipboard shape lives on the stack and is not in the document, so the record has to
    // insert a copy of it. Its lock must not carry over to that copy.
    RectShape clip(2.0f, 1.0f);
    clip.locked = 1;
    clip.SetTransform(Placement(0.0f, 3, 4));
    TakeEvents();
    auto record = std::make_unique<UndoPasteShapes>(QVector<Shape*>{&clip}, Point2(10, 20));
    // value(0) gives null for an empty list instead of failing on the index, which lets the
    // assertion below report a paste that made nothing.
    Shape* copy = record->GetCopies().value(0);
    list().Push(std::move(record));
    EXPECT_EQ(TakeEvents(), "1013,1015,1010,1001,1007");
    ASSERT_TRUE(copy);
    EXPECT_EQ(list().GetUndoName(), "Paste selection");
    EXPECT_FALSE(copy->locked);
    // The offset is added to the placement of the source: 3 + 10 = 13 and 4 + 20 = 24.
    EXPECT_EQ(copy->transform.dx, 13.0f);
    EXPECT_EQ(copy->transform.dy, 24.0f);
    EXPECT_EQ(selection.list.Shapes(), QVector<Shape*>{copy});
    list().Undo();
    EXPECT_EQ(Selected(), "K");
    EXPECT_FALSE(doc().ContainsShape(copy));
}

TEST_F(UndoShapeCreationTest, NewShapesTakeHalfTheSizeTheLayerAndTheCentre)
{
    // With two layers, index 1 is valid and the 7 given to the ellipse below is past the end,
    // which must leave its layer null.
    state.vectorLayers.push_back(MakeOwned<CutSetting>());
    state.vectorLayers.push_back(MakeOwned<CutSetting>());
    auto rect = std::make_unique<UndoCreateRect>(Point2(3, 4), Point2(10, 4), 1, 0.5f);
    auto* r = static_cast<RectShape*>(rect->GetShape());
    EXPECT_EQ(rect->GetName(), "Create Rect");
    // The full size (10, 4) is halved to 5 and 2, and the first point becomes the translation of
    // an otherwise plain transform.
    EXPECT_EQ(r->halfWidth, 5.0f);
    EXPECT_EQ(r->halfHeight, 2.0f);
    EXPECT_EQ(r->cornerRadius, 0.5f);
    EXPECT_EQ(r->layer, state.vectorLayers[1].get());
    EXPECT_EQ(r->transform, Matrix2x3(1, 0, 0, 1, 3, 4));
    // The layer is counted as used as soon as the record is built, before the push. Undo has to
    // give that use back, or the count would stay at 1 with no shape on the layer.
    EXPECT_EQ(state.vectorLayers[1]->useCount, 1);
    list().Push(std::move(rect));
    list().Undo();
    EXPECT_FALSE(doc().ContainsShape(r));
    EXPECT_EQ(state.vectorLayers[1]->useCount, 0);
    list().Redo();
    EXPECT_TRUE(doc().ContainsShape(r));

    UndoCreateEllipse ellipse(Point2(0, 0), Point2(6, 2), 7);
    auto* e = static_cast<EllipseShape*>(ellipse.GetShape());
    EXPECT_EQ(ellipse.GetName(), "Create Ellipse");
    EXPECT_EQ(e->rx, 3.0f);
    EXPECT_EQ(e->ry, 1.0f);
    EXPECT_EQ(e->layer, nullptr);

    UndoCreatePolygon polygon(Point2(0, 0), Point2(6, 2), 0, 7);
    auto* p = static_cast<PolygonShape*>(polygon.GetShape());
    EXPECT_EQ(polygon.GetName(), "Create Polygon");
    EXPECT_EQ(p->sides, 7);
    EXPECT_EQ(p->rx, 3.0f);
}

// Records pushed after a duplicated array refer to its copies: redo must
// bring back those very shapes.
TEST_F(UndoShapeCreationTest, RedoingADuplicatedArrayReinsertsTheSameShapes)
{
    ArrayShape* array = Add<ArrayShape>("V");
    Shape* a = Add("A", 1.0f, 1.0f);
    array->AddSources({a});
    array->grid.numCols = 3;
    auto record = std::make_unique<UndoDuplicateArray>(array);
    ArrayShape* copy = record->GetNewArray();
    const QVector<Shape*> copies = record->GetDuplicate()->GetCopies();
    EXPECT_EQ(record->GetName(), "Duplicate Array");
    list().Push(std::move(record));
    // Stops the test here if the count is wrong, since copies[0] is used from now on.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copy->sources, copies);
    EXPECT_EQ(copies[0]->arrayOwner, copy);
    EXPECT_EQ(copy->grid.numCols, 3);
    // Several cycles, because a redo that made fresh copies would leave these pointers outside the
    // document. While undone, the copied source must also let go of its array, although the record
    // still holds both.
    for (int i = 0; i < 3; ++i) {
        list().Undo();
        EXPECT_FALSE(doc().ContainsShape(copy));
        EXPECT_FALSE(doc().ContainsShape(copies[0]));
        EXPECT_EQ(copies[0]->arrayOwner, nullptr);
        list().Redo();
        EXPECT_TRUE(doc().ContainsShape(copy));
        EXPECT_TRUE(doc().ContainsShape(copies[0]));
        EXPECT_EQ(copies[0]->arrayOwner, copy);
    }
}

TEST_F(UndoShapeCreationTest, AddingSourcesSkipsShapesOfOtherArrays)
{
    ArrayShape* mine = Add<ArrayShape>("V");
    ArrayShape* other = Add<ArrayShape>("W");
    Shape* a = Add("A", 1.0f, 1.0f);
    Shape* b = Add("B", 1.0f, 1.0f);
    Shape* c = Add("C", 1.0f, 1.0f);
    mine->AddSources({a});
    other->AddSources({b});
    // The last argument chooses between adding (false) and removing (true). B already belongs to
    // the other array and is skipped, so undo must release C alone and leave B where it was.
    list().Push(std::make_unique<UndoEditArray>(mine, QVector<Shape*>{b, c}, false));
    EXPECT_EQ(list().GetUndoName(), "Add Array Shapes");
    EXPECT_EQ(Names(mine->sources), "A,C");
    EXPECT_EQ(b->arrayOwner, other);
    EXPECT_EQ(c->arrayOwner, mine);
    list().Undo();
    EXPECT_EQ(Names(mine->sources), "A");
    EXPECT_EQ(b->arrayOwner, other);
    EXPECT_EQ(Names(other->sources), "B");
    EXPECT_EQ(c->arrayOwner, nullptr);
}

// An array with no sources does not stay in the document. V was added first, but after the undo it
// comes last in the order, so its old position is not restored.
TEST_F(UndoShapeCreationTest, RemovingTheLastSourceTakesTheArrayOutAndUndoPutsItOnTop)
{
    ArrayShape* array = Add<ArrayShape>("V");
    Shape* a = Add("A", 1.0f, 1.0f);
    Add("X", 1.0f, 1.0f);
    array->AddSources({a});
    list().Push(std::make_unique<UndoEditArray>(array, QVector<Shape*>{a}, true));
    EXPECT_EQ(list().GetUndoName(), "Remove Array Shapes");
    EXPECT_EQ(Order(), "A,X");
    EXPECT_EQ(a->arrayOwner, nullptr);
    list().Undo();
    EXPECT_EQ(Order(), "A,X,V");
    EXPECT_EQ(a->arrayOwner, array);
    EXPECT_EQ(Names(array->sources), "A");
    // Dropped while the array is out: the record frees it (the sanitizer
    // tree reports a leak otherwise).
    list().Redo();
    list().Clear();
}

TEST_F(UndoShapeCreationTest, UndoingGridSettingsRestoresEverySettingAndTheLayout)
{
    ArrayShape* array = Add<ArrayShape>("V");
    Shape* a = Add("A", 1.0f, 1.0f);
    array->AddSources({a});
    array->grid.numCols = 2;
    array->grid.colSpace = 3.0f;
    array->grid.rowShift = 0.5f;
    array->grid.randomRotation = true;
    // Lays out the cells with the settings above, so that there is a real layout to compare with
    // after the undo.
    array->Refresh(true);
    const GridArray before = array->grid.CopySettings();
    const auto cellsBefore = array->grid.cells;

    // Fields not set here keep their defaults, and the record replaces the settings as a whole:
    // randomRotation was true and ends up false. Undo has to bring back such fields too.
    GridArray settings;
    settings.numCols = 4;
    settings.numRows = 2;
    settings.colSpace = 9.0f;
    list().Push(std::make_unique<UndoEditArray>(array, settings));
    EXPECT_EQ(array->grid.numCols, 4);
    // The outer size of cells is the number of rows, 2, and not the 4 columns.
    EXPECT_EQ(array->grid.cells.size(), 2);
    EXPECT_FALSE(array->grid.randomRotation);
    list().Undo();
    EXPECT_TRUE(array->grid.SameSettings(before));
    EXPECT_EQ(array->grid.cells, cellsBefore);
}

TEST_F(UndoShapeCreationTest, UndoingTheCreationOfAnArrayReleasesItsSources)
{
    Shape* a = Add("A", 1.0f, 1.0f);
    auto array = std::make_unique<ArrayShape>();
    // Kept because ownership moves into the record on the push below; the same object must come
    // back on redo.
    ArrayShape* raw = array.get();
    // The sources are assigned directly, without AddSources, so it is left to the record to set
    // arrayOwner. Undo must clear it again, or A would point to an array that is not in the
    // document.
    array->sources = {a};
    list().Push(std::make_unique<UndoEditArray>(std::move(array)));
    EXPECT_EQ(list().GetUndoName(), "Create Array");
    EXPECT_EQ(a->arrayOwner, raw);
    EXPECT_TRUE(doc().ContainsShape(raw));
    list().Undo();
    EXPECT_EQ(a->arrayOwner, nullptr);
    EXPECT_FALSE(doc().ContainsShape(raw));
    list().Redo();
    EXPECT_EQ(a->arrayOwner, raw);
}

} // namespace
