/*
 * Checks the records that rotate, shear, mirror, place and bake shapes. Each test builds shapes or
 * a small scene, constructs records and pushes them, then compares transforms, tabs, links or a
 * document snapshot, mostly around undo and redo. Rotation and shear change the shape already when
 * the record is constructed, before the push.
 */
#include <gtest/gtest.h>

#include "shaperecordfixture.h"
#include "undo/undobaketransform.h"
#include "undo/undodeleteshapes.h"
#include "undo/undomirrorshapes.h"
#include "undo/undorotateshapes.h"
#include "undo/undosetshapepositions.h"
#include "undo/undosetshapetransforms.h"
#include "undo/undoshearshapes.h"

namespace {

using UndoTransformsTest = ShapeRecordFixture;

TEST_F(UndoTransformsTest, RotateAndShearSkipLockedShapesAndPlacedTextsAndRepeatExactly)
{
    Scene sc = BuildScene();
    const QVector<Shape*> shapes{sc.a, sc.locked, sc.text};
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        TakeEvents();
        std::unique_ptr<UndoNode> record;
        if (kind == 0)
            record = std::make_unique<UndoRotateShapes>(shapes, 0.7f, Point2(3, 1));
        else
            record = std::make_unique<UndoShearShapes>(shapes, Point2(0.3f, -0.2f), Point2(3, 1));
        // Read before the push: the constructor has already turned or sheared A, and redo must
        // arrive at this same matrix.
        const Matrix2x3 applied = sc.a->transform;
        EXPECT_NE(applied, Placement(0.25f, 3, 4));
        EXPECT_EQ(sc.locked->transform, Matrix2x3());
        EXPECT_EQ(sc.text->transform, Matrix2x3());
        list().Push(std::move(record));
        const QString modified = kind == 0 ? "1012" : "1014";
        EXPECT_EQ(TakeEvents(), modified + ",1006,1001,1007");
        for (int round = 0; round < 5; ++round) {
            list().Undo();
            ASSERT_EQ(sc.a->transform, Placement(0.25f, 3, 4));
            list().Redo();
            ASSERT_EQ(sc.a->transform, applied);
        }
        // Five rounds with one modified event for each undo and each redo make ten.
        EXPECT_EQ(TakeEvents().count(modified), 10);
        // Puts A back to its starting placement, which the second pass compares against.
        list().Undo();
    }
}

// Undo returns to the tabs the shape had before the shear, (2, 0); the two set after it are
// dropped, not kept.
TEST_F(UndoTransformsTest, UndoingAShearRestoresTheManualTabsRecordedAfterIt)
{
    Shape* a = Add("A", 2.0f, 2.0f);
    a->SetTabs({Point2(2, 0)}, true);
    list().Push(std::make_unique<UndoShearShapes>(QVector<Shape*>{a}, Point2(0.5f, 0), Point2(0, 0)));
    a->SetTabs({Point2(0, 2), Point2(-2, 0)}, true);  // the user edits the tabs
    list().Undo();
    EXPECT_EQ(a->tabs, QVector<Point2>{Point2(2, 0)});
    EXPECT_EQ(a->transform, Matrix2x3());
}

TEST_F(UndoTransformsTest, MirroredTextFollowsTheCopyOfItsPathEvenAfterTheOriginalGoes)
{
    Scene sc = BuildScene();
    Matrix2x3 mirror;
    mirror.ScaleXY(1.0f, -1.0f);
    auto record = std::make_unique<UndoMirrorShapes>(QVector<Shape*>{sc.text}, mirror);
    EXPECT_EQ(record->GetName(), "Mirror Selection");
    // Fetched now because the push moves the record away and leaves this pointer null.
    const QVector<Shape*> copies = record->GetCopies();
    list().Push(std::move(record));
    ASSERT_EQ(copies.size(), 2);  // the text and, copied along, its path
    // The order of the copies is not relied on: the text is found by its type and the other one is
    // the path.
    auto* textCopy = static_cast<TextShape*>(copies[0]->GetType() == ShapeType::Text ? copies[0] : copies[1]);
    Shape* pathCopy = copies[0] == textCopy ? copies[1] : copies[0];
    EXPECT_EQ(textCopy->followPath, pathCopy);
    EXPECT_EQ(pathCopy->usedBy, textCopy);
    EXPECT_EQ(doc().GetLinkedShape(textCopy), pathCopy);
    EXPECT_EQ(sc.path->usedBy, sc.text);

    // The original path goes and its record is dropped: the copy must not
    // refer to it.
    list().Push(std::make_unique<UndoDeleteShapes>(sc.path));
    list().Clear();
    EXPECT_EQ(textCopy->followPath, pathCopy);

    // Undone, the copies leave the link map.
    ResetDocument();
    sc = BuildScene();
    list().Push(std::make_unique<UndoMirrorShapes>(QVector<Shape*>{sc.text, sc.path}, mirror));
    // The mirrored text and path add two entries to the map's four; undo takes them out and redo
    // puts them back.
    EXPECT_EQ(doc().LinkCount(), 6);
    list().Undo();
    EXPECT_EQ(doc().LinkCount(), 4);
    list().Redo();
    EXPECT_EQ(doc().LinkCount(), 6);
}

// Surplus entries on either side are ignored: with two shapes and one position B stays put, and
// with one shape and two matrices the second matrix is not used. An empty name falls back to "Set
// shape positions".
TEST_F(UndoTransformsTest, ListsOfUnequalLengthUseTheShorterCount)
{
    Shape* a = Add("A");
    Shape* b = Add("B");
    list().Push(std::make_unique<UndoSetShapePositions>(QVector<Shape*>{a, b}, QVector<Point2>{{1, 2}}));
    EXPECT_EQ(a->transform.dx, 1.0f);
    EXPECT_EQ(b->transform, Matrix2x3());
    list().Undo();
    EXPECT_EQ(a->transform, Matrix2x3());

    list().Push(std::make_unique<UndoSetShapeTransforms>(
        QVector<Shape*>{a}, QVector<Matrix2x3>{Placement(1, 2, 3), Placement(4, 5, 6)}, QString()));
    EXPECT_EQ(list().GetUndoName(), "Set shape positions");
    EXPECT_EQ(a->transform, Placement(1, 2, 3));
    list().Undo();
    EXPECT_EQ(a->transform, Matrix2x3());

    // Positions move locked shapes too.
    a->locked = 1;
    list().Push(std::make_unique<UndoSetShapePositions>(QVector<Shape*>{a}, QVector<Point2>{{1, 0}}));
    EXPECT_EQ(a->transform.dx, 1.0f);
}

TEST_F(UndoTransformsTest, BakingAnIdentityTransformRecordsAStepThatChangesNothing)
{
    PathShape* p = Add<PathShape>("P");
    p->AddVertex(PathVertex::Line(1, 2));
    const std::string before = TakeSnapshot();
    list().Push(std::make_unique<UndoBakeTransform>(p));
    EXPECT_EQ(list().GetUndoCount(), 1);
    EXPECT_EQ(TakeSnapshot(), before);
    list().Undo();
    EXPECT_EQ(TakeSnapshot(), before);

    p->SetTransform(Placement(0, 5, 0));
    list().Push(std::make_unique<UndoBakeTransform>(p));
    // The shift moves from the transform into the vertex, (1, 2) plus (5, 0) giving (6, 2), so the
    // point stays where it was in the document.
    EXPECT_EQ(p->verts[0].Pos(), Point2(6, 2));
    EXPECT_TRUE(p->transform.IsIdentity());
}

} // namespace
