#include "machine/core_machinecontrol.h"

Core_MachineControl::Core_MachineControl(QObject* parent) : QObject(parent) {}

void Core_MachineControl::JogStep(int dx, int dy, bool modifierScaling)
{
    QString call = QStringLiteral("JogStep %1 %2").arg(dx).arg(dy);
    if (modifierScaling)
        call += QStringLiteral(" scaled");
    calls_ << call;
}

void Core_MachineControl::StartKeyJog(int axis, int direction)
{
    calls_ << QStringLiteral("StartKeyJog %1%2").arg(direction < 0 ? '-' : '+').arg(axis == 0 ? 'X' : 'Y');
}

void Core_MachineControl::StopKeyJog(int axis)
{
    calls_ << QStringLiteral("StopKeyJog %1").arg(axis == 0 ? 'X' : 'Y');
}

void Core_MachineControl::Home() { calls_ << QStringLiteral("Home"); }

void Core_MachineControl::GoToUserOrigin() { calls_ << QStringLiteral("GoToUserOrigin"); }

void Core_MachineControl::FireOff() { calls_ << QStringLiteral("FireOff"); }

void Core_MachineControl::Focus() { calls_ << QStringLiteral("Focus"); }

void Core_MachineControl::MoveTo(const QPointF& point)
{
    calls_ << QStringLiteral("MoveTo %1 %2").arg(point.x()).arg(point.y());
}
