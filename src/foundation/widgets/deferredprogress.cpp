/*
 * Delays a progress dialog until the work has lasted the minimum time, then limits how often
 * Update redraws it and passes on a cancel through its return value.
 */
#include "foundation/widgets/deferredprogress.h"

#include <QProgressDialog>

#include "foundation/appstate.h"

DeferredProgress::DeferredProgress(const QString& text, int minimum, bool canCancel)
    : label(text)
    , minimumMs(minimum)
    , cancellable(canCancel)
{
    clock.start();
    elapsed = [this] { return clock.elapsed(); };
}

DeferredProgress::~DeferredProgress() = default;

void DeferredProgress::SetRange(int minimum, int maximum)
{
    // Kept even without a dialog, because Show applies the range when it builds one later.
    rangeMin = minimum;
    rangeMax = maximum;
    if (dialog)
        dialog->setRange(minimum, maximum);
}

void DeferredProgress::SetMaximum(int maximum)
{
    SetRange(rangeMin, maximum);
}

bool DeferredProgress::Update(int value)
{
    const qint64 now = elapsed();
    if (now < minimumMs)
        return true;
    if (!dialog) {
        Show(value);
        lastShown = now;
    } else if (now - lastShown >= 100) {
        // Noted before setValue, which runs the event loop for a modal dialog, so an Update called
        // from there sees the new time. With the box shown at 600 ms, a step at 650 is skipped and
        // one at 700 drawn.
        lastShown = now;
        dialog->setValue(value);
    }
    return !dialog->wasCanceled();
}

void DeferredProgress::Show(int value)
{
    AppState* app = AppState::Current();
    QWidget* parent = app ? app->MainWidget.load() : nullptr;
    dialog = std::make_unique<QProgressDialog>(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    if (!cancellable)
        dialog->setCancelButton(nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(300);
    dialog->setMinimumDuration(0);
    dialog->setRange(rangeMin, rangeMax);
    dialog->setLabelText(label);
    dialog->setValue(value);
    if (!dialog->isVisible())
        dialog->show();
}
