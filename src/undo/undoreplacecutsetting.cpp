/*
 * Trades the contents of a layer setting with a value held in the record. `other` holds the
 * replacement until the constructor's first Redo, and after that whichever value the target does
 * not have.
 */
#include "undo/undoreplacecutsetting.h"

#include "foundation/laserevent.h"

UndoReplaceCutSetting::UndoReplaceCutSetting(CutSetting* setting, const CutSetting& replacement,
                                             bool onlyParameters)
    : target(setting), parametersOnly(onlyParameters)
{
    // Assign reads parametersOnly, which the initialiser list has already set.
    Assign(other, replacement);
    Redo();
}

UndoReplaceCutSetting::~UndoReplaceCutSetting() = default;

QString UndoReplaceCutSetting::GetName() const
{
    return QStringLiteral("Change cut settings");
}

void UndoReplaceCutSetting::Assign(CutSetting& to, const CutSetting& from) const
{
    if (parametersOnly)
        to.CopyFrom(from, -1);
    else
        to = from;
}

void UndoReplaceCutSetting::Swap()
{
    if (target) {
        // With A in the target and B in `other`, `held` takes A, the target B and `other` A.
        CutSetting held;
        Assign(held, *target);
        Assign(*target, other);
        Assign(other, held);
    }
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEventArg(LaserEventId::CutSettingChanged, target);
}

void UndoReplaceCutSetting::Redo()
{
    Swap();
}

void UndoReplaceCutSetting::Undo()
{
    Swap();
}
