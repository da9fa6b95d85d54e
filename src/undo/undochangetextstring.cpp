/*
 * Replaces the string of one text, keeping the old string for undo; the constructor saves it
 * before its call to Redo, and both directions share Apply.
 */
#include "undo/undochangetextstring.h"

#include "document/textshape.h"
#include "foundation/laserevent.h"
#include "undo/undoshapemarks.h"

UndoChangeTextString::UndoChangeTextString(TextShape* shape, const QString& value)
    : text(shape), newText(value)
{
    if (text)
        oldText = text->text;
    Redo();
}

UndoChangeTextString::~UndoChangeTextString() = default;

QString UndoChangeTextString::GetName() const
{
    return QStringLiteral("Edit Text");
}

Shape* UndoChangeTextString::GetEditedText() const
{
    return text;
}

void UndoChangeTextString::Apply(const QString& value)
{
    if (text) {
        text->SetText(value);
        UndoShapeMarks::MarkResized(text);
    }
    // Sent even when there is no text to change.
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoChangeTextString::Redo()
{
    Apply(newText);
}

void UndoChangeTextString::Undo()
{
    Apply(oldText);
}
