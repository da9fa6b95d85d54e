/*
 * Checks the records that change the selection, the locks and single properties of shapes. Each
 * test sets up shapes, drains the events of the setup with TakeEvents, pushes a record and
 * compares both the state and the exact order of events, then undoes it. The event strings end in
 * 1007 after a push and in 1008 after an undo or redo, so a missing drain or an extra notification
 * shows up as a different string.
 */
#include <gtest/gtest.h>

#include "shaperecordfixture.h"
#include "undo/undochangeselection.h"
#include "undo/undochangeshapelocks.h"
#include "undo/undochangeshapeproperties.h"
#include "undo/undogroup.h"
#include "undo/undoshapeleevents.h"

namespace {

using UndoSelectionTest = ShapeRecordFixture;
using UndoShapeStateTest = ShapeRecordFixture;

TEST_F(UndoSelectionTest, ChangesAreNamedByTheNewSelectionAndUndone)
{
    Shape* a = Add("A");
    Shape* b = Add("B");
    Shape* c = Add("C");
    selection.SetSelection({a});
    TakeEvents();

    struct Case
    {
        QVector<Shape*> shapes;
        QString name;
        QString selected;
    };
    // The name follows from how many real shapes the new selection holds, so a list with just a
    // null counts as a clear. The last case is in reverse order of creation to show that the
    // selection keeps the order it is given.
    const Case cases[] = {
        {{}, "Clear selection", ""},
        {{nullptr}, "Clear selection", ""},
        {{c}, "Select object", "C"},
        {{c, b, a}, "Select objects", "C,B,A"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        auto record = std::make_unique<UndoChangeSelection>(k.shapes);
        EXPECT_EQ(record->GetName(), k.name);
        list().Push(std::move(record));
        EXPECT_EQ(Selected(), k.selected);
        EXPECT_EQ(TakeEvents(), "1013,1001,1007");
        list().Undo();
        EXPECT_EQ(Selected(), "A");
        EXPECT_TRUE(a->selected);
        EXPECT_FALSE(c->selected);
        EXPECT_EQ(TakeEvents(), "1013,1001,1008");
    }

    // Two changes in a row: undoing the second must return to B, the selection just before it, and
    // not to the A the test began with. The selected flags of the shapes have to follow the list.
    list().Push(std::make_unique<UndoChangeSelection>(b));
    list().Push(std::make_unique<UndoChangeSelection>(QList<Shape*>{a, c}));
    EXPECT_EQ(Selected(), "A,C");
    list().Undo();
    EXPECT_EQ(Selected(), "B");
    EXPECT_TRUE(b->selected);
    EXPECT_FALSE(a->selected);
}

TEST_F(UndoShapeStateTest, LockingRecordsOnlyShapesThatChange)
{
    Shape* a = Add("A");
    Shape* b = Add("B");
    Shape* c = Add("C");
    // B is locked beforehand, so locking the three records two shapes. Undo must then leave B
    // locked, since the record did not lock it.
    b->locked = 1;
    ShapeList chosen;
    for (Shape* s : {a, b, c})
        chosen.Add(s);
    TakeEvents();

    auto lock = std::make_unique<UndoChangeShapeLocks>(chosen, true);
    EXPECT_EQ(lock->GetName(), "Lock Shapes");
    EXPECT_EQ(lock->GetShapeCount(), 2);
    list().Push(std::move(lock));
    EXPECT_TRUE(a->locked && b->locked && c->locked);
    EXPECT_EQ(TakeEvents(), "1014,1010,1001,1007");
    list().Undo();
    EXPECT_FALSE(a->locked);
    EXPECT_TRUE(b->locked);
    EXPECT_FALSE(c->locked);

    auto unlock = std::make_unique<UndoChangeShapeLocks>(chosen, false);
    EXPECT_EQ(unlock->GetName(), "Unlock Shapes");
    // After the undo above B is again the one locked shape, hence a count of 1.
    EXPECT_EQ(unlock->GetShapeCount(), 1);
    list().Push(std::move(unlock));
    EXPECT_FALSE(b->locked);
    list().Undo();
    EXPECT_TRUE(b->locked);

    // Nothing to change: the steps only announce.
    ShapeList none;
    TakeEvents();
    list().Push(std::make_unique<UndoChangeShapeLocks>(none, true));
    EXPECT_EQ(TakeEvents(), "1014,1010,1001,1007");
}

TEST_F(UndoShapeStateTest, PropertyChangeOnAGroupReachesEveryDepthAndUndoesEach)
{
    GroupShape* outer = Add<GroupShape>("G1");
    Shape* a = AddChild(outer, "A");
    GroupShape* inner = AddChild<GroupShape>(outer, "G2");
    Shape* b = AddChild(inner, "B");
    Shape* c = AddChild(outer, "C");
    // Five different start values, so an undo that gave the whole tree one common value would
    // fail. They are also exact in binary.
    const float before[] = {1.0f, 0.25f, 0.5f, 0.75f, 0.125f};
    Shape* all[] = {outer, a, inner, b, c};
    for (int i = 0; i < 5; ++i)
        all[i]->powerScale = before[i];
    TakeEvents();

    // The count of 5 takes in both groups as well as the three leaves. The property is given in
    // percent, so 40 is stored as 0.4. The final true asks for the 1014 and 1010 events; with
    // false, as in the next test, they are left out.
    auto record = std::make_unique<UndoChangeShapeProperties>(
        outer, 1, ShapePropertyValue::FromFloat(40.0f), true);
    EXPECT_EQ(record->GetName(), "Edit Value");
    EXPECT_EQ(record->GetShapeCount(), 5);
    list().Push(std::move(record));
    for (Shape* s : all)
        EXPECT_FLOAT_EQ(s->powerScale, 0.4f);
    EXPECT_EQ(TakeEvents(), "1014,1010,1001,1007");

    list().Undo();
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(all[i]->powerScale, before[i]) << i;
}

TEST_F(UndoShapeStateTest, IntegerPropertiesAndSilentRecords)
{
    struct Case
    {
        int index;
        qint32 value;
        qint32 kind;
    };
    // The values are read back through GetIntProperty by the same index, so -7 has to survive both
    // setting and reading.
    const Case cases[] = {
        {0, -7, PropertyKind::Int},
        {2, 1, PropertyKind::Bool},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        Shape* s = Add("S");
        s->cutOrder = 3;
        TakeEvents();
        list().Push(std::make_unique<UndoChangeShapeProperties>(
            s, k.index, ShapePropertyValue::FromInt(k.value, k.kind), false));
        qint32 now = 0;
        ASSERT_TRUE(s->GetIntProperty(k.index, now));
        EXPECT_EQ(now, k.value);
        EXPECT_EQ(TakeEvents(), "1001,1007");
        list().Undo();
        ASSERT_TRUE(s->GetIntProperty(k.index, now));
        // Index 0 returns to the cutOrder of 3 set above; index 2 was never set and returns to 0.
        EXPECT_EQ(now, k.index == 0 ? 3 : 0);
    }
}

TEST_F(UndoShapeStateTest, TextAndImagePropertiesUndoThroughTheirSetters)
{
    TextShape* t = Add<TextShape>("T");
    BitmapShape* b = Add<BitmapShape>("B", 5.0f, 3.0f);
    t->squeeze = true;
    b->contrast = 0.2f;
    b->enhanceRadius = 2;
    list().Push(std::make_unique<UndoChangeShapeProperties>(
        t, 4, ShapePropertyValue::FromInt(0, PropertyKind::Bool), false));
    // The contrast is passed as 55 and stored as 0.55. Undo below runs newest first: radius,
    // contrast, then squeeze.
    list().Push(std::make_unique<UndoChangeShapeProperties>(b, 4, ShapePropertyValue::FromFloat(55.0f), false));
    list().Push(std::make_unique<UndoChangeShapeProperties>(b, 6, ShapePropertyValue::FromInt(9), false));
    EXPECT_FALSE(t->squeeze);
    EXPECT_FLOAT_EQ(b->contrast, 0.55f);
    EXPECT_EQ(b->enhanceRadius, 9);

    // Cleared by hand, because the earlier changes may have left it set; a true value after the
    // undo can then come from the undo alone.
    b->toneStale = false;
    list().Undo();
    EXPECT_EQ(b->enhanceRadius, 2);
    EXPECT_TRUE(b->toneStale) << "undo stores through the setter, so the image is processed again";
    list().Undo();
    EXPECT_FLOAT_EQ(b->contrast, 0.2f);
    list().Undo();
    EXPECT_TRUE(t->squeeze);
    list().Redo();
    EXPECT_FALSE(t->squeeze);
}

TEST_F(UndoShapeStateTest, PropertyGroupAnnouncesOnceThroughItsMarker)
{
    Shape* a = Add("A");
    Shape* b = Add("B");
    TakeEvents();
    list().BeginGroup();
    list().SetGroupName("Edit Shape Properties");
    for (Shape* s : {a, b})
        list().Push(std::make_unique<UndoChangeShapeProperties>(s, 0, ShapePropertyValue::FromInt(9), false));
    // The marker goes in last, after both silent records, so that its announcement comes once
    // their values are set.
    list().Push(std::make_unique<UndoShapeLEEvents>());
    list().EndGroup();
    EXPECT_EQ(list().GetUndoName(), "Edit Shape Properties");
    // Each silent record gives 1001,1007 and the marker adds 1014,1010 before its own pair; the
    // one pair left over belongs to the group. Undo and redo of the closed group announce a single
    // time.
    EXPECT_EQ(TakeEvents(), "1001,1007,1001,1007,1014,1010,1001,1007,1001,1007");
    // The cast holds because the closed group is now the newest entry of the list.
    EXPECT_EQ(static_cast<UndoGroup*>(list().GetNewest())->Newest()->GetName(), "");

    list().Undo();
    EXPECT_EQ(TakeEvents(), "1014,1010,1001,1008");
    EXPECT_EQ(a->cutOrder, 0u);
    list().Redo();
    EXPECT_EQ(TakeEvents(), "1014,1010,1001,1008");
    EXPECT_EQ(b->cutOrder, 9u);
}

} // namespace
