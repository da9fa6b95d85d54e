#pragma once

#include <QObject>

class QWidget;

// An event filter for the buttons and check boxes of a dialog that the
// arrow keys drive: an arrow key pressed on a filtered widget goes to the
// owner dialog's key handler instead of moving the focus. Other events pass.
class ArrowKeyHandler : public QObject
{
    Q_OBJECT

public:
    explicit ArrowKeyHandler(QWidget* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* owner;   // the parent; not owned
};
