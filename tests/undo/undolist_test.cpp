/*
 * Tests the undo list with records that log what is done to them and drag steps that add up their
 * offsets. Records go in through Push, which may fold a record into the one before it or cancel
 * both; Undo and Redo then move them between the two lists, and open groups collect pushes until
 * they are closed. Time comes from the fixture's now, which steps read when they are built. The
 * log and the events are emptied where needed, so that a check sees only the calls it is about.
 */
#include <QtGlobal>
#include <gtest/gtest.h>

#include "undo/undogroup.h"
#include "undotestsupport.h"

namespace {

using UndoListTest = UndoFixture;

// A record that annuls the record before it when that one is also a Cancel.
class CancellingRecord : public TraceRecord
{
public:
    using TraceRecord::TraceRecord;
    int GetMergeKind() const override { return UndoMergeKind::ShapeParameter; }
    // The cast gives null for a record of another class, so a plain trace record below is left
    // alone.
    bool CancelsOut(UndoNode* previous) override
    {
        return dynamic_cast<CancellingRecord*>(previous) != nullptr;
    }
};

// Push ends with 1007, undo and redo with 1008; 1001 precedes both.
TEST_F(UndoListTest, PushUndoAndRedoSendTheirEventsAndLabelTheActions)
{
    EXPECT_EQ(list().GetUndoActionText(), "Undo");
    EXPECT_EQ(list().GetRedoActionText(), "Redo");

    list().Push(Trace("Move selection"));
    EXPECT_EQ(TakeEvents(), "1001,1007");
    EXPECT_EQ(list().GetUndoActionText(), "Undo Move selection");
    EXPECT_TRUE(list().CanUndo());
    EXPECT_FALSE(list().CanRedo());

    list().Undo();
    EXPECT_EQ(TakeEvents(), "1001,1008");
    EXPECT_EQ(log.Joined(), "U:Move selection");
    EXPECT_EQ(list().GetUndoName(), "");
    EXPECT_EQ(list().GetRedoActionText(), "Redo Move selection");

    list().Redo();
    EXPECT_EQ(TakeEvents(), "1001,1008");
    EXPECT_EQ(log.Joined(), "U:Move selection R:Move selection");
    EXPECT_EQ(list().GetUndoName(), "Move selection");
    EXPECT_FALSE(list().CanRedo());
}

TEST_F(UndoListTest, EmptyListsAndNullRecordsDoNothing)
{
    list().Push(nullptr);
    list().AppendToNewest(nullptr);
    list().Undo();
    list().Redo();
    list().CollapseLastTwo();
    list().SetGroupName("ignored");
    EXPECT_EQ(TakeEvents(), "");
    EXPECT_FALSE(list().CanUndo());
    EXPECT_FALSE(list().CanRedo());
}

TEST_F(UndoListTest, PushAfterUndoDeletesTheUndoneRecords)
{
    list().Push(Trace("a"));
    list().Push(Trace("b"));
    list().Push(Trace("c"));
    list().Undo();
    // c is undone first and b after it, so b heads the redo list.
    list().Undo();
    log.lines.clear();
    list().Push(Trace("d"));
    EXPECT_EQ(log.Joined(), "~b ~c");  // the redo list is emptied from its head
    EXPECT_FALSE(list().CanRedo());
    list().Redo();
    EXPECT_EQ(list().GetUndoNames(), QStringList({"d", "a"}));
}

// The acceptance matrix: two drag steps of the given kinds, the second made
// `elapsed` milliseconds after the first.
TEST_F(UndoListTest, MergeWindowBoundary)
{
    struct Case
    {
        int firstKind;
        int secondKind;
        qint64 elapsed;
        bool merges;
    };
    // The window includes both ends: 0 and 300 milliseconds fold, 301 does not. A step stamped
    // before its predecessor, as with -1, stays apart too.
    const Case cases[] = {
        {UndoMergeKind::MoveShapes, UndoMergeKind::MoveShapes, 0, true},
        {UndoMergeKind::MoveShapes, UndoMergeKind::MoveShapes, 300, true},
        {UndoMergeKind::MoveShapes, UndoMergeKind::MoveShapes, 301, false},
        {UndoMergeKind::MoveShapes, UndoMergeKind::MoveShapes, -1, false},
        {UndoMergeKind::EditVerts, UndoMergeKind::EditVerts, 0, true},
        {UndoMergeKind::EditVerts, UndoMergeKind::EditVerts, 300, true},
        {UndoMergeKind::EditVerts, UndoMergeKind::EditVerts, 301, false},
        {UndoMergeKind::EditVerts, UndoMergeKind::EditVerts, -1, false},
        // Different kinds never fold, however close in time.
        {UndoMergeKind::EditVerts, UndoMergeKind::MoveShapes, 0, false},
        {UndoMergeKind::MoveShapes, UndoMergeKind::EditVerts, 300, false},
        // A record that never merges stays apart even at the same instant.
        {UndoMergeKind::None, UndoMergeKind::MoveShapes, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kinds " << c.firstKind << "," << c.secondKind
                                        << " elapsed " << c.elapsed);
        list().Clear();
        now = 50000;
        list().Push(std::make_unique<TimedStep>(c.firstKind, 3));
        // Moved before the second step is built, since the constructor takes the stamp.
        now += c.elapsed;
        list().Push(std::make_unique<TimedStep>(c.secondKind, 4));
        ASSERT_EQ(list().GetUndoCount(), c.merges ? 1 : 2);
        const auto* newest = static_cast<TimedStep*>(list().GetNewest());
        // When the steps fold, the newer record survives with both offsets, 3 + 4 = 7, and its own
        // stamp; otherwise it holds its own 4.
        EXPECT_EQ(newest->offset, c.merges ? 7 : 4);
        EXPECT_EQ(newest->GetStamp(), now);
    }
}

// The last step comes 4750 milliseconds after the first, yet each is only 250 after the one
// before. Folding keeps the newer stamp, so the window runs from the latest step and all twenty
// add up to 20.
TEST_F(UndoListTest, StepsWithinTheWindowFoldHoweverLongTheDragLasts)
{
    for (int i = 0; i < 20; ++i) {
        list().Push(std::make_unique<TimedStep>(UndoMergeKind::MoveShapes, 1));
        now += 250;
    }
    ASSERT_EQ(list().GetUndoCount(), 1);
    EXPECT_EQ(static_cast<TimedStep*>(list().GetNewest())->offset, 20);
}

TEST_F(UndoListTest, StampsComeFromAMonotonicClockWithoutAnInjectedOne)
{
    list().SetClock({});
    const qint64 first = UndoList::CurrentStamp();
    const qint64 second = UndoList::CurrentStamp();
    EXPECT_GE(second, first);
    TimedStep a(UndoMergeKind::MoveShapes, 1);
    TimedStep b(UndoMergeKind::MoveShapes, 1);
    EXPECT_TRUE(b.FollowsWithinMergeWindow(a));
    EXPECT_FALSE(a.GetStamp() > b.GetStamp());
}

TEST_F(UndoListTest, RedoNeverMerges)
{
    list().Push(std::make_unique<TimedStep>(UndoMergeKind::MoveShapes, 1));
    now += 1000;
    list().Push(std::make_unique<TimedStep>(UndoMergeKind::MoveShapes, 2));
    list().Undo();
    now = 1000;  // the redone step is now at the same instant as the one below
    list().Redo();
    EXPECT_EQ(list().GetUndoCount(), 2);
}

// The list undoes both records, newest first, before deleting them, so that their effects are gone
// and not just the records. "first" did not cancel "kept", which is of another class.
TEST_F(UndoListTest, RecordsThatCancelOutAreUndoneAndBothDeleted)
{
    list().Push(Trace("kept"));
    list().Push(std::make_unique<CancellingRecord>(log, "first"));
    TakeEvents();
    log.lines.clear();
    list().Push(std::make_unique<CancellingRecord>(log, "second"));
    EXPECT_EQ(log.Joined(), "U:second U:first ~first ~second");
    EXPECT_EQ(TakeEvents(), "1001,1007");
    EXPECT_EQ(list().GetUndoNames(), QStringList({"kept"}));
}

TEST_F(UndoListTest, NestedGroupsBecomeOneStepNamedByTheLastName)
{
    list().BeginGroup();
    list().SetGroupName("Outer");
    list().Push(Trace("a"));
    list().BeginGroup();
    list().SetGroupName("Inner operation");  // names the outermost group
    list().Push(Trace("b"));
    list().Push(Trace("c"));
    list().EndGroup();
    list().Push(Trace("d"));
    list().EndGroup();

    ASSERT_EQ(list().GetUndoCount(), 1);
    EXPECT_EQ(list().GetUndoName(), "Inner operation");
    auto* outer = static_cast<UndoGroup*>(list().GetNewest());
    // The children are a, the inner group and d; the inner group counts as one.
    ASSERT_EQ(outer->ChildCount(), 3);
    EXPECT_EQ(outer->Oldest()->GetName(), "a");
    // Prev leads from an older child to the next newer one, so this is the inner group.
    EXPECT_EQ(outer->Oldest()->Prev()->GetMergeKind(), UndoMergeKind::Group);

    list().Undo();
    EXPECT_EQ(log.Joined(), "U:d U:c U:b U:a");
    log.lines.clear();
    list().Redo();
    EXPECT_EQ(log.Joined(), "R:a R:b R:c R:d");
}

TEST_F(UndoListTest, EmptyAndOneChildGroups)
{
    struct Case
    {
        int children;
        int steps;
        QString name;
        QString events;
    };
    // Each push sends 1001 and 1007, also into an open group; closing pushes
    // what the group holds once more.
    const Case cases[] = {
        {0, 0, "", ""},
        {1, 1, "child 1", "1001,1007,1001,1007"},
        {2, 1, "Group name", "1001,1007,1001,1007,1001,1007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        list().Clear();
        // Leaves one record to redo, to see whether the group throws it away.
        list().Push(Trace("undone"));
        list().Undo();
        TakeEvents();

        list().BeginGroup();
        list().SetGroupName("Group name");
        for (int i = 1; i <= c.children; ++i)
            list().Push(Trace(QString("child %1").arg(i)));
        list().EndGroup();

        EXPECT_EQ(list().GetUndoCount(), c.steps);
        EXPECT_EQ(list().GetUndoName(), c.name);
        EXPECT_EQ(TakeEvents(), c.events);
        // Only a push throws the redo records away.
        EXPECT_EQ(list().CanRedo(), c.children == 0);
        EXPECT_EQ(list().GetOpenGroupCount(), 0);
    }
}

TEST_F(UndoListTest, EndGroupWithoutAnOpenGroupOnlyWarns)
{
    // Static because a Qt message handler is a plain function pointer and the lambda can capture
    // nothing; cleared since it outlives a run of the test.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings.append(text);
        });
    list().Push(Trace("a"));
    list().BeginGroup();
    list().Push(Trace("b"));
    list().EndGroup();
    TakeEvents();
    list().EndGroup();
    // Restored before the expectations, so the handler does not stay installed when the test ends.
    qInstallMessageHandler(previous);

