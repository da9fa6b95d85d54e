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

public slots:
    void JogStep(int dx, int dy);
    void Home();
    void GoToUserOrigin();
    void FireOff();
    void Focus();
    void MoveTo(const QPointF& point);

private:
    QStringList calls_;
};
