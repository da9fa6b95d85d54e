#pragma once

#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>

#include "foundation/minlist.h"
#include "undo/undonode.h"

class UndoGroup;

// The application's one history of edits (AppState::undoList), with the
// records that were undone waiting on a redo list, and a stack of open groups
// that bind the records of one operation into one step.
//
// Every operation runs on the UI thread. Push, Undo and Redo send their
// events synchronously, so the main window has relabelled its actions before
// they return.
class UndoList
{
public:
    // Milliseconds on a monotonic scale.
    using Clock = std::function<qint64()>;

    UndoList();
    // Deletes the open groups, then the redo records, then the undo records.
    ~UndoList();
    UndoList(const UndoList&) = delete;
    UndoList& operator=(const UndoList&) = delete;

    // Makes the record the newest step, or the newest child of the innermost
    // open group; it may merge with the record before it there. Throws the
    // redo records away. Null is ignored.
    void Push(std::unique_ptr<UndoNode> record);
    // Opens an unnamed group inside the current one.
    void BeginGroup();
    // Names the outermost open group; the name given last wins.
    void SetGroupName(const QString& name);
    // Closes the innermost group and pushes what it collected: two or more
    // records as one group, a single record alone under its own name, nothing
    // at all when it collected nothing.
    void EndGroup();
    // Adds the record to the newest step without making a new step and
    // without events (a push when a group is open or the list is empty).
    void AppendToNewest(std::unique_ptr<UndoNode> record);
    // Makes the two newest steps one.
    void CollapseLastTwo();
    void Undo();
    void Redo();
    bool CanUndo() const { return !undoRecords.IsEmpty(); }
    bool CanRedo() const { return !redoRecords.IsEmpty(); }
    QString GetUndoName() const;
    QString GetRedoName() const;
    // The labels of the main window's actions: "Undo <name>" and
    // "Redo <name>", plain "Undo" and "Redo" when the list is empty.
    QString GetUndoActionText() const;
    QString GetRedoActionText() const;
    // Deletes every undo and redo record; open groups stay open.
    void Clear();

    // The newest step (tools compare it with the record they pushed last).
    UndoNode* GetNewest() const { return static_cast<UndoNode*>(undoRecords.head); }
    UndoNode* GetNewestRedo() const { return static_cast<UndoNode*>(redoRecords.head); }
    int GetUndoCount() const { return undoRecords.count; }
    int GetRedoCount() const { return redoRecords.count; }
    int GetOpenGroupCount() const { return groupStack.count; }
    // Names of the steps, newest first, for the crash report.
    QStringList GetUndoNames() const;
    QStringList GetRedoNames() const;

    // The clock that stamps records which merge by time; a monotonic clock
    // unless replaced (tests drive it by hand). An empty clock restores it.
    void SetClock(Clock newClock);
    qint64 Now() const;
    // The time of the application's undo list, or of the monotonic clock when
    // there is none.
    static qint64 CurrentStamp();

private:
    MinList& Target();
    void DeleteRedoRecords();
    static void SendPushEvents();
    static void SendUndoRedoEvents();

    // Declared in the reverse of the order of destruction.
    MinList undoRecords{true};
    MinList redoRecords{true};
    MinList groupStack{true};
    Clock clock;
};