    EXPECT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.value(0).contains("EndGroup"));
    EXPECT_EQ(list().GetUndoNames(), QStringList({"b", "a"}));
    EXPECT_EQ(TakeEvents(), "");
}

TEST_F(UndoListTest, ClearWhileAGroupIsOpenKeepsTheGroupOpen)
{
    list().Push(Trace("a"));
    list().Push(Trace("b"));
    list().Undo();
    list().BeginGroup();
    list().SetGroupName("Operation");
    list().Push(Trace("inside"));
    log.lines.clear();
    // Clear drops the closed steps and leaves the open group with what it holds, so "inside" is
    // not deleted and is joined by "after".
    list().Clear();
    EXPECT_EQ(log.Joined(), "~a");  // the redo record went with the push
    EXPECT_FALSE(list().CanUndo());
    EXPECT_EQ(list().GetOpenGroupCount(), 1);

    list().Push(Trace("after"));
    list().EndGroup();
    ASSERT_EQ(list().GetUndoCount(), 1);
    EXPECT_EQ(list().GetUndoName(), "Operation");
    EXPECT_EQ(static_cast<UndoGroup*>(list().GetNewest())->ChildCount(), 2);
}

// The timed steps carry the same stamp, so time would allow any fold. The 10 still does not join
// the 1 outside the group, since undoing the group would then undo that earlier step too; the 100
// joins the 10 to make 110.
TEST_F(UndoListTest, InsideAGroupOnlyTheGroupsNewestChildCanMerge)
{
    list().Push(std::make_unique<TimedStep>(UndoMergeKind::MoveShapes, 1));
    list().BeginGroup();
    list().Push(std::make_unique<TimedStep>(UndoMergeKind::MoveShapes, 10));
    list().Push(std::make_unique<TimedStep>(UndoMergeKind::MoveShapes, 100));
    EXPECT_EQ(list().GetUndoCount(), 1);
    EXPECT_EQ(static_cast<TimedStep*>(list().GetNewest())->offset, 1);
    // A second child keeps the group from dissolving into its only child, which the cast to
    // UndoGroup below relies on.
    list().Push(Trace("other"));
    list().EndGroup();
    ASSERT_EQ(list().GetUndoCount(), 2);
    auto* group = static_cast<UndoGroup*>(list().GetNewest());
    ASSERT_EQ(group->ChildCount(), 2);
    EXPECT_EQ(static_cast<TimedStep*>(group->Oldest())->offset, 110);
}

