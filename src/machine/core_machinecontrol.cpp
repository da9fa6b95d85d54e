#include "machine/core_machinecontrol.h"

Core_MachineControl::Core_MachineControl(QObject* parent) : QObject(parent) {}

void Core_MachineControl::JogStep(int dx, int dy)
{
    calls_ << QStringLiteral("JogStep %1 %2").arg(dx).arg(dy);
}

void Core_MachineControl::Home() { calls_ << QStringLiteral("Home"); }

void Core_MachineControl::GoToUserOrigin() { calls_ << QStringLiteral("GoToUserOrigin"); }

void Core_MachineControl::FireOff() { calls_ << QStringLiteral("FireOff"); }

void Core_MachineControl::Focus() { calls_ << QStringLiteral("Focus"); }

void Core_MachineControl::MoveTo(const QPointF& point)
{
    calls_ << QStringLiteral("MoveTo %1 %2").arg(point.x()).arg(point.y());
}
