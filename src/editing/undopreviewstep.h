#pragma once

class UndoList;
class UndoNode;

// The one undo step a previewing tool window made last. A tool that tries
// one result after another takes its previous try back before the next; an
// attempt that recorded nothing (shapes already aligned, an operation with
// no result) must not take back the user's own newest step instead. This
// remembers the newest node before an attempt and keeps only a node the
// attempt pushed.
class UndoPreviewStep
{
public:
    explicit UndoPreviewStep(UndoList* list) : undo(list) {}
    // On the application's undo list.
    UndoPreviewStep();

    // Call before the attempt.
    void Begin();
    // Call after it: true when it pushed a step of its own.
    bool End();
    // Undoes the step of the last attempt when it is still the newest one.
    void TakeBack();
    bool Applied() const { return mine != nullptr; }

private:
    UndoList* undo = nullptr;
    UndoNode* before = nullptr;
    int countBefore = 0;
    UndoNode* mine = nullptr;
};
