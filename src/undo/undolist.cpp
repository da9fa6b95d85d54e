/*
 * Keeps the undo and redo history and runs it one step at a time. Each list has its next record to
 * run at the head: Undo runs the head of undoRecords and puts it at the head of redoRecords, and
 * Redo does the reverse. Push expects a record whose change is already made; it drops the redo
 * history, then tries to cancel or merge with the record before it. While groups are open, pushed
 * records collect in the innermost one, and EndGroup pushes the result one level out.
 */
#include "undo/undolist.h"

#include <QDebug>
#include <QElapsedTimer>

#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "undo/undogroup.h"

namespace {

// The timer is started only to read its start time. The value counts from an arbitrary point, so
// only differences between two readings mean anything.
qint64 MonotonicNow()
{
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

std::unique_ptr<UndoNode> TakeHead(MinList& list)
{
    return std::unique_ptr<UndoNode>(static_cast<UndoNode*>(list.Remove(list.head)));
}

void DeleteAll(MinList& list)
{
    while (!list.IsEmpty())
        TakeHead(list).reset();
}

QStringList NamesOf(const MinList& list)
{
    QStringList names;
    for (MinNode* n = list.head; n; n = n->next)
        names.append(static_cast<UndoNode*>(n)->GetName());
    return names;
}

} // namespace

UndoList::UndoList() = default;

UndoList::~UndoList()
{
    DeleteAll(groupStack);
    DeleteAll(redoRecords);
    DeleteAll(undoRecords);
}

// BeginGroup puts each group at the head of the stack, so the head is the innermost open one.
MinList& UndoList::Target()
{
    if (groupStack.head)
        return static_cast<UndoGroup*>(groupStack.head)->Children();
    return undoRecords;
}

void UndoList::DeleteRedoRecords()
{
    DeleteAll(redoRecords);
}

void UndoList::SendPushEvents()
{
    SendLaserEvent(LaserEventId::Redraw);
    SendLaserEvent(LaserEventId::UndoTextChanged);
}

void UndoList::SendUndoRedoEvents()
{
    SendLaserEvent(LaserEventId::Redraw);
    SendLaserEvent(LaserEventId::ToolFinishAndUndoText);
}

void UndoList::Push(std::unique_ptr<UndoNode> record)
{
    if (!record)
        return;
    DeleteRedoRecords();
    MinList& target = Target();
    auto* previous = static_cast<UndoNode*>(target.head);
    if (record->GetMergeKind() != UndoMergeKind::None && previous
        && previous->GetMergeKind() != UndoMergeKind::None) {
        if (record->CancelsOut(previous)) {
            // Both changes are still in force, so they are undone newest first, and neither record
            // is kept.
            record->Undo();
            previous->Undo();
            TakeHead(target).reset();
            record.reset();
            SendPushEvents();
            return;
        }
        // After a successful merge the new record covers both edits, so the old one is deleted and
        // the new one takes its place.
        if (record->MergeWith(previous))
            TakeHead(target).reset();
    }
    target.InsertAfter(nullptr, record.release());
    SendPushEvents();
}

void UndoList::BeginGroup()
{
    groupStack.InsertAfter(nullptr, new UndoGroup());
}

// The tail is the group opened first, so a name set inside nested groups goes to the outermost.
void UndoList::SetGroupName(const QString& name)
{
    if (groupStack.tail)
        static_cast<UndoGroup*>(groupStack.tail)->SetName(name);
}

void UndoList::EndGroup()
{
    if (groupStack.IsEmpty()) {
        // Callers pair BeginGroup and EndGroup; an unpaired close must not
        // take a record or an outer caller's group with it.
        qWarning() << "UndoList::EndGroup without an open group";
        return;
    }
    // The group leaves the stack before the push, or Target would pick the group itself.
    std::unique_ptr<UndoGroup> group(static_cast<UndoGroup*>(groupStack.Remove(groupStack.head)));
    if (group->ChildCount() >= 2) {
        Push(std::move(group));
    } else if (group->ChildCount() == 1) {
        // A single record goes in bare, under its own name and not the group's; an empty group is
        // just dropped.
        std::unique_ptr<UndoNode> only = group->TakeNewest();
        group.reset();
        Push(std::move(only));
    }
}

void UndoList::AppendToNewest(std::unique_ptr<UndoNode> record)
{
    if (!record)
        return;
    if (!groupStack.IsEmpty() || undoRecords.IsEmpty()) {
        Push(std::move(record));
        return;
    }
    if (GetNewest()->GetMergeKind() != UndoMergeKind::Group) {
        std::unique_ptr<UndoNode> newest = TakeHead(undoRecords);
        // The wrapper takes the record's name, so the undo text stays the same.
        auto group = std::make_unique<UndoGroup>(newest->GetName());
        group->AddNewest(std::move(newest));
        undoRecords.InsertAfter(nullptr, group.release());
    }
    static_cast<UndoGroup*>(GetNewest())->AddNewest(std::move(record));
}

void UndoList::CollapseLastTwo()
{
    if (undoRecords.count < 2)
        return;
    std::unique_ptr<UndoNode> newer = TakeHead(undoRecords);
    std::unique_ptr<UndoNode> older = TakeHead(undoRecords);
    // The older record must stay the older child in each case, or undo would run the two in the
    // wrong order. When both are groups, the newer one ends up nested in the older.
    if (older->GetMergeKind() == UndoMergeKind::Group) {
        static_cast<UndoGroup*>(older.get())->AddNewest(std::move(newer));
        Push(std::move(older));
    } else if (newer->GetMergeKind() == UndoMergeKind::Group) {
        static_cast<UndoGroup*>(newer.get())->AddOldest(std::move(older));
        Push(std::move(newer));
    } else {
        auto group = std::make_unique<UndoGroup>(older->GetName());
        group->AddNewest(std::move(older));
        group->AddNewest(std::move(newer));
        Push(std::move(group));
    }
}

void UndoList::Undo()
{
    if (undoRecords.IsEmpty())
        return;
    std::unique_ptr<UndoNode> record = TakeHead(undoRecords);
    record->Undo();
    redoRecords.InsertAfter(nullptr, record.release());
    SendUndoRedoEvents();
}

void UndoList::Redo()
{
    if (redoRecords.IsEmpty())
        return;
    std::unique_ptr<UndoNode> record = TakeHead(redoRecords);
    record->Redo();
    undoRecords.InsertAfter(nullptr, record.release());
    SendUndoRedoEvents();
}

QString UndoList::GetUndoName() const
{
    return undoRecords.head ? GetNewest()->GetName() : QString();
}

QString UndoList::GetRedoName() const
{
    return redoRecords.head ? GetNewestRedo()->GetName() : QString();
}

QString UndoList::GetUndoActionText() const
{
    return CanUndo() ? QStringLiteral("Undo %1").arg(GetUndoName()) : QStringLiteral("Undo");
}

QString UndoList::GetRedoActionText() const
{
    return CanRedo() ? QStringLiteral("Redo %1").arg(GetRedoName()) : QStringLiteral("Redo");
}

void UndoList::Clear()
{
    DeleteAll(undoRecords);
    DeleteAll(redoRecords);
}

QStringList UndoList::GetUndoNames() const
{
    return NamesOf(undoRecords);
}

// The record the next Redo would run comes first.
QStringList UndoList::GetRedoNames() const
{
    return NamesOf(redoRecords);
}

void UndoList::SetClock(Clock newClock)
{
    clock = std::move(newClock);
}

qint64 UndoList::Now() const
{
    return clock ? clock() : MonotonicNow();
}

// Stamps come from the current list's clock, so a clock given to SetClock governs them too.
qint64 UndoList::CurrentStamp()
{
    AppState* state = AppState::Current();
    if (state && state->undoList)
        return state->undoList->Now();
    return MonotonicNow();
}
