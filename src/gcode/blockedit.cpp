/*
 * Swaps the block's text on focus changes before QPlainTextEdit handles the event, comparing whole
 * texts exactly.
 */
#include "gcode/blockedit.h"

void BlockEdit::focusInEvent(QFocusEvent* event)
{
    if (toPlainText().isEmpty())
        setPlainText(placeholderText());
    QPlainTextEdit::focusInEvent(event);
}

void BlockEdit::focusOutEvent(QFocusEvent* event)
{
    if (toPlainText() == placeholderText())
        clear();
    QPlainTextEdit::focusOutEvent(event);
}
