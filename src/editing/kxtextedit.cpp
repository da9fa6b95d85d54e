/*
 * Turns pasted content into plain text with spaces in place of tabs, so that columns line up from
 * the cursor's position on.
 */
#include "editing/kxtextedit.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

KXTextEdit::KXTextEdit(QWidget* parent) : QTextEdit(parent) { setAcceptRichText(false); }

QString KXTextEdit::ExpandTabs(const QString& text, int column)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
            // A tab takes at least one space: from column 6 it adds 4 - 2 = 2, from column 8 a
            // full 4.
            const int spaces = 4 - column % 4;
            out.append(QString(spaces, QLatin1Char(' ')));
            column += spaces;
        } else if (c == QLatin1Char('\n')) {
            out.append(c);
            column = 0;
        } else {
            out.append(c);
            ++column;
        }
    }
    return out;
}

void KXTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(ExpandTabs(source->text(), cursor.positionInBlock()));
    setTextCursor(cursor);
}
