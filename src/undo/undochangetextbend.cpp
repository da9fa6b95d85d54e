/*
 * Sets the bend of one text and keeps the former values for undo. The constructor reads them
 * before Redo overwrites them, and both directions go through Apply, which sends its events even
 * without a text.
 */
#include "undo/undochangetextbend.h"

#include "document/textshape.h"
#include "foundation/laserevent.h"
#include "undo/undoshapemarks.h"

UndoChangeTextBend::UndoChangeTextBend(TextShape* shape, bool bend, float bendX, float bendY)
    : text(shape), newBend(bend), newX(bendX), newY(bendY)
{
    if (text) {
        oldBend = text->bend;
        oldX = text->bendX;
        oldY = text->bendY;
    }
    Redo();
}

UndoChangeTextBend::~UndoChangeTextBend() = default;

QString UndoChangeTextBend::GetName() const
{
    return newBend ? QStringLiteral("Set text bend") : QStringLiteral("Clear text bend");
}

void UndoChangeTextBend::Apply(bool bend, float x, float y)
{
    if (text) {
        text->bend = bend;
        text->bendActive = bend;
        text->bendX = x;
        text->bendY = y;
        UndoShapeMarks::MarkResized(text);
    }
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

void UndoChangeTextBend::Redo()
{
    Apply(newBend, newX, newY);
}

void UndoChangeTextBend::Undo()
{
    Apply(oldBend, oldX, oldY);
}

// This newer record survives and takes the older one's former values. Merging a change of bendX
// from 0 to 5 with one from 5 to 9 leaves old 0 and new 9.
bool UndoChangeTextBend::MergeWith(UndoNode* previous)
{
    if (!previous || previous->GetMergeKind() != UndoMergeKind::TextBend)
        return false;
    auto* before = dynamic_cast<UndoChangeTextBend*>(previous);
    if (!before || before->text != text)
        return false;
    oldBend = before->oldBend;
    oldX = before->oldX;
    oldY = before->oldY;
    return true;
}
