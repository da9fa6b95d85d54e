/*
 * Copies a text shape's whole state out before an edit, and copies either the old or the edited
 * state back in.
 */
#include "undo/undoedittextshape.h"

#include "document/textshape.h"
#include "foundation/laserevent.h"

UndoEditTextShape::UndoEditTextShape(TextShape* targetShape, TextShape* edited)
    : target(targetShape)
    , oldState(std::make_unique<TextShape>())
    , newState(std::make_unique<TextShape>())
{
    // The old state has to be taken here, before Apply overwrites the target.
    if (target)
        oldState->CopyFrom(*target);
    if (edited)
        newState->CopyFrom(*edited);
    Apply(*newState);
}

UndoEditTextShape::~UndoEditTextShape() = default;

QString UndoEditTextShape::GetName() const
{
    return QStringLiteral("Edit Text Shape");
}

void UndoEditTextShape::Apply(const TextShape& state)
{
    if (target) {
        target->CopyFrom(state);
        // An array that repeats the text lays out again.
        target->MarkChanged();
        target->NotifyParents();
    }
    // These events go out on construction, undo and redo alike, even without a target.
    SendLaserEvent(LaserEventId::SelectionChanged);
    SendLaserEvent(LaserEventId::DocumentModified);
    SendLaserEvent(LaserEventId::Redraw);
}

void UndoEditTextShape::Redo()
{
    Apply(*newState);
}

void UndoEditTextShape::Undo()
{
    Apply(*oldState);
}
