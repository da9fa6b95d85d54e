#pragma once

#include <QVector>

#include "undo/undonode.h"

class CutSetting;

// New output priorities for many layers at once (sorting the layer order).
class UndoChangeCutPriority_Bulk : public UndoNode
{
public:
    // Settings and priorities pair up by index; extra entries of the longer
    // list are ignored.
    UndoChangeCutPriority_Bulk(const QVector<CutSetting*>& settings, const QVector<int>& newPriorities);
    ~UndoChangeCutPriority_Bulk() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Write(const QVector<int>& priorities);

    QVector<CutSetting*> settings;
    QVector<int> oldPriorities;
    QVector<int> newPriorities;
};
