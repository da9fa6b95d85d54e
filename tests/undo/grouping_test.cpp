/*
 * Checks the records that group shapes, break groups up and lift single members out of them. The
 * tests build a small named scene, push a record on the undo list and compare drawing order,
 * children, selection and placement as text after push, undo and redo. Order strings run from the
 * bottom of the drawing order to the top, so the last name is in front. Links that cross a group's
 * border, such as text on a path, an image's crop shape and array sources, get tests of their own,
 * as does the deletion of shapes that a discarded record still holds.
 */
#include <gtest/gtest.h>

#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "shaperecordfixture.h"
#include "undo/undogroupshapes.h"
#include "undo/undoungroupshapes.h"
#include "undo/undoungroupsingleshapes.h"

namespace {

using UndoGroupingTest = ShapeRecordFixture;

// The record receives D, B, A and the children keep that order. From A,B,C,D the three leave and
// the group lands on top, giving C,G. Undo must bring back the old drawing order, not the order in
// which the shapes were chosen.
TEST_F(UndoGroupingTest, GroupingPutsTheGroupInFrontAndUndoRestoresEveryPlace)
{
    Shape* a = Add("A");
    Shape* b = Add("B");
    Add("C");
    Shape* d = Add("D", 2.0f, 1.0f);
    d->SetTransform(Placement(0.5f, 4, 5));
    // Taken before the record exists. A group with a placement of its own may change d's local
    // transform, but not where d appears in the document.
    const Matrix2x3 dWorld = d->GetWorldMatrix();

    auto record = std::make_unique<UndoGroupShapes>(QVector<Shape*>{d, b, a});
    // The pointer must be fetched before the record is moved into the list, because record is null
    // afterwards. The name is registered by hand since the record, not the fixture, creates this
    // group; Order() and Children() print it as G.
    GroupShape* group = record->GetGroup();
    names[group] = "G";
    EXPECT_EQ(record->GetName(), "Group shapes");
    list().Push(std::move(record));

    EXPECT_EQ(Order(), "C,G");
    EXPECT_EQ(Children(group), "D,B,A");
    EXPECT_EQ(Selected(), "G");
    EXPECT_TRUE(SamePlacement(d->GetWorldMatrix(), dWorld));
    EXPECT_EQ(TakeEvents(), "1013,1012,1001,1007");

    list().Undo();
    EXPECT_EQ(Order(), "A,B,C,D");
    EXPECT_EQ(Selected(), "A,B,D");
    // After undo the local transform itself must be back, not merely an equivalent world
    // placement.
    EXPECT_EQ(d->transform, Placement(0.5f, 4, 5));
    // The undone record still holds the group, so it can be inspected, but its children have gone
    // back to the document.
    EXPECT_EQ(group->ChildCount(), 0);

    list().Redo();
    EXPECT_EQ(Order(), "C,G");
    EXPECT_EQ(Children(group), "D,B,A");
}

// A text and the path it follows cannot be parted by grouping: choosing one brings the other
// along. The partner is placed before the chosen shape, so choosing T gives P,T and choosing P
// gives T,P. Undo returns to X,P,T in both cases.
TEST_F(UndoGroupingTest, GroupingATextOnAPathTakesBothWhicheverWasChosen)
{
    struct Case
    {
        bool chooseText;
        QString children;
    };
    const Case cases[] = {{true, "P,T"}, {false, "T,P"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chooseText);
        ResetDocument();
        Add("X");
        PathShape* path = Add<PathShape>("P");
        TextShape* text = Add<TextShape>("T");
        // The link is held on both sides, and all four fields are set so that the partner can be
        // found from the text as well as from the path.
        text->followPath = path;
        text->usesOther = 1;
        path->usedBy = text;
        path->usedByOther = 1;

        // The cast gives the conditional expression a common type, as TextShape* and PathShape* do
        // not convert to each other.
        auto record = std::make_unique<UndoGroupShapes>(
            QVector<Shape*>{c.chooseText ? static_cast<Shape*>(text) : path});
        GroupShape* group = record->GetGroup();
        names[group] = "G";
        list().Push(std::move(record));
        EXPECT_EQ(Order(), "X,G");
        EXPECT_EQ(Children(group), c.children);
        list().Undo();
        EXPECT_EQ(Order(), "X,P,T");
    }
}

// When the grouped shapes are sources of the same array, the group takes their place as its single
// source and the members lose their owner.
TEST_F(UndoGroupingTest, GroupingTheSourcesOfOneArrayMakesTheGroupItsSource)
{
    ArrayShape* array = Add<ArrayShape>("Arr");
    Shape* a = Add("A");
    Shape* b = Add("B");
    array->AddSource(a, false, false);
    array->AddSource(b, false, false);
    array->BindSources();

    auto record = std::make_unique<UndoGroupShapes>(QVector<Shape*>{a, b});
    GroupShape* group = record->GetGroup();
    list().Push(std::move(record));
    EXPECT_EQ(array->sources, QVector<Shape*>{group});
    EXPECT_EQ(group->arrayOwner, array);
    EXPECT_EQ(a->arrayOwner, nullptr);
    EXPECT_EQ(b->arrayOwner, nullptr);

    list().Undo();
    // Undo hands both sources back in the order b, a, the reverse of the order in which they were
    // added. The extra parentheses keep the macro from splitting its argument at the comma inside
    // the braces.
    EXPECT_EQ(array->sources, (QVector<Shape*>{b, a}));
    EXPECT_EQ(a->arrayOwner, array);
    EXPECT_EQ(b->arrayOwner, array);
    EXPECT_EQ(group->arrayOwner, nullptr);
}

TEST_F(UndoGroupingTest, LockedShapesStayOutOfGroups)
{
    Shape* a = Add("A");
    Shape* b = Add("B");
    // The flag has to be set before the record is built. B then stays at the top level below the
    // new group, while A and C go in with their order kept.
    b->locked = 1;
    Shape* c = Add("C");
    auto record = std::make_unique<UndoGroupShapes>(QVector<Shape*>{a, b, c});
    GroupShape* group = record->GetGroup();
    names[group] = "G";
    list().Push(std::move(record));
    EXPECT_EQ(Order(), "B,G");
    EXPECT_EQ(Children(group), "A,C");
}

// Children go to the front in their own order, wherever the group was drawn: X,G,Y becomes
// X,Y,A,P,T. They also take over the group's placement, so a's local transform must equal the
// world matrix it had inside.
TEST_F(UndoGroupingTest, UngroupingMovesChildrenToTheFrontWithTheGroupsPlacement)
{
    Add("X");
    GroupShape* group = Add<GroupShape>("G");
    Add("Y");
    Shape* a = AddChild(group, "A", 1.0f, 2.0f);
    a->SetTransform(Placement(0.3f, 1, 2));
    PathShape* path = AddChild<PathShape>(group, "P");
    TextShape* text = AddChild<TextShape>(group, "T");
    text->followPath = path;
    text->usesOther = 1;
    text->transform = Placement(0.5f, 0, 0);
    group->SetTransform(Placement(1.1f, -3, 4));
    const Matrix2x3 aWorld = a->GetWorldMatrix();

    // The second argument asks for the freed children to be selected; tests that pass false do not
    // get that.
    list().Push(std::make_unique<UndoUngroupShapes>(QVector<Shape*>{group}, true));
    EXPECT_EQ(Order(), "X,Y,A,P,T");
    EXPECT_EQ(group->ChildCount(), 0);
    EXPECT_TRUE(SamePlacement(a->transform, aWorld));
    EXPECT_EQ(text->transform, Placement(0.5f, 0, 0));  // placed by its path
    EXPECT_EQ(Selected(), "A,P,T");
    EXPECT_EQ(list().GetUndoName(), "Ungroup shapes");

    list().Undo();
    EXPECT_EQ(Order(), "X,G,Y");  // the group is back where it was
    EXPECT_EQ(Children(group), "A,P,T");
    EXPECT_EQ(a->transform, Placement(0.3f, 1, 2));
    EXPECT_EQ(Selected(), "G");

    list().Redo();
    EXPECT_EQ(Order(), "X,Y,A,P,T");
}

// Compares bounds twice: first as they are kept through the ungrouping, then computed afresh. The
// two can agree only if the record carries the bounds over correctly along with the new
// transforms.
TEST_F(UndoGroupingTest, UngroupedPartsKeepTheBoundsTheyHad)
{
    // The parts do not move: the bounds known before stay known, and are
    // the ones an outline read again gives, for a rectangle, a curve that
    // bulges past its ends and a group inside the group.
    GroupShape* group = Add<GroupShape>("G");
    RectShape* rect = AddChild(group, "A", 2.0f, 1.0f);
    rect->SetTransform(Placement(0.3f, 1, 2));
    PathShape* curve = AddChild<PathShape>(group, "P");
    // The ends lie at y = 0 and the control points at y = 6, so the curve peaks halfway at y =
    // 0.75 * 6 = 4.5. Bounds taken from the end points alone would miss that.
    PathVertex start = PathVertex::Line(0, 0);
    start.SetC0(Point2(1, 6));
    PathVertex end = PathVertex::Line(4, 0);
    end.SetC1(Point2(3, 6));
    curve->AddVertex(start);
    curve->AddVertex(end);
    curve->AddPrim(PathPrim::BezierType, 0, 1);
    GroupShape* inner = AddChild<GroupShape>(group, "N");
    EllipseShape* ellipse = AddChild<EllipseShape>(inner, "E", 3.0f, 1.5f);
    inner->SetTransform(Placement(0.2f, 1, 1));
    group->SetTransform(Placement(0.7f, 5, -2));
    std::vector<std::pair<Shape*, Rect2>> before;
    // The list type is spelled out because the pointers have different types and none could be
    // deduced. The rectangle must stay first, as the last check reads before[0].
    for (Shape* s : std::initializer_list<Shape*>{rect, curve, inner, ellipse})
        before.emplace_back(s, s->GetBounds());

    list().Push(std::make_unique<UndoUngroupShapes>(QVector<Shape*>{group}, true));
    ASSERT_EQ(Order(), "A,P,N");
    for (const auto& [shape, bounds] : before) {
        SCOPED_TRACE(NameOf(shape).toStdString());
        // Checked before GetBounds(), since that call might itself bring stale bounds up to date
        // and hide the difference.
        EXPECT_FALSE(shape->HasCacheBits(Shape::BoundsStale | Shape::PathBoundsStale));
        EXPECT_EQ(shape->GetBounds(), bounds);
    }
    for (const auto& [shape, bounds] : before) {
        SCOPED_TRACE(NameOf(shape).toStdString());
        // Forces the outline to be read again, so this pass does not lean on the kept values.
        shape->MarkGeometryDirty();
        EXPECT_EQ(shape->GetBounds(), bounds);
    }
    // Moved afterwards, a part's bounds follow it.
    rect->Translate(Point2(10, 0));
    EXPECT_NEAR(rect->GetBounds().x, before[0].second.x + 10.0f, 1e-4);
}

// Children arrive at the front in the order their groups were chosen: "G3,G1,G2" gives
// X,Y,a3,a1,a2. Undo has to sort out places that depend on one another, because G1 and G2 are
// neighbours and each one put back shifts those above it.
TEST_F(UndoGroupingTest, UndoOfUngroupingSeveralGroupsPutsEachBackInItsPlace)
{
    // Groups side by side, at the bottom and at the top, chosen in an order
    // other than the drawing order.
    struct Case
    {
        const char* chosen;
        const char* ungrouped;
    };
    const Case cases[] = {
        {"G2,G1", "X,G3,Y,a2,a1"},
        {"G3,G1,G2", "X,Y,a3,a1,a2"},
        {"G3", "G1,G2,X,Y,a3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ResetDocument();
        QMap<QString, Shape*> byName;
        for (const char* name : {"G1", "G2", "X", "G3", "Y"}) {
            const QString n = QString::fromLatin1(name);
            if (n.startsWith('G')) {
                GroupShape* g = Add<GroupShape>(n);
                // The child takes the number of its group, so G2 holds a2 and the expected strings
                // show which group a part came from.
                AddChild(g, QStringLiteral("a") + n.mid(1));
                byName[n] = g;
            } else {
                byName[n] = Add(n);
            }
        }
        QVector<Shape*> chosen;
        for (const QString& n : QString::fromLatin1(c.chosen).split(','))
            chosen.append(byName[n]);
        list().Push(std::make_unique<UndoUngroupShapes>(chosen, false));
        EXPECT_EQ(Order(), c.ungrouped);
        list().Undo();
        EXPECT_EQ(Order(), "G1,G2,X,G3,Y");
        // The second cycle catches places that were right for the first undo but were not kept or
        // found again for the next one.
        list().Redo();
        EXPECT_EQ(Order(), c.ungrouped);
        list().Undo();
        EXPECT_EQ(Order(), "G1,G2,X,G3,Y");
    }
}

TEST_F(UndoGroupingTest, UngroupingACropGroupUnlinksItsImageAndUndoRelinksIt)
{
    BitmapShape* image = Add<BitmapShape>("I", 5.0f, 5.0f);
    GroupShape* group = Add<GroupShape>("G");
    AddChild(group, "A");
    image->cropShape = group;
    image->usesOther = 1;
    group->usedBy = image;
    group->usedByOther = 1;
    // The crop relation lives in the shapes' own fields and in the document's link table. Both are
    // set up, and the checks below follow both through ungrouping and undo.
    doc().LinkShapes(image, group);

    list().Push(std::make_unique<UndoUngroupShapes>(QVector<Shape*>{group}, false));
    EXPECT_EQ(image->cropShape, nullptr);
    EXPECT_FALSE(image->usesOther);
    EXPECT_FALSE(group->usedByOther);
    EXPECT_EQ(doc().GetLinkedShape(image), nullptr);
    EXPECT_EQ(Selected(), "");  // not asked to select

    list().Undo();
    EXPECT_EQ(image->cropShape, group);
    EXPECT_TRUE(image->usesOther);
    EXPECT_EQ(group->usedBy, image);
    EXPECT_EQ(doc().GetLinkedShape(image), group);
    EXPECT_EQ(doc().GetLinkedShape(group), image);
}

// Lifts B out of a group within a group. B lands at the front with its world placement as its own
// transform, and the inner group, now empty, leaves the outer one. Undo needs to restore the inner
// group between A and C before B has a place to return to.
TEST_F(UndoGroupingTest, LiftingMembersKeepsTheirPlacementAndUndoRestoresTheGroups)
{
    Add("X");
    GroupShape* outer = Add<GroupShape>("G1");
    Add("Y");
    AddChild(outer, "A");
    GroupShape* inner = AddChild<GroupShape>(outer, "G2");
    AddChild(outer, "C");
    Shape* b = AddChild(inner, "B", 1.0f, 3.0f);
    b->SetTransform(Placement(0.2f, 1, 1));
    inner->SetTransform(Placement(-0.4f, 2, 0));
    outer->SetTransform(Placement(0.9f, 0, 5));
    const Matrix2x3 bWorld = b->GetWorldMatrix();
    selection.SetSelection({outer});
    // Throws away the events gathered so far, so that the later comparison sees only those caused
    // by the push.
    TakeEvents();

    list().Push(std::make_unique<UndoUngroupSingleShapes>(QVector<Shape*>{b}));
    EXPECT_EQ(Order(), "X,G1,Y,B");
    EXPECT_EQ(Children(outer), "A,C");  // the emptied inner group left
    EXPECT_TRUE(SamePlacement(b->transform, bWorld));
    // Lifting leaves the selection alone, unlike grouping, which selects the new group.
    EXPECT_EQ(Selected(), "G1");
    EXPECT_EQ(TakeEvents(), "1012,1001,1007");

    list().Undo();
    EXPECT_EQ(Order(), "X,G1,Y");
    EXPECT_EQ(Children(outer), "A,G2,C");
    EXPECT_EQ(Children(inner), "B");
    EXPECT_EQ(b->transform, Placement(0.2f, 1, 1));

    list().Redo();
    EXPECT_EQ(Order(), "X,G1,Y,B");
    EXPECT_EQ(Children(outer), "A,C");
}

// The same removal of an emptied group, this time at the top level, where undo must find its place
// between X and Y again.
TEST_F(UndoGroupingTest, LiftingTheOnlyMemberRemovesTheGroupUntilUndo)
{
    Add("X");
    GroupShape* group = Add<GroupShape>("G");
    Add("Y");
    Shape* a = AddChild(group, "A");
    list().Push(std::make_unique<UndoUngroupSingleShapes>(QVector<Shape*>{a}));
    EXPECT_EQ(Order(), "X,Y,A");
    list().Undo();
    EXPECT_EQ(Order(), "X,G,Y");
    EXPECT_EQ(Children(group), "A");
}

TEST_F(UndoGroupingTest, LiftingSkipsShapesWithoutAGroupAndTextsOnPaths)
{
    Shape* top = Add("X");
    GroupShape* group = Add<GroupShape>("G");
    Shape* a = AddChild(group, "A");
    PathShape* path = AddChild<PathShape>(group, "P");
    TextShape* text = AddChild<TextShape>(group, "T");
    text->followPath = path;
    text->usesOther = 1;
    Shape* b = AddChild(group, "B");

    // Three entries are passed over: X has no group, the text is placed by its path, and the null
    // pointer must be tolerated. Only A and B are lifted, and undo puts them back on either side
    // of P and T.
    list().Push(std::make_unique<UndoUngroupSingleShapes>(QVector<Shape*>{top, a, text, nullptr, b}));
    EXPECT_EQ(Order(), "X,G,A,B");
    EXPECT_EQ(Children(group), "P,T");
    list().Undo();
    EXPECT_EQ(Order(), "X,G");
    EXPECT_EQ(Children(group), "A,P,T,B");
}

TEST_F(UndoGroupingTest, RecordsThrownAwayWhileTheyHoldShapesDeleteThem)
{
    // Counts are taken relative to this value, as the fixture may already hold shapes of its own.
    const int before = Shape::LiveCount();
    {
        Shape* a = Add("A");
        Shape* b = Add("B");
        list().Push(std::make_unique<UndoGroupShapes>(QVector<Shape*>{a, b}));
        list().Undo();  // the group is out of the document, held by the record
        list().Clear();
        // Only A and B are left: the group belonged to the undone record and went when the list
        // was cleared.
        EXPECT_EQ(Shape::LiveCount(), before + 2);
        EXPECT_EQ(Order(), "A,B");
    }
    {
        GroupShape* group = Add<GroupShape>("G");
        Shape* c = AddChild(group, "C");
        list().Push(std::make_unique<UndoUngroupShapes>(QVector<Shape*>{group}, false));
        list().Clear();  // the emptied group goes with the record
        // A and B from the first block are still in the document, as leaving a C++ scope does not
        // remove them. Adding C gives three; the group is not counted because the record deleted
        // it.
        EXPECT_EQ(Shape::LiveCount(), before + 3);
        // C must not keep a pointer to the deleted group.
        EXPECT_EQ(c->parent, nullptr);
    }
}

} // namespace
