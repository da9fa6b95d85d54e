/*
 * Compares the undo list before and after an attempt, so that only a step the attempt itself
 * pushed can be taken back. Begin, the attempt, End and then TakeBack must follow in that order.
 */
#include "editing/undopreviewstep.h"

#include "foundation/appstate.h"
#include "undo/undolist.h"

UndoPreviewStep::UndoPreviewStep()
{
    AppState* app = AppState::Current();
    undo = app ? app->undoList.get() : nullptr;
}

void UndoPreviewStep::Begin()
{
    before = undo ? undo->GetNewest() : nullptr;
    countBefore = undo ? undo->GetUndoCount() : 0;
}

bool UndoPreviewStep::End()
{
    mine = nullptr;
    if (!undo)
        return false;
    UndoNode* now = undo->GetNewest();
    // A closed group that recorded nothing leaves the list as it was.
    if (now && (now != before || undo->GetUndoCount() != countBefore))
        mine = now;
    return mine != nullptr;
}

void UndoPreviewStep::TakeBack()
{
    // Once another step lies on top, nothing is undone.
    if (mine && undo && undo->GetNewest() == mine)
        undo->Undo();
    mine = nullptr;
}
