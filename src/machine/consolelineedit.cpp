/*
 * A line edit that recalls earlier input: Return stores the text before the base class handles the
 * key, so the line is already in the history when returnPressed is emitted, and Up and Down move
 * historyPos through it.
 */
#include "machine/consolelineedit.h"

#include <QKeyEvent>

ConsoleLineEdit::ConsoleLineEdit(QWidget* parent) : QLineEdit(parent), container(parent) {}

void ConsoleLineEdit::AddToHistory(const QString& text)
{
    // Makes room first, so the list holds at most 33 lines after the prepend.
    if (history.size() > kHistoryLimit - 1)
        history.removeLast();
    history.prepend(text);
    historyPos = -1;
}

void ConsoleLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            AddToHistory(text());
            break;
        case Qt::Key_Up:
            if (historyPos < history.size() - 1) {
                ++historyPos;
                setText(history.at(historyPos));
                end(false);
            }
            event->accept();
            return;
        case Qt::Key_Down:
            if (historyPos >= 0) {
                --historyPos;
                if (historyPos >= 0) {
                    setText(history.at(historyPos));
                    end(false);
                } else {
                    // Stepping below index 0 ends the browsing with an empty entry.
                    clear();
                }
            }
            event->accept();
            return;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(event);
}
