/*
 * Turns enter, leave and timer events into three signals, with hoverTimer holding the id of the
 * pending timer, or 0 when there is none.
 */
#include "foundation/widgets/hoverpushbutton.h"

#include <QTimerEvent>

HoverPushButton::HoverPushButton(QWidget* parent) : QPushButton(parent) {}

void HoverPushButton::StopTimer()
{
    if (hoverTimer) {
        killTimer(hoverTimer);
        hoverTimer = 0;
    }
}

void HoverPushButton::enterEvent(QEvent* e)
{
    StopTimer(); // a second enter without a leave must not leave a timer behind
    hoverTimer = startTimer(200, Qt::CoarseTimer);
    emit HoverEnter();
    QPushButton::enterEvent(e);
}

void HoverPushButton::leaveEvent(QEvent* e)
{
    StopTimer();
    emit HoverLeave();
    QPushButton::leaveEvent(e);
}

void HoverPushButton::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != hoverTimer) {
        QPushButton::timerEvent(e);
        return;
    }
    // A Qt timer repeats until killed, so stopping it here gives one trigger per stay.
    StopTimer();
    emit HoverTrigger();
}
