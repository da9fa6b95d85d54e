/*
 * Moves a layer to a new priority and closes the gap it leaves by shifting the layers in between
 * by one, in the plain and image lists alike.
 */
#include "undo/undochangecutpriority.h"

#include "document/cutsetting.h"
#include "document/layerlists.h"
#include "foundation/laserevent.h"

UndoChangeCutPriority::UndoChangeCutPriority(CutSetting* target, int priority)
    : setting(target), newPriority(priority)
{
    if (setting)
        oldPriority = setting->priority;
    Redo();
}

UndoChangeCutPriority::~UndoChangeCutPriority() = default;

QString UndoChangeCutPriority::GetName() const
{
    return QStringLiteral("Change cut priority");
}

void UndoChangeCutPriority::Apply(bool forward)
{
    const int a = oldPriority;
    const int b = newPriority;
    int low = a;
    int high = b;
    int shift = 0;
    if (a < b)
        shift = forward ? -1 : 1;
    else if (b < a) {
        low = b;
        high = a;
        shift = forward ? 1 : -1;
    }
    // Moving from 2 to 5 turns 3, 4, 5 into 2, 3, 4, and undo adds the one back. Equal priorities
    // leave the shift at 0.
    if (shift != 0) {
        for (bool image : {false, true})
            for (CutSetting* s : GetCutSettingList(image))
                if (s && s->priority >= low && s->priority <= high)
                    s->priority += shift;
    }
    // The moved layer lies in the range too, so its own value must be written after the shift.
    if (setting)
        setting->priority = forward ? b : a;
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::LayerListChanged);
}

void UndoChangeCutPriority::Redo()
{
    Apply(true);
}

void UndoChangeCutPriority::Undo()
{
    Apply(false);
}
