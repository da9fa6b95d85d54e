#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

#include <functional>

// Acts on the next modal box once it is up: polls for the active modal
// widget from the event loop the box runs, then hands it to the action.
// The box stays up (and the test hangs into its timeout) only if the action
// does not answer it, so every action must end the box.
inline void WhenModalShown(std::function<void(QMessageBox*)> action)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(box);
    });
    timer->start();
}

// The button of a box whose text is exactly the given one, or null.
inline QAbstractButton* ButtonByText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}