TEST_F(UndoListTest, AppendToNewest)
{
    list().AppendToNewest(Trace("line"));  // empty list: a push
    EXPECT_EQ(TakeEvents(), "1001,1007");
    list().Push(Trace("undone"));
    list().Undo();
    TakeEvents();
    list().Push(Trace("line 2"));
    TakeEvents();

    // The first append turns the newest record into a group named after it; the second adds to
    // that group and does not nest, giving three children. Neither sends an event or adds a step.
    list().AppendToNewest(Trace("vertex"));
    list().AppendToNewest(Trace("prim"));
    EXPECT_EQ(TakeEvents(), "");
    EXPECT_EQ(list().GetUndoCount(), 2);
    EXPECT_EQ(list().GetUndoName(), "line 2");
    EXPECT_EQ(static_cast<UndoGroup*>(list().GetNewest())->ChildCount(), 3);
    log.lines.clear();
    list().Undo();
    EXPECT_EQ(log.Joined(), "U:prim U:vertex U:line 2");

    // While a group is open it is a push into the group.
    list().BeginGroup();
    list().AppendToNewest(Trace("in group"));
    // The first pair is left from the undo above; the second comes from the append.
    EXPECT_EQ(TakeEvents(), "1001,1008,1001,1007");
    list().EndGroup();
    EXPECT_EQ(list().GetUndoName(), "in group");
}

