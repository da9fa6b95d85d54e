/*
 * Redirects arrow key presses from the filtered widgets to the owner dialog; it works once
 * installed on them with installEventFilter.
 */
#include "foundation/widgets/arrowkeyhandler.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

ArrowKeyHandler::ArrowKeyHandler(QWidget* ownerDialog) : QObject(ownerDialog), owner(ownerDialog) {}

bool ArrowKeyHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && owner) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            QCoreApplication::sendEvent(owner, event);
            // Stops the event here, so the widget does not handle the key a second time.
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
