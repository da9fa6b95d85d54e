#pragma once

#include <QPushButton>

// A push button that reports the pointer entering and leaving it, and a
// trigger once the pointer has rested on it for 200 ms.
class HoverPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit HoverPushButton(QWidget* parent = nullptr);

signals:
    void HoverEnter();
    void HoverLeave();
    void HoverTrigger();

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void StopTimer();

    int hoverTimer = 0;
};
