#pragma once

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/appstate.h"
#include "support/recordingmainwidget.h"
#include "undo/undolist.h"
#include "undo/undotimednode.h"

// What the records of a test did, in order: "U:name", "R:name", "~name".
struct RecordLog
{
    QStringList lines;
    QString Joined() const { return lines.join(QLatin1Char(' ')); }
};

// A record that only writes what happens to it.
class TraceRecord : public UndoNode
{
public:
    TraceRecord(RecordLog& recordLog, const QString& recordName)
        : log(recordLog), name(recordName)
    {
    }
    ~TraceRecord() override { log.lines.append("~" + name); }
    QString GetName() const override { return name; }
    void Undo() override { log.lines.append("U:" + name); }
    void Redo() override { log.lines.append("R:" + name); }

private:
    RecordLog& log;
    QString name;
};

// A drag step of a given merge kind carrying an offset: it folds into a
// previous record of the same kind made within the merge window, summing the
// offsets, the way the move and vertex records do.
class TimedStep : public UndoTimedNode
{
public:
    TimedStep(int stepKind, int stepOffset) : kind(stepKind), offset(stepOffset) {}
    QString GetName() const override { return QStringLiteral("Step"); }
    void Undo() override {}
    void Redo() override {}
    int GetMergeKind() const override { return kind; }
    bool MergeWith(UndoNode* previous) override
    {
        if (previous->GetMergeKind() != kind)
            return false;
        auto* before = static_cast<TimedStep*>(previous);
        if (!FollowsWithinMergeWindow(*before))
            return false;
        offset += before->offset;
        return true;
    }

    int kind;
    int offset;
};

// An application record with a recording main window, an undo list and a
// clock that the test sets by hand.
class UndoFixture : public ::testing::Test
{
protected:
    UndoFixture()
    {
        state.MainWidget = &window;
        state.undoList = MakeOwned<UndoList>();
        list().SetClock([this] { return now; });
    }
    ~UndoFixture() override { state.MainWidget = nullptr; }

    UndoList& list() { return *state.undoList; }
    std::unique_ptr<TraceRecord> Trace(const QString& name)
    {
        return std::make_unique<TraceRecord>(log, name);
    }
    // The event ids received since the last call, as "1001,1007".
    QString TakeEvents()
    {
        QStringList ids;
        for (const auto& r : window.received)
            ids.append(QString::number(r.id));
        window.received.clear();
        return ids.join(QLatin1Char(','));
    }

    // Declared before the state so that records deleted with the list can
    // still write to the log and read the clock.
    RecordLog log;
    qint64 now = 1000;
    RecordingMainWidget window;
    AppState state;
};
