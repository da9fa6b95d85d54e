#pragma once

#include "undo/undonode.h"

class CutSetting;

// Moves one layer to another output priority; the layers in between shift by
// one to make room.
class UndoChangeCutPriority : public UndoNode
{
public:
    UndoChangeCutPriority(CutSetting* setting, int newPriority);
    ~UndoChangeCutPriority() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Apply(bool forward);

    CutSetting* setting;
    int oldPriority = 0;
    int newPriority;
};
