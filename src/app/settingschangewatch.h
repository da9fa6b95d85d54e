#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Asks for the changed settings to be written shortly after each thing the
// user does (a click, a key, a drop): options change through many controls
// and menus, and this catches them all, without every control having to
// remember to save. A burst of input is one write.
class SettingsChangeWatch : public QObject
{
public:
    // `write` runs from the event loop once the input has been handled.
    SettingsChangeWatch(std::function<void()> write, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> write_;
    QTimer timer_;
};
