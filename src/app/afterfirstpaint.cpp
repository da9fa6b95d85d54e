#include "app/afterfirstpaint.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QTimer>
#include <QWidget>

void AfterFirstPaint::Run(QWidget* window, std::function<void()> work, int boundMs)
{
    if (!window || !work)
        return;
    new AfterFirstPaint(window, std::move(work), boundMs);
}

AfterFirstPaint::AfterFirstPaint(QWidget* window, std::function<void()> job, int bound)
    : QObject(window), widget(window), work(std::move(job)), boundMs(bound)
{
    if (widget->isVisible() && widget->windowHandle())
        WatchNativeWindow();
    else
        widget->installEventFilter(this);
}

AfterFirstPaint::~AfterFirstPaint()
{
    // The window went first: the work still runs, only without the wait.
    TakeAndRun();
}

void AfterFirstPaint::WatchNativeWindow()
{
    if (native)
        return;
    widget->removeEventFilter(this);
    native = widget->windowHandle();
    if (native && native->isExposed()) {
        RunSoon();
        return;
    }
    if (native)
        native->installEventFilter(this);
    QTimer::singleShot(boundMs, this, [this] { RunOnce(); });
}

bool AfterFirstPaint::eventFilter(QObject* object, QEvent* event)
{
    // The native window exists once the widget is shown; its Expose comes
    // later.
    if (object == widget && event->type() == QEvent::Show)
        WatchNativeWindow();
    // The filter sees the Expose before the window paints in answer to it;
    // the work waits until that handling, and so the paint, is over.
    else if (native && object == native && event->type() == QEvent::Expose && native->isExposed())
        RunSoon();
    return false;
}

void AfterFirstPaint::RunSoon()
{
    if (scheduled)
        return;
    scheduled = true;
    // Once the loop has nothing left to handle: the paint is over, and so
    // is whatever arrived with the Expose (input, the desktop's questions),
    // which the work would only hold up.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread()))
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &AfterFirstPaint::RunOnce);
    else
        QTimer::singleShot(0, this, [this] { RunOnce(); });
}

bool AfterFirstPaint::TakeAndRun()
{
    if (!work)
        return false;
    if (native)
        native->removeEventFilter(this);
    const std::function<void()> job = std::move(work);
    work = nullptr;
    job();
    return true;
}

void AfterFirstPaint::RunOnce()
{
    if (TakeAndRun())
        deleteLater();
}
