#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

// Answers the next modal dialog of type T from inside the event loop that
// the dialog runs, as a user would: through its widgets and buttons.
//
// The dialog is looked for among the top-level widgets: the offscreen
// platform does not always report a shown modal dialog as the active modal
// widget. The action runs from a queued call, not from the poll itself, so
// that a box the action opens in turn does not stop the polling. Whatever
// happens, the loop ends: a dialog of type T still open kBoundMs after the
// action, or any modal dialog still open kBoundMs after the driver was made
// while none of type T showed up, is rejected and the test fails, instead
// of hanging the run.
template <class T>
class ModalDriver
{
public:
    static constexpr int kBoundMs = 20000;

    explicit ModalDriver(std::function<void(T*)> action) : action_(std::move(action))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
        clock_.start();
    }

    bool Seen() const { return seen_; }

private:
    static constexpr const char* kClaimed = "kxModalDriverClaimed";

    // Every shown dialog that is a window, the newest (topmost) first.
    static QList<QDialog*> OpenDialogs()
    {
        QList<QDialog*> open;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (d && d->isVisible())
                open.prepend(d);
        }
        return open;
    }

    void Poll()
    {
        if (seen_) {
            if (!acted_ || !acted_->isVisible()) {
                timer_.stop();  // answered and gone
            } else if (clock_.elapsed() > kBoundMs) {
                ADD_FAILURE() << "a dialog the test answered was still open after "
                              << kBoundMs / 1000 << " s; closed";
                CloseAll();
            }
            return;
        }
        for (QDialog* d : OpenDialogs()) {
            T* dlg = qobject_cast<T*>(d);
            if (!dlg || dlg->property(kClaimed).toBool())
                continue;
            dlg->setProperty(kClaimed, true);
            seen_ = true;
            acted_ = dlg;
            clock_.restart();
            QTimer::singleShot(0, &timer_, [this] {
                if (acted_)
                    action_(acted_.data());
            });
            return;
        }
        if (clock_.elapsed() > kBoundMs && !OpenDialogs().isEmpty()) {
            ADD_FAILURE() << "a modal dialog the test did not expect was still open after "
                          << kBoundMs / 1000 << " s; closed";
            CloseAll();
        }
    }

    void CloseAll()
    {
        for (QDialog* d : OpenDialogs())
            d->reject();
        timer_.stop();
    }

    std::function<void(T*)> action_;
    QTimer timer_;
    QElapsedTimer clock_;
    QPointer<T> acted_;
    bool seen_ = false;
};
