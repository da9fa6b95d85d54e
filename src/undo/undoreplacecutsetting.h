#pragma once

#include "document/cutsetting.h"
#include "undo/undonode.h"

// A whole layer setting replaced by another. With parametersOnly the target
// keeps its name and layer entry.
class UndoReplaceCutSetting : public UndoNode
{
public:
    UndoReplaceCutSetting(CutSetting* target, const CutSetting& replacement, bool parametersOnly);
    ~UndoReplaceCutSetting() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    // Undo and redo are the same exchange of the target and the held value.
    void Swap();
    void Assign(CutSetting& to, const CutSetting& from) const;

    CutSetting* target;
    CutSetting other;
    bool parametersOnly;
};
