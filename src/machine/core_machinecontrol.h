#pragma once

#include <QObject>
#include <QPointF>
#include <QStringList>

// The machine-control object behind the move panel. Until machine control
// exists it talks to no machine: it records the calls it was asked for, in
// order, as one text each ("JogStep 1 0", "Home", ...), so that the panel
// and the keys that drive it can be checked.
class Core_MachineControl : public QObject
{
    Q_OBJECT

public:
    explicit Core_MachineControl(QObject* parent = nullptr);

    const QStringList& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    // Whether the keypad's 4, 6, 2 and 8 jog continuously while held: never
    // until a protocol offers continuous jogging.
    bool UseContinuousJog() const { return false; }
    // Continuous jogging of one axis (0 x, 1 y) in a direction (-1 or +1),
    // and its stop.
    void StartKeyJog(int axis, int direction);
    void StopKeyJog(int axis);

public slots:
    // One jog step; with modifierScaling the held modifier keys scale the
    // step (the canvas's keypad), recorded with the word "scaled".
    void JogStep(int dx, int dy, bool modifierScaling = false);
    void Home();
    void GoToUserOrigin();
    void FireOff();
    void Focus();
    void MoveTo(const QPointF& point);

private:
    QStringList calls_;
};
