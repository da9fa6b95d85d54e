/*
 * Delivers numbered events to the main window, either at once or through Qt's queue. The send
 * functions build the event on the stack and hand it to DispatchLaserEvent, which can time the
 * handler. The post functions allocate it, because a queued event must outlive the call.
 */
#include "foundation/laserevent.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QWidget>

#include "foundation/appstate.h"

LaserEvent::~LaserEvent() = default;
LaserEvent_Arg::~LaserEvent_Arg() = default;

namespace {

QObject* MainReceiver()
{
    AppState* state = AppState::Current();
    return state ? state->MainWidget.load() : nullptr;
}

} // namespace

bool DispatchLaserEvent(QEvent* event)
{
    // Tests and start-up code send before a main window exists; Qt would
    // dereference a null receiver.
    QObject* receiver = MainReceiver();
    if (!receiver)
        return false;

    if (!AppState::DebugLogging.load())
        return QCoreApplication::sendEvent(receiver, event);

    QElapsedTimer timer;
    timer.start();
    const bool handled = QCoreApplication::sendEvent(receiver, event);
    const qint64 ns = timer.nsecsElapsed();
    // Adding 500 before the division rounds to the nearest microsecond: 1499 ns prints 1, 1500 ns
    // prints 2.
    qDebug().noquote() << QStringLiteral("EV: %1 took %2 uS").arg(int(event->type())).arg((ns + 500) / 1000);
    return handled;
}

bool SendLaserEvent(unsigned id)
{
    LaserEvent event(id);
    return DispatchLaserEvent(&event);
}

bool SendLaserEventArg(unsigned id, void* arg)
{
    LaserEvent_Arg event(id, arg);
    return DispatchLaserEvent(&event);
}

void PostLaserEvent(unsigned id)
{
    // The queue takes ownership and deletes the event after delivery, so it is created only once a
    // receiver is known.
    if (QObject* receiver = MainReceiver())
        QCoreApplication::postEvent(receiver, new LaserEvent(id), Qt::NormalEventPriority);
}

void PostLaserEvent(QObject* receiver, unsigned id, void* arg)
{
    if (!receiver)
        return;
    // A null arg produces a plain LaserEvent, so a handler cannot assume LaserEvent_Arg from the
    // id alone.
    QEvent* event = arg ? new LaserEvent_Arg(id, arg) : new LaserEvent(id);
    QCoreApplication::postEvent(receiver, event, Qt::NormalEventPriority);
}