TEST_F(UndoListTest, CollapseLastTwo)
{
    enum Shape { Plain, Group };
    struct Case
    {
        Shape older;
        Shape newer;
        QString name;
        QString undoOrder;
    };
    // The name comes from the group when one of the two is a group, and from the older record when
    // both are plain. The joined step still undoes from newest to oldest.
    const Case cases[] = {
        {Plain, Plain, "older", "U:newer U:older"},
        {Group, Plain, "older group", "U:newer U:o2 U:o1"},
        {Plain, Group, "newer group", "U:n2 U:n1 U:older"},
    };
    // The return type is spelled out because the two branches return different pointer types.
    auto makeStep = [this](Shape kind, const QString& plainName, const QString& groupName,
                           const QString& first, const QString& second) -> std::unique_ptr<UndoNode> {
        if (kind == Plain)
            return Trace(plainName);
        auto group = std::make_unique<UndoGroup>(groupName);
        group->AddNewest(Trace(first));
        group->AddNewest(Trace(second));
        return group;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        list().Clear();
        list().Push(Trace("bottom"));
        list().Push(makeStep(c.older, "older", "older group", "o1", "o2"));
        list().Push(makeStep(c.newer, "newer", "newer group", "n1", "n2"));
        TakeEvents();
        list().CollapseLastTwo();
        EXPECT_EQ(TakeEvents(), "1001,1007");
        ASSERT_EQ(list().GetUndoCount(), 2);
        EXPECT_EQ(list().GetUndoName(), c.name);
        log.lines.clear();
        list().Undo();
        EXPECT_EQ(log.Joined(), c.undoOrder);
    }

    list().Clear();
    list().Push(Trace("alone"));
    TakeEvents();
    list().CollapseLastTwo();
    EXPECT_EQ(list().GetUndoName(), "alone");
    EXPECT_EQ(TakeEvents(), "");
}

TEST_F(UndoListTest, DestroyingTheListDeletesGroupsThenRedoThenUndoRecords)
{
    {
        UndoList own;
        own.Push(Trace("u1"));
        own.Push(Trace("u2"));
        own.Push(Trace("r"));
        own.BeginGroup();
        own.Push(Trace("g"));
        // With a group open, undo takes the newest closed step, r, and leaves g in the group.
        own.Undo();
    }
    // Only r was undone; the others are deleted without being undone, the undo records newest
    // first.
    EXPECT_EQ(log.Joined(), "U:r ~g ~r ~u2 ~u1");
}

} // namespace
