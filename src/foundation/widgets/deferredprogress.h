#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// A progress box for work that is usually quick: nothing is built until the
// work has lasted the minimum time, so short work costs no dialog (building
// one, and a window-modal one running the event loop on each step, cost more
// than joining a whole drawing). Once the time has passed the box appears,
// window-modal over the main window, and follows the steps no more often
// than every 100 ms.
class DeferredProgress
{
public:
    DeferredProgress(const QString& label, int minimumMs, bool cancellable = false);
    ~DeferredProgress();
    DeferredProgress(const DeferredProgress&) = delete;
    DeferredProgress& operator=(const DeferredProgress&) = delete;

    void SetRange(int minimum, int maximum);
    void SetMaximum(int maximum);
    // Reports a step; false once the user cancelled.
    bool Update(int value);
    // The box once shown, else null.
    QProgressDialog* Dialog() const { return dialog.get(); }

    // Milliseconds since the work began (tests replace the clock).
    std::function<qint64()> elapsed;

private:
    void Show(int value);

    QString label;
    int minimumMs;
    bool cancellable;
    int rangeMin = 0;
    int rangeMax = 100;
    qint64 lastShown = -1;
    QElapsedTimer clock;
    std::unique_ptr<QProgressDialog> dialog;
};
