/*
 * Gives many layers new priorities in one step. The constructor collects three parallel lists, the
 * layers with their old and new priorities, and then applies the new ones through Redo. Redo and
 * Undo differ only in the list they pass to Write.
 */
#include "undo/undochangecutpriority_bulk.h"

#include <QDebug>
#include <algorithm>

#include "document/cutsetting.h"
#include "foundation/laserevent.h"

UndoChangeCutPriority_Bulk::UndoChangeCutPriority_Bulk(const QVector<CutSetting*>& list,
                                                       const QVector<int>& priorities)
{
    const int count = std::min(list.size(), priorities.size());
    if (list.size() != priorities.size())
        qDebug().noquote() << QStringLiteral("Sort Layer Order: %1 layers but %2 priorities")
                                  .arg(list.size())
                                  .arg(priorities.size());
    for (int i = 0; i < count; ++i) {
        // A null layer is skipped together with its priority, which keeps the three lists aligned.
        if (!list[i])
            continue;
        settings.append(list[i]);
        // Nothing is written until the loop ends, so a layer listed twice has its true former
        // priority saved both times.
        oldPriorities.append(list[i]->priority);
        newPriorities.append(priorities[i]);
    }
    Redo();
}

UndoChangeCutPriority_Bulk::~UndoChangeCutPriority_Bulk() = default;

QString UndoChangeCutPriority_Bulk::GetName() const
{
    return QStringLiteral("Sort Layer Order");
}

void UndoChangeCutPriority_Bulk::Write(const QVector<int>& priorities)
{
    for (int i = 0; i < settings.size(); ++i)
        settings[i]->priority = priorities[i];
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void UndoChangeCutPriority_Bulk::Redo()
{
    Write(newPriorities);
}

void UndoChangeCutPriority_Bulk::Undo()
{
    Write(oldPriorities);
}
