/*
 * Exercises undo records that delete, replace, add, import and convert shapes, and one that lays a
 * text on a path. A test builds its shapes through the fixture, creates a record and pushes it on
 * the undo list, then checks drawing order, selection, links or a whole snapshot, in most cases
 * again after an undo. The push takes ownership of the record, so its name and the pointers to its
 * shapes are read beforehand. Order and selection are compared by name, so shapes that a record
 * brings in need an entry in `names` first.
 */
#include <gtest/gtest.h>

#include "shaperecordfixture.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undoapplypathtotext.h"
#include "undo/undoconverttopath.h"
#include "undo/undodeletelistofshapes.h"
#include "undo/undoimportshape.h"
#include "undo/undoreplaceshapes.h"

namespace {

using UndoShapeRecordsTest = ShapeRecordFixture;

TEST_F(UndoShapeRecordsTest, DeletingTheOnlyMemberTakesItsGroupAndEmptyAncestorsAlong)
{
    Add("A");
    auto* outer = Add<GroupShape>("G");
    Shape* keep = AddChild(outer, "K");
    auto* middle = AddChild<GroupShape>(outer, "H");
    auto* inner = AddChild<GroupShape>(middle, "I");
    Shape* only = AddChild(inner, "X");
    Add("Z");
    // The snapshot includes the selection, so undoing the second deletion, which drops G from it,
    // must also select G again.
    selection.SetSelection({outer});
    const std::string before = TakeSnapshot();

    auto record = std::make_unique<UndoDeleteListOfShapes>(QVector<Shape*>{only});
    EXPECT_EQ(record->GetName(), "Delete shapes");
    list().Push(std::move(record));
    EXPECT_EQ(Children(outer), "K");  // H went with I, G kept K
    EXPECT_EQ(Order(), "A,G,Z");
    list().Undo();
    EXPECT_EQ(TakeSnapshot(), before);

    // With K gone too, G goes as well and leaves the selection.
    list().Push(std::make_unique<UndoDeleteListOfShapes>(QVector<Shape*>{keep, only}));
    EXPECT_EQ(Order(), "A,Z");
    EXPECT_EQ(Selected(), "");
    list().Undo();
    EXPECT_EQ(TakeSnapshot(), before);
    list().Redo();
    EXPECT_EQ(Order(), "A,Z");
}

TEST_F(UndoShapeRecordsTest, ListDeletionTakesLockedShapesAndEmptiedArrays)
{
    Scene sc = BuildScene();
    const std::string before = TakeSnapshot();
    list().Push(std::make_unique<UndoDeleteListOfShapes>(QVector<Shape*>{sc.locked, sc.source}));
    // L goes although it is locked. V was not in the list, but S was its only source, so it goes
    // too.
    EXPECT_EQ(Order(), "A,P,T,C,B,G,M");
    list().Undo();
    EXPECT_EQ(TakeSnapshot(), before);
}

TEST_F(UndoShapeRecordsTest, ReplacementKeepsOrderSelectionAndArrayPlace)
{
    Scene sc = BuildScene();
    selection.SetSelection({sc.path, sc.source});
    std::vector<std::unique_ptr<Shape>> fresh;
    fresh.push_back(std::make_unique<RectShape>(1.0f, 1.0f));
    fresh.push_back(std::make_unique<RectShape>(1.0f, 1.0f));
    fresh.push_back(std::make_unique<RectShape>(1.0f, 1.0f));  // one too many
    // Naming has to come before the push: `fresh` is moved into the record there, and the names
    // are keyed by the raw pointers.
    names[fresh[0].get()] = "A2";
    names[fresh[1].get()] = "S2";
    // Drops the events that building and selecting caused, so that the check after the push sees
    // only the record's own.
    TakeEvents();
    list().Push(std::make_unique<UndoReplaceShapes>(QVector<Shape*>{sc.a, sc.source}, std::move(fresh),
                                                     QStringLiteral("Weld")));
    EXPECT_EQ(TakeEvents(), "1001,1007");
    EXPECT_EQ(list().GetUndoName(), "Weld");
    // Shapes are paired by position: A2 stands where A was and S2 where S was. The third rectangle
    // has no partner and stays out of the document.
    EXPECT_EQ(Order(), "A2,L,P,T,C,B,S2,V,G,M");
    EXPECT_EQ(Selected(), "P,S2");
    EXPECT_EQ(Names(sc.array->sources), "S2");
    EXPECT_EQ(Named("S2")->arrayOwner, sc.array);
    // The scene puts ten shapes on `layer`, all but V and G. Two leave and two arrive, so the
    // replacements must be counted on the layer as well.
    EXPECT_EQ(layer.useCount, 10);
    list().Undo();
    EXPECT_EQ(Order(), "A,L,P,T,C,B,S,V,G,M");
    EXPECT_EQ(Selected(), "P,S");
    EXPECT_EQ(sc.source->arrayOwner, sc.array);
}

TEST_F(UndoShapeRecordsTest, AddingAndImportingOwnTheShapesWhileTheyAreOut)
{
    Scene sc = BuildScene();
    auto path = std::make_unique<PathShape>();
    auto text = std::make_unique<TextShape>();
    // Both ends of the link are set by hand because the shapes are in no document yet. The
    // document's own link entry has to appear with the push and vanish with the undo.
    text->followPath = path.get();
    text->usesOther = 1;
    path->usedBy = text.get();
    path->usedByOther = 1;
    std::vector<std::unique_ptr<Shape>> shapes;
    shapes.push_back(std::move(path));
    shapes.push_back(std::move(text));
    TakeEvents();
    auto record = std::make_unique<UndoImportShape>(std::move(shapes), QStringLiteral("Add Guide Line"), nullptr);
    EXPECT_EQ(record->GetName(), "Add Guide Line");
    const QVector<Shape*> imported = record->GetShapes();
    list().Push(std::move(record));
    EXPECT_EQ(TakeEvents(), "1010,1015,1001,1007");
    EXPECT_EQ(doc().GetLinkedShape(imported[1]), imported[0]);
    // Selects a shape that the undo is about to take out; it must not stay in the selection.
    selection.SetSelection({imported[0]});
    list().Undo();
    EXPECT_EQ(doc().GetLinkedShape(imported[1]), nullptr);
    EXPECT_EQ(Selected(), "");

    auto added = std::make_unique<UndoAddNewShapes>(std::make_unique<RectShape>(1.0f, 1.0f), sc.array);
    EXPECT_EQ(added->GetName(), "Add new shapes");
    Shape* rect = added->GetShapes().first();
    list().Push(std::move(added));
    EXPECT_EQ(rect->arrayOwner, sc.array);
    EXPECT_EQ(sc.array->sources.size(), 2);
    list().Undo();
    // Reading `rect` after the undo relies on the record keeping the shape alive while it is out
    // of the document.
    EXPECT_EQ(rect->arrayOwner, nullptr);
    EXPECT_EQ(sc.array->sources.size(), 1);
}

TEST_F(UndoShapeRecordsTest, ATwoLetterTextConvertsToTwoPathsInItsPlace)
{
    Add("A");
    auto* text = Add<TextShape>("T");
    text->SetText(QStringLiteral("HI"));
    text->height = 10.0f;
    // Add() leaves the layer unset, so it is given here for the check that the new paths take it
    // over.
    text->layer = &layer;
    Add("Z");
    Shape* a = Named("A");
    selection.SetSelection({a, text});
    ASSERT_TRUE(text->GetPath());
    // Two paths can only be expected below if the outline really has separate parts, so the test
    // stops here otherwise.
    ASSERT_TRUE(text->GetPath()->HasMultipleSubpaths());
    const std::string before = TakeSnapshot();

    auto record = std::make_unique<UndoConvertToPath>(text);
    EXPECT_EQ(record->GetName(), "Convert to Path");
    const QVector<PathShape*> paths = record->GetNewPaths();
    TakeEvents();
    list().Push(std::move(record));
    EXPECT_EQ(TakeEvents(), "1001,1007");
    ASSERT_EQ(paths.size(), 2);
    // Without these entries Order() and Selected() would print "?" for both paths.
    names[paths[0]] = "P1";
    names[paths[1]] = "P2";
    EXPECT_EQ(Order(), "A,P1,P2,Z");
    EXPECT_EQ(Selected(), "A,P1,P2");
    EXPECT_EQ(paths[0]->layer, &layer);
    list().Undo();
    EXPECT_EQ(TakeSnapshot(), before);
}

TEST_F(UndoShapeRecordsTest, ConvertingTextWithVariablePartsPutsTheSwitchBack)
{
    // Both values are tried because a conversion that simply left the switch off would pass the
    // first run and fail only the second.
    for (bool switchWas : {false, true}) {
        ResetDocument();
        auto* text = Add<TextShape>("T");
        text->SetText(QStringLiteral("X"));
        text->variableMode = 2;
        state.VariableTextEnabled = switchWas;
        list().Push(std::make_unique<UndoConvertToPath>(text));
        EXPECT_EQ(state.VariableTextEnabled, switchWas);
    }
    EXPECT_FALSE(AppState().VariableTextEnabled);
}

TEST_F(UndoShapeRecordsTest, ConvertingAFollowedPathHandsTheTextToTheNewPath)
{
    Scene sc = BuildScene();
    auto record = std::make_unique<UndoConvertToPath>(sc.path);
    PathShape* fresh = record->GetNewPaths().first();
    list().Push(std::move(record));
    EXPECT_EQ(sc.text->followPath, fresh);
    EXPECT_EQ(doc().GetLinkedShape(sc.text), fresh);
    list().Undo();
    EXPECT_EQ(sc.text->followPath, sc.path);

    // A text on a path converts detached from it.
    auto textRecord = std::make_unique<UndoConvertToPath>(sc.text);
    list().Push(std::move(textRecord));
    // The first conversion was undone, so T follows P again at this point; converting T must clear
    // P's side of the link too.
    EXPECT_FALSE(sc.path->usedByOther);
    EXPECT_EQ(doc().GetLinkedShape(sc.path), nullptr);
}

TEST_F(UndoShapeRecordsTest, ApplyingAPathKeepsThePositionAndUndoGivesTheTransformBack)
{
    Scene sc = BuildScene();
    // Detached from its path first, so that the text has a place of its own.
    UndoShapeLinks::Unlink(&doc(), sc.text, sc.path);
    const Matrix2x3 placed = Placement(0.4f, 5, 6);
    sc.text->SetTransform(placed);
    TakeEvents();
    auto record = std::make_unique<UndoApplyPathToText>(sc.text, sc.a);
    EXPECT_EQ(record->GetName(), "Apply Path to Text");
    list().Push(std::move(record));
    EXPECT_EQ(TakeEvents(), "1012,1006,1001,1007");
    EXPECT_EQ(sc.text->followPath, sc.a);
    EXPECT_EQ(sc.a->usedBy, sc.text);
    // Only the translation is kept: Placement(0.4f, 5, 6) rotates first and then moves, so its dx
    // and dy are 5 and 6, and the expected matrix has those two without the rotation.
    Matrix2x3 kept;
    kept.dx = 5;
    kept.dy = 6;
    EXPECT_EQ(sc.text->transform, kept);
    list().Undo();
    EXPECT_EQ(sc.text->transform, placed);
    EXPECT_EQ(sc.text->followPath, nullptr);
    EXPECT_FALSE(sc.a->usedByOther);
    EXPECT_EQ(doc().GetLinkedShape(sc.text), nullptr);

    // A text that followed another path goes back to it.
    UndoShapeLinks::Link(&doc(), sc.text, sc.path);
    list().Push(std::make_unique<UndoApplyPathToText>(sc.text, sc.a));
    EXPECT_FALSE(sc.path->usedByOther);
    list().Undo();
    EXPECT_EQ(sc.text->followPath, sc.path);
    // Asks from the path's end, so the link must be back in both directions, not just in the
    // text's `followPath`.
    EXPECT_EQ(doc().GetLinkedShape(sc.path), sc.text);
}

} // namespace
